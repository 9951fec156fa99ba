// Which frame ticks rebuild the running editor: a window that opens shows the state as it stands,
// a status or a flash goes at its expiry however late the next tick comes, and the chorus and
// flanger displays move with the engine's blocks exactly while they are on screen and their
// effect is on.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "src/editor/app.hpp"
#include "tests/src/editor/editor_window_fixture.hpp"

using namespace tolvar;
using namespace std::chrono_literals;
using editor_test::EditorWindow;

namespace {

// One frame tick, 15 ms after the last, with the refresh flag as an engine block leaves it (or
// not, as when no audio runs). The view count after it.
uint64_t frame(EditorWindow& w, bool block = true) {
  w.window->advance(15ms);
  w.window->set_refresh(block);
  w.window->tick();
  return w.runtime->view_count();
}

// The preset bar shows the edit mark "*" after the preset's name.
bool shows_edit_mark(ui::RuntimeBase& runtime) {
  const auto area = runtime.bounds_of("preset_bar_open");
  if (!area) return false;
  for (const ui::ShownText& t : runtime.shown_texts())
    if (area->contains(t.bounds.center()) && t.content == "*") return true;
  return false;
}

void set_on(EditorWindow& w, dravik::FxKind kind, bool on) {
  w.fx.gui.apply(dravik::ParamMessage{dravik::ParamGesture::SetOnce, on ? 1.0f : 0.0f, w.params().fx_params.on(kind)});
}

// Frames, each after a block (or a tick without one), that the runtime asks to draw; with
// `in_display`, only those whose drawing changed something inside the effect display. As the X11
// window does, a frame is drawn only when the runtime asks, and only where it changed.
int drawn_frames(EditorWindow& w, int frames, bool in_display, bool blocks = true) {
  int drawn = 0;
  for (int i = 0; i < frames; ++i) {
    frame(w, blocks);
    if (!w.runtime->needs_redraw()) continue;
    const std::vector<ui::DeviceBox> damage = w.window->render_damaged();
    const auto display = w.bounds("fx_display");
    if (!in_display) {
      ++drawn;
      continue;
    }
    if (!display) continue;
    const ui::DeviceBox area{static_cast<int>(display->x), static_cast<int>(display->y),
                             static_cast<int>(display->x + display->width),
                             static_cast<int>(display->y + display->height)};
    for (const ui::DeviceBox& b : damage)
      if (b.intersects(area)) {
        ++drawn;
        break;
      }
  }
  return drawn;
}

}  // namespace

TEST(RefreshGate, AWindowThatOpensShowsTheEditMarkWithoutARefresh) {
  editor_support::EditorFixture fx;
  auto open = [&fx] {
    auto context = std::make_shared<editor_test::FakeWindowContext>(fx.gui, host::PluginApi::Clap);
    return std::make_unique<ui::Runtime<TolvarGui>>(TolvarGui::settings({}), ui::Size{1100, 700},
                                                    host::EditorBoot<EditorShared>{fx.shared, context});
  };
  auto first = open();
  ASSERT_FALSE(shows_edit_mark(*first));
  first->app().update(param_message(dravik::ParamMessage{dravik::ParamGesture::SetOnce, 0.9f, fx.params().strike}));
  first.reset();  // closed with Strike changed; no block runs, no refresh is set

  auto second = open();
  EXPECT_TRUE(second->app().modified);
  EXPECT_TRUE(shows_edit_mark(*second));
}

