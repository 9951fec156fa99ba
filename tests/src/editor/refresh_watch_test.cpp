// A frame tick rebuilds the editor only when something it shows changed: a silent, untouched
// editor draws nothing although the engine sets the refresh flag after every block.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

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
    bool rotary_panel = false;  // shown on the FX page
  };
  const Case cases[] = {
      {"parameter", [](EditorWindow& w) { w.fx.gui.apply(dravik::ParamMessage{dravik::ParamGesture::SetOnce, 0.9f, w.params().strike}); }},
      {"host modulation", [](EditorWindow& w) { w.params().gain.set_modulation(0.1f, 0.0f); }},
      {"held note", [](EditorWindow& w) { w.fx.shared.held_notes->set_held(64); }},
      {"mode level", [](EditorWindow& w) { w.fx.shared.mode_levels->set(3, 0.5f); }},
      {"source value", [](EditorWindow& w) { w.fx.shared.mod_source_values->set(2, -0.25f); }},
      {"offset", [](EditorWindow& w) { w.fx.shared.mod_offsets->set(9, 0.1f); }},
      {"meter", [](EditorWindow& w) { w.fx.shared.level_meters->output_peak.store(0.5f); }},
      {"rotor, its pad shown", [](EditorWindow& w) { w.params().fx_params.rotor_phases->set(0, 0.3f); }, true},
      {"scope", [](EditorWindow& w) {
         for (int i = 0; i < 4096; ++i) w.fx.shared.osc_buffer->push(i % 50 < 25 ? 0.5f : -0.5f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorWindow w;
    if (c.rotary_panel) {
      w.gui().fx_rack.selected_effect = static_cast<uint8_t>(dravik::FxKind::Rotary);
      w.send(page_message(page::kFx));
    }
    const uint64_t settled = views_after_block(w);
    c.change(w);
    EXPECT_EQ(views_after_block(w), settled + 1);
    EXPECT_EQ(views_after_block(w), settled + 1) << "once, until it changes again";
  }
}

// The rotary turns on every block while it is on; its phases are drawn only by its own pad.
TEST(RefreshWatch, RotorPhasesCountOnlyWhileTheirPadIsShown) {
  EditorWindow w;
  const uint64_t settled = views_after_block(w);
  for (int block = 1; block <= 3; ++block) {
    w.params().fx_params.rotor_phases->set(0, 0.1f * static_cast<float>(block));
    EXPECT_EQ(views_after_block(w), settled) << block;
  }
}

// A note dying away: every block the engine leaves the levels 3 dB lower (mode levels, the
// scope's window, the meters, a decaying envelope and its modulation offset). The watch sees the
// note while it can be seen, then nothing more though the values keep changing far below.
TEST(RefreshWatch, ADecayedNoteStopsCounting) {
  editor_support::EditorFixture fx;
  RefreshWatch watch(fx.shared);
  const EditorShared& s = fx.shared;
  std::vector<bool> changes;
  float a = 0.8f;
  for (int block = 0; block < 80; ++block, a *= 0.70795f) {  // -3 dB, down to about -240 dB
    for (std::size_t m = 0; m < 64; ++m) s.mode_levels->set(m, a / static_cast<float>(m + 1));
    for (int i = 0; i < 2048; ++i) s.osc_buffer->push(a * std::sin(0.05f * static_cast<float>(2048 * block + i)));
    s.level_meters->pre_fx_peak.store(2.0f * a);
    s.level_meters->output_peak.store(a);
    s.mod_source_values->set(0, a);  // Env 1
    s.mod_offsets->set(2, 0.5f * a);
    changes.push_back(watch.changed(false));
  }
  // Above -50 dB (block 16) the scope alone moves by whole steps every block.
  for (int block = 0; block < 16; ++block) EXPECT_TRUE(changes[block]) << block;
  // Below -80 dB (block 26) nothing drawn can move.
  for (int block = 26; block < 80; ++block) EXPECT_FALSE(changes[block]) << block;
}
