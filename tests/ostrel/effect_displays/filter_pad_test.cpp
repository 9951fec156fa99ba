// The filter pad: its model of the filter, the curve and the handle's place, and what a drag sets.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/filter_pad.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/ostrel/effect_displays/test_support.hpp"

using dravik::ParamMessage;
using editor_support::EditorFixture;
using editor_support::ViewHarness;
using namespace std::chrono_literals;

namespace {

constexpr uint8_t kLowpass = 0, kHighpass = 1, kBandpass = 2, kNotch = 3;

TEST(FilterPadModel, LevelsAtTheCutoff) {
  struct Case {
    const char* name;
    uint8_t mode;
    float resonance;
    float db;
  };
  const std::vector<Case> cases = {
      {"low-pass, Q 0.5", kLowpass, 0.0f, -6.0206f},
      {"high-pass, Q 0.5", kHighpass, 0.0f, -6.0206f},
      {"low-pass, Q 20", kLowpass, 1.0f, 26.0206f},
      {"resonance above 1 counts as 1", kLowpass, 3.0f, 26.0206f},
      {"resonance below 0 counts as 0", kLowpass, -1.0f, -6.0206f},
      {"band-pass, Q 0.5", kBandpass, 0.0f, 0.0f},
      {"band-pass, Q 10.25", kBandpass, 0.5f, 0.0f},
      {"band-pass, Q 20", kBandpass, 1.0f, 0.0f},
      {"notch: nothing at all, floored", kNotch, 0.3f, -180.0f},
      {"an unknown mode draws as low-pass", 7, 0.0f, -6.0206f},
  };
  for (const auto& c : cases)
    for (float fc : {20.0f, 1000.0f, 20000.0f})
      EXPECT_NEAR(ostrel::filter_level_db(c.mode, fc, c.resonance, fc), c.db, 1e-3f) << c.name << " at " << fc;
}

TEST(FilterPadModel, ShapesAwayFromTheCutoff) {
  // An octave either side of 1 kHz at Q 0.5: the second-order slopes and the notch's skirts.
  // B = 2: D = √((2 / 0.5)² + 3²) = 5; B = 0.5: D = √(1 + 0.75²) = 1.25.
  const float half = 1.0f / 1.25f;
  EXPECT_NEAR(ostrel::filter_magnitude(kLowpass, 1000, 0, 2000), 1.0f / 5.0f, 1e-6f);
  EXPECT_NEAR(ostrel::filter_magnitude(kHighpass, 1000, 0, 2000), 4.0f / 5.0f, 1e-6f);
  EXPECT_NEAR(ostrel::filter_magnitude(kBandpass, 1000, 0, 2000), 4.0f / 5.0f, 1e-6f);
  EXPECT_NEAR(ostrel::filter_magnitude(kNotch, 1000, 0, 2000), 3.0f / 5.0f, 1e-6f);
  EXPECT_NEAR(ostrel::filter_magnitude(kLowpass, 1000, 0, 500), half, 1e-6f);
  // Below 20 Hz the filter is a 20 Hz one: 10 Hz is half its cutoff.
  EXPECT_NEAR(ostrel::filter_magnitude(kLowpass, 10, 0, 10), half, 1e-6f);
  EXPECT_EQ(ostrel::filter_magnitude(kLowpass, 5, 0, 123), ostrel::filter_magnitude(kLowpass, 20, 0, 123));
  // At 0 Hz the band-pass and high-pass give nothing (D = 1, numerator 0), the low-pass unity.
  EXPECT_EQ(ostrel::filter_magnitude(kHighpass, 1000, 0, 0), 0.0f);
  EXPECT_EQ(ostrel::filter_magnitude(kLowpass, 1000, 0, 0), 1.0f);
}

TEST(FilterPadGeometry, HandleOnTheCurveAtTheCutoff) {
  const ui::Rect bounds{100, 50, 316, 136};  // inner area 300 × 120 from (108, 58)
  const auto area = ostrel::filter_pad_area(bounds);
  EXPECT_FLOAT_EQ(area.left, 108.0f);
  EXPECT_FLOAT_EQ(area.top, 58.0f);
  EXPECT_FLOAT_EQ(area.width, 300.0f);
  EXPECT_FLOAT_EQ(area.bottom(), 178.0f);
  struct Case {
    const char* name;
    uint8_t mode;
    float cutoff, resonance;
    float x, y;
  };
  const float lp_y = 58.0f + (12.0f + 6.0206f) / 60.0f * 120.0f;  // 0.30 of the height down
  const float zero_db = 58.0f + 0.2f * 120.0f;
  const std::vector<Case> cases = {
      {"low-pass at 1 kHz", kLowpass, 1000.0f, 0.0f, 108.0f + 0.56632f * 300.0f, lp_y},
      {"band-pass sits on the 0 dB line", kBandpass, 1000.0f, 0.7f, 108.0f + 0.56632f * 300.0f, zero_db},
      {"20 Hz: the left edge", kLowpass, 20.0f, 0.0f, 108.0f, lp_y},
      {"20 kHz: the right edge", kLowpass, 20000.0f, 0.0f, 408.0f, lp_y},
      {"beyond 20 kHz: still the right edge", kLowpass, 30000.0f, 0.0f, 408.0f, lp_y},
      // Below 20 Hz: the left edge, at the 20 Hz filter's level at half its cutoff (−1.94 dB).
      {"10 Hz", kLowpass, 10.0f, 0.0f, 108.0f, 58.0f + (12.0f + 1.9382f) / 60.0f * 120.0f},
      // Kept inside the pad: +26 dB would be 28 px above the top, the notch far below the bottom.
      {"resonant low-pass clamped to the top", kLowpass, 1000.0f, 1.0f, 108.0f + 0.56632f * 300.0f, 58.0f},
      {"notch clamped to the bottom", kNotch, 1000.0f, 0.5f, 108.0f + 0.56632f * 300.0f, 178.0f},
  };
  for (const auto& c : cases) {
    const ui::Point h = ostrel::filter_handle_point(area, c.mode, c.cutoff, c.resonance);
    EXPECT_NEAR(h.x, c.x, 2e-3f) << c.name;
    EXPECT_NEAR(h.y, c.y, 2e-3f) << c.name;
  }
}

TEST(FilterPadGeometry, OnePointPerColumnClampedToTheArea) {
  const auto area = ostrel::filter_pad_area({0, 0, 216, 76});  // 200 × 60
  const auto curve = ostrel::filter_curve(area, kLowpass, 1000.0f, 1.0f);
  ASSERT_EQ(curve.size(), 200u);
  EXPECT_FLOAT_EQ(curve.front().x, 8.0f);
  EXPECT_FLOAT_EQ(curve.back().x, 207.0f);
  EXPECT_NEAR(curve.front().y, 8.0f + 12.0f, 1e-2f) << "20 Hz, far below a 1 kHz cutoff: 0 dB";
  float top = 1e9f, bottom = -1e9f;
  for (auto p : curve) {
    top = std::min(top, p.y);
    bottom = std::max(bottom, p.y);
  }
  EXPECT_FLOAT_EQ(top, 8.0f) << "the resonant peak is held at the top";
  EXPECT_LE(bottom, 68.0f);
  // A notch whose cutoff falls on column 100 exactly.
  const auto notch = ostrel::filter_curve(area, kNotch, 20.0f * std::pow(1000.0f, 0.5f), 0.0f);
  float deepest = 0.0f;
  for (auto p : notch) deepest = std::max(deepest, p.y);
  EXPECT_FLOAT_EQ(deepest, 68.0f) << "the notch reaches the bottom edge and stops there";
  // A pad 17 px wide or less has an inner width of 1 px: a single point.
  for (float w : {0.0f, 10.0f, 16.0f, 17.0f, 17.9f}) {
    const auto a = ostrel::filter_pad_area({0, 0, w, 40});
    EXPECT_FLOAT_EQ(a.width, std::max(w - 16.0f, 1.0f)) << w;
    EXPECT_EQ(ostrel::filter_curve(a, kLowpass, 1000.0f, 0.0f).size(), 1u) << w;
  }
  EXPECT_EQ(ostrel::filter_curve(ostrel::filter_pad_area({0, 0, 18, 40}), kLowpass, 1000, 0).size(), 2u);
}

TEST(FilterPadDrag, CutoffFollowsThePointerResonanceMovesFromThePress) {
  const auto area = ostrel::filter_pad_area({0, 0, 316, 136});  // 300 wide from x = 8
  struct Case {
    float x, hz;
  };
  for (const Case& c : {Case{-50, 20}, Case{8, 20}, Case{158, 632.456f}, Case{308, 20000}, Case{900, 20000}})
    EXPECT_NEAR(ostrel::filter_drag_cutoff(area, {c.x, 60}), c.hz, c.hz * 1e-5f) << c.x;
  struct Res {
    float start_resonance, dy, expected;
  };
  const std::vector<Res> res = {
      {0.0f, -160.0f, 1.0f}, {0.0f, -80.0f, 0.5f}, {0.0f, -400.0f, 1.0f}, {0.0f, 50.0f, 0.0f},
      {0.5f, 40.0f, 0.25f},  {0.9f, -16.0f, 1.0f}, {0.3f, 0.0f, 0.3f},
  };
  for (const auto& r : res)
    EXPECT_NEAR(ostrel::filter_drag_resonance(100.0f, r.start_resonance, {0, 100.0f + r.dy}), r.expected, 1e-6f)
        << r.start_resonance << " " << r.dy;
}

// --- The pad in the editor's harness -------------------------------------------------------------

// One pad of 316 × 136 at (40, 200) in a 420 × 420 window (its plot: 300 × 120 from (48, 208)),
// bound to the real Filter parameters; the view is rebuilt from their values after every message,
// as the editor does. An optional veil (an overlay that hides the pointer) covers x ≥ 260.
class PadInEditor : public ::testing::Test {
 protected:
  void open(bool veiled = false) {
    h.emplace(
        [this, veiled] {
          auto& f = fx.params().fx_params.filter;
          ui::Element<ParamMessage> pad = ui::test_id(
              "pad", ostrel::FilterPad(f.cutoff, f.res, ostrel::ACCENT, f.cutoff.value(), f.res.value(), mode)
                         .width(ui::Length::fixed(316))
                         .height(ui::Length::fixed(136))
                         .end_when_gone([this](const ParamMessage& m) { fx.gui.apply(m); }));
          ui::Element<ParamMessage> placed(ui::Container<ParamMessage>(std::move(pad)).padding(ui::Padding(200, 0, 0, 40)));
          if (!veiled) return placed;
          return ui::Element<ParamMessage>(test_support::Veil<ParamMessage>(std::move(placed), {260, 0, 160, 420}));
        },
        editor_support::ViewOptions({420, 420}), fx.applier());
  }
  void set(float cutoff, float resonance) {
    filter().cutoff.set_plain(cutoff, 0.0f);
    filter().res.set_plain(resonance, 0.0f);
    if (h) h->rebuild();
  }
  dravik::FilterParams& filter() { return fx.params().fx_params.filter; }
  // Where the handle is drawn now.
  ui::Point handle() {
    return ostrel::filter_handle_point(ostrel::filter_pad_area(h->bounds("pad")), mode, filter().cutoff.value(),
                                       filter().res.value());
  }
  std::vector<std::string> calls() { return fx.gui.call_texts(); }
  ui::MouseInteraction cursor() { return h->window().runtime().mouse_interaction(); }

