// A key held with the pointer on the editor's keyboard strip while the editor goes away: the
// host destroys the view, destroys the window it gave the view first, or hides it and keeps the
// view (Ardour closes plug-in windows so: it unmaps its window, and the X server drops the grab
// the press began, so the release never reaches the editor). In every way, in both formats, and
// whether or not blocks run meanwhile, the note is released at the next block, without a second
// press. The pointer is the server's own (XTest); the sound is a bowed note, which lasts while
// its key is down and dies away quickly once it is up. Cases skip when there is no display.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "clap_host.hpp"
#include "dravik/src/params/sound_types.hpp"
#include "product_ids.hpp"
#include "tests/common/vst3_bring_up.hpp"
// Last: it brings Xlib, whose macros would clash with names above.
#include "editor_fixture.hpp"

namespace {

using plugin_host::HostWindow;
using product_test::expected_param_id;
namespace clap = host::clap;

constexpr uint32_t kBlock = 512;
constexpr double kRate = 48000.0;
// C4 on the keyboard strip at 1100 × 700 and zoom 1, in the lower part of the key (white only):
// the strip spans x 3..1097 and y 641..697 with seven octaves from C1, C4 the 22nd white key.
constexpr int kC4X = 473, kC4Y = 688;
// Bowed, with the release damping up so that a released note is gone in a fraction of a second.
constexpr double kReleaseDamp = 1.0;
// A held note sounds above this level. Released at the start of a block, it falls below a tenth
// of its held level within 4 blocks of 512 (to about 0.81, 0.43, 0.15, 0.02 of it); released a
// block later, it is still at 0.15 of it then; held, it stays near it.
constexpr float kSounding = 1e-3f;
constexpr int kFallBlocks = 4;

enum class Way { ViewDestroyed, WindowDestroyedFirst, Hidden };
struct Case {
  Way way;
  bool blocks_run;  // blocks run while the editor goes away
};
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  const char* way = info.param.way == Way::ViewDestroyed ? "ViewDestroyed"
                    : info.param.way == Way::WindowDestroyedFirst ? "WindowDestroyedFirst"
                                                                   : "Hidden";
  return std::string(way) + (info.param.blocks_run ? "WhileProcessing" : "BetweenBlocks");
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << static_cast<int>(c.way) << (c.blocks_run ? " with blocks" : " between blocks");
}
const std::vector<Case> kCases = {
    {Way::ViewDestroyed, true}, {Way::ViewDestroyed, false}, {Way::WindowDestroyedFirst, true},
    {Way::WindowDestroyedFirst, false}, {Way::Hidden, true}, {Way::Hidden, false}};

