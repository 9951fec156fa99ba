// The editor's cost on the host's main thread, measured as a DAW runs it: the built Tolvar.clap
// loaded by the test host, its editor opened through the CLAP gui extension inside an X11 window
// of the host and ticked by the host's 15 ms timer and its fd watch, while an audio thread
// processes blocks of 512 samples at 48 kHz in real time. Over 10 s the CPU time of the main (GUI)
// thread is read with CLOCK_THREAD_CPUTIME_ID.
//
// Cases (range 0): nothing sounding and nothing touched; a bowed chord of five notes (the scope,
// the modes plot, the meters and the source chips move); the FX page with the Chorus panel shown
// and the chorus on, no note (its display moves with the blocks); one short note of Init (a click
// on a key), measured from 20 s to 30 s after it, when nothing shown moves any more; nothing
// sounding, the Mod page shown, and a 1000 Hz mouse sweeping over the whole window all the time
// (motion events sent to the editor's window from a thread of its own, on its own connection:
// sent rather than faked through XTest, since a busy server merges queued fake motion); the FX
// page with the Flanger panel shown, the flanger on and mixed in half, no note.
// Windows (range 1): 1925 × 1225 pixels at zoom 1 with the host's size (UI scale 1.75); 1100 × 700
// zoomed 1.75 by the host's scale (1925 × 1225 pixels); 1100 × 700 at scale 1.
// Needs an X display with XTest (the Chorus chip is clicked with the server's pointer);
// "gui_cpu_percent" is the GUI thread's CPU time over the wall time.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "clap_host.hpp"
#include "dravik/src/params/sound_types.hpp"
#include "plugin_loader.hpp"
#include "product_ids.hpp"
#include "gui_host.hpp"

namespace {

using namespace plugin_host;
using plugin_host::ClapGuiServices;
using plugin_host::HostWindow;

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

enum Scenario : int64_t {
  kSilent = 0,
  kBowedChord = 1,
  kChorusShown = 2,
  kAfterOneNote = 3,
  kPointerFlood = 4,
  kFlangerShown = 5
};
enum WindowSize : int64_t { kHostSize = 0, kHostScale = 1, kBaseSize = 2 };

// Where the third chain chip (Chorus, in the default order) shows its name, in the window's
// logical pixels: at 1100 × 700 (UI scale 1), and at 1925 × 1225 (UI scale 1.75, where the
// paddings grow and the chip column starts further in).
constexpr double kChorusChipX = 102.0, kChorusChipY = 321.0;
constexpr double kChorusChipX175 = 118.0, kChorusChipY175 = 327.0;
// The Flanger chip is the next one down.
constexpr double kNextChipDown = 35.0;

// A mouse moving at 1000 Hz over a window of the given size: a Lissajous sweep (periods 2.3 s and
// 1.7 s), so nearly every report lands on a new pixel.
class MotionFlood {
 public:
  MotionFlood() : dpy_(XOpenDisplay(nullptr)) {}
  ~MotionFlood() {
    running_.store(false);
    if (thread_.joinable()) thread_.join();
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
  }
  bool ok() const { return dpy_ != nullptr; }
  int64_t sent() const { return sent_.load(); }
  void start(Window target, int width, int height) {
    thread_ = std::thread([this, target, width, height] {
      XMotionEvent m{};
      m.type = MotionNotify;
      m.display = dpy_;
      m.window = target;
      m.root = DefaultRootWindow(dpy_);
      m.same_screen = True;
      auto next = std::chrono::steady_clock::now();
      constexpr double kTwoPi = 6.283185307179586;
      for (int64_t i = 0; running_.load(); ++i) {
        const double t = static_cast<double>(i) * 1e-3;
        m.x = m.x_root = static_cast<int>(width * (0.5 + 0.48 * std::sin(kTwoPi * t / 2.3)));
        m.y = m.y_root = static_cast<int>(height * (0.5 + 0.48 * std::sin(kTwoPi * t / 1.7)));
        XSendEvent(dpy_, target, False, PointerMotionMask, reinterpret_cast<XEvent*>(&m));
        XFlush(dpy_);
        sent_.fetch_add(1);
        next += std::chrono::milliseconds(1);
        std::this_thread::sleep_until(next);
      }
    });
  }

