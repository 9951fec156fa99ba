// The product's editor opened by the test host as a DAW opens it: Tolvar.clap through the CLAP gui
// extension and Tolvar.vst3 through its IPlugView, as a child of an X11 window of the host, ticked
// by the host's timers and driven by X pointer events sent to the plug-in's window. The tabs
// change the page, 125 % resizes the window through the host, a knob drag comes back as the
// format's gestures, and closing and reopening keeps the zoom and starts again on the Main page.
// Cases skip when there is no display.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clap_host.hpp"
#include "product_ids.hpp"
#include "tests/common/vst3_bring_up.hpp"
// Last: it brings Xlib, whose macros would clash with names above.
#include "editor_fixture.hpp"
#include "tests/common/x11_other_client.hpp"

namespace {

using plugin_host::ClapGuiFixture;
using plugin_host::ClapGuiServices;
using plugin_host::HostWindow;
using namespace vst3_test;
namespace clap = host::clap;

constexpr uint32_t kWidth = 1100;
constexpr uint32_t kHeight = 700;

// Where the editor lays out what these cases touch at 1100 × 700, in logical pixels (the editor's
// own RootView tests hold the layout as numbers): the tab centres, the zoom field and the height
// of one item of its menu, the face of the Gain knob of the top card (every page but Main).
constexpr std::array<double, 4> kTabX{663.35, 727.85, 792.35, 856.85};
constexpr double kTabY = 26.0;
constexpr double kTabLeftEdge = 5.0;  // a point of the tab clear of its label: x + 5 from its left
constexpr double kTabWidth = 62.5;
constexpr double kZoomX = 1055.0, kZoomY = 26.0, kZoomTop = 10.85, kZoomItem = 30.3;
constexpr double kGainX = 1005.0, kGainY = 130.65;
constexpr size_t kZoom125 = 4;  // the fifth choice

// A logical point in the window's pixels at a zoom.
int px(double logical, double zoom) { return static_cast<int>(std::lround(logical * zoom)); }

// What the host sees of the tabs: the index of the one drawn active (its pixel differs from the
// other three), or -1.
int active_tab(const HostWindow& window, Window child, double zoom) {
  std::array<unsigned long, 4> p{};
  for (size_t i = 0; i < 4; ++i)
    p[i] = window.pixel(child, px(kTabX[i] - kTabWidth / 2 + kTabLeftEdge, zoom), px(kTabY, zoom));
  for (size_t i = 0; i < 4; ++i) {
    int same = 0;
    for (size_t j = 0; j < 4; ++j) same += j != i && p[j] == p[i];
    if (same == 0 && p[(i + 1) % 4] == p[(i + 2) % 4]) return static_cast<int>(i);
  }
  return -1;
}

// Runs the host's loop until the tab shown active is `tab`; the tab shown last.
int wait_for_tab(const HostWindow& window, Window child, int tab, double zoom) {
  int now = -2;
  window.until([&] { return (now = active_tab(window, child, zoom)) == tab; });
  return now;
}

// With the server's pointer, as a user clicks: the plug-in takes the press before the release
// comes, or, with `one_batch`, finds both waiting at once (a host busy between two passes of its
// loop).
void click(HostWindow& window, Window child, double x, double y, double zoom, bool one_batch = false) {
  window.pointer_to(child, px(x, zoom), px(y, zoom));
  window.handled(child);
  window.pointer_button(true);
  if (!one_batch) window.handled(child);
  window.pointer_button(false);
  window.handled(child);
  window.park_pointer();  // nothing hovered when the tabs are looked at
  window.handled(child);
}
// A drag of the left button from one point to another, each step taken before the next comes.
void drag(HostWindow& window, Window child, double x, double y, double to_x, double to_y) {
  window.pointer_to(child, px(x, 1), px(y, 1));
  window.handled(child);
  window.pointer_button(true);
  window.handled(child);
  window.pointer_to(child, px(to_x, 1), px(to_y, 1));
  window.handled(child);
  window.pointer_button(false);
  window.handled(child);
  window.park_pointer();
  window.handled(child);
}

// ---------------------------------------------------------------------------------------------
// CLAP

class ProductClapEditor : public ClapGuiFixture {
 protected:
  void SetUp() override {
    ClapGuiFixture::SetUp();
    if (window.ok() && window.has_xtest()) window.park_pointer();
  }
  // Runs the host loop until the editor has drawn (and the server shows it).
  Window open_drawn() {
    const Window child = open();
    if (child == 0) return 0;
    window.drawn(child);
    return child;
  }
  int settle_on_tab(Window child, int tab, double zoom) { return wait_for_tab(window, child, tab, zoom); }
};

TEST_F(ProductClapEditor, OpensAsAChildAndClosesThreeTimes) {
  SKIP_WITHOUT_POINTER(window);
  ASSERT_TRUE(gui->is_api_supported(plugin(), "x11", false));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const Window child = open_drawn();
    ASSERT_NE(child, 0u) << "the editor is not the parent's one child";
    EXPECT_EQ(size(), (ClapGuiServices::Size{kWidth, kHeight}));
    const XWindowAttributes a = window.mapped(child, IsViewable);
    EXPECT_EQ(a.width, int(kWidth));
    EXPECT_EQ(a.height, int(kHeight));
    EXPECT_GE(window.colours(child), 20u) << "the whole editor is drawn, not a blank window";
    EXPECT_EQ(settle_on_tab(child, 0, 1.0), 0) << "it opens on the Main page";
    gui->destroy(plugin());
    EXPECT_TRUE(window.children().empty());
    EXPECT_TRUE(services.timers.empty());
    EXPECT_TRUE(services.fds.empty());
  }
}

