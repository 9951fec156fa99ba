// The built CLAP binary loaded as a host loads it, at 48 kHz in blocks of 256, one second of audio
// per iteration:
//   FullLoad          16 held voices of 64 modes struck by the Mallet, the loop and the body on, all
//                     eight effects on; each iteration starts the 16 notes afresh
//   SilenceInit       Init, no note
//   SilenceAllEffects all eight effects at half mix, 10 s after a released 16-note chord fell silent
//   SilenceAfterChord Init, likewise
//   BowedChord        sixteen held bowed notes of 64 modes, all eight effects at half mix
//
// Counters: "x_realtime" is audio seconds rendered per second of CPU time (how many times faster
// than real time); "allocations", "frees" and "locks" are the heap calls and blocking mutex locks
// the plug-in made inside its process calls, which must all be 0 ("counted" 1 says they were counted).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "clap_host.hpp"
#include "dravik/src/params/sound_types.hpp"
#include "full_load.hpp"
#include "plugin_loader.hpp"
#include "rt_counters.hpp"

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 256;
constexpr int kBlocksPerSecond = static_cast<int>(kRate) / static_cast<int>(kBlock);  // 187.5, rounded down

// The plug-in binary under test: the built one, or another one given in TOLVAR_CLAP_COMPARE, whose
// cases run beside the built one's (named "/compare") so that two builds are measured side by side
// on the same machine load.
std::string binary(bool compare) {
  if (!compare) return plugin_host::clap_path();
  const char* other = std::getenv("TOLVAR_CLAP_COMPARE");
  return other != nullptr ? other : "";
}

void set(plugin_host::EventList& e, const char* identifier, double value) {
  e.param(0, product_test::expected_param_id(identifier), value);
}

void all_effects_at_half_mix(plugin_host::EventList& e) {
  for (const char* fx : {"filter", "dist", "chorus", "flanger", "delay", "reverb", "eq", "rotary"}) {
    set(e, (std::string("fx_") + fx + "_on").c_str(), 1.0);
    set(e, (std::string("fx_") + fx + "_mix").c_str(), 0.5);
  }
}

bool block_silent(const plugin_host::ClapInstance& inst) {
  for (uint32_t i = 0; i < kBlock; ++i) {
    if (inst.left()[i] != 0.0f || inst.right()[i] != 0.0f) return false;
  }
  return true;
}

void report(benchmark::State& state, int64_t frames) {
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

// After the scene's untimed set-up, each iteration renders one second: the full load starts its
// notes afresh, the others go on from where the last iteration left off.
enum class Scene { FullLoad, SilentInit, SilentEffects, AfterChord, BowedChord };

void BM_Clap(benchmark::State& state, Scene scene, bool compare) {
  using namespace plugin_host;
  const std::string path = binary(compare);
  if (path.empty()) {
    state.SkipWithError("TOLVAR_CLAP_COMPARE is not set");
    return;
  }
  ClapModule module(path);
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
  const EventList none;
  EventList settings;
  EventList notes;
  product_test::add_sixteen_notes(notes);
  EventList release;
  for (int16_t k = 0; k < 16; ++k) release.note_off(0, static_cast<int16_t>(36 + 3 * k));
  switch (scene) {
    case Scene::FullLoad: product_test::add_full_load_settings(settings); break;
    case Scene::SilentInit: break;
    case Scene::SilentEffects: all_effects_at_half_mix(settings); break;
    case Scene::AfterChord: break;
    case Scene::BowedChord:
      set(settings, "exciter", dravik::enum_index(dravik::Exciter::Bow));
      set(settings, "mode_count", 63);
      all_effects_at_half_mix(settings);
      break;
  }
  inst.process(kBlock, settings);
  if (scene == Scene::SilentEffects || scene == Scene::AfterChord) {
    // A released chord, until the output has been exactly zero for 10 s (two minutes at most).
    inst.process(kBlock, notes);
    for (int b = 0; b < kBlocksPerSecond / 2; ++b) inst.process(kBlock, none);
    inst.process(kBlock, release);
    int silent_blocks = 0;
    for (int b = 0; b < 120 * kBlocksPerSecond && silent_blocks < 10 * kBlocksPerSecond; ++b) {
      inst.process(kBlock, none);
      silent_blocks = block_silent(inst) ? silent_blocks + 1 : 0;
    }
    if (silent_blocks < 10 * kBlocksPerSecond) {
      state.SkipWithError("the output never fell silent");
      return;
    }
  }
  if (scene == Scene::BowedChord) inst.process(kBlock, notes);

  rt::reset_counts();
  int64_t frames = 0;
  for (auto _ : state) {
    if (scene == Scene::FullLoad) {
      // Stopping and starting resets the plug-in: every voice silenced, the effects cleared.
      state.PauseTiming();
      inst.stop_processing();
      inst.start_processing();
      state.ResumeTiming();
      inst.process(kBlock, notes);
    } else {
      inst.process(kBlock, none);
    }
    for (int b = 1; b < kBlocksPerSecond; ++b) inst.process(kBlock, none);
    benchmark::DoNotOptimize(inst.left().data());
    frames += static_cast<int64_t>(kBlocksPerSecond) * kBlock;
  }
  report(state, frames);
}

void register_cases() {
  const struct {
    const char* name;
    Scene scene;
  } cases[] = {
      {"BM_ClapFullLoadOneSecond", Scene::FullLoad},
      {"BM_ClapSilenceInitOneSecond", Scene::SilentInit},
      {"BM_ClapSilenceAllEffectsOneSecond", Scene::SilentEffects},
      {"BM_ClapSilenceAfterChordOneSecond", Scene::AfterChord},
      {"BM_ClapBowedChordOneSecond", Scene::BowedChord},
  };
  const bool compare = std::getenv("TOLVAR_CLAP_COMPARE") != nullptr;
  for (const auto& c : cases) {
    const Scene scene = c.scene;
    benchmark::RegisterBenchmark(c.name, [scene](benchmark::State& s) { BM_Clap(s, scene, false); })
        ->Unit(benchmark::kMillisecond);
    if (compare) {
      benchmark::RegisterBenchmark((std::string(c.name) + "/compare").c_str(),
                                   [scene](benchmark::State& s) { BM_Clap(s, scene, true); })
          ->Unit(benchmark::kMillisecond);
    }
  }
}

const bool registered = (register_cases(), true);

}  // namespace
