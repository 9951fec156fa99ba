// The product editor's window sizes through Tolvar.clap (gui extension) and Tolvar.vst3 (IPlugView
// with its frame), each in an X11 window of the test host.
//
// The zoom choice in hosts that answer a window's resize request in their own way. The parents:
// one that grants every size; one that keeps at least the size the window first opened with (it
// grants the request at once and imposes its own size a little later, from its event loop, as
// Ardour does); one that keeps at most that size; one that refuses every request; one that keeps
// at least its first size by resizing the plug-in's X window itself. Zooming out and back, or
// through 50, 75 and 100 %, asks each time for 1100 × 700 times the zoom, whatever the host
// imposed in between, and ends where it started; reopening starts there. In the parent that keeps
// at most 1100 × 700, 125 % shows the 100 % layout scaled to fit, pixel for pixel.
//
// The range: a host's size becomes the nearest the editor takes, from 550 × 350 (the layout at
// 50 %, times the host's scale) to 3850 × 2450 pixels; a zoom restored with the saved state never
// opens a window larger than the screen.
// Cases with a window skip when there is no display (or no XTest, for the pointer).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "clap_host.hpp"
#include "product_ids.hpp"
#include "tests/common/vst3_bring_up.hpp"
// Last: it brings Xlib, whose macros would clash with names above.
#include "editor_fixture.hpp"

namespace {

using plugin_host::ClapGuiServices;
using plugin_host::HostWindow;
using namespace vst3_test;
namespace clap = host::clap;

struct Size {
  uint32_t w = 0, h = 0;
  friend bool operator==(const Size&, const Size&) = default;
};
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.w << " x " << s.h; }

constexpr Size kFirst{1100, 700};
constexpr std::array<float, 5> kZooms{0.5f, 0.75f, 0.9f, 1.0f, 1.25f};

enum class Parent {
  GrantsEverySize,
  KeepsAtLeastItsFirstSize,     // grants at once, imposes its size at its next loop pass
  KeepsAtMostItsFirstSize,
  RefusesEveryRequest,          // answers false and leaves the window as it is
  ResizesTheWindowItself,       // keeps at least its first size, resizing the plug-in's X window
};
constexpr Parent kParents[] = {Parent::GrantsEverySize, Parent::KeepsAtLeastItsFirstSize,
                               Parent::KeepsAtMostItsFirstSize, Parent::RefusesEveryRequest,
                               Parent::ResizesTheWindowItself};
const char* name(Parent p) {
  switch (p) {
    case Parent::GrantsEverySize: return "grants every size";
    case Parent::KeepsAtLeastItsFirstSize: return "keeps at least its first size";
    case Parent::KeepsAtMostItsFirstSize: return "keeps at most its first size";
    case Parent::RefusesEveryRequest: return "refuses every request";
    case Parent::ResizesTheWindowItself: return "resizes the plug-in's window itself";
  }
  return "";
}
// The size a parent gives the window that asked for `asked`.
Size imposed(Parent p, Size asked) {
  switch (p) {
    case Parent::GrantsEverySize: return asked;
    case Parent::KeepsAtLeastItsFirstSize:
    case Parent::ResizesTheWindowItself: return {std::max(asked.w, kFirst.w), std::max(asked.h, kFirst.h)};
    case Parent::KeepsAtMostItsFirstSize: return {std::min(asked.w, kFirst.w), std::min(asked.h, kFirst.h)};
    case Parent::RefusesEveryRequest: return kFirst;
  }
  return asked;
}
Size at_zoom(float z) {
  return {static_cast<uint32_t>(std::lround(kFirst.w * z)), static_cast<uint32_t>(std::lround(kFirst.h * z))};
}

// A host of one format with one parent: it records the window's requests and answers them with the
// parent's size, at once, or (the parent that keeps at least its first size) with the requested
// size at once and its own at its next loop pass.
class ZoomHost {
 public:
  explicit ZoomHost(Parent parent) : parent_(parent) { window_.turn = [this] { run_loop(); }; }
  virtual ~ZoomHost() = default;
  virtual bool ok() const = 0;
  virtual Window open() = 0;
  virtual void close() = 0;
  virtual Size size() = 0;  // the plug-in's get_size / getSize
  // What the plug-in makes of a size before the window opens: CLAP adjust_size, VST3
  // checkSizeConstraint (with their results' agreement checked).
  virtual Size adjust(Size wanted) = 0;
  virtual void set_host_scale(double scale) = 0;  // CLAP set_scale, VST3 content scale
  // The host resizes the window; false when the plug-in does not take that size.
  virtual bool resize_to(Size s) = 0;
  // The saved state with another "ui-zoom", restored.
  virtual bool restore_zoom(const std::string& zoom) = 0;
  HostWindow& window() { return window_; }

