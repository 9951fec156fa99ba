// The test instrument's editor opened as a DAW opens it: through CLAP gui ("x11") and the VST3
// view ("X11EmbedWindowID"), inside an X11 window of the test host, ticked by the host's timers.
// Pointer input reaches the plug-in's window as X events sent to it, so a drag on the gain strip
// comes back as the format's gesture calls.
//
// The editor (tests/test_instrument/editor.hpp) is 400 × 300 logical pixels: the gain strip
// covers x 0..60 over the full height, the zoom square x 60..120, y 0..60 (zoom 1 <-> 1.5).
// Cases that need a window skip when there is no display.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "clap_fixture.hpp"
#include "tests/plugin_host/vst3_fixture.hpp"

// Last: it brings Xlib, whose macros (None, Bool, Status, ...) would clash with names above.
#include "editor_fixture.hpp"

namespace {

using plugin_host::ClapGuiServices;

// Size in pixels at zoom 1 and scale 1, from which the other expected sizes follow: 200 × 150 as
// the smallest window, 600 × 450 at zoom 1.5, 800 × 600 at scale 2.
constexpr uint32_t kWidth = 400;
constexpr uint32_t kHeight = 300;

// ---------------------------------------------------------------------------------------------
// CLAP

namespace clap = host::clap;

class ClapGuiTest : public plugin_host::ClapGuiFixture {};

TEST_F(ClapGuiTest, OffersAnEmbeddedX11WindowOnly) {
  struct Case {
    const char* api;
    bool floating;
    bool supported;
  };
  // "x1" is a prefix of "x11", so a match on the first characters alone would fail here. The pair
  // of "x11" with floating set shows that the API name does not decide by itself.
  for (const Case& c : {Case{"x11", false, true}, Case{"x11", true, false}, Case{"win32", false, false},
                        Case{"cocoa", false, false}, Case{"wayland", false, false}, Case{"x1", false, false}}) {
    EXPECT_EQ(gui->is_api_supported(plugin(), c.api, c.floating), c.supported) << c.api << " " << c.floating;
    // What the query refuses, create must refuse too. The supported pair is not created, so no gui
    // is left over for the calls below.
    if (!c.supported) {
      EXPECT_FALSE(gui->create(plugin(), c.api, c.floating)) << c.api;
    }
  }
  // Both start with the opposite of the expected answer, so the checks hold only if the plug-in
  // writes both.
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(gui->get_preferred_api(plugin(), &api, &floating));
  EXPECT_STREQ(api, "x11");
  EXPECT_FALSE(floating);
  EXPECT_FALSE(gui->set_transient(plugin(), nullptr));
}

TEST_F(ClapGuiTest, SizesBeforeTheWindowOpens) {
  // No parent is given anywhere in this case, so it needs no display and runs without the skip.
  ASSERT_TRUE(gui->create(plugin(), "x11", false));
  EXPECT_FALSE(gui->create(plugin(), "x11", false)) << "a second create while one exists";
  EXPECT_TRUE(gui->can_resize(plugin()));
  clap::GuiResizeHints hints{};
  ASSERT_TRUE(gui->get_resize_hints(plugin(), &hints));
  EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically);
  EXPECT_FALSE(hints.preserve_aspect_ratio);
  EXPECT_EQ(size(), (ClapGuiServices::Size{kWidth, kHeight}));
  EXPECT_TRUE(gui->set_scale(plugin(), 2.0));
  EXPECT_EQ(size(), (ClapGuiServices::Size{2 * kWidth, 2 * kHeight}));
  // A scale of zero would leave no pixels at all. It must be refused, and the call after it puts
  // the scale back to 1 so that the sizes below are plain logical pixels.
  EXPECT_FALSE(gui->set_scale(plugin(), 0.0));
  EXPECT_TRUE(gui->set_scale(plugin(), 1.0));
  // 0 × 0 lies below every allowed size, so the plug-in has to raise it to its minimum: 400 × 0.5
  // = 200 by 300 × 0.5 = 150.
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(gui->adjust_size(plugin(), &w, &h));
  EXPECT_EQ(w, kWidth / 2) << "the smallest window: the editor at zoom 0.5";
  EXPECT_EQ(h, kHeight / 2);
  // A host size before the parent: the window opens with it.
  EXPECT_TRUE(gui->set_size(plugin(), 500, 320));
  EXPECT_EQ(size(), (ClapGuiServices::Size{500, 320}));
  gui->destroy(plugin());
  EXPECT_TRUE(services.timers.empty());
}

