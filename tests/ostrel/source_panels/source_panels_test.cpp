// The envelope and LFO panels: the shape functions and icon options, the "Sync" toggle between the
// free rate and a quarter note (and what the rate knob and the preview become), and the sizes and
// places of the panels' parts.
#include "ostrel/src/panels/source_panels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/src/palette.hpp"
#include "tests/editor_support/editor_support.hpp"

using dravik::ParamGesture;
using dravik::ParamMessage;
using editor_support::EditorFixture;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using namespace ostrel;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int32_t kHz = 0, kQuarter = 5, kSixteenth = 10;

void set_index(host::EnumParam& p, int32_t i) {
  host::param_set_normalized(host::ParamHandle(p), host::int_range_normalize(p.range(), i), 0);
}
ui::Point centre(const ui::Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2}; }

// One panel of the parameter set in a window of a source tile's inner size.
struct Panel {
  enum class Kind { Envelope, Lfo };
  explicit Panel(Kind kind, ui::Size size = {255, 130}) {
    h = std::make_unique<ViewHarness<ParamMessage>>(
        [this, kind]() -> ui::Element<ParamMessage> {
          return kind == Kind::Envelope ? envelope_panel_shim(fx.params().env1, ACCENT)
                                        : lfo_panel(fx.params().lfo1, ACCENT);
        },
        ViewOptions(size), fx.applier());
  }
  dravik::LfoParams& lfo() { return fx.params().lfo1; }
  EditorFixture fx;
  std::unique_ptr<ViewHarness<ParamMessage>> h;
};

}  // namespace

// --- Shapes ----------------------------------------------------------------------------------------

TEST(LfoShapeValue, Table) {
  struct Case {
    uint8_t shape;
    float t, want;
  };
  const Case cases[] = {
      {0, 0, 0},         {0, 0.25f, 1},     {0, 0.75f, -1},                       // sine
      {1, 0, 0},         {1, 0.25f, 1},     {1, 0.5f, 0},     {1, 0.75f, -1},     // triangle
      {1, 0.125f, 0.5f}, {2, 0, -1},        {2, 0.75f, 0.5f},                     // saw
      {3, 0, 1},         {3, 0.75f, -0.5f},                                       // reversed saw
      {4, 0.49f, 1},     {4, 0.5f, -1},                                           // square
      {5, 0, 0.6f},      {5, 0.3f, -0.4f},  {5, 0.5f, 0.9f},  {5, 0.99f, -0.8f},  // S&H steps
      {5, 1.7f, -0.8f},  {5, -0.1f, 0.6f},  {5, kNaN, 0.6f},                      // held to the steps
      {6, 0.25f, 1},     {200, 0.75f, -1},                                        // unknown: sine
  };
  for (const Case& c : cases)
    EXPECT_NEAR(lfo_shape_value(c.shape, c.t), c.want, 1e-5f) << int(c.shape) << " at " << c.t;
}

TEST(ShapePreviewWave, TriangleAndSine) {
  struct Case {
    uint8_t shape;
    float x, want;
  };
  const Case cases[] = {
      {1, 0, 0},      {1, 0.125f, 0.5f},  {1, 0.25f, 1}, {1, 0.5f, 0},
      {1, 0.75f, -1}, {1, 0.875f, -0.5f}, {1, 1.25f, 1}, {1, -0.25f, -1},  // periodic, also below 0
      {0, 0.25f, 1},  {0, 1.75f, -1},     {2, 0.25f, 1},                   // everything else a sine
  };
  for (const Case& c : cases)
    EXPECT_NEAR(shape_preview_wave(c.shape, c.x), c.want, 1e-5f) << int(c.shape) << " at " << c.x;
  EXPECT_EQ(shape_preview_wave(1, 1.25f), shape_preview_wave(1, 0.25f));
}