  EditorFixture fx;
  uint8_t mode = 0;
  std::optional<ViewHarness<ParamMessage>> h;
};

using Calls = std::vector<std::string>;

TEST_F(PadInEditor, PressWithinTenPixelsBeginsBothParameters) {
  set(1000.0f, 0.0f);
  open();
  EXPECT_EQ(h->bounds("pad"), ui::Rect(40, 200, 316, 136));
  const ui::Point p = handle();
  h->press_at({p.x + 10.001f, p.y});
  h->release();
  EXPECT_TRUE(calls().empty()) << "10.001 px away misses";
  h->advance(1s);
  h->press_at({p.x + 10.0f, p.y});
  EXPECT_EQ(cursor(), ui::MouseInteraction::Grabbing);
  h->release();
  EXPECT_EQ(calls(), (Calls{"Begin fx_filter_cutoff", "Begin fx_filter_res", "End fx_filter_cutoff", "End fx_filter_res"}));
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(PadInEditor, UpwardDragOf160PixelsTakesResonanceFromZeroToOne) {
  set(1000.0f, 0.0f);
  open();
  const ui::Point p = handle();
  h->press_at(p);
  h->move_to({p.x, p.y - 80});
  EXPECT_NEAR(filter().res.unmodulated_value(), 0.5f, 1e-6f);
  h->move_to({p.x, p.y - 160});
  EXPECT_EQ(filter().res.unmodulated_value(), 1.0f);
  const size_t before = calls().size();
  h->move_to({p.x, p.y - 240});
  h->move_to({p.x, p.y - 200});
  EXPECT_EQ(calls().size(), before) << "past the top nothing changes";
  // Down again from the press: the resonance follows the distance from the press, not the handle.
  h->move_to({p.x, p.y + 40});
  EXPECT_EQ(filter().res.unmodulated_value(), 0.0f);
  h->release();
  EXPECT_NEAR(filter().cutoff.unmodulated_value(), 1000.0f, 0.5f) << "x never moved";
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(PadInEditor, CutoffFollowsThePointerAndClampsAtTheEnds) {
  set(1000.0f, 0.3f);
  open();
  const ui::Point p = handle();
  h->press_at(p);
  h->move_to({5, p.y});  // left of the pad
  EXPECT_EQ(filter().cutoff.unmodulated_value(), 20.0f);
  h->move_to({48 + 150, p.y});  // the middle of the axis
  EXPECT_NEAR(filter().cutoff.unmodulated_value(), 632.456f, 0.01f);
  h->move_to({415, p.y});  // right of the pad
  EXPECT_EQ(filter().cutoff.unmodulated_value(), 20000.0f);
  EXPECT_NEAR(filter().res.unmodulated_value(), 0.3f, 1e-6f) << "a level move keeps the resonance";
  h->release();
  // Each Set carries the cutoff first, then the resonance, and only what changed.
  const auto& c = fx.gui.calls();
  ASSERT_GE(c.size(), 4u);
  EXPECT_EQ(editor_support::to_string(c.front()), "Begin fx_filter_cutoff");
  for (const auto& call : c) {
    if (call.kind == editor_support::GestureCall::Kind::Set) {
      EXPECT_EQ(call.id, "fx_filter_cutoff");
    }
  }
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(PadInEditor, DoubleClickResetsBothWithoutDragging) {
  set(5000.0f, 0.9f);
  open();
  const ui::Point p = handle();
  h->double_click(p);
  const float cutoff_default = host::float_range_normalize(filter().cutoff.range(), filter().cutoff.default_value());
  const float res_default = host::float_range_normalize(filter().res.range(), filter().res.default_value());
  const auto& c = fx.gui.calls();
  ASSERT_EQ(c.size(), 10u) << testing::PrintToString(calls());
  using K = editor_support::GestureCall::Kind;
  const std::vector<std::pair<K, std::string>> expected = {
      {K::Begin, "fx_filter_cutoff"}, {K::Begin, "fx_filter_res"}, {K::End, "fx_filter_cutoff"}, {K::End, "fx_filter_res"},
      {K::Begin, "fx_filter_cutoff"}, {K::Set, "fx_filter_cutoff"}, {K::End, "fx_filter_cutoff"},
      {K::Begin, "fx_filter_res"},    {K::Set, "fx_filter_res"},    {K::End, "fx_filter_res"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(c[i].kind, expected[i].first) << i;
    EXPECT_EQ(c[i].id, expected[i].second) << i;
  }
  EXPECT_NEAR(c[5].value, cutoff_default, 1e-6f);
  EXPECT_NEAR(c[8].value, res_default, 1e-6f);
  // No drag came of it: moving with the button up publishes nothing.
  fx.gui.clear();
  h->move_to({p.x + 30, p.y - 30});
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(PadInEditor, ThirdQuickPressDragsAgain) {
  set(filter().cutoff.default_value(), filter().res.default_value());
  open();
  const ui::Point p = handle();
  h->double_click(p);  // at the defaults already: Begin and End only
  h->advance(50ms);
  h->press_at(p);
  const size_t pressed = calls().size();
  h->move_to({p.x - 60, p.y});
  EXPECT_GT(calls().size(), pressed) << "the triple click drags";
  h->release();
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(PadInEditor, ReleaseOverAnOverlayEndsTheDrag) {
  set(1000.0f, 0.5f);
  open(/*veiled=*/true);
  const ui::Point p = handle();
  ASSERT_LT(p.x, 250.0f);
  h->press_at(p);
  h->move_to({p.x + 20, p.y});
  const size_t dragged = calls().size();
  h->move_to({300, p.y});  // under the veil: the pad no longer sees the pointer
  EXPECT_EQ(calls().size(), dragged);
  h->release();
  ASSERT_EQ(calls().size(), dragged + 2);
  EXPECT_EQ(calls()[dragged], "End fx_filter_cutoff");
  EXPECT_EQ(calls()[dragged + 1], "End fx_filter_res");
  // Nothing is left open: the next move over the pad only hovers.
  h->move_to({p.x + 60, p.y + 30});
  EXPECT_EQ(calls().size(), dragged + 2);
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(PadInEditor, ReleaseOutsideTheWindowEndsTheDrag) {
  set(1000.0f, 0.5f);
  open();
  const ui::Point p = handle();
  h->press_at(p);
  h->move_to({p.x, p.y - 20});
  h->leave();
  h->release();
  EXPECT_TRUE(fx.gui.gestures_balanced());
  EXPECT_EQ(calls().back(), "End fx_filter_res");
}

TEST_F(PadInEditor, PadRemovedMidDragStillEndsBothParameters) {
  set(1000.0f, 0.5f);
  open();
  const ui::Point p = handle();
  h->press_at(p);
  h->move_to({p.x + 20, p.y - 20});
  const size_t dragged = calls().size();
  h->set_view([] { return test_support::empty_view<ParamMessage>(); });
  ASSERT_EQ(calls().size(), dragged + 2);
  EXPECT_EQ(calls()[dragged], "End fx_filter_cutoff");
  EXPECT_EQ(calls()[dragged + 1], "End fx_filter_res");
  EXPECT_TRUE(fx.gui.gestures_balanced());

  // Removed after its drag ended, it has nothing more to send.
  set(1000.0f, 0.5f);
  open();
  fx.gui.clear();
  h->click(handle());
  h->set_view([] { return test_support::empty_view<ParamMessage>(); });
  EXPECT_EQ(calls(), (Calls{"Begin fx_filter_cutoff", "Begin fx_filter_res", "End fx_filter_cutoff", "End fx_filter_res"}));
}

TEST_F(PadInEditor, NotchHandleSitsOnTheBottomEdgeWhereItCanBeTaken) {
  mode = 3;
  set(1000.0f, 0.5f);
  open();
  const ui::Point p = handle();
  EXPECT_FLOAT_EQ(p.y, 328.0f);
  h->press_at({p.x, 327.0f});
  h->release();
  EXPECT_EQ(calls(), (Calls{"Begin fx_filter_cutoff", "Begin fx_filter_res", "End fx_filter_cutoff", "End fx_filter_res"}));
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST_F(PadInEditor, HoverShowsTheGrabCursorOnlyInsideThePad) {
  set(20000.0f, 0.0f);  // the handle on the right edge of the plot, 8 px inside the pad
  open();
  const ui::Point p = handle();
  EXPECT_FLOAT_EQ(p.x, 348.0f);
  h->move_to({p.x - 30, p.y});
  EXPECT_EQ(cursor(), ui::MouseInteraction::Inherit);
  h->move_to({p.x + 6, p.y});
  EXPECT_EQ(cursor(), ui::MouseInteraction::Grab);
  h->move_to({p.x + 9, p.y});  // 1 px outside the pad: in reach, but not lit
  EXPECT_EQ(cursor(), ui::MouseInteraction::Inherit);
  h->press();
  EXPECT_EQ(cursor(), ui::MouseInteraction::Grabbing);
  h->release();
  EXPECT_EQ(calls(), (Calls{"Begin fx_filter_cutoff", "Begin fx_filter_res", "End fx_filter_cutoff", "End fx_filter_res"}));
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

// --- Pictures ------------------------------------------------------------------------------------

// Four pads with parameters of their own: low-pass, a fully resonant high-pass (its handle held at
// the top), band-pass and a notch (its handle held at the bottom).
class PadGallery : public ::testing::TestWithParam<float> {
 protected:
  struct Pad {
    const char* name;
    uint8_t mode;
    float cutoff, resonance;
  };
  static constexpr Pad kPads[] = {{"lp", 0, 800.0f, 0.35f}, {"hp", 1, 3000.0f, 1.0f},
                                  {"bp", 2, 1200.0f, 0.6f}, {"notch", 3, 400.0f, 0.1f}};

  PadGallery() {
    for (size_t i = 0; i < 4; ++i) {
      params[i] = std::make_unique<dravik::FilterParams>(dravik::FxValues{});
      params[i]->cutoff.set_plain(kPads[i].cutoff, 0.0f);
      params[i]->res.set_plain(kPads[i].resonance, 0.0f);
    }
    h.emplace(
        [this] {
          std::vector<ui::Element<ParamMessage>> rows;
          for (size_t r = 0; r < 2; ++r) {
            ui::Row<ParamMessage> row;
            row.spacing(12);
            for (size_t c = 0; c < 2; ++c) {
              const size_t i = r * 2 + c;
              auto& f = *params[i];
              row.push(ui::test_id(kPads[i].name, ostrel::FilterPad(f.cutoff, f.res, ostrel::ACCENT, f.cutoff.value(),
                                                                    f.res.value(), kPads[i].mode)
                                                      .width(ui::Length::fixed(260))
                                                      .height(ui::Length::fixed(150))));
            }
            rows.push_back(std::move(row));
          }
          return ui::Element<ParamMessage>(ui::Column<ParamMessage>(std::move(rows)).spacing(12).padding(12));
        },
        editor_support::ViewOptions({556, 336}, GetParam()),
        [](const ParamMessage& m) {
          if (m.gesture == dravik::ParamGesture::Set) host::param_set_normalized(m.param, m.value, 0.0f);
        });
  }
  ui::Point handle(size_t i) {
    return ostrel::filter_handle_point(ostrel::filter_pad_area(h->bounds(kPads[i].name)), kPads[i].mode,
                                       params[i]->cutoff.value(), params[i]->res.value());
  }
  std::string name(const char* state) {
    return std::string("filter_pad_") + state + (GetParam() == 1.0f ? "_1" : "_1.75");
  }

  std::unique_ptr<dravik::FilterParams> params[4];
  std::optional<ViewHarness<ParamMessage>> h;
};

TEST_P(PadGallery, HoveredHandle) {
  h->move_to(handle(0) + ui::Vector{3, -2});
  EXPECT_TRUE(h->matches_reference(TOLVAR_REFERENCES, name("hovered")));
}

TEST_P(PadGallery, DraggedHandle) {
  // The band-pass handle taken down and to the left, button still held.
  const ui::Point p = handle(2);
  h->press_at(p);
  h->move_to({p.x - 50, p.y + 40});
  EXPECT_TRUE(h->matches_reference(TOLVAR_REFERENCES, name("dragged")));
  h->release();
  int begins = 0, ends = 0;
  for (const ParamMessage& m : h->messages()) {
    begins += m.gesture == dravik::ParamGesture::Begin;
    ends += m.gesture == dravik::ParamGesture::End;
  }
  EXPECT_EQ(begins, 2);
  EXPECT_EQ(ends, 2);
}

INSTANTIATE_TEST_SUITE_P(Scales, PadGallery, ::testing::Values(1.0f, 1.75f),
                         [](const auto& info) { return info.param == 1.0f ? "x1" : "x1_75"; });

}  // namespace