  // One pass of the host's loop: the X connection, the timers, then answers that were kept for
  // later.
  void run_loop() {
    loop_pass();
    std::vector<Size> due;
    due.swap(later_);
    for (Size s : due) give(s);
  }
  const std::vector<Size>& requests() const { return requests_; }
  bool answers_kept() const { return !later_.empty(); }

 protected:
  virtual void loop_pass() = 0;
  void resize(Size s) { resize_to(s); }
  // The plug-in asked for a size; true: accepted.
  bool answer(Size asked) {
    requests_.push_back(asked);
    const Size given = imposed(parent_, asked);
    switch (parent_) {
      case Parent::RefusesEveryRequest: return false;
      case Parent::KeepsAtLeastItsFirstSize:
        resize(asked);
        if (given != asked) later_.push_back(given);
        return true;
      case Parent::ResizesTheWindowItself:
        if (given != asked) later_.push_back(given);
        return true;
      default: resize(given); return true;
    }
  }
  // The host's size for the window: through the plug-in, or on the window itself.
  void give(Size s) {
    if (parent_ != Parent::ResizesTheWindowItself) {
      resize(s);
    } else if (child_ != 0) {
      XResizeWindow(window_.display(), child_, s.w, s.h);
      XSync(window_.display(), False);
    }
  }

  HostWindow window_;
  Window child_ = 0;  // the plug-in's window while open

 private:
  Parent parent_;
  std::vector<Size> requests_;
  std::vector<Size> later_;
};

class ClapZoomHost final : public ZoomHost {
 public:
  explicit ClapZoomHost(Parent parent) : ZoomHost(parent) {
    current_ = this;
    const auto services_hook = host_.extension_hook;
    gui_host_.resize_hints_changed = [](const clap::Host*) {};
    gui_host_.request_resize = [](const clap::Host*, uint32_t w, uint32_t h) { return current_->answer({w, h}); };
    gui_host_.request_show = [](const clap::Host*) { return true; };
    gui_host_.request_hide = [](const clap::Host*) { return true; };
    gui_host_.closed = [](const clap::Host*, bool) {};
    host_.extension_hook = [this, services_hook](const char* id) -> const void* {
      return std::strcmp(id, clap::kExtGui) == 0 ? &gui_host_ : services_hook(id);
    };
    module_ = std::make_unique<plugin_host::ClapModule>(plugin_host::clap_path());
    if (!module_->ok()) return;
    inst_ = std::make_unique<plugin_host::ClapInstance>(*module_, host_);
    if (!inst_->ok()) return;
    const clap::Plugin* p = inst_->plugin;
    gui_ = static_cast<const clap::PluginGui*>(p->get_extension(p, clap::kExtGui));
    timer_ = static_cast<const clap::PluginTimerSupport*>(p->get_extension(p, clap::kExtTimerSupport));
    fd_ = static_cast<const clap::PluginPosixFdSupport*>(p->get_extension(p, clap::kExtPosixFdSupport));
  }
  ~ClapZoomHost() override {
    if (created_) close();
    inst_.reset();
    module_.reset();
    current_ = nullptr;
  }
  bool ok() const override { return gui_ != nullptr && timer_ != nullptr && fd_ != nullptr; }
  Window open() override {
    if (!create()) return 0;
    clap::Window w{};
    w.api = clap::kWindowApiX11;
    w.x11 = window_.parent();
    if (!gui_->set_parent(plugin(), &w) || !gui_->show(plugin())) return 0;
    return child_ = window_.child();
  }
  void close() override {
    gui_->destroy(plugin());
    created_ = false;
    child_ = 0;
  }
  Size size() override {
    uint32_t w = 0, h = 0;
    EXPECT_TRUE(create() && gui_->get_size(plugin(), &w, &h));
    return {w, h};
  }
  Size adjust(Size wanted) override {
    EXPECT_TRUE(create());
    // Every size in the editor's range is taken as it is: both sides resize, with no ratio.
    clap::GuiResizeHints hints{};
    EXPECT_TRUE(gui_->get_resize_hints(plugin(), &hints));
    EXPECT_TRUE(gui_->can_resize(plugin()));
    EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically);
    EXPECT_FALSE(hints.preserve_aspect_ratio);
    uint32_t w = wanted.w, h = wanted.h;
    EXPECT_TRUE(gui_->adjust_size(plugin(), &w, &h));
    return {w, h};
  }
  void set_host_scale(double scale) override { EXPECT_TRUE(create() && gui_->set_scale(plugin(), scale)); }
  bool resize_to(Size s) override { return gui_->set_size(plugin(), s.w, s.h); }
  bool restore_zoom(const std::string& zoom) override {
    nlohmann::json state = nlohmann::json::parse(inst_->save());
    state["fields"]["ui-zoom"] = zoom;
    return inst_->load(state.dump());
  }

 private:
  const clap::Plugin* plugin() const { return inst_->plugin; }
  bool create() {
    if (!created_) created_ = gui_->create(plugin(), clap::kWindowApiX11, false);
    return created_;
  }
  void loop_pass() override { services_.run_loop(plugin()); }

  static inline ClapZoomHost* current_ = nullptr;  // the host callbacks carry no context of ours
  plugin_host::ClapTestHost host_;
  ClapGuiServices services_{host_};  // timers and fds
  clap::HostGui gui_host_{};
  std::unique_ptr<plugin_host::ClapModule> module_;
  std::unique_ptr<plugin_host::ClapInstance> inst_;
  const clap::PluginGui* gui_ = nullptr;
  const clap::PluginTimerSupport* timer_ = nullptr;
  const clap::PluginPosixFdSupport* fd_ = nullptr;
  bool created_ = false;
};