TEST_F(ClapGuiTest, OpensAsAChildTicksResizesClosesAndReopens) {
  SKIP_WITHOUT_DISPLAY(window);
  // All rounds use the same plug-in instance. A timer, descriptor or window left from one round
  // would break the counts of exactly one in the next.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const Window child = open();
    ASSERT_NE(child, 0u) << "the editor is not the parent's one child";
    ASSERT_EQ(services.timers.size(), 1u);
    EXPECT_EQ(services.timers[0].period, 15u);
    ASSERT_EQ(services.fds.size(), 1u);
    EXPECT_EQ(services.fds[0].flags, clap::kPosixFdRead);
    // The plug-in gets its descriptor and timer callbacks only while the host's loop turns.
    // Without these passes it would neither read its X events nor draw.
    run_loop(3);
    // mapped() waits for the state but returns the last attributes even when the wait runs out, so
    // the check after it is what reports a failure. sized() below works the same way.
    XWindowAttributes a = window.mapped(child, IsViewable);
    EXPECT_EQ(a.map_state, IsViewable);
    EXPECT_EQ(static_cast<uint32_t>(a.width), kWidth);
    EXPECT_EQ(static_cast<uint32_t>(a.height), kHeight);
    // drawn() counts distinct colours on a grid of every fourth pixel. A window showing nothing
    // but its background gives 1.
    EXPECT_GE(window.drawn(child), 2u) << "the editor drew nothing";

    ASSERT_TRUE(gui->set_size(plugin(), 520, 360));
    run_loop(2);
    a = window.sized(child, 520, 360);
    EXPECT_EQ(a.width, 520);
    EXPECT_EQ(a.height, 360);
    EXPECT_EQ(size(), (ClapGuiServices::Size{520, 360}));

    ASSERT_TRUE(gui->set_scale(plugin(), 2.0));
    EXPECT_EQ(size(), (ClapGuiServices::Size{1040, 720})) << "the logical size stays, the pixels double";
    ASSERT_TRUE(gui->set_scale(plugin(), 1.0));
    // A size set by the host is kept for the next opening, so the round has to put 400 × 300 back
    // or the next one would open at 520 × 360.
    ASSERT_TRUE(gui->set_size(plugin(), kWidth, kHeight));

    // Hiding must unmap the window and not destroy it: the same child id is looked up again after
    // show.
    ASSERT_TRUE(gui->hide(plugin()));
    EXPECT_EQ(window.mapped(child, IsUnmapped).map_state, IsUnmapped);
    ASSERT_TRUE(gui->show(plugin()));
    run_loop();
    EXPECT_EQ(window.mapped(child, IsViewable).map_state, IsViewable);

    gui->destroy(plugin());
    // children() asks the server once and does not wait, so the window must already be gone when
    // destroy returns.
    EXPECT_TRUE(window.children().empty()) << "the window outlives destroy";
    EXPECT_TRUE(services.timers.empty());
    EXPECT_TRUE(services.fds.empty());
  }
}

TEST_F(ClapGuiTest, OpensWhileProcessing) {
  SKIP_WITHOUT_DISPLAY(window);
  ASSERT_TRUE(inst->activate(48000.0));
  ASSERT_TRUE(inst->start_processing());
  plugin_host::EventList events;
  const Window child = open();
  ASSERT_NE(child, 0u);
  // Audio blocks and passes of the host's loop take turns, so the editor opens and draws while the
  // plug-in stays in its processing state.
  for (int i = 0; i < 5; ++i) {
    inst->process(256, events);
    run_loop();
  }
  EXPECT_GE(window.drawn(child), 2u);
  gui->destroy(plugin());
  EXPECT_TRUE(window.children().empty());
}

