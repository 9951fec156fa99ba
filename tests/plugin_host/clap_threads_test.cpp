// Several instances on their own threads, a main thread busy with the same instance while its
// audio thread plays, and load/use/unload cycles that leave nothing behind.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "clap_host.hpp"

namespace plugin_host {
namespace {

// Plays a short phrase on one instance and returns both channels of every block.
std::vector<float> play(ClapInstance& inst, double rate, int seed) {
  const clap::ClapId offset = inst.param_by_name("Offset").id;
  const clap::ClapId gain = inst.param_by_name("Gain").id;
  std::vector<float> out;
  // An empty result signals a failed start. Otherwise the events depend only on the seed and block
  // number, which makes runs comparable.
  if (!inst.activate(rate) || !inst.start_processing()) return out;
  EventList e;
  for (int b = 0; b < 40; ++b) {
    e.clear();
    // Notes start in blocks 0, 5, 10 and so on: with seed 1, block 5 starts key 50 + 3 + 5 = 58 at
    // frame 5. Key -1 in the note-off is CLAP's wildcard for every key.
    if (b % 5 == 0) e.note_on(static_cast<uint32_t>(b % 7), static_cast<int16_t>(50 + seed * 3 + b % 12), 0.8);
    if (b % 5 == 3) e.note_off(10, -1);
    e.param(static_cast<uint32_t>(b % 64), offset, 0.5 + 0.01 * seed);
    e.param(20, gain, 0.3 + 0.01 * (b % 10));
    inst.process(128, e);
    out.insert(out.end(), inst.left().begin(), inst.left().end());
    out.insert(out.end(), inst.right().begin(), inst.right().end());
  }
  inst.deactivate();
  return out;
}

TEST(ClapThreads, InstancesOnSeparateThreadsPlayIndependently) {
  ClapModule module(clap_path());
  ASSERT_TRUE(module.ok());
  const double rates[] = {44100.0, 48000.0, 96000.0};

  std::vector<std::vector<float>> reference;
  for (int i = 0; i < 3; ++i) {
    ClapTestHost host;
    ClapInstance inst(module, host);
    reference.push_back(play(inst, rates[i], i));
    // 40 blocks of 128 left and 128 right samples. Without this check, two failed runs would
    // compare as equal empty vectors.
    ASSERT_EQ(reference.back().size(), 40u * 256u);
  }

  ClapTestHost hosts[3];
  std::vector<std::unique_ptr<ClapInstance>> instances;
  for (auto& h : hosts) instances.push_back(std::make_unique<ClapInstance>(module, h));
  // Sized up front so that each thread writes its own element and the vector never reallocates
  // under them.
  std::vector<std::vector<float>> results(3);
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&, i] { results[i] = play(*instances[i], rates[i], i); });
  }
  for (auto& t : threads) t.join();
  // Samples must equal the one-at-a-time runs exactly, so state leaking between instances can show
  // up as a difference.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(results[i], reference[i]) << "instance " << i;

  // Destruction order is the host's choice.
  instances[1].reset();
  instances[0].reset();
  instances[2].reset();
}

TEST(ClapThreads, MainThreadWorkWhileTheAudioThreadPlays) {
  ClapModule module(clap_path());
  ClapTestHost host;
  ClapInstance inst(module, host);
  ASSERT_TRUE(inst.ok());
  const clap::ClapId gain = inst.param_by_name("Gain").id;
  const clap::ClapId tune = inst.param_by_name("Tune").id;
  ASSERT_TRUE(inst.activate(48000));

  std::atomic<bool> stop{false};
  std::atomic<bool> bad_sample{false};
  std::atomic<int> blocks{0};
  // CLAP wants activate and deactivate on the main thread but start, process and stop on the audio
  // thread, hence the split.
  std::thread audio([&] {
    inst.start_processing();
    EventList e;
    uint32_t b = 0;
    while (!stop.load()) {
      e.clear();
      // The note-off targets the key started 12 blocks earlier: block 12 releases 48, which block
      // 0 began. Before that it names keys not yet started.
      e.note_on(0, static_cast<int16_t>(48 + b % 24), 1.0).note_off(200, static_cast<int16_t>(48 + (b + 12) % 24));
      e.param(100, tune, (b % 100) / 100.0);
      inst.process(256, e);
      for (float v : inst.left()) {
        if (!std::isfinite(v) || std::fabs(v) > 16.0f) bad_sample = true;
      }
      ++b;
      blocks++;
    }
    inst.stop_processing();
  });

  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
  std::string saved = inst.save();
  int loads = 0;
  // Ends only when 400 ms have passed and 50 blocks are done, so a slow machine still gets real
  // overlap.
  while (std::chrono::steady_clock::now() < until || blocks.load() < 50) {
    double v = 0;
    char text[64];
    for (uint32_t i = 0; i < inst.param_count(); ++i) {
      const clap::ParamInfo info = inst.param_info(i);
      inst.params->get_value(inst.plugin, info.id, &v);
      inst.params->value_to_text(inst.plugin, info.id, v, text, sizeof(text));
      inst.params->text_to_value(inst.plugin, info.id, text, &v);
    }
    EXPECT_TRUE(inst.load(saved));
    ++loads;
    saved = inst.save();
    inst.params->get_value(inst.plugin, gain, &v);
    inst.plugin->on_main_thread(inst.plugin);
  }
  // The join ensures that processing has stopped before deactivate and that the flag is final when
  // read.
  stop = true;
  audio.join();
  EXPECT_FALSE(bad_sample.load());
  EXPECT_GT(loads, 0);
  inst.deactivate();
}

TEST(ClapThreads, LoadUseUnloadThreeTimesLeavesNothingBehind) {
  const int threads_before = thread_count();
  for (int cycle = 0; cycle < 3; ++cycle) {
    {
      // The inner scope destroys the module before the checks below. Both instances are reset
      // first, while the code they run is still loaded.
      ClapModule module(clap_path());
      ASSERT_TRUE(module.ok()) << module.library.error();
      // Shows that the lookup finds the binary while it is loaded; otherwise its absence after the
      // scope would prove nothing.
      ASSERT_TRUE(is_mapped(clap_path()));
      ClapTestHost host;
      auto a = std::make_unique<ClapInstance>(module, host);
      auto b = std::make_unique<ClapInstance>(module, host);
      std::thread audio([&] { play(*a, 48000, cycle); });
      play(*b, 44100, cycle);
      audio.join();
      a.reset();
      b.reset();
    }
    EXPECT_FALSE(is_mapped(clap_path())) << "still mapped after dlclose, cycle " << cycle;
    EXPECT_EQ(thread_count(), threads_before) << "cycle " << cycle;
  }
}

}  // namespace
}  // namespace plugin_host