class Vst3ZoomHost final : public ZoomHost {
 public:
  explicit Vst3ZoomHost(Parent parent) : ZoomHost(parent) {
    frame_.answer = [this](IPlugView*, ViewRect* r) {
      const Size asked{static_cast<uint32_t>(r->right - r->left), static_cast<uint32_t>(r->bottom - r->top)};
      return answer(asked) ? kResultOk : kResultFalse;
    };
    bring_up_.module = std::make_unique<Module>();
    if (!bring_up_.module->ok() || !bring_up_.module->module_entry(nullptr)) return;
    bring_up_.factory = bring_up_.module->get_factory();
    if (bring_up_.factory == nullptr) return;
    bring_up_.plugin = std::make_unique<Plugin>(bring_up_.factory, product_test::kVst3ClassId, &bring_up_.app);
    if (!bring_up_.plugin->ok()) return;
    view_ = bring_up_.plugin->controller->createView("editor");
    if (view_ != nullptr) view_->setFrame(&frame_);
  }
  ~Vst3ZoomHost() override {
    if (child_ != 0) close();  // a case that stopped half-way: the view goes as a host lets it go
    if (view_ != nullptr) view_->release();
    bring_up_.tear_down();
    EXPECT_EQ(frame_.counter.refs(), 0) << "the plug-in keeps a reference to the frame";
  }
  bool ok() const override { return view_ != nullptr; }
  Window open() override {
    if (view_->attached(reinterpret_cast<void*>(window_.parent()), kPlatformTypeX11EmbedWindowID) != kResultOk) {
      return 0;
    }
    return child_ = window_.child();
  }
  void close() override {
    view_->removed();
    child_ = 0;
  }
  Size size() override {
    const auto [w, h] = ViewHost::size_of(view_);
    return {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  }
  Size adjust(Size wanted) override {
    EXPECT_EQ(view_->canResize(), kResultTrue);
    ViewRect r{20, 10, 20 + static_cast<int32_t>(wanted.w), 10 + static_cast<int32_t>(wanted.h)};
    EXPECT_EQ(view_->checkSizeConstraint(&r), kResultTrue);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 10);
    return {static_cast<uint32_t>(r.right - r.left), static_cast<uint32_t>(r.bottom - r.top)};
  }
  void set_host_scale(double scale) override {
    auto* support = query<IPlugViewContentScaleSupport>(view_, kIPlugViewContentScaleSupportIid);
    ASSERT_NE(support, nullptr);
    EXPECT_EQ(support->setContentScaleFactor(static_cast<float>(scale)), kResultOk);
    support->release();
  }
  // onSize has no answer of its own: the size the view has afterwards tells.
  bool resize_to(Size s) override {
    ViewRect r{0, 0, static_cast<int32_t>(s.w), static_cast<int32_t>(s.h)};
    return view_->onSize(&r) == kResultOk && size() == s;
  }
  bool restore_zoom(const std::string& zoom) override {
    MemoryStream saved;
    if (bring_up_.plugin->component->getState(&saved) != kResultOk) return false;
    nlohmann::json state = nlohmann::json::parse(saved.data);
    state["fields"]["ui-zoom"] = zoom;
    MemoryStream loaded(state.dump());
    return bring_up_.plugin->component->setState(&loaded) == kResultOk;
  }