TEST(LfoShapeIcons, OneIconPerShapeAndZeroPastTheLast) {
  struct Case {
    uint8_t first, end;
    std::vector<uint8_t> shapes;
  };
  const Case cases[] = {{0, 6, {0, 1, 2, 3, 4, 5}}, {4, 8, {4, 5, 0, 0}}, {3, 3, {}}, {5, 2, {}}};
  for (const Case& c : cases) {
    const std::vector<SegmentOption> options = lfo_shape_icons(c.first, c.end);
    ASSERT_EQ(options.size(), c.shapes.size()) << int(c.first) << ".." << int(c.end);
    for (size_t k = 0; k < options.size(); ++k) {
      ASSERT_TRUE(options[k].is_shape());
      for (const float t : {0.1f, 0.3f, 0.55f, 0.8f})
        EXPECT_EQ(options[k].shape(t), lfo_shape_value(c.shapes[k], t)) << "option " << k << " at " << t;
    }
  }
}

// --- The Sync toggle ---------------------------------------------------------------------------------

TEST(SyncToggle, SwitchesBetweenTheFreeRateAndAQuarterNote) {
  struct Case {
    const char* what;
    int32_t before;
    float modulation;  // host modulation of the division, normalised
    int32_t after;
  };
  const Case cases[] = {
      {"Hz to 1/4", kHz, 0, kQuarter},
      {"1/16 to Hz", kSixteenth, 0, kHz},
      {"1/4 to Hz", kQuarter, 0, kHz},
      // The toggle goes by the unmodulated division, as every publisher does.
      {"modulated into a division, still free", kHz, 0.5f, kQuarter},
  };
  for (const Case& c : cases) {
    Panel p(Panel::Kind::Lfo);
    host::EnumParam& sync = p.lfo().sync;
    set_index(sync, c.before);
    if (c.modulation != 0) host::param_set_modulation(host::ParamHandle(sync), c.modulation, 0);
    p.h->rebuild();
    p.h->click(centre(p.h->bounds("sync_toggle")));
    const std::vector<ParamMessage> sent = p.h->take_messages();
    ASSERT_EQ(sent.size(), 1u) << c.what;
    EXPECT_EQ(sent[0].gesture, ParamGesture::SetOnce) << c.what;
    EXPECT_TRUE(sent[0].param == host::ParamHandle(sync)) << c.what;
    EXPECT_EQ(sent[0].value, host::int_range_normalize(sync.range(), c.after)) << c.what;
    EXPECT_EQ(sync.unmodulated_value(), c.after) << c.what;
    EXPECT_TRUE(p.fx.gui.gestures_balanced()) << c.what;
  }
}

TEST(SyncToggle, SyncedPanelShowsTheDivisionKnobAndPreviewsAt120Bpm) {
  Panel p(Panel::Kind::Lfo);
  dravik::LfoParams& lfo = p.lfo();
  set_index(lfo.sync, kHz);
  host::param_set_normalized(host::ParamHandle(lfo.rate), host::float_range_normalize(lfo.rate.range(), 3.0f), 0);
  p.h->rebuild();
  EXPECT_FLOAT_EQ(lfo_effective_rate(lfo), 3.0f);
  EXPECT_FALSE(sync_toggle_on(lfo.sync));

  // The wheel over the rate knob moves the rate while free ...
  const ui::Point knob = centre(p.h->bounds("lfo_rate_knob"));
  p.h->move_to(knob);
  p.h->wheel_lines(0, 1);
  ASSERT_FALSE(p.h->messages().empty());
  EXPECT_TRUE(p.h->messages().front().param == host::ParamHandle(lfo.rate));
  p.h->take_messages();

  p.h->click(centre(p.h->bounds("sync_toggle")));
  p.h->take_messages();
  EXPECT_TRUE(sync_toggle_on(lfo.sync));
  EXPECT_FLOAT_EQ(lfo_effective_rate(lfo), 2.0f);  // a quarter note at 120 beats per minute
  // ... and the division once synced: the knob in the same place is now the division knob.
  EXPECT_EQ(centre(p.h->bounds("lfo_rate_knob")), knob);
  p.h->move_to(knob);
  p.h->wheel_lines(0, 1);
  ASSERT_FALSE(p.h->messages().empty());
  EXPECT_TRUE(p.h->messages().front().param == host::ParamHandle(lfo.sync));
  EXPECT_TRUE(p.fx.gui.gestures_balanced());

  // At "1/16" back to "Hz": the preview returns to the rate parameter.
  set_index(lfo.sync, kSixteenth);
  p.h->rebuild();
  EXPECT_FLOAT_EQ(lfo_effective_rate(lfo), 8.0f);
  p.h->click(centre(p.h->bounds("sync_toggle")));
  EXPECT_FLOAT_EQ(lfo_effective_rate(lfo), lfo.rate.value());
}