float rms(const std::vector<float>& samples) {
  double sum = 0.0;
  for (uint32_t i = 0; i < kBlock; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return static_cast<float>(std::sqrt(sum / kBlock));
}

// Runs `step` until `done` or 10 s; whether it got there.
bool within_ten_seconds(const std::function<void()>& step, const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    step();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// What a case needs of its host: a pass of its loop, one block (its level), the editor's window.
struct HostSide {
  std::function<void()> loop;
  std::function<float()> block;
};

// Passes of the host's loop, each with its block.
void run_passes(const HostSide& host, int n) {
  for (int i = 0; i < n; ++i) {
    host.loop();
    host.block();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A window of the host's own inside its main window, for the editor to live in when the host
// destroys it first.
Window inner_window(const HostWindow& window) {
  Display* dpy = window.display();
  const Window w = XCreateSimpleWindow(dpy, window.parent(), 0, 0, 1100, 700, 0, 0, 0);
  XMapWindow(dpy, w);
  XSync(dpy, False);
  return w;
}

// Presses C4 and waits for it to sound; its held level.
float hold_c4(HostWindow& window, Window editor, const HostSide& host) {
  window.pointer_to(editor, kC4X, kC4Y);
  host.loop();
  window.pointer_button(true);
  float level = 0.0f;
  EXPECT_TRUE(within_ten_seconds(
      [&] {
        host.loop();
        level = host.block();
      },
      [&] { return level > kSounding; }))
      << "the key never sounded";
  // Settled: the bow's onset is past.
  for (int i = 0; i < 20; ++i) level = host.block();
  return level;
}

// After the editor went away (and the button came up where the editor can no longer see it):
// the note was released by the first block that followed, so its level falls below a tenth of
// the held one within kFallBlocks blocks; the host's loop runs beside them as before.
void expect_released(const HostSide& host, float held) {
  float level = held;
  int blocks = 0;
  while (blocks < kFallBlocks && level >= 0.1f * held) {
    host.loop();
    level = host.block();
    ++blocks;
  }
  EXPECT_LT(level, 0.1f * held) << "the note still sounds " << blocks << " blocks after the editor went away";
}

// ---------------------------------------------------------------------------------------------
// CLAP

class ClapKeyboardRelease : public plugin_host::ClapGuiFixture, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    ClapGuiFixture::SetUp();
    if (window.ok() && window.has_xtest()) window.park_pointer();
  }
  void TearDown() override {
    if (window.ok() && window.has_xtest()) {
      window.pointer_button(false);
      window.park_pointer();
    }
    ClapGuiFixture::TearDown();
  }
  HostSide host_side() {
    return {[this] { run_loop(); },
            [this] {
              inst->process(kBlock, plugin_host::EventList());
              return rms(inst->left());
            }};
  }
};

TEST_P(ClapKeyboardRelease, HeldKeyEndsWithTheEditor) {
  SKIP_WITHOUT_POINTER(window);
  const Case c = GetParam();
  ASSERT_TRUE(inst->activate(kRate, 1, kBlock));
  ASSERT_TRUE(inst->start_processing());
  plugin_host::EventList bowed;
  bowed.param(0, expected_param_id("exciter"), dravik::enum_index(dravik::Exciter::Bow))
      .param(0, expected_param_id("release_damp"), kReleaseDamp);
  inst->process(kBlock, bowed);

  // The editor, in a window of the host's own when the host destroys that window first.
  Display* dpy = window.display();
  const Window parent = c.way == Way::WindowDestroyedFirst ? inner_window(window) : window.parent();
  const Window editor = open(parent);
  ASSERT_NE(editor, 0u);
  run_loop(3);
  window.drawn(editor);

  HostSide host = host_side();
  const float held = hold_c4(window, editor, host);
  ASSERT_GT(held, kSounding);

  // The editor goes away; blocks run meanwhile, or not at all.
  const HostSide going{[this] { run_loop(); }, c.blocks_run ? host.block : [] { return 0.0f; }};
  switch (c.way) {
    case Way::ViewDestroyed:
      gui->destroy(plugin());
      break;
    case Way::WindowDestroyedFirst:
      XDestroyWindow(dpy, parent);
      XSync(dpy, False);
      run_passes(going, 5);
      gui->destroy(plugin());
      break;
    case Way::Hidden:
      XUnmapWindow(dpy, parent);
      XSync(dpy, False);
      run_passes(going, 5);
      gui->hide(plugin());
      break;
  }
  run_passes(going, 5);
  window.pointer_button(false);
  run_passes(going, 5);
  expect_released(host, held);
  if (c.way == Way::Hidden) {
    XMapWindow(dpy, parent);
    gui->destroy(plugin());
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, ClapKeyboardRelease, ::testing::ValuesIn(kCases), case_name);

// The strip lights the notes that sound: a host's C4 lights its key, and when the host
// deactivates and reactivates the plug-in (which silences every voice) the key goes dark
// without any note-off.
TEST_F(ClapKeyboardRelease, KeyLitByTheHostGoesDarkWhenAReactivationSilencesIt) {
  SKIP_WITHOUT_DISPLAY(window);
  ASSERT_TRUE(inst->activate(kRate, 1, kBlock));
  ASSERT_TRUE(inst->start_processing());
  const Window editor = open();
  ASSERT_NE(editor, 0u);
  run_loop(3);
  window.drawn(editor);
  // The accent's orange, or the key's light grey.
  auto c4_lit = [&] {
    const unsigned long p = window.pixel(editor, kC4X, kC4Y);
    return ((p >> 16) & 0xFF) > 200 && (p & 0xFF) < 120;
  };
  const HostSide host = host_side();
  auto pass = [&] {
    host.loop();
    host.block();
  };
  plugin_host::EventList c4;
  c4.note_on(0, 60, 0.8);
  inst->process(kBlock, c4);
  EXPECT_TRUE(within_ten_seconds(pass, c4_lit)) << "a host's note lights its key";

  inst->deactivate();
  ASSERT_TRUE(inst->activate(kRate, 1, kBlock));
  ASSERT_TRUE(inst->start_processing());
  EXPECT_TRUE(within_ten_seconds(pass, [&] { return !c4_lit(); })) << "the silenced note's key stays lit";
  gui->destroy(plugin());
}

// ---------------------------------------------------------------------------------------------
// VST3: the view has no hide; a host hides it by unmapping its own window.

class Vst3KeyboardRelease : public ::testing::TestWithParam<Case>,
                            protected vst3_test::Vst3BringUp,
                            protected vst3_test::ViewHost {
 protected:
  void SetUp() override {
    if (window.ok() && window.has_xtest()) window.park_pointer();
    ASSERT_NO_FATAL_FAILURE(bring_up(product_test::kVst3ClassId));
  }
  void TearDown() override {
    if (window.ok() && window.has_xtest()) {
      window.pointer_button(false);
      window.park_pointer();
    }
    if (view != nullptr) {
      if (attached) view->removed();
      view->release();
    }
    tear_down();
  }
  HostSide host_side() {
    return {[this] { frame.loop.run(); },
            [this] {
              plugin->process(kBlock);
              return rms(plugin->left);
            }};
  }

  vst3_test::IPlugView* view = nullptr;
  bool attached = false;
};

TEST_P(Vst3KeyboardRelease, HeldKeyEndsWithTheEditor) {
  using namespace vst3_test;
  SKIP_WITHOUT_POINTER(window);
  const Case c = GetParam();
  ASSERT_TRUE(plugin->start(kRate, kBlock));
  ParamChanges bowed;
  bowed.add(expected_param_id("exciter"), 0, dravik::enum_index(dravik::Exciter::Bow) / 7.0);
  bowed.add(expected_param_id("release_damp"), 0, kReleaseDamp);
  ASSERT_EQ(plugin->process(kBlock, 2, nullptr, &bowed), kResultOk);

  Display* dpy = window.display();
  const Window parent = c.way == Way::WindowDestroyedFirst ? inner_window(window) : window.parent();
  view = create_view(plugin->controller);
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID), kResultOk);
  attached = true;
  const Window editor = window.child(parent);
  ASSERT_NE(editor, 0u);
  frame.loop.run(3);
  window.drawn(editor);

  HostSide host = host_side();
  const float held = hold_c4(window, editor, host);
  ASSERT_GT(held, kSounding);

  const HostSide going{[this] { frame.loop.run(); }, c.blocks_run ? host.block : [] { return 0.0f; }};
  switch (c.way) {
    case Way::ViewDestroyed:
      view->removed();
      attached = false;
      break;
    case Way::WindowDestroyedFirst:
      XDestroyWindow(dpy, parent);
      XSync(dpy, False);
      run_passes(going, 5);
      view->removed();
      attached = false;
      break;
    case Way::Hidden:
      XUnmapWindow(dpy, parent);
      XSync(dpy, False);
      break;
  }
  run_passes(going, 5);
  window.pointer_button(false);
  run_passes(going, 5);
  expect_released(host, held);
  if (c.way == Way::Hidden) XMapWindow(dpy, parent);
}

INSTANTIATE_TEST_SUITE_P(Ways, Vst3KeyboardRelease, ::testing::ValuesIn(kCases), case_name);

}  // namespace