 private:
  void loop_pass() override { frame_.loop.run(); }

  vst3_test::Frame frame_;
  Vst3BringUp bring_up_;
  IPlugView* view_ = nullptr;
};

enum class Format { Clap, Vst3 };
std::unique_ptr<ZoomHost> make_host(Format f, Parent p) {
  if (f == Format::Clap) return std::make_unique<ClapZoomHost>(p);
  return std::make_unique<Vst3ZoomHost>(p);
}
const char* name(Format f) { return f == Format::Clap ? "CLAP" : "VST3"; }

// The window's pixel size as the server has it.
Size window_size(const HostWindow& window, Window child) {
  const XWindowAttributes a = window.attributes(child);
  return {static_cast<uint32_t>(a.width), static_cast<uint32_t>(a.height)};
}

// Runs the host's loop until done() holds (or a limit far beyond any normal delay); whether it
// held.
bool run_until(ZoomHost& host, const std::function<bool()>& done) { return host.window().until(done); }

// Where the zoom field and its menu are in a window of `px` pixels at zoom z: the layout fills the
// window at the zoom, or at the smaller scale at which 1100 × 700 fits; the field sits at the right
// of the 52-pixel header, inside its side padding (scaled 16, less 3), 32 pixels left of its
// right edge; the menu's items follow below it.
struct ZoomField {
  double scale, x;
};
ZoomField zoom_field(Size px, float z) {
  const double s = std::min({static_cast<double>(z), px.w / 1100.0, px.h / 700.0});
  const double lw = px.w / s, lh = px.h / s;
  const double ui = std::clamp(std::min(lw / 1100.0, lh / 700.0), 1.0, 1.75);
  const double side = std::round(ui * 16.0) - 3.0;
  return {s, lw - side - 32.0};
}
constexpr double kFieldY = 26.0, kMenuTop = 10.85, kMenuItem = 30.3;

// Chooses zoom kZooms[choice] with the server's pointer, as a user does, while the window shows
// zoom `current`.
void choose_zoom(ZoomHost& host, Window child, float current, size_t choice) {
  HostWindow& w = host.window();
  const ZoomField f = zoom_field(window_size(w, child), current);
  // Each step is taken before the next comes: the menu is open before its item is clicked.
  auto click = [&](double x, double y) {
    w.pointer_to(child, static_cast<int>(std::lround(x * f.scale)), static_cast<int>(std::lround(y * f.scale)));
    w.handled(child);
    w.pointer_button(true);
    w.handled(child);
    w.pointer_button(false);
    w.handled(child);
  };
  click(f.x, kFieldY);
  click(f.x, kMenuTop + kMenuItem * (static_cast<double>(choice) + 1.5));
  w.park_pointer();
  w.handled(child);
}

// Opens the editor and runs the loop until it has drawn at its size.
Window open_drawn(ZoomHost& host, Size expected) {
  const Window child = host.open();
  if (child == 0) return 0;
  run_until(host, [&] { return window_size(host.window(), child) == expected; });
  host.window().drawn(child);
  host.window().handled(child);
  return child;
}

bool has_pointer() {
  HostWindow w;
  return w.ok() && w.has_xtest();
}

size_t index_of(float z) { return static_cast<size_t>(std::find(kZooms.begin(), kZooms.end(), z) - kZooms.begin()); }