TEST_F(ClapGuiTest, DragOnTheWindowBecomesAGesture) {
  SKIP_WITHOUT_DISPLAY(window);
  const clap::ClapId gain = inst->param_by_name("Gain").id;
  const Window child = open();
  ASSERT_NE(child, 0u);
  // Lets the plug-in work off the events of its opening and draw a frame first, so the press meets
  // a window that is ready. The same wait after each later step keeps press, move and release from
  // being taken in one go.
  window.handled(child);
  // x 30 is the middle of the gain strip and stays the same through the drag, so only the change
  // in y counts.
  window.press(child, 30, 150);
  window.handled(child);
  window.move(child, 30, 120);  // 30 of 300 pixels up: +0.1
  window.handled(child);
  window.release(child, 30, 120);
  window.handled(child);
  // No audio runs in this case, so there is no process call to carry the events out. They wait in
  // the plug-in until the host calls flush.
  EXPECT_GE(host.flush_requests.load(), 1) << "an idle plug-in asks the host to flush the gestures";

  plugin_host::EventList none;
  // Drops whatever was collected earlier, so the three items counted below come from the drag
  // alone.
  inst->outputs.items.clear();
  inst->params->flush(plugin(), none.input(), inst->outputs.output());
  const auto& items = inst->outputs.items;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].type, clap::kEventParamGestureBegin);
  EXPECT_EQ(items[1].type, clap::kEventParamValue);
  EXPECT_EQ(items[2].type, clap::kEventParamGestureEnd);
  for (const auto& item : items) EXPECT_EQ(item.param_id, gain);
  // The gain starts at 0.5, and 30 / 300 adds 0.1. The event sent to the host and the value the
  // plug-in itself reports must agree.
  EXPECT_NEAR(items[1].value, 0.6, 1e-4);
  EXPECT_NEAR(inst->value(gain), 0.6, 1e-4);
  gui->destroy(plugin());
}

TEST_F(ClapGuiTest, ZoomResizesTheWindowAndReturnsWithTheSavedState) {
  SKIP_WITHOUT_DISPLAY(window);
  Window child = open();
  ASSERT_NE(child, 0u);
  window.handled(child);
  // (90, 30) is the centre of the square. Press and release are sent together, and the one wait
  // after them covers both.
  window.press(child, 90, 30);  // the zoom square
  window.release(child, 90, 30);
  window.handled(child);
  // The host's service only records the request and returns true. It resizes nothing, so the new
  // size of the child window below is the plug-in's own doing once the host has agreed.
  ASSERT_EQ(services.resize_requests.size(), 1u);
  EXPECT_EQ(services.resize_requests[0], (ClapGuiServices::Size{600, 450}));
  XWindowAttributes a = window.sized(child, 600, 450);
  EXPECT_EQ(a.width, 600);
  EXPECT_EQ(a.height, 450);
  EXPECT_EQ(size(), (ClapGuiServices::Size{600, 450}));
  // The host answers with the size it was asked for: nothing moves.
  ASSERT_TRUE(gui->set_size(plugin(), 600, 450));
  run_loop();
  EXPECT_EQ(size(), (ClapGuiServices::Size{600, 450}));
  gui->destroy(plugin());

  // Closed and opened again: the zoom stays.
  child = open();
  ASSERT_NE(child, 0u);
  EXPECT_EQ(window.sized(child, 600, 450).width, 600);
  gui->destroy(plugin());

  // A fresh instance restores it from the saved state before its window opens.
  const std::string saved = inst->save();
  EXPECT_NE(saved.find("\"ui-zoom\""), std::string::npos) << saved;
  // The new instance must start at 400 × 300, which shows that the zoom belongs to an instance and
  // its state and is not shared within the process. This gui is destroyed before the load, so the
  // next opening starts from the loaded state.
  make_instance();
  ASSERT_TRUE(gui->create(plugin(), "x11", false));
  EXPECT_EQ(size(), (ClapGuiServices::Size{kWidth, kHeight}));
  gui->destroy(plugin());
  ASSERT_TRUE(inst->load(saved));
  child = open();
  ASSERT_NE(child, 0u);
  EXPECT_EQ(size(), (ClapGuiServices::Size{600, 450}));
  EXPECT_EQ(window.sized(child, 600, 450).width, 600);
  gui->destroy(plugin());
}

// The size the host gives an open window is kept for the next opening (the editor stores the
// window state on every resize).
TEST_F(ClapGuiTest, HostSizeOutlivesTheWindow) {
  SKIP_WITHOUT_DISPLAY(window);
  Window child = open();
  ASSERT_NE(child, 0u);
  run_loop();
  ASSERT_TRUE(gui->set_size(plugin(), 640, 360));
  run_loop();
  EXPECT_EQ(window.sized(child, 640, 360).width, 640);
  gui->destroy(plugin());
  // Created without a parent, the editor must already report the kept size, because a host may ask
  // for it before it makes room for the window.
  ASSERT_TRUE(gui->create(plugin(), "x11", false));
  EXPECT_EQ(size(), (ClapGuiServices::Size{640, 360}));
  gui->destroy(plugin());
  child = open();
  ASSERT_NE(child, 0u);
  EXPECT_EQ(window.sized(child, 640, 360).height, 360);
  gui->destroy(plugin());
}