TEST_F(ProductClapEditor, TabsChangeThePage) {
  SKIP_WITHOUT_POINTER(window);
  const Window child = open_drawn();
  ASSERT_NE(child, 0u);
  ASSERT_EQ(settle_on_tab(child, 0, 1.0), 0);
  // A click arrives as one batch when the host's loop was busy: the tab changes all the same.
  for (bool one_batch : {false, true}) {
    for (int tab : {1, 2, 3, 0, 2}) {
      click(window, child, kTabX[tab], kTabY, 1.0, one_batch);
      EXPECT_EQ(settle_on_tab(child, tab, 1.0), tab) << (one_batch ? "press and release in one batch" : "");
    }
  }
  gui->destroy(plugin());
}

TEST_F(ProductClapEditor, KnobDragArrivesAsGestureEvents) {
  SKIP_WITHOUT_POINTER(window);
  const clap::ClapId gain = inst->param_by_name("Gain").id;
  ASSERT_NE(gain, 0xFFFFFFFFu);
  const double before = inst->value(gain);
  const Window child = open_drawn();
  ASSERT_NE(child, 0u);
  click(window, child, kTabX[1], kTabY, 1.0);  // the Body page, with the Out knobs on top
  ASSERT_EQ(settle_on_tab(child, 1, 1.0), 1);
  const int flushes = host.flush_requests.load();
  drag(window, child, kGainX, kGainY, kGainX, kGainY - 40);
  EXPECT_GT(host.flush_requests.load(), flushes) << "an idle plug-in asks the host to flush the gestures";

  plugin_host::EventList none;
  inst->outputs.items.clear();
  inst->params->flush(plugin(), none.input(), inst->outputs.output());
  const auto& items = inst->outputs.items;
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items.front().type, clap::kEventParamGestureBegin);
  EXPECT_EQ(items.back().type, clap::kEventParamGestureEnd);
  for (size_t i = 1; i + 1 < items.size(); ++i) EXPECT_EQ(items[i].type, clap::kEventParamValue) << i;
  for (const auto& item : items) EXPECT_EQ(item.param_id, gain);
  EXPECT_GT(inst->value(gain), before) << "dragged up, the gain rises";
  EXPECT_DOUBLE_EQ(items[items.size() - 2].value, inst->value(gain));
  gui->destroy(plugin());
}

