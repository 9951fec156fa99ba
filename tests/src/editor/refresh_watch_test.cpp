// A frame tick rebuilds the editor only when something it shows changed: a silent, untouched
// editor draws nothing although the engine sets the refresh flag after every block.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "src/editor/refresh_watch.hpp"
#include "tests/src/editor/editor_window_fixture.hpp"

using namespace tolvar;
using editor_test::EditorWindow;

namespace {

// One frame tick after a block: the flag set, as the engine leaves it.
uint64_t views_after_block(EditorWindow& w) {
  w.window->set_refresh(true);
  w.window->tick();
  return w.runtime->view_count();
}

}  // namespace

TEST(RefreshWatch, SilentBlocksRebuildNothing) {
  EditorWindow w;
  const uint64_t first = views_after_block(w);  // the first look always counts
  w.window->render();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(views_after_block(w), first) << i;
  EXPECT_FALSE(w.runtime->needs_redraw()) << "nothing to draw";
}

TEST(RefreshWatch, EachWatchedInputBringsOneRebuild) {
  struct Case {
    const char* what;
    std::function<void(EditorWindow&)> change;
  };
  const Case cases[] = {
      {"parameter", [](EditorWindow& w) { w.fx.gui.apply(dravik::ParamMessage{dravik::ParamGesture::SetOnce, 0.9f, w.params().strike}); }},
      {"host modulation", [](EditorWindow& w) { w.params().gain.set_modulation(0.1f, 0.0f); }},
      {"held note", [](EditorWindow& w) { w.fx.shared.held_notes->set_held(64); }},
      {"mode level", [](EditorWindow& w) { w.fx.shared.mode_levels->set(3, 0.5f); }},
      {"source value", [](EditorWindow& w) { w.fx.shared.mod_source_values->set(2, -0.25f); }},
      {"offset", [](EditorWindow& w) { w.fx.shared.mod_offsets->set(9, 0.1f); }},
      {"meter", [](EditorWindow& w) { w.fx.shared.level_meters->output_peak.store(0.5f); }},
      {"rotor", [](EditorWindow& w) { w.params().fx_params.rotor_phases->set(0, 0.3f); }},
      {"scope", [](EditorWindow& w) {
         for (int i = 0; i < 4096; ++i) w.fx.shared.osc_buffer->push(i % 50 < 25 ? 0.5f : -0.5f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorWindow w;
    const uint64_t settled = views_after_block(w);
    c.change(w);
    EXPECT_EQ(views_after_block(w), settled + 1);
    EXPECT_EQ(views_after_block(w), settled + 1) << "once, until it changes again";
  }
}

TEST(RefreshWatch, TicksPassWhileAStatusOrRequestIsToExpire) {
  EditorWindow w;
  uint64_t views = views_after_block(w);
  w.gui().modulation.status = ostrel::StatusLine{"All 8 slots are in use: clear one first",
                                                 w.window->now() + std::chrono::seconds(4), true, true};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(views_after_block(w), ++views);
  w.window->advance(std::chrono::seconds(4));
  EXPECT_EQ(views_after_block(w), ++views) << "the rebuild that hides the status";
  EXPECT_FALSE(w.bounds("footer_status"));
  w.window->advance(std::chrono::milliseconds(150));
  EXPECT_EQ(views_after_block(w), views);

  w.gui().editor.requested_preset = 5;
  w.gui().editor.request_ticks = 2;
  EXPECT_EQ(views_after_block(w), ++views);
}