TEST_F(ClapGuiTest, DestroyingThePluginClosesAnOpenWindow) {
  SKIP_WITHOUT_DISPLAY(window);
  ASSERT_NE(open(), 0u);
  run_loop();
  // The plug-in has to unregister its timer and descriptor itself while it is being destroyed.
  // Anything left in the lists would have the host call into a plug-in that no longer exists.
  inst.reset();  // no gui destroy first
  EXPECT_TRUE(window.children().empty());
  EXPECT_TRUE(services.timers.empty());
  EXPECT_TRUE(services.fds.empty());
}

// ---------------------------------------------------------------------------------------------
// VST3

using namespace vst3_test;


class Vst3ViewTest : public Vst3Fixture, protected ViewHost {
 protected:
  // The frame is checked after the base teardown, so a reference that is dropped only during that
  // teardown does not count as a leak.
  void TearDown() override {
    Vst3Fixture::TearDown();
    expect_frame_released();
  }
};

TEST_F(Vst3ViewTest, ViewAnswersTheX11PlatformOnly) {
  EXPECT_EQ(plugin->controller->createView("other"), nullptr);
  EXPECT_EQ(plugin->controller->createView(nullptr), nullptr);
  IPlugView* v = create_view(plugin->controller);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(plugin->controller->createView("editor"), nullptr) << "one view at a time";
  struct Case {
    const char* type;
    TResult result;
  };
  // "X11EmbedWindow" is the supported name cut short, so the whole string has to be compared.
  for (const Case& c : {Case{"X11EmbedWindowID", kResultTrue}, Case{"HWND", kResultFalse},
                        Case{"NSView", kResultFalse}, Case{"X11EmbedWindow", kResultFalse}}) {
    EXPECT_EQ(v->isPlatformTypeSupported(c.type), c.result) << c.type;
  }
  // The value 1 is no usable window. The view must refuse by the type name before it touches the
  // handle.
  EXPECT_EQ(v->attached(reinterpret_cast<void*>(uintptr_t{1}), "HWND"), kResultFalse);
  EXPECT_EQ(v->canResize(), kResultTrue);
  EXPECT_EQ(size_of(v), (std::pair<int32_t, int32_t>{400, 300}));
  auto* scale = query<IPlugViewContentScaleSupport>(v, kIPlugViewContentScaleSupportIid);
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale->setContentScaleFactor(2.0f), kResultOk);
  EXPECT_EQ(size_of(v), (std::pair<int32_t, int32_t>{800, 600}));
  // The query gave out a reference of its own. Were it kept, the release at the end of this view
  // would not return 0.
  scale->release();
  // A rectangle of width 0 and height -5. The top left corner stays the base, and right and bottom
  // move out to the minimum: 400 × 0.5 × 2 = 400 and 300 × 0.5 × 2 = 300, giving 410 and 310.
  ViewRect r{10, 10, 10, 5};
  EXPECT_EQ(v->checkSizeConstraint(&r), kResultTrue);
  EXPECT_EQ(r.right, 10 + 400) << "the smallest window: the editor at zoom 0.5, content scale 2";
  EXPECT_EQ(r.bottom, 10 + 300);
  // A count of 0 means the view is gone, which frees the controller to hand out another one.
  EXPECT_EQ(v->release(), 0u);
  IPlugView* again = create_view(plugin->controller);
  ASSERT_NE(again, nullptr) << "a new view once the old one is released";
  EXPECT_EQ(size_of(again), (std::pair<int32_t, int32_t>{400, 300})) << "the content scale of the old view";
  again->release();
}