// Counts the X errors that reach it: it stands for the handler a host leaves in place of Xlib's
// default one, which would end the host.
int g_x_errors = 0;
int count_x_error(Display*, XErrorEvent*) {
  ++g_x_errors;
  return 0;
}

// Another client destroys the host's window while the editor is between reading its events and
// drawing the frame they change: the destruction comes inside the frame, from the host's flush
// request that the drag's first value makes. The requests the frame makes on its dead window
// (the cursor, the pixels) must not reach the host's handler.
TEST_F(ProductClapEditor, TheHostsWindowDestroyedInTheMiddleOfAFrameRaisesNoXError) {
  SKIP_WITHOUT_POINTER(window);
  Display* d = window.display();
  // A host window of the test's own, for the other client to destroy.
  const Window host_window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1200, 900, 0, 0, 0);
  XMapWindow(d, host_window);
  XSync(d, False);
  const Window child = open(host_window);
  ASSERT_NE(child, 0u);
  window.drawn(child);
  click(window, child, kTabX[1], kTabY, 1.0);
  ASSERT_EQ(settle_on_tab(child, 1, 1.0), 1);
  window.pointer_to(child, px(kGainX, 1), px(kGainY, 1));
  window.handled(child);
  window.pointer_button(true);
  window.handled(child);

  test_support::OtherClient other;
  ASSERT_TRUE(other.ok());
  bool destroyed = false;
  host.on_request_flush = [&] {
    if (destroyed) return;
    XDestroyWindow(other.display(), host_window);
    XSync(other.display(), False);
    destroyed = true;
  };
  g_x_errors = 0;
  auto* previous = XSetErrorHandler(count_x_error);
  window.pointer_to(child, px(kGainX, 1), px(kGainY - 40, 1));  // read by the next pump, handled in the frame
  for (int i = 0; i < 10; ++i) {
    run_loop();
    XSync(d, False);
  }
  window.pointer_button(false);
  for (int i = 0; i < 10; ++i) {
    run_loop();
    XSync(d, False);
  }
  XSetErrorHandler(previous);
  host.on_request_flush = nullptr;
  EXPECT_TRUE(destroyed) << "the drag asked for no flush";
  EXPECT_EQ(g_x_errors, 0);
  gui->destroy(plugin());
  window.park_pointer();
}

TEST_F(ProductClapEditor, ZoomResizesThroughTheHostAndReopeningKeepsItOnTheMainPage) {
  SKIP_WITHOUT_POINTER(window);
  Window child = open_drawn();
  ASSERT_NE(child, 0u);
  click(window, child, kTabX[2], kTabY, 1.0);
  ASSERT_EQ(settle_on_tab(child, 2, 1.0), 2);
  click(window, child, kZoomX, kZoomY, 1.0);
  click(window, child, kZoomX, kZoomTop + kZoomItem * (kZoom125 + 1.5), 1.0);
  ASSERT_EQ(services.resize_requests.size(), 1u);
  EXPECT_EQ(services.resize_requests[0], (ClapGuiServices::Size{1375, 875}));
  EXPECT_EQ(window.sized(child, 1375, 875).width, 1375);
  EXPECT_EQ(size(), (ClapGuiServices::Size{1375, 875}));
  EXPECT_EQ(settle_on_tab(child, 2, 1.25), 2) << "the page stays while the window zooms";
  gui->destroy(plugin());

  child = open_drawn();
  ASSERT_NE(child, 0u);
  EXPECT_EQ(size(), (ClapGuiServices::Size{1375, 875}));
  EXPECT_EQ(window.sized(child, 1375, 875).height, 875);
  EXPECT_EQ(settle_on_tab(child, 0, 1.25), 0) << "a new window starts on the Main page";
  gui->destroy(plugin());
}

// ---------------------------------------------------------------------------------------------
// VST3

