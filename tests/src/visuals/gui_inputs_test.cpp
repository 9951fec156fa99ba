// The visual data as the editor asks for it: from its application object.
#include <gtest/gtest.h>

#include "src/visuals/visual_data.hpp"
#include "tests/src/editor/app_fixture.hpp"

namespace tolvar {
namespace {

TEST(ResonatorVisualData, ReadsTheEditorsNotesPitchCodesPageAndLevels) {
  editor_test::App app;
  app.params().crash.set_plain(0.5f, 0.0f);
  app.params().body.set_plain(2);
  app.fx.shared.mode_levels->set(1, 0.5f);
  TolvarGui& gui = app.gui;

  // Nothing held, nothing remembered: middle C, no code, the Main page.
  ModesPlotData data = resonator_visual_data(gui);
  EXPECT_FALSE(data.caption.has_value());
  EXPECT_FALSE(data.body_curve.has_value());
  ASSERT_EQ(data.levels.size(), 64u);
  EXPECT_EQ(data.levels[1], 0.5f);
  EXPECT_EQ(display_pitch(visual_inputs(gui).held, visual_inputs(gui).held_pitch), 261.63f);

  gui.held_pitch = 110.0f;
  gui.editor.held[81] = true;  // A5: the held note wins over the remembered pitch
  gui.highlight = highlight::kCrash;
  gui.hovered_section = highlight::kBody;
  gui.page = page::kBody;
  const VisualInputs in = visual_inputs(gui);
  EXPECT_FLOAT_EQ(display_pitch(in.held, in.held_pitch), 880.0f);
  data = resonator_visual_data(gui);
  EXPECT_EQ(*data.caption, "CRASH \u00B7 ENERGY CLIMBS MODE TO MODE");  // the gesture before the hover
  EXPECT_FALSE(data.links.empty());
  EXPECT_TRUE(data.body_curve.has_value());  // the Body page
  EXPECT_FALSE(data.body_highlighted);
  const ModesPlotData direct = resonator_visual_data(app.params(), in);
  for (std::size_t i = 0; i < data.modes.size(); ++i) EXPECT_EQ(data.modes[i].decay, direct.modes[i].decay);
}

}  // namespace
}  // namespace tolvar
