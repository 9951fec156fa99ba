// Several VST3 instances at once on different threads, and the main thread's calls running
// beside an instance's audio thread.
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin_host/vst3_fixture.hpp"

namespace vst3_test {
namespace {

using Vst3Threads = Vst3Fixture;

// The flag stays false until the run has gone through every step, so an early return marks the
// audio as not fit for comparison.
struct Rendered {
  std::vector<float> left;
  bool ok = false;
};

// One instance's whole life on the calling thread: create, start, play a phrase, save and load
// its state, stop, destroy. Returns what it rendered.
Rendered play(IPluginFactory* factory, double rate, float gain_normalized) {
  Rendered run;
  HostApp app;
  ComponentHandler handler;
  // Declared after the host and the handler, so it is destroyed before them and they outlive every
  // call it may make.
  Plugin p(factory, kTestClassId, &app);
  if (!p.ok() || p.controller->setComponentHandler(&handler) != kResultOk) return run;
  if (!p.start(rate, 128)) return run;
  ParamChanges changes;
  changes.add(expected_param_id("gain"), 0, gain_normalized);
  EventList events;
  for (int b = 0; b < 50; ++b) {
    events.clear();
    // Pitches 48, 58, 68, 78 and 88 start every tenth block and stop five blocks later: block 10
    // starts 58 at sample 10, block 15 ends it at sample 3.
    if (b % 10 == 0) events.note_on(b % 128, static_cast<int16_t>(48 + b), 0.9f);
    if (b % 10 == 5) events.note_off(3, static_cast<int16_t>(48 + b - 5));
    // Blocks 4, 13, 22, 31, 40 and 49 are empty. Block 40 also starts a note, which has to be
    // carried into block 41. The gain is sent with the first block only.
    if (p.process(b % 9 == 4 ? 0 : 128, 2, &events, b == 0 ? &changes : nullptr) != kResultOk) return run;
    run.left.insert(run.left.end(), p.left.begin(), p.left.end());
  }
  MemoryStream state;
  if (p.component->getState(&state) != kResultOk) return run;
  // Loading begins at the stream's current position, which the save left at the end.
  state.pos = 0;
  if (p.component->setState(&state) != kResultOk) return run;
  if (std::abs(p.controller->getParamNormalized(expected_param_id("gain")) - gain_normalized) > 1e-6) return run;
  p.stop();
  run.ok = true;
  return run;
}

TEST_F(Vst3Threads, InstancesOnSeparateThreadsMatchASingleThreadedRun) {
  struct Config {
    double rate;
    float gain;
  };
  const Config configs[] = {{44100.0, 0.5f}, {48000.0, 0.3f}, {96000.0, 0.7f}, {44100.0, 0.9f}};
  std::vector<Rendered> reference;
  // The same function gives the reference, one instance after another on this thread, before any
  // other thread exists.
  for (const Config& c : configs) reference.push_back(play(factory, c.rate, c.gain));

  for (int round = 0; round < 3; ++round) {
    std::vector<Rendered> runs(std::size(configs));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(configs); ++i) {
      // The index is captured by value because the loop goes on changing it. The vector has its
      // full size already, so each thread writes its own slot and none can move the others.
      threads.emplace_back([&, i] { runs[i] = play(factory, configs[i].rate, configs[i].gain); });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < runs.size(); ++i) {
      ASSERT_TRUE(runs[i].ok) << i;
      ASSERT_TRUE(reference[i].ok) << i;
      // Exact equality, with no tolerance: any state shared between instances that leaked into the
      // sound would show as a difference.
      EXPECT_EQ(runs[i].left, reference[i].left) << "instance " << i << " round " << round;
    }
  }
}

TEST_F(Vst3Threads, MainThreadCallsBesideTheAudioThread) {
  ASSERT_TRUE(plugin->start(48000.0, 256));
  MemoryStream saved;
  // Saved before the audio thread starts, so it holds the values from before any automation, with
  // the latency off.
  ASSERT_EQ(plugin->component->getState(&saved), kResultOk);

  std::atomic<bool> done{false};
  std::atomic<bool> finite{true};
  std::thread audio([&] {
    EventList events;
    ParamChanges changes;
    for (int b = 0; b < 1500; ++b) {
      events.clear();
      changes.clear();
      events.note_on(b % 200, static_cast<int16_t>(30 + b % 60), 1.0f);
      // Ends the pitch started 30 blocks earlier: block 0 starts pitch 30, and block 30 ends 30 +
      // 60 % 60 = 30.
      events.note_off(b % 100, static_cast<int16_t>(30 + (b + 30) % 60));
      changes.add(expected_param_id("offset"), b % 256, (b % 10) / 10.0);
      // Switches every 100 blocks. Blocks 1400 to 1499 send 0, so the run ends with the latency
      // off.
      changes.add(expected_param_id("latency"), 0, (b / 100) % 2);
      plugin->process(b % 5 == 0 ? 0 : 256, 2, &events, &changes);
      for (int32_t i = 0; i < 256; ++i) {
        // Only notes the problem in an atomic flag; the main thread checks it after the join.
        if (!std::isfinite(plugin->left[i]) || !std::isfinite(plugin->right[i])) finite = false;
      }
    }
    done = true;
  });

  IEditController& c = *plugin->controller;
  int rounds = 0;
  while (!done) {
    for (const char* id : kParamIdentifiers) {
      const ParamID pid = expected_param_id(id);
      String128 text{};
      c.getParamStringByValue(pid, c.getParamNormalized(pid), text);
    }
    c.setParamNormalized(expected_param_id("gain"), (rounds % 7) / 7.0);
    if (rounds % 10 == 0) {
      MemoryStream out;
      EXPECT_EQ(plugin->component->getState(&out), kResultOk);
      // Reloads the early state while the audio thread automates the same parameters, so both
      // sides write at once.
      MemoryStream in(saved.data);
      EXPECT_EQ(plugin->component->setState(&in), kResultOk);
    }
    loop.tick();
    ++rounds;
  }
  audio.join();
  // Delivers a latency change that came after the last tick inside the loop.
  loop.tick();
  EXPECT_TRUE(finite.load());
  // At least one round must have run before the audio thread finished, or nothing was tested side
  // by side.
  EXPECT_GT(rounds, 0);
  // The latency switched while the run loop ran: the host heard of it, on this thread.
  EXPECT_GT(handler.restarts(kLatencyChanged), 0);
  // The last automation and the state loaded on this thread both set the latency off, so the
  // result does not depend on which came last.
  EXPECT_EQ(plugin->processor->getLatencySamples(), 0u);
}

}  // namespace
}  // namespace vst3_test