class ProductVst3Editor : public ::testing::Test, protected vst3_test::Vst3BringUp, protected ViewHost {
 protected:
  void SetUp() override {
    if (window.ok() && window.has_xtest()) window.park_pointer();
    ASSERT_NO_FATAL_FAILURE(bring_up(product_test::kVst3ClassId));
    ASSERT_EQ(plugin->controller->setComponentHandler(&handler), kResultOk);
  }
  void TearDown() override {
    tear_down();
    expect_frame_released();
    EXPECT_EQ(handler.counter.refs(), 0);
  }
  Window attach(IPlugView* v) {
    if (v->attached(reinterpret_cast<void*>(window.parent()), kPlatformTypeX11EmbedWindowID) != kResultOk) return 0;
    const Window child = window.child();
    if (child == 0) return 0;
    window.drawn(child);
    return child;
  }
  int settle_on_tab(Window child, int tab, double zoom) { return wait_for_tab(window, child, tab, zoom); }

  ComponentHandler handler;
};

TEST_F(ProductVst3Editor, AttachesAndRemovesThreeTimes) {
  SKIP_WITHOUT_POINTER(window);
  IPlugView* v = create_view(plugin->controller);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
  EXPECT_EQ(size_of(v), (std::pair<int32_t, int32_t>{1100, 700}));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const Window child = attach(v);
    ASSERT_NE(child, 0u);
    const XWindowAttributes a = window.mapped(child, IsViewable);
    EXPECT_EQ(a.width, 1100);
    EXPECT_EQ(a.height, 700);
    EXPECT_GE(window.colours(child), 20u);
    EXPECT_EQ(settle_on_tab(child, 0, 1.0), 0);
    ASSERT_EQ(v->removed(), kResultOk);
    EXPECT_TRUE(window.children().empty());
    EXPECT_TRUE(frame.loop.timers.empty());
  }
  EXPECT_EQ(v->release(), 0u);
}

TEST_F(ProductVst3Editor, TabsKnobDragAndZoom) {
  SKIP_WITHOUT_POINTER(window);
  IPlugView* v = create_view(plugin->controller);
  ASSERT_NE(v, nullptr);
  Window child = attach(v);
  ASSERT_NE(child, 0u);
  for (int tab : {2, 3, 0, 1}) {
    click(window, child, kTabX[tab], kTabY, 1.0);
    EXPECT_EQ(settle_on_tab(child, tab, 1.0), tab);
  }

  const ParamID gain = product_test::expected_param_id("gain");
  const double before = plugin->controller->getParamNormalized(gain);
  handler.calls.clear();
  drag(window, child, kGainX, kGainY, kGainX, kGainY - 40);
  ASSERT_GE(handler.calls.size(), 3u);
  EXPECT_EQ(handler.calls.front().what, 'b');
  EXPECT_EQ(handler.calls.back().what, 'e');
  for (size_t i = 1; i + 1 < handler.calls.size(); ++i) EXPECT_EQ(handler.calls[i].what, 'p') << i;
  for (const auto& c : handler.calls) EXPECT_EQ(c.id_or_flags, gain);
  EXPECT_GT(plugin->controller->getParamNormalized(gain), before);

  click(window, child, kZoomX, kZoomY, 1.0);
  click(window, child, kZoomX, kZoomTop + kZoomItem * (kZoom125 + 1.5), 1.0);
  ASSERT_EQ(frame.requests.size(), 1u);
  EXPECT_EQ(frame.requests[0].right - frame.requests[0].left, 1375);
  EXPECT_EQ(frame.requests[0].bottom - frame.requests[0].top, 875);
  EXPECT_EQ(window.sized(child, 1375, 875).width, 1375);
  EXPECT_EQ(size_of(v), (std::pair<int32_t, int32_t>{1375, 875}));
  ASSERT_EQ(v->removed(), kResultOk);

  child = attach(v);
  ASSERT_NE(child, 0u);
  EXPECT_EQ(window.sized(child, 1375, 875).width, 1375) << "the zoom stays";
  EXPECT_EQ(settle_on_tab(child, 0, 1.25), 0) << "the page starts again on Main";
  ASSERT_EQ(v->removed(), kResultOk);
  EXPECT_EQ(v->release(), 0u);
}

}  // namespace
