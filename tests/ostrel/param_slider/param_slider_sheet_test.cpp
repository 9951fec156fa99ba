// The parameter slider's looks against reference images at scales 1 and 1.75: with and without
// the label row, bipolar from the centre, disabled at opacity 0.4 with a grey fill, one image with
// a drag held (value text and ring in the slider's colour) and one with the pointer over a slider.
#include <gtest/gtest.h>

#include <string>

#include "host/param_builders.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/param_slider.hpp"
#include "tests/editor_support/editor_support.hpp"

namespace {

using editor_support::RecordingGuiContext;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using ostrel::ParamSlider;
using ui::Length;
using M = dravik::ParamMessage;

struct Params {
  host::FloatParam amount{host::float_param_new("Amount", -0.5f, host::FloatParamRange::linear(-1, 1))};
  host::FloatParam level{host::float_param_new("Level", 0.7f, host::FloatParamRange::linear(0, 1))};
  host::FloatParam centre{host::float_param_new("Centre", 0.0f, host::FloatParamRange::linear(-1, 1))};
  host::FloatParam steps{
      host::param_with_step_size(host::float_param_new("Steps", 3.0f, host::FloatParamRange::linear(0, 10)), 1.0f)};
};

ui::Element<M> gallery(Params& p) {
  return ui::Column<M>()
      .spacing(10)
      .padding(ui::Padding(12))
      .push(ui::test_id("amount", ParamSlider(p.amount).width(Length::fixed(180)).label("Amount").bipolar(true)
                                      .colour(ostrel::DISPLAY_BLUE)))
      .push(ui::test_id("level", ParamSlider(p.level).width(Length::fixed(180)).label("Level")))
      .push(ParamSlider(p.level).width(Length::fixed(180)))
      .push(ParamSlider(p.centre).width(Length::fixed(180)).bipolar(true).colour(ostrel::DISPLAY_CYAN))
      .push(ParamSlider(p.steps).width(Length::fixed(180)).label("Steps").disabled(true));
}

struct Sheet {
  explicit Sheet(float scale)
      : gui({{"amount", p.amount, ""}, {"level", p.level, ""}, {"centre", p.centre, ""}, {"steps", p.steps, ""}}),
        h([this] { return gallery(p); }, ViewOptions{{204, 190}, scale, 1.0f, ostrel::SURFACE},
          [this](const M& m) { gui.apply(m); }) {}
  // The centre of the thumb of the named slider.
  ui::Point thumb(const char* name, const host::FloatParam& param) {
    const ui::Rect b = h.bounds(name);
    return {b.x + 6 + param.normalized() * (b.width - 12), b.y + b.height - 6};
  }
  Params p;
  RecordingGuiContext gui;
  ViewHarness<M> h;
};

struct Scale {
  float value;
  const char* suffix;
};
constexpr Scale kScales[] = {{1.0f, "1"}, {1.75f, "1.75"}};

TEST(ParamSliderSheet, DragHeld) {
  for (const Scale& s : kScales) {
    Sheet sheet(s.value);
    sheet.h.press_at(sheet.thumb("amount", sheet.p.amount));
    EXPECT_TRUE(sheet.h.matches_reference(TOLVAR_REFERENCES, std::string("slider_drag_") + s.suffix));
    sheet.h.release();
  }
}

TEST(ParamSliderSheet, Hovered) {
  for (const Scale& s : kScales) {
    Sheet sheet(s.value);
    sheet.h.move_to(sheet.thumb("level", sheet.p.level));
    EXPECT_TRUE(sheet.h.matches_reference(TOLVAR_REFERENCES, std::string("slider_hover_") + s.suffix));
  }
}

}  // namespace