TEST_F(Vst3ViewTest, AttachesTicksResizesAndReattaches) {
  SKIP_WITHOUT_DISPLAY(window);
  IPlugView* v = create_view(plugin->controller);
  ASSERT_NE(v, nullptr);
  // One view is attached and removed several times, so removed() must bring it back to a state
  // from which attached() works again. The size is set back to 400 × 300 before each removal.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // The X11 window id itself travels in the pointer argument; it is not the address of a
    // variable holding the id.
    ASSERT_EQ(v->attached(reinterpret_cast<void*>(window.parent()), kPlatformTypeX11EmbedWindowID), kResultOk);
    const Window child = window.child();
    ASSERT_NE(child, 0u);
    ASSERT_EQ(frame.loop.timers.size(), 1u);
    EXPECT_EQ(frame.loop.timers[0].ms, 15u);
    ASSERT_EQ(frame.loop.handlers.size(), 1u);
    frame.loop.run(3);
    EXPECT_EQ(window.mapped(child, IsViewable).map_state, IsViewable);
    EXPECT_GE(window.drawn(child), 2u) << "the editor drew nothing";

    ViewRect r{0, 0, 480, 330};
    ASSERT_EQ(v->onSize(&r), kResultOk);
    frame.loop.run();
    XWindowAttributes a = window.sized(child, 480, 330);
    EXPECT_EQ(a.width, 480);
    EXPECT_EQ(a.height, 330);
    EXPECT_EQ(size_of(v), (std::pair<int32_t, int32_t>{480, 330}));
    r = {0, 0, 400, 300};
    ASSERT_EQ(v->onSize(&r), kResultOk);

    ASSERT_EQ(v->removed(), kResultOk);
    EXPECT_TRUE(window.children().empty());
    EXPECT_TRUE(frame.loop.timers.empty());
    EXPECT_TRUE(frame.loop.handlers.empty());
  }
  EXPECT_EQ(v->release(), 0u);
}

TEST_F(Vst3ViewTest, DragAndZoomThroughTheWindow) {
  SKIP_WITHOUT_DISPLAY(window);
  IPlugView* v = create_view(plugin->controller);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->attached(reinterpret_cast<void*>(window.parent()), kPlatformTypeX11EmbedWindowID), kResultOk);
  const Window child = window.child();
  ASSERT_NE(child, 0u);
  window.handled(child);
  // Cleared only after the opening events are handled, so the count of three covers the drag
  // alone.
  handler.calls.clear();
  window.press(child, 30, 150);
  window.handled(child);
  window.move(child, 30, 180);  // 30 of 300 pixels down: -0.1
  window.handled(child);
  window.release(child, 30, 180);
  window.handled(child);
  const ParamID gain = id_of("gain");
  ASSERT_EQ(handler.calls.size(), 3u);
  // The order matters to a host that records automation: the value in the middle call has to lie
  // between the opening and the closing one. Here it is 0.5 - 0.1 = 0.4.
  EXPECT_EQ(handler.calls[0].what, 'b');
  EXPECT_EQ(handler.calls[1].what, 'p');
  EXPECT_EQ(handler.calls[2].what, 'e');
  for (const auto& c : handler.calls) EXPECT_EQ(c.id_or_flags, gain);
  EXPECT_NEAR(handler.calls[1].value, 0.4, 1e-4);
  EXPECT_NEAR(plugin->controller->getParamNormalized(gain), 0.4, 1e-4);

  window.press(child, 90, 30);
  window.release(child, 90, 30);
  window.handled(child);
  ASSERT_EQ(frame.requests.size(), 1u);
  // Only width and height are compared, since the place of the rectangle is not part of what is
  // tested.
  EXPECT_EQ(frame.requests[0].right - frame.requests[0].left, 600);
  EXPECT_EQ(frame.requests[0].bottom - frame.requests[0].top, 450);
  EXPECT_EQ(window.sized(child, 600, 450).width, 600);
  EXPECT_EQ(size_of(v), (std::pair<int32_t, int32_t>{600, 450}));
  ASSERT_EQ(v->removed(), kResultOk);
  EXPECT_EQ(v->release(), 0u);
}

// A frame without a run loop: the view ticks from the run loop of the host context.
TEST_F(Vst3ViewTest, TicksFromTheHostContextsRunLoopWhenTheFrameHasNone) {
  SKIP_WITHOUT_DISPLAY(window);
  // Answers for the base interface and the frame interface only. A query for a run loop gets a
  // null pointer and kNoInterface, which forces the view to look elsewhere.
  class BareFrame final : public IPlugFrame {
   public:
    TResult queryInterface(const char* iid, void** obj) override {
      *obj = nullptr;
      if (kFUnknownIid.matches(iid) || kIPlugFrameIid.matches(iid)) {
        addRef();
        *obj = static_cast<IPlugFrame*>(this);
        return kResultOk;
      }
      return kNoInterface;
    }
    // The object lives on the stack, so the counter only keeps the balance for the check at the
    // end; reaching zero deletes nothing.
    uint32_t addRef() override { return counter.add(); }
    uint32_t release() override { return counter.sub(); }
    TResult resizeView(IPlugView*, ViewRect*) override { return kResultOk; }
    RefCounter counter;
  } bare;
  IPlugView* v = plugin->controller->createView("editor");
  ASSERT_NE(v, nullptr);
  v->setFrame(&bare);
  // The context's loop may hold timers before the view attaches, so the checks compare with this
  // count and not with zero.
  const size_t before = loop.timers.size();
  ASSERT_EQ(v->attached(reinterpret_cast<void*>(window.parent()), kPlatformTypeX11EmbedWindowID), kResultOk);
  const Window child = window.child();
  ASSERT_NE(child, 0u);
  ASSERT_EQ(loop.timers.size(), before + 1);
  EXPECT_EQ(loop.timers.back().ms, 15u);
  // drawn() turns the loop through this function while it waits. The view's timer sits in the
  // context's loop here, so that is the loop to tick.
  window.turn = [&] { loop.tick(); };
  EXPECT_GE(window.drawn(child), 2u);
  ASSERT_EQ(v->removed(), kResultOk);
  EXPECT_EQ(loop.timers.size(), before);
  EXPECT_EQ(v->release(), 0u);
  EXPECT_EQ(bare.counter.refs(), 0);
}

