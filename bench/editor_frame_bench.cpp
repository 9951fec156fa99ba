// The whole editor per frame: the root view of each page (and the browser) built and laid out, a
// whole frame drawn, and one frame tick of a sounding editor in a real X11 window (rebuild, draw,
// compare with the screen, present), at 1100 × 700 and at 1925 × 1225 (UI scale 1.75), and at
// 1100 × 700 zoomed 1.75 (the same pixels at UI scale 1); the whole frame also in the largest
// window the editor takes, 1925 × 1225 zoomed 2 (3850 × 2450 pixels).
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "src/editor/app.hpp"
#include "core/instance.hpp"
#include "src/lib/plugin.hpp"
#include "ui/clock.hpp"
#include "ui/window.hpp"

#include <X11/Xlib.h>

namespace tolvar {
namespace {

class NoGestures final : public host::GuiContext {
 public:
  host::PluginApi plugin_api() const override { return host::PluginApi::Clap; }
  void gui_begin_gesture(const host::ParamHandle&) override {}
  void gui_set_normalized(const host::ParamHandle& p, float v) override { host::param_set_normalized(p, v, 0.0f); }
  void gui_end_gesture(const host::ParamHandle&) override {}
};

class BenchWindowContext final : public host::EditorContext {
 public:
  explicit BenchWindowContext(float zoom) { state.scale = zoom; }
  host::PluginApi plugin_api() const override { return host::PluginApi::Clap; }
  host::GuiContext& gui() override { return gestures; }
  const host::EditorWindowState& window_state() const override { return state; }
  float scale() const override { return state.scale; }
  void store_window_state() override {}
  void set_zoom(float z) override { state.scale = z; }

  host::EditorWindowState state;
  NoGestures gestures;
};

// The pages by index, then the browser.
constexpr int kBrowser = 4;
const char* const kViewNames[] = {"Main", "Body", "Mod", "FX", "Browser"};

// Window sizes: logical width and height and the zoom.
struct WindowSize {
  float width, height, zoom;
};
constexpr WindowSize kSizes[] = {{1100, 700, 1.0f}, {1925, 1225, 1.0f}, {1100, 700, 1.75f}, {1925, 1225, 2.0f}};

// A sounding instance: a bowed bell chord held through the host layer, the engine's shared
// buffers filled by real blocks.
struct SoundingPlugin {
  SoundingPlugin() {
    auto plugin = std::make_unique<TolvarPlugin>();
    shared = plugin->editor_shared();
    shared.params->shape.set_plain(7);
    shared.params->exciter.set_plain(3);
    instance = std::make_unique<host::Instance>(std::move(plugin), callbacks);
    instance->activate(host::AudioSetup{48000.0f, 1, 512});
    instance->start_processing();
    host::NoteEvent on;
    on.kind = host::NoteEventKind::NoteOn;
    on.value = 0.8f;
    for (uint8_t note : {48, 55, 60, 64, 67}) {
      on.note = note;
      instance->push_note(0, on);
    }
  }
  // One block of 512 samples, as the host runs about one between two frame ticks.
  void block() {
    float* channels[2] = {left.data(), right.data()};
    instance->process(host::Buffer{channels, 2, 512});
  }

