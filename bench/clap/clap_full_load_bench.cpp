// The full load rendered through the built CLAP binary, loaded as a host loads it: 16 held voices
// of 64 modes struck by the Mallet, the loop and the body on, all eight effects on, at 48 kHz in
// blocks of 256. Each iteration starts the 16 notes afresh and renders one second of audio.
//
// Counters: "x_realtime" is audio seconds rendered per second of CPU time (how many times faster
// than real time); "allocations", "frees" and "locks" are the heap calls and blocking mutex locks
// the plug-in made inside its process calls, which must all be 0 ("counted" 1 says they were counted).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "clap_host.hpp"
#include "full_load.hpp"
#include "plugin_loader.hpp"
#include "rt_counters.hpp"

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;
constexpr int kBlocksPerSecond = static_cast<int>(kRate) / static_cast<int>(kBlock);  // 187.5, rounded down

void BM_ClapFullLoadOneSecond(benchmark::State& state) {
  using namespace plugin_host;
  ClapModule module(clap_path());
  if (!module.ok()) {
    state.SkipWithError(("the CLAP binary does not load: " + module.library.error()).c_str());
    return;
  }
  ClapTestHost host;
  ClapInstance inst(module, host);
  if (!inst.ok() || !inst.activate(kRate, 1, kBlock) || !inst.start_processing()) {
    state.SkipWithError("the plug-in does not start");
    return;
  }
  EventList settings;
  product_test::add_full_load_settings(settings);
  inst.process(kBlock, settings);
  EventList notes;
  product_test::add_sixteen_notes(notes);
  const EventList none;

  rt::reset_counts();
  int64_t frames = 0;
  for (auto _ : state) {
    // Stopping and starting resets the plug-in: every voice silenced, the effects cleared.
    state.PauseTiming();
    inst.stop_processing();
    inst.start_processing();
    state.ResumeTiming();
    inst.process(kBlock, notes);
    for (int b = 1; b < kBlocksPerSecond; ++b) inst.process(kBlock, none);
    benchmark::DoNotOptimize(inst.left().data());
    frames += static_cast<int64_t>(kBlocksPerSecond) * kBlock;
  }
  const rt::Counts c = rt::counts();
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
  state.counters["allocations"] = static_cast<double>(c.allocations);
  state.counters["frees"] = static_cast<double>(c.frees);
  state.counters["locks"] = static_cast<double>(c.mutex_locks);
  // 0 in sanitizer builds, whose allocators the counters cannot interpose: the three above are then 0.
  state.counters["counted"] = rt::counting_available() ? 1.0 : 0.0;
  if (rt::counting_available() && (c.allocations != 0 || c.frees != 0 || c.mutex_locks != 0)) {
    state.SkipWithError("the plug-in allocated or locked inside process");
  }
}
BENCHMARK(BM_ClapFullLoadOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