 private:
  Display* dpy_ = nullptr;
  std::atomic<bool> running_{true};
  std::atomic<int64_t> sent_{0};
  std::thread thread_;
};

void BM_EditorGuiThreadCpu(benchmark::State& state) {
  const auto scenario = static_cast<Scenario>(state.range(0));
  const auto size = static_cast<WindowSize>(state.range(1));
  const bool sounding = scenario == kBowedChord;
  HostWindow window;
  const bool panel_shown = scenario == kChorusShown || scenario == kFlangerShown;
  if (!window.ok() || (panel_shown && !window.has_xtest())) {
    state.SkipWithError("no X display with XTest");
    return;
  }
  std::optional<MotionFlood> mouse;
  if (scenario == kPointerFlood && !mouse.emplace().ok()) {
    state.SkipWithError("no second X connection");
    return;
  }
  ClapModule module(clap_path());
  if (!module.ok()) {
    state.SkipWithError(("the CLAP binary does not load: " + module.library.error()).c_str());
    return;
  }
  ClapTestHost host;
  ClapGuiServices services(host);
  ClapInstance inst(module, host);
  const clap::Plugin* p = inst.plugin;
  const auto* gui = static_cast<const clap::PluginGui*>(p->get_extension(p, clap::kExtGui));
  const auto* timer = static_cast<const clap::PluginTimerSupport*>(p->get_extension(p, clap::kExtTimerSupport));
  const auto* fd = static_cast<const clap::PluginPosixFdSupport*>(p->get_extension(p, clap::kExtPosixFdSupport));
  if (!inst.ok() || gui == nullptr || timer == nullptr || fd == nullptr || !inst.activate(kRate, 1, kBlock) ||
      !inst.start_processing()) {
    state.SkipWithError("the plug-in does not start");
    return;
  }
  XResizeWindow(window.display(), window.parent(), 2000, 1300);
  // The FX page from the start; the Chorus (Flanger) chip is clicked once the window is drawn.
  if (panel_shown) setenv("SYNTH_PAGE", "3", 1);
  if (scenario == kPointerFlood) setenv("SYNTH_PAGE", "2", 1);  // the Mod page
  gui->create(p, clap::kWindowApiX11, false);
  if (size == kHostScale) gui->set_scale(p, 1.75);
  clap::Window parent{};
  parent.api = clap::kWindowApiX11;
  parent.x11 = window.parent();
  gui->set_parent(p, &parent);
  if (size == kHostSize) gui->set_size(p, 1925, 1225);
  gui->show(p);
  unsetenv("SYNTH_PAGE");

  // The audio thread: blocks in real time. The bowed chord is set and held by the first block;
  // the chorus is switched on by it; the short note starts there and ends ten blocks (107 ms) on.
  std::atomic<bool> running{true};
  std::thread audio([&] {
    EventList first;
    if (sounding) {
      first.param(0, product_test::expected_param_id("exciter"), dravik::enum_index(dravik::Exciter::Bow));
      for (int16_t k : {48, 55, 60, 64, 67}) first.note_on(0, k, 0.8);
    }
    if (scenario == kChorusShown) first.param(0, product_test::expected_param_id("fx_chorus_on"), 1.0);
    if (scenario == kFlangerShown) {
      first.param(0, product_test::expected_param_id("fx_flanger_on"), 1.0);
      first.param(0, product_test::expected_param_id("fx_flanger_mix"), 0.5);
    }
    if (scenario == kAfterOneNote) first.note_on(0, 60, 0.7);
    EventList release;
    release.note_off(0, 60);
    const EventList none;
    auto next = std::chrono::steady_clock::now();
    const auto period = std::chrono::microseconds(static_cast<int64_t>(1e6 * kBlock / kRate));
    inst.process(kBlock, first);
    for (int block = 1; running.load(); ++block) {
      next += period;
      std::this_thread::sleep_until(next);
      inst.process(kBlock, scenario == kAfterOneNote && block == 10 ? release : none);
    }
  });

  // The host's main loop: the editor's fd when readable, its timer every 15 ms.
  auto loop_for = [&](std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    auto next_tick = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      next_tick += std::chrono::milliseconds(15);
      for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd pf{services.fds.empty() ? -1 : services.fds[0].fd, POLLIN, 0};
        if (poll(&pf, 1, static_cast<int>(left.count())) > 0 && (pf.revents & POLLIN) != 0)
          fd->on_fd(p, pf.fd, clap::kPosixFdRead);
      }
      for (const auto& t : services.timers) timer->on_timer(p, t.id);
    }
  };

  loop_for(std::chrono::milliseconds(1000));  // settle: the window drawn, the chord sounding
  if (panel_shown) {
    // A click on the Chorus (Flanger) chip selects its panel.
    const Window child = window.child();
    const bool wide = size == kHostSize;
    const double scale = size == kHostScale ? 1.75 : 1.0;
    const double down = scenario == kFlangerShown ? kNextChipDown : 0.0;
    window.pointer_to(child, static_cast<int>(std::lround((wide ? kChorusChipX175 : kChorusChipX) * scale)),
                      static_cast<int>(std::lround(((wide ? kChorusChipY175 : kChorusChipY) + down) * scale)));
    loop_for(std::chrono::milliseconds(100));
    window.pointer_button(true);
    loop_for(std::chrono::milliseconds(100));
    window.pointer_button(false);
    window.park_pointer();
    loop_for(std::chrono::milliseconds(1000));
  }
  if (scenario == kAfterOneNote) loop_for(std::chrono::milliseconds(19000));  // 20 s after the note
  if (mouse) {
    const Window child = window.child();
    if (child != 0) {
      const XWindowAttributes a = window.attributes(child);
      mouse->start(child, a.width, a.height);
      loop_for(std::chrono::milliseconds(200));
    } else {
      state.SkipWithError("the editor's window is not there");  // nothing is measured
    }
  }
  const int64_t sent_before = mouse ? mouse->sent() : 0;
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = thread_cpu_seconds();
    const auto w0 = std::chrono::steady_clock::now();
    loop_for(std::chrono::milliseconds(10000));
    cpu += thread_cpu_seconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  }
  if (mouse) state.counters["motion_per_second"] = static_cast<double>(mouse->sent() - sent_before) / wall;
  mouse.reset();
  running.store(false);
  audio.join();
  gui->destroy(p);
  inst.stop_processing();
  state.counters["gui_cpu_percent"] = 100.0 * cpu / wall;
  state.counters["gui_cpu_seconds"] = cpu;
  static constexpr const char* kScenarios[] = {"silent", "bowed chord", "chorus shown, no note",
                                               "20-30 s after one note", "1000 Hz motion over the Mod page",
                                               "flanger shown, mixed in, no note"};
  static constexpr const char* kSizes[] = {", 1925x1225 at zoom 1", ", 1100x700 at host scale 1.75",
                                           ", 1100x700 at scale 1"};
  state.SetLabel(std::string(kScenarios[scenario]) + kSizes[size]);
}
BENCHMARK(BM_EditorGuiThreadCpu)
    ->ArgsProduct({{kSilent, kBowedChord, kChorusShown, kAfterOneNote}, {kHostSize, kHostScale, kBaseSize}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_EditorGuiThreadCpu)
    ->ArgsProduct({{kFlangerShown}, {kHostScale, kBaseSize}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(BM_EditorGuiThreadCpu)
    ->ArgsProduct({{kPointerFlood}, {kHostSize, kHostScale}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