// A host context without a run loop: the attached view's timer also reports the latency.
TEST_F(Vst3ViewTest, ViewTimerRunsTheMainThreadTasksWhenTheContextHasNoRunLoop) {
  SKIP_WITHOUT_DISPLAY(window);
  // Declared outside the block so that it outlives the plug-in. Its count is checked only after
  // the plug-in has been destroyed and has given back its references.
  HostApp bare;
  {
    Plugin p(factory, kTestClassId, &bare);
    ASSERT_TRUE(p.ok());
    ComponentHandler h;
    ASSERT_EQ(p.controller->setComponentHandler(&h), kResultOk);
    IPlugView* v = p.controller->createView("editor");
    ASSERT_NE(v, nullptr);
    v->setFrame(&frame);
    ASSERT_EQ(v->attached(reinterpret_cast<void*>(window.parent()), kPlatformTypeX11EmbedWindowID), kResultOk);
    ASSERT_TRUE(p.start(44100.0, 32));
    ParamChanges changes;
    changes.add(id_of("latency"), 0, 1.0);
    ASSERT_EQ(p.process(32, 2, nullptr, &changes), kResultOk);
    // The process call must not report the change itself. The report waits for the main thread,
    // and one pass of the frame's loop then brings exactly one.
    EXPECT_EQ(h.restarts(kLatencyChanged), 0);
    frame.loop.run();
    EXPECT_EQ(h.restarts(kLatencyChanged), 1);
    ASSERT_EQ(v->removed(), kResultOk);
    EXPECT_EQ(v->release(), 0u);
    p.stop();
  }
  EXPECT_EQ(bare.counter.refs(), 0);
}

TEST_F(Vst3ViewTest, TerminateWithAnAttachedViewClosesTheWindow) {
  SKIP_WITHOUT_DISPLAY(window);
  IPlugView* v = create_view(plugin->controller);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->attached(reinterpret_cast<void*>(window.parent()), kPlatformTypeX11EmbedWindowID), kResultOk);
  frame.loop.run();
  plugin.reset();  // terminates and releases while the host still holds the view
  EXPECT_TRUE(window.children().empty());
  EXPECT_TRUE(frame.loop.timers.empty());
  // The host's reference keeps the view object alive after the plug-in is gone. It can no longer
  // give a size, but removed() must still succeed and the last release must still reach 0.
  ViewRect r{};
  EXPECT_EQ(v->getSize(&r), kResultFalse);
  EXPECT_EQ(v->removed(), kResultOk);
  EXPECT_EQ(v->release(), 0u);
}

// A host that lets go of an attached view without removing it first: the run loop's handlers
// keep the view alive until terminate unregisters them, which drops its last reference.
TEST_F(Vst3ViewTest, TerminateAfterTheHostReleasedAnAttachedView) {
  SKIP_WITHOUT_DISPLAY(window);
  IPlugView* v = create_view(plugin->controller);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->attached(reinterpret_cast<void*>(window.parent()), kPlatformTypeX11EmbedWindowID), kResultOk);
  frame.loop.run();
  // The returned count is left unchecked because the run loop may still hold references. From here
  // on the test must not use v.
  v->release();
  // Fails only when both lists are empty, that is, when nothing in the run loop could still be
  // holding the view.
  ASSERT_FALSE(frame.loop.timers.empty() && frame.loop.handlers.empty());
  plugin.reset();
  EXPECT_TRUE(window.children().empty());
  EXPECT_TRUE(frame.loop.timers.empty());
  EXPECT_TRUE(frame.loop.handlers.empty());
}

}  // namespace