// --- Sizes and places ----------------------------------------------------------------------------

TEST(SourcePanels, LfoPartsSizesAndPlaces) {
  for (const float scale : {1.0f, 1.75f}) {
    EditorFixture fx;
    ViewHarness<ParamMessage> h([&] { return lfo_panel(fx.params().lfo1, ACCENT); }, ViewOptions({255, 140}, 1, scale),
                                fx.applier());
    const ui::Rect preview = h.bounds("lfo_preview");
    const ui::Rect shapes = h.bounds("lfo_shape_picker");
    const ui::Rect knob = h.bounds("lfo_rate_knob");
    const ui::Rect toggle = h.bounds("sync_toggle");
    const ui::Rect delay = h.bounds("lfo_delay_knob");
    EXPECT_EQ(preview.x, 0);
    EXPECT_EQ(preview.width, 255);
    EXPECT_EQ(preview.height, 44);  // the 64-high preview limited by its box
    // The row under the preview (spacing 12, scaled) is as high as the knobs, its parts centred.
    EXPECT_EQ(knob.y - (preview.y + preview.height), std::round(12 * scale));
    EXPECT_EQ(shapes.height, 44);  // two rows of 20 with a gap of 4
    EXPECT_EQ(shapes.y, knob.y + (knob.height - 44) / 2);
    // Shape picker, rate knob with its toggle, delay: spaced 12 (scaled), the picker taking the rest.
    EXPECT_EQ(knob.x - (shapes.x + shapes.width), std::round(12 * scale));
    EXPECT_EQ(toggle.x - (knob.x + knob.width), 2);
    EXPECT_EQ(toggle.y - knob.y, 7);  // 36 / 2 - 11: level with the knob's face
    EXPECT_EQ(delay.x - (toggle.x + toggle.width), std::round(12 * scale));
    EXPECT_EQ(delay.x + delay.width, 255);
    EXPECT_EQ(knob.width, 48);
    EXPECT_EQ(knob.height, 69);
  }
}

TEST(SourcePanels, EnvelopeEditorAboveFourKnobsSpreadOverTheWidth) {
  for (const float scale : {1.0f, 1.75f}) {
    EditorFixture fx;
    ViewHarness<ParamMessage> h([&] { return envelope_panel_shim(fx.params().env1, ACCENT); },
                                ViewOptions({255, 140}, 1, scale), fx.applier());
    const ui::Rect editor = h.bounds("adsr_editor");
    EXPECT_EQ(editor, ui::Rect(0, 0, 255, 44));
    std::vector<ui::Rect> row;
    for (int i = 0; i < 4; ++i) row.push_back(h.bounds("env_knob_" + std::to_string(i)));
    EXPECT_EQ(row[0].x, 0);
    EXPECT_EQ(row[0].y, 44 + std::round(12 * scale));
    EXPECT_EQ(row[3].x + row[3].width, 255);
    const float gap = row[1].x - (row[0].x + row[0].width);
    EXPECT_GT(gap, 0);
    for (int i = 1; i < 4; ++i) {
      EXPECT_NEAR(row[i].x - (row[i - 1].x + row[i - 1].width), gap, 0.01f);
      EXPECT_EQ(row[i].y, row[0].y);
      EXPECT_EQ(row[i].width, 48);  // diameter 36 + 12
    }
  }
}
