// The editor's cost on the host's main thread, measured as a DAW runs it: the built Tolvar.clap
// loaded by the test host, its editor opened through the CLAP gui extension inside an X11 window
// of the host and ticked by the host's 15 ms timer and its fd watch, while an audio thread
// processes blocks of 512 samples at 48 kHz in real time. Over 10 s the CPU time of the main (GUI)
// thread is read with CLOCK_THREAD_CPUTIME_ID.
//
// Cases: nothing sounding and nothing touched, and a bowed chord of five notes (the scope, the
// modes plot, the meters and the source chips move), each in a window of 1925 × 1225 pixels: at
// zoom 1 with the host's size (UI scale 1.75), or at 1100 × 700 zoomed 1.75 by the host's scale.
// Needs an X display; "gui_cpu_percent" is the GUI thread's CPU time over the wall time.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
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

// range(0): 0 silent, 1 a bowed chord. range(1): 0 host size 1925 × 1225 at zoom 1, 1 host scale 1.75.
void BM_EditorGuiThreadCpu(benchmark::State& state) {
  const bool sounding = state.range(0) != 0;
  const bool host_scale = state.range(1) != 0;
  HostWindow window;
  if (!window.ok()) {
    state.SkipWithError("no X display");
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
  gui->create(p, clap::kWindowApiX11, false);
  if (host_scale) gui->set_scale(p, 1.75);
  clap::Window parent{};
  parent.api = clap::kWindowApiX11;
  parent.x11 = window.parent();
  gui->set_parent(p, &parent);
  if (!host_scale) gui->set_size(p, 1925, 1225);
  gui->show(p);

  // The audio thread: blocks in real time; the first sets a sustained bow and holds the chord.
  std::atomic<bool> running{true};
  std::thread audio([&] {
    EventList first;
    if (sounding) {
      first.param(0, product_test::expected_param_id("exciter"), dravik::enum_index(dravik::Exciter::Bow));
      for (int16_t k : {48, 55, 60, 64, 67}) first.note_on(0, k, 0.8);
    }
    const EventList none;
    auto next = std::chrono::steady_clock::now();
    const auto period = std::chrono::microseconds(static_cast<int64_t>(1e6 * kBlock / kRate));
    inst.process(kBlock, first);
    while (running.load()) {
      next += period;
      std::this_thread::sleep_until(next);
      inst.process(kBlock, none);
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
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double c0 = thread_cpu_seconds();
    const auto w0 = std::chrono::steady_clock::now();
    loop_for(std::chrono::milliseconds(10000));
    cpu += thread_cpu_seconds() - c0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
  }
  running.store(false);
  audio.join();
  gui->destroy(p);
  inst.stop_processing();
  state.counters["gui_cpu_percent"] = 100.0 * cpu / wall;
  state.counters["gui_cpu_seconds"] = cpu;
  state.SetLabel(std::string(sounding ? "bowed chord" : "silent") + (host_scale ? ", 1100x700 at host scale 1.75" : ", 1925x1225 at zoom 1"));
}
BENCHMARK(BM_EditorGuiThreadCpu)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