// One case: open at 100 %, choose each zoom of `steps` in turn, close and reopen.
void zoom_steps(Format format, Parent parent, const std::vector<float>& steps) {
  std::unique_ptr<ZoomHost> host = make_host(format, parent);
  ASSERT_TRUE(host->ok());
  host->window().park_pointer();
  Window child = open_drawn(*host, kFirst);
  ASSERT_NE(child, 0u);
  ASSERT_EQ(window_size(host->window(), child), kFirst);
  float zoom = 1.0f;
  for (float z : steps) {
    SCOPED_TRACE("to " + std::to_string(z));
    const size_t asked_before = host->requests().size();
    choose_zoom(*host, child, zoom, index_of(z));
    const Size given = imposed(parent, at_zoom(z));
    const bool settled = run_until(*host, [&] {
      return host->requests().size() > asked_before && !host->answers_kept() && host->size() == given &&
             window_size(host->window(), child) == given;
    });
    ASSERT_EQ(host->requests().size(), asked_before + 1) << "the zoom choice did not reach the plug-in";
    EXPECT_EQ(host->requests().back(), at_zoom(z)) << "the request starts from the first size";
    EXPECT_TRUE(settled) << "window " << window_size(host->window(), child) << ", the host gave " << given;
    EXPECT_EQ(host->size(), given);
    host->window().handled(child);  // the frame at the new size
    zoom = z;
  }
  EXPECT_EQ(window_size(host->window(), child), kFirst) << "back at 100 %, the window has its first size";
  host->close();
  child = open_drawn(*host, kFirst);
  ASSERT_NE(child, 0u);
  EXPECT_EQ(host->size(), kFirst) << "reopened";
  EXPECT_EQ(window_size(host->window(), child), kFirst) << "reopened";
  host->close();
}

TEST(ProductEditorZoom, StepsAskForTheFirstSizeTimesTheZoomInEveryParent) {
  if (!has_pointer()) GTEST_SKIP() << "no X display with XTest";
  for (Format format : {Format::Clap, Format::Vst3}) {
    for (Parent parent : kParents) {
      for (const std::vector<float>& steps : {std::vector<float>{0.9f, 1.0f}, std::vector<float>{0.5f, 0.75f, 1.0f}}) {
        SCOPED_TRACE(std::string(name(format)) + ", a parent that " + name(parent) + ", " +
                     std::to_string(steps.size()) + " steps");
        zoom_steps(format, parent, steps);
      }
    }
  }
}

// The window's pixels, row by row.
std::vector<unsigned long> pixels(const HostWindow& window, Window child) {
  const XWindowAttributes a = window.attributes(child);
  std::vector<unsigned long> out;
  XImage* img = XGetImage(window.display(), child, 0, 0, static_cast<unsigned>(a.width),
                          static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
  if (img == nullptr) return out;
  out.reserve(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) out.push_back(XGetPixel(img, x, y));
  XDestroyImage(img);
  return out;
}

// Pixels that differ between two 1100 × 700 captures, outside the header's right end, where the
// zoom field shows its percentage.
size_t differing(const std::vector<unsigned long>& a, const std::vector<unsigned long>& b) {
  if (a.size() != b.size() || a.size() != size_t{kFirst.w} * kFirst.h) return SIZE_MAX;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t x = i % kFirst.w, y = i / kFirst.w;
    if (x >= 1000 && y < 52) continue;
    n += a[i] != b[i];
  }
  return n;
}

TEST(ProductEditorZoom, AParentThatKeepsTheWindowSmallerGetsTheLayoutScaledToFit) {
  if (!has_pointer()) GTEST_SKIP() << "no X display with XTest";
  for (Format format : {Format::Clap, Format::Vst3}) {
    SCOPED_TRACE(name(format));
    std::unique_ptr<ZoomHost> host = make_host(format, Parent::KeepsAtMostItsFirstSize);
    ASSERT_TRUE(host->ok());
    host->window().park_pointer();
    const Window child = open_drawn(*host, kFirst);
    ASSERT_NE(child, 0u);
    const std::vector<unsigned long> at_100 = pixels(host->window(), child);
    choose_zoom(*host, child, 1.0f, index_of(1.25f));
    ASSERT_EQ(host->requests().size(), 1u) << "the zoom choice did not reach the plug-in";
    EXPECT_EQ(host->requests()[0], (Size{1375, 875}));
    // The same layout as at 100 % in the same pixels: every knob and label where it was.
    size_t differ = SIZE_MAX;
    run_until(*host, [&] { return (differ = differing(at_100, pixels(host->window(), child))) == 0; });
    EXPECT_EQ(window_size(host->window(), child), kFirst);
    EXPECT_EQ(differ, 0u) << "pixels that differ from the 100 % layout";
    host->close();
  }
}