  host::SilentHostCallbacks callbacks;
  EditorShared shared;
  std::unique_ptr<host::Instance> instance;
  std::array<float, 512> left{}, right{};
};

std::unique_ptr<ui::Runtime<TolvarGui>> make_runtime(const EditorShared& shared, const WindowSize& size, int view) {
  auto context = std::make_shared<BenchWindowContext>(size.zoom);
  auto runtime = std::make_unique<ui::Runtime<TolvarGui>>(TolvarGui::settings({}), ui::Size{size.width, size.height},
                                                          host::EditorBoot<EditorShared>{shared, context});
  TolvarGui& gui = runtime->app();
  gui.page = view == kBrowser ? page::kMain : static_cast<std::size_t>(view);
  gui.editor.browser.open = view == kBrowser;
  gui.editor.held = shared.held_notes->held_flags();
  runtime->handle(ui::window::Resized{{size.width, size.height}});
  return runtime;
}

void label(benchmark::State& state, const WindowSize& size, int view) {
  state.SetLabel(std::string(kViewNames[view]) + " " + std::to_string(int(size.width)) + "x" +
                 std::to_string(int(size.height)) + " zoom " + std::to_string(size.zoom).substr(0, 4));
}

// Building the root view, diffing the tree and laying it out, as after every handled message.
void BM_EditorViewBuild(benchmark::State& state) {
  const int view = static_cast<int>(state.range(0));
  const WindowSize size = kSizes[state.range(1)];
  SoundingPlugin sound;
  for (int i = 0; i < 8; ++i) sound.block();
  auto runtime = make_runtime(sound.shared, size, view);
  for (auto _ : state) runtime->handle(ui::window::Resized{{size.width, size.height}});
  label(state, size, view);
}
BENCHMARK(BM_EditorViewBuild)->ArgsProduct({{0, 1, 2, 3, kBrowser}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Drawing the whole frame into the window's pixels (offscreen), the live displays included.
void BM_EditorFrameDraw(benchmark::State& state) {
  const int view = static_cast<int>(state.range(0));
  const WindowSize size = kSizes[state.range(1)];
  SoundingPlugin sound;
  for (int i = 0; i < 8; ++i) sound.block();
  auto runtime = make_runtime(sound.shared, size, view);
  ui::OffscreenWindow window(std::move(runtime), {size.width, size.height}, size.zoom);
  window.render();
  for (auto _ : state) {
    state.PauseTiming();
    sound.block();  // new levels and scope samples for the live displays
    state.ResumeTiming();
    window.render();
  }
  label(state, size, view);
}
BENCHMARK(BM_EditorFrameDraw)->ArgsProduct({{0, 1, 2, 3, kBrowser}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

// The display and a mapped 2000 x 1300 parent window, as a host gives an editor; closed at the end.
struct BenchParent {
  BenchParent() : dpy(std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr) {
    if (dpy == nullptr) return;
    parent = XCreateSimpleWindow(dpy, RootWindow(dpy, DefaultScreen(dpy)), 0, 0, 2000, 1300, 0, 0, 0);
    XMapWindow(dpy, parent);
    XSync(dpy, False);
  }
  ~BenchParent() {
    if (dpy == nullptr) return;
    XDestroyWindow(dpy, parent);
    XCloseDisplay(dpy);
  }
  BenchParent(const BenchParent&) = delete;
  BenchParent& operator=(const BenchParent&) = delete;
  Display* dpy;
  Window parent = 0;
};

// One frame tick of a sounding editor in a real window: the refresh flag set by a block, the view
// rebuilt and laid out, the frame drawn, compared with what the screen shows and the changed
// parts presented. Needs an X display.
void BM_EditorFrameTick(benchmark::State& state) {
  const int view = static_cast<int>(state.range(0));
  const WindowSize size = kSizes[state.range(1)];
  BenchParent host;
  if (host.dpy == nullptr) {
    state.SkipWithError("no X display");
    return;
  }
  const Window parent = host.parent;
  {
    SoundingPlugin sound;
    for (int i = 0; i < 8; ++i) sound.block();
    auto window = ui::X11Window::open(parent, {size.width, size.height}, size.zoom,
                                      make_runtime(sound.shared, size, view));
    auto refresh = std::make_shared<std::atomic<bool>>(false);
    window->set_refresh_flag(refresh);
    for (int i = 0; i < 5; ++i) window->tick();
    const uint64_t draws = window->draw_count();
    for (auto _ : state) {
      state.PauseTiming();
      sound.block();
      refresh->store(true);
      state.ResumeTiming();
      window->tick();
    }
    state.counters["draws_per_tick"] =
        static_cast<double>(window->draw_count() - draws) / static_cast<double>(state.iterations());
    state.counters["shm"] = window->uses_shared_memory() ? 1 : 0;
  }
  label(state, size, view);
}
BENCHMARK(BM_EditorFrameTick)->ArgsProduct({{0, 1, 2, 3, kBrowser}, {0, 1, 2, 3}})->Unit(benchmark::kMillisecond);

// Frame ticks with the Chorus (or Flanger, mixed in) panel shown, its effect on and no note, each
// after a block and 15 ms after the last on the toolkit's clock (a host's timer): nothing changes
// but the display's animation, so a tick draws the same view again, at the animation's pace, and
// presents what moved. The time is per tick. In a real window at 1100 x 700 zoom 1 and zoom 1.75.
// Needs an X display.
void BM_EditorMovingDisplayTick(benchmark::State& state) {
  const WindowSize size = kSizes[state.range(0) == 0 ? 0 : 2];
  const auto kind = state.range(1) == 0 ? dravik::FxKind::Chorus : dravik::FxKind::Flanger;
  BenchParent host;
  if (host.dpy == nullptr) {
    state.SkipWithError("no X display");
    return;
  }
  const Window parent = host.parent;
  {
    auto plugin = std::make_unique<TolvarPlugin>();
    EditorShared shared = plugin->editor_shared();
    shared.params->fx_params.on(kind).set_plain(1);
    shared.params->fx_params.flanger.mix.set_plain(0.5f, 0.0f);
    auto runtime = make_runtime(shared, size, static_cast<int>(page::kFx));
    runtime->app().fx_rack.selected_effect = static_cast<uint8_t>(kind);
    runtime->handle(ui::window::Resized{{size.width, size.height}});  // the view again, with the panel
    auto window = ui::X11Window::open(parent, {size.width, size.height}, size.zoom, std::move(runtime));
    auto refresh = std::make_shared<std::atomic<bool>>(false);
    window->set_refresh_flag(refresh);
    ui::Instant now = ui::clock::now();
    const auto previous = ui::clock::set_source([&now] { return now; });
    for (int i = 0; i < 5; ++i) window->tick();
    const uint64_t draws = window->draw_count();
    for (auto _ : state) {
      now += std::chrono::milliseconds(15);
      refresh->store(true);
      window->tick();
    }
    ui::clock::set_source(previous);
    state.counters["draws_per_tick"] =
        static_cast<double>(window->draw_count() - draws) / static_cast<double>(state.iterations());
  }
  state.SetLabel(std::string(kind == dravik::FxKind::Chorus ? "Chorus" : "Flanger") +
                 " shown, no note, 1100x700 zoom " + (state.range(0) == 0 ? "1" : "1.75"));
}
BENCHMARK(BM_EditorMovingDisplayTick)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tolvar