TEST(RefreshGate, AStatusOrFlashGoesAtTheFirstTickAfterItsExpiry) {
  struct Case {
    const char* what;
    std::chrono::seconds stall;
    bool block;  // the late tick found the refresh flag set
  };
  const Case cases[] = {{"on time, after a block", 4s, true},
                        {"the host's timer stalled", 64s, true},
                        {"stalled, no audio running", 64s, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorWindow w;
    frame(w);
    ostrel::ModulationUiState& m = w.gui().modulation;
    m.status = ostrel::StatusLine{"All 8 slots are in use: clear one first", w.window->now() + 4s, true, true};
    m.flash_control = 3;
    m.flash_until = w.window->now() + 3s;
    w.rebuild();
    ASSERT_TRUE(w.bounds("footer_status"));
    const uint64_t shown = frame(w);
    EXPECT_EQ(frame(w), shown) << "nothing shown changes while they last";

    w.window->advance(c.stall);
    const uint64_t views = frame(w, c.block);
    EXPECT_EQ(views, shown + 1) << "one rebuild that hides them";
    EXPECT_FALSE(w.bounds("footer_status"));
    EXPECT_FALSE(m.status.has_value());
    EXPECT_FALSE(m.flash_until.has_value());
    EXPECT_EQ(frame(w), views) << "and nothing after it";
    EXPECT_EQ(frame(w, false), views);
  }
}

TEST(RefreshGate, AHeldPresetRequestPassesEveryBlock) {
  EditorWindow w;
  uint64_t views = frame(w);
  w.gui().editor.requested_preset = 5;
  w.gui().editor.request_ticks = 2;
  EXPECT_EQ(frame(w), ++views);
  EXPECT_EQ(frame(w, false), views) << "a request waits for the engine's blocks";
}

TEST(RefreshGate, ChorusAndFlangerMoveWithTheBlocksWhileShownAndOn) {
  for (const dravik::FxKind kind : {dravik::FxKind::Chorus, dravik::FxKind::Flanger}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EditorWindow w;
    set_on(w, kind, true);
    // The flanger of Init is dry (mix 0): its lines lie flat whatever the sweep does.
    w.fx.gui.apply(dravik::ParamMessage{dravik::ParamGesture::SetOnce, 0.5f, w.params().fx_params.flanger.mix});
    w.gui().fx_rack.selected_effect = static_cast<uint8_t>(kind);
    w.send(page_message(page::kFx));
    frame(w);
    w.window->render_damaged();

    // The frames come 15 ms apart: the display moves at every third one (its pace).
    const uint64_t views = w.runtime->view_count();
    EXPECT_EQ(drawn_frames(w, 9, true), 3) << "shown and on, no note: the blocks move it";
    EXPECT_EQ(w.runtime->view_count(), views) << "from the same view: nothing else changed";
    EXPECT_EQ(drawn_frames(w, 5, false, false), 0) << "no blocks (no audio running): it stands still";

    if (kind == dravik::FxKind::Flanger) {
      w.fx.gui.apply(dravik::ParamMessage{dravik::ParamGesture::SetOnce, 0.0f, w.params().fx_params.flanger.mix});
      frame(w);  // the change of mix
      w.window->render_damaged();
      EXPECT_EQ(drawn_frames(w, 5, false), 0) << "on but dry: nothing shown moves";
      w.fx.gui.apply(dravik::ParamMessage{dravik::ParamGesture::SetOnce, 0.5f, w.params().fx_params.flanger.mix});
    }

    set_on(w, kind, false);
    frame(w);  // the toggle's change
    w.window->render_damaged();
    EXPECT_EQ(drawn_frames(w, 5, false), 0) << "off";
    set_on(w, kind, true);
    frame(w);
    w.window->render_damaged();
    EXPECT_EQ(drawn_frames(w, 6, true), 2) << "on again";

    w.send(page_message(page::kMain));
    w.window->render_damaged();
    EXPECT_EQ(drawn_frames(w, 5, false), 0) << "hidden behind another page";

    w.send(page_message(page::kFx));
    w.send(editor_message(EditorMessage::Browser{dravik::PresetBrowserMessage::Toggle{0}}));
    ASSERT_TRUE(w.gui().editor.browser.open);
    w.window->render_damaged();
    EXPECT_EQ(drawn_frames(w, 5, false), 0) << "hidden behind the preset browser";

    w.send(editor_message(EditorMessage::Browser{dravik::PresetBrowserMessage::Toggle{0}}));
    w.gui().fx_rack.selected_effect = static_cast<uint8_t>(dravik::FxKind::Delay);
    w.rebuild();
    w.window->render_damaged();
    EXPECT_EQ(drawn_frames(w, 5, false), 0) << "another effect's panel";
  }
}