// A host's size outside the editor's range becomes the nearest inside: at least the layout at the
// smallest zoom (50 %) times the host's scale, at most 3850 × 2450 pixels (the layout at its largest
// UI scale, 1.75, at the largest zoom, 2), whatever the host's scale.
TEST(ProductEditorWindowSize, HostSizesBecomeTheNearestTheEditorTakes) {
  struct Case {
    double host_scale;
    Size wanted, taken;
  };
  const Case cases[] = {
      {1.0, {1, 1}, {550, 350}},           {1.0, {0, 0}, {550, 350}},
      {1.0, {549, 2451}, {550, 2450}},     {1.0, {550, 350}, {550, 350}},
      {1.0, {1100, 700}, {1100, 700}},     {1.0, {3850, 2450}, {3850, 2450}},
      {1.0, {16000, 16000}, {3850, 2450}}, {1.0, {8000, 500}, {3850, 500}},
      {2.0, {1, 1}, {1100, 700}},          {2.0, {1099, 3000}, {1100, 2450}},
      {2.0, {16000, 16000}, {3850, 2450}}, {2.0, {2200, 1400}, {2200, 1400}},
  };
  for (Format format : {Format::Clap, Format::Vst3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name(format)) + ", host scale " + std::to_string(c.host_scale));
      std::unique_ptr<ZoomHost> host = make_host(format, Parent::GrantsEverySize);
      ASSERT_TRUE(host->ok());
      host->set_host_scale(c.host_scale);
      EXPECT_EQ(host->adjust(c.wanted), c.taken) << "asked for " << c.wanted;
    }
  }
}

// An open window resized by the host beyond the range takes the nearest size and says so.
TEST(ProductEditorWindowSize, AnOpenWindowStaysInTheRange) {
  if (!HostWindow().ok()) GTEST_SKIP() << "no X display";
  for (Format format : {Format::Clap, Format::Vst3}) {
    SCOPED_TRACE(name(format));
    std::unique_ptr<ZoomHost> host = make_host(format, Parent::GrantsEverySize);
    ASSERT_TRUE(host->ok());
    const Window child = open_drawn(*host, kFirst);
    ASSERT_NE(child, 0u);
    struct Case {
      Size wanted, taken;
    };
    for (const Case& c : {Case{{16000, 16000}, {3850, 2450}}, Case{{1, 1}, {550, 350}}, Case{{900, 600}, {900, 600}}}) {
      SCOPED_TRACE(::testing::Message() << "resized to " << c.wanted);
      EXPECT_EQ(host->resize_to(c.wanted), c.wanted == c.taken);
      EXPECT_EQ(host->size(), c.taken);
      EXPECT_TRUE(run_until(*host, [&] { return window_size(host->window(), child) == c.taken; }))
          << "the window is " << window_size(host->window(), child);
    }
    host->close();
  }
}

// A zoom restored with the saved state that would make the window larger than the screen: the
// window opens as large as the screen allows, in the layout's proportions.
TEST(ProductEditorWindowSize, ARestoredZoomOpensNoLargerThanTheScreen) {
  HostWindow probe;
  if (!probe.ok()) GTEST_SKIP() << "no X display";
  Display* dpy = probe.display();
  const Size screen{static_cast<uint32_t>(DisplayWidth(dpy, DefaultScreen(dpy))),
                    static_cast<uint32_t>(DisplayHeight(dpy, DefaultScreen(dpy)))};
  if (screen.w >= 2200 && screen.h >= 1400) GTEST_SKIP() << "the screen takes the editor at zoom 2";
  for (Format format : {Format::Clap, Format::Vst3}) {
    SCOPED_TRACE(name(format));
    std::unique_ptr<ZoomHost> host = make_host(format, Parent::GrantsEverySize);
    ASSERT_TRUE(host->ok());
    ASSERT_TRUE(host->restore_zoom("2.0"));
    const Size s = host->size();
    EXPECT_LE(s.w, screen.w);
    EXPECT_LE(s.h, screen.h);
    EXPECT_TRUE(s.w == screen.w || s.h == screen.h) << s << " fills no side of the screen " << screen;
    EXPECT_NEAR(static_cast<double>(s.w) / s.h, 1100.0 / 700.0, 0.002) << s;
    const Window child = open_drawn(*host, s);
    ASSERT_NE(child, 0u);
    EXPECT_EQ(window_size(host->window(), child), s);
    host->close();
  }
}

}  // namespace
