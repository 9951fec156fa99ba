// VST3 processing as a DAW drives it: buses and arrangements, activation at several rates with
// block sizes from 1 to 4096 and empty blocks, notes, parameter points and mapped MIDI controllers
// at sample offsets, tempo, latency reports, and the real-time rules (no allocation, no blocking
// lock inside process).
//
// The test instrument's outputs (tests/test_instrument): left = gain * (notes + offset) +
// 0.5 * pressure, right = gain * (notes + offset) + probe, where a note-on of velocity v adds
// 0.25 * v * cos(phase) from its very sample, probe is 0.5 * mod wheel or tempo / 1000.
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugin_host/rt_counters.hpp"
#include "tests/plugin_host/vst3_fixture.hpp"

namespace vst3_test {
namespace {

using Vst3Process = Vst3Fixture;

// Asks for event bus 0 only. The query adds a reference, given back before returning. A failed
// lookup is recorded but does not stop the test, and the caller then gets id 0 unless the plug-in
// wrote another.
ParamID midi_id(IEditController* controller, int16_t channel, int16_t cc) {
  auto* mapping = query<IMidiMapping>(controller, kIMidiMappingIid);
  ParamID id = 0;
  EXPECT_EQ(mapping->getMidiControllerAssignment(0, channel, cc, id), kResultTrue);
  mapping->release();
  return id;
}

TEST_F(Vst3Process, BusesAndArrangements) {
  IComponent& comp = *plugin->component;
  IAudioProcessor& proc = *plugin->processor;
  EXPECT_EQ(comp.getBusCount(kAudio, kInput), 0);
  EXPECT_EQ(comp.getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(comp.getBusCount(kEvent, kInput), 1);
  EXPECT_EQ(comp.getBusCount(kEvent, kOutput), 0);

  BusInfo bus{};
  ASSERT_EQ(comp.getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
  EXPECT_EQ(bus.channelCount, 2);
  EXPECT_EQ(bus.busType, kMain);
  EXPECT_EQ(bus.flags, BusInfo::kDefaultActive);
  ASSERT_EQ(comp.getBusInfo(kEvent, kInput, 0, bus), kResultOk);
  EXPECT_EQ(u16(bus.name), u"Note Input");
  EXPECT_EQ(bus.channelCount, 16);
  EXPECT_EQ(bus.busType, kMain);
  // Both lookups ask for a bus that the counts above rule out: there is no audio input, and the
  // one event input has index 0, so index 1 is past the end.
  EXPECT_NE(comp.getBusInfo(kAudio, kInput, 0, bus), kResultOk);
  EXPECT_NE(comp.getBusInfo(kEvent, kInput, 1, bus), kResultOk);
  EXPECT_EQ(comp.activateBus(kAudio, kOutput, 0, 1), kResultOk);
  EXPECT_NE(comp.activateBus(kAudio, kInput, 0, 1), kResultOk);

  SpeakerArrangement stereo = kStereo;
  SpeakerArrangement mono = kSpeakerL;
  // Only exactly no inputs and one stereo output is accepted. The mono and the extra-input
  // proposals must be refused without replacing the layout, which is why it is read back below and
  // must still be stereo.
  EXPECT_EQ(proc.setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
  EXPECT_EQ(proc.setBusArrangements(nullptr, 0, &mono, 1), kResultFalse);
  EXPECT_EQ(proc.setBusArrangements(&stereo, 1, &stereo, 1), kResultFalse) << "no audio input";
  // Starts at 0 so that reading stereo afterwards shows the call filled it in.
  SpeakerArrangement arr = 0;
  ASSERT_EQ(proc.getBusArrangement(kOutput, 0, arr), kResultOk);
  EXPECT_EQ(arr, kStereo);
  EXPECT_NE(proc.getBusArrangement(kInput, 0, arr), kResultOk);
  EXPECT_EQ(proc.canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(proc.canProcessSampleSize(kSample64), kResultFalse);
  EXPECT_EQ(proc.getTailSamples(), kInfiniteTail);
}

// A note's first sample and a note-off's first silent sample land on their offsets at every rate
// and block size; notes sent in an empty block sound from the start of the next one.
TEST_F(Vst3Process, NotesLandOnTheirSamplesAtEveryRateAndBlockSize) {
  EventList events;
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    for (int32_t block : {1, 2, 63, 64, 512, 4096}) {
      SCOPED_TRACE("rate " + std::to_string(rate) + " block " + std::to_string(block));
      // Rate and largest block size are handed over at start, so the instance is stopped before
      // each new pair.
      plugin->stop();
      ASSERT_TRUE(plugin->start(rate, block));
      // An empty block as the very first call must succeed before any audio has been rendered.
      EXPECT_EQ(plugin->process(0), kResultOk);
      ASSERT_EQ(plugin->process(block), kResultOk);
      EXPECT_EQ(plugin->left[0], 0.0f) << "silence without notes";

      // The middle of the block: 0 for a block of 1, 1 for 2, 31 for 63 and 2048 for 4096, so the
      // note starts both on the first sample and deep inside a block.
      const int32_t on = block / 2;
      events.clear();
      events.note_on(on, 69, 0.8f, 3);
      ASSERT_EQ(plugin->process(block, 2, &events), kResultOk);
      // The assertion stops at the first wrong sample instead of printing up to thousands of
      // failures.
      for (int32_t i = 0; i < on; ++i) ASSERT_EQ(plugin->left[i], 0.0f) << i;
      // A new note starts at phase 0, where the cosine is 1, so with gain 1 and offset 0 its first
      // sample is 0.25 * 0.8 = 0.2 on both channels.
      EXPECT_FLOAT_EQ(plugin->left[on], 0.25f * 0.8f);
      EXPECT_FLOAT_EQ(plugin->right[on], 0.25f * 0.8f);

      // Stays inside the block for every size: 0 for 1, 1 for 2, 41 for 63, 42 for 64, 341 for 512
      // and 2730 for 4096. It also differs from the note-on offset in the larger blocks.
      const int32_t off = block - 1 - block / 3;
      events.clear();
      events.note_off(off, 69);
      ASSERT_EQ(plugin->process(block, 2, &events), kResultOk);
      // With a block of 1 the note-off is on sample 0 and no sample before it exists to look at.
      if (off > 0) {
        EXPECT_NE(plugin->left[off - 1], 0.0f);
      }
      for (int32_t i = off; i < block; ++i) ASSERT_EQ(plugin->left[i], 0.0f) << i;

      // Empty blocks carry events forward; a velocity of 0 is a note-off.
      events.clear();
      events.note_on(0, 60, 1.0f);
      ASSERT_EQ(plugin->process(0, 2, &events), kResultOk);
      // No events are passed here, so a note heard at sample 0 can only have been kept from the
      // empty block before.
      ASSERT_EQ(plugin->process(block), kResultOk);
      EXPECT_FLOAT_EQ(plugin->left[0], 0.25f);
      events.clear();
      // Same pitch as the sounding note. If velocity 0 were taken as a new silent note, the old
      // one would go on and sample 0 below would not be zero.
      events.note_on(0, 60, 0.0f);
      ASSERT_EQ(plugin->process(0, 2, &events), kResultOk);
      ASSERT_EQ(plugin->process(block), kResultOk);
      EXPECT_EQ(plugin->left[0], 0.0f);
    }
  }
}

TEST_F(Vst3Process, ParameterPointsLandOnTheirSamples) {
  ASSERT_TRUE(plugin->start(48000.0, 256));
  ParamChanges changes;
  // "offset" is not smoothed: normalised 0.75 is +0.5, 0.25 is -0.5.
  changes.add(id_of("offset"), 10, 0.75);
  // Both points go to one parameter in one block, so the block must be split twice: samples 0 to 9
  // keep offset 0, 10 to 99 have +0.5 and 100 to 255 have -0.5.
  changes.add(id_of("offset"), 100, 0.25);
  ASSERT_EQ(plugin->process(256, 2, nullptr, &changes), kResultOk);
  for (int32_t i = 0; i < 256; ++i) {
    const float expected = i < 10 ? 0.0f : i < 100 ? 0.5f : -0.5f;
    ASSERT_FLOAT_EQ(plugin->left[i], expected) << i;
  }
  // After the block the controller reports the last point, not the first, because one object is
  // both processor and controller.
  EXPECT_NEAR(plugin->controller->getParamNormalized(id_of("offset")), 0.25, 1e-6);

  // Offsets outside the block still land in it: before the start at 0, past the end on the last.
  changes.clear();
  changes.add(id_of("offset"), -5, 0.75);
  // Lands on sample 255, the last of the block. Normalised 0.5 is offset 0, so sample 254 still
  // shows the +0.5 set at sample 0 and only the last sample drops to zero.
  changes.add(id_of("offset"), 1000, 0.5);
  ASSERT_EQ(plugin->process(256, 2, nullptr, &changes), kResultOk);
  EXPECT_FLOAT_EQ(plugin->left[0], 0.5f);
  EXPECT_FLOAT_EQ(plugin->left[254], 0.5f);
  EXPECT_FLOAT_EQ(plugin->left[255], 0.0f);

  // Unknown ids are ignored; a flush call without buffers still applies values.
  changes.clear();
  // The unknown id comes ahead of a known one, so the check on "tune" also shows that it does not
  // end the reading of the list.
  changes.add(12345, 3, 1.0);
  changes.add(id_of("tune"), 0, 1.0);
  AudioBusBuffers none{};
  // Built by hand and passed straight to the processor: no samples and no output buses, as when a
  // host only wants parameter values delivered.
  ProcessData data{};
  data.symbolicSampleSize = kSample32;
  data.numSamples = 0;
  data.numOutputs = 0;
  data.outputs = &none;
  data.inputParameterChanges = &changes;
  ASSERT_EQ(plugin->processor->process(data), kResultOk);
  EXPECT_DOUBLE_EQ(plugin->controller->getParamNormalized(id_of("tune")), 1.0);
}

TEST_F(Vst3Process, MappedControllersBecomeControllerEventsOnTheirSamples) {
  ASSERT_TRUE(plugin->start(44100.0, 128));
  IEditController* c = plugin->controller;
  ParamChanges changes;
  changes.add(midi_id(c, 5, 1), 20, 0.5);             // mod wheel -> right + 0.25
  changes.add(midi_id(c, 0, kAfterTouch), 40, 0.4);   // pressure -> left + 0.2
  ASSERT_EQ(plugin->process(128, 2, nullptr, &changes), kResultOk);
  // With no note and offset 0, each controller shows on one channel alone: the wheel gives 0.5 *
  // 0.5 = 0.25 on the right from sample 20, the pressure 0.5 * 0.4 = 0.2 on the left from sample
  // 40. The unequal offsets show that the two are placed separately.
  for (int32_t i = 0; i < 128; ++i) {
    ASSERT_FLOAT_EQ(plugin->right[i], i < 20 ? 0.0f : 0.25f) << i;
    ASSERT_FLOAT_EQ(plugin->left[i], i < 40 ? 0.0f : 0.2f) << i;
  }
  EXPECT_NEAR(c->getParamNormalized(midi_id(c, 5, 1)), 0.5, 1e-7);

  // All notes off (CC 123) at sample 30 ends a held note there.
  changes.clear();
  ASSERT_EQ(plugin->process(128, 2, nullptr, &changes), kResultOk);
  EventList events;
  events.note_on(0, 60, 1.0f);
  changes.add(midi_id(c, 2, 123), 30, 1.0);
  // Pressure and wheel keep their values between blocks. Without these resets the left channel
  // would still carry 0.2 after the note ends, and the exact zero check from sample 30 on would
  // fail.
  changes.add(midi_id(c, 0, kAfterTouch), 0, 0.0);
  changes.add(midi_id(c, 5, 1), 0, 0.0);
  ASSERT_EQ(plugin->process(128, 2, &events, &changes), kResultOk);
  EXPECT_NE(plugin->left[29], 0.0f);
  for (int32_t i = 30; i < 128; ++i) ASSERT_EQ(plugin->left[i], 0.0f) << i;

  // Pitch bend moves the pitch: a bent A4 crosses zero more often than a centred one.
  auto crossings = [&](double bend) {
    // Plays one A4 with the given bend and counts sign changes over 100 blocks, 12800 samples or
    // about 0.29 s. At 440 Hz, with two crossings a cycle, that is roughly 255. The block that
    // starts the note is not counted.
    changes.clear();
    changes.add(midi_id(c, 0, kPitchBend), 0, bend);
    EventList on;
    on.note_on(0, 69, 1.0f);
    plugin->process(128, 2, &on, &changes);
    int n = 0;
    for (int b = 0; b < 100; ++b) {
      plugin->process(128);
      // Starts at 1 and compares neighbours inside one block, so a crossing between two blocks is
      // missed. That loses about one pair in 128 for either bend and hardly touches the ratio.
      for (int32_t i = 1; i < 128; ++i) n += (plugin->left[i - 1] < 0.0f) != (plugin->left[i] < 0.0f);
    }
    EventList off;
    // The note must end here, or it would still sound under the next run and spoil its count. The
    // bend needs no reset, as each run sets its own at sample 0.
    off.note_off(0, 69);
    plugin->process(128, 2, &off);
    return n;
  };
  const int centred = crossings(0.5);
  // Runs after the centred one, with normalised 0.5 as the middle and 1.0 as the top of the bend
  // range.
  const int up = crossings(1.0);
  // Full bend up is two semitones in the test instrument.
  ASSERT_GT(centred, 200);
  // Two semitones are a factor of 2^(2/12), about 1.122, so roughly 286 crossings against 255.
  // With more than 200 counted, one crossing more or less moves the ratio by about half a percent,
  // well within 0.02.
  EXPECT_NEAR(static_cast<double>(up) / centred, std::exp2(2.0 / 12.0), 0.02);
}

TEST_F(Vst3Process, TempoComesFromTheProcessContext) {
  ASSERT_TRUE(plugin->start(44100.0, 64));
  ParamChanges changes;
  changes.add(id_of("probe"), 0, 1.0);  // right = tempo / 1000
  ASSERT_EQ(plugin->process(64, 2, nullptr, &changes), kResultOk);
  EXPECT_EQ(plugin->right[0], 0.0f) << "no context, no tempo";

  ProcessContext ctx{};
  ctx.sampleRate = 44100.0;
  ctx.tempo = 150.0;
  // The playing flag stays set in the next step as well, so there the missing tempo flag is the
  // only difference.
  ctx.state = ProcessContext::kTempoValid | ProcessContext::kPlaying;
  ASSERT_EQ(plugin->process(64, 2, nullptr, nullptr, &ctx), kResultOk);
  EXPECT_FLOAT_EQ(plugin->right[0], 0.15f);
  // The last sample is checked too: the tempo of 150 gives 150 / 1000 = 0.15 over the whole block.
  EXPECT_FLOAT_EQ(plugin->right[63], 0.15f);

  ctx.state = ProcessContext::kPlaying;  // tempo field without its valid flag
  ASSERT_EQ(plugin->process(64, 2, nullptr, nullptr, &ctx), kResultOk);
  // The 150 seen in the block before must not linger: each block takes its tempo from its own
  // context.
  EXPECT_EQ(plugin->right[0], 0.0f);

  ctx.state = ProcessContext::kTempoValid;
  // The valid flag is set this time, so the value itself has to be checked. Otherwise the NaN
  // would go straight to the output.
  ctx.tempo = std::nan("");
  ASSERT_EQ(plugin->process(64, 2, nullptr, nullptr, &ctx), kResultOk);
  EXPECT_EQ(plugin->right[0], 0.0f) << "a tempo that is not a number counts as none";
}

// Process only makes the new latency readable; telling the host is left to the timer on the run
// loop. A tick of the loop here stands for the host's main thread firing that timer.
TEST_F(Vst3Process, LatencyIsReportedOnceFromTheRunLoop) {
  ASSERT_EQ(loop.timers.size(), 1u) << "a timer on the host context's run loop";
  ASSERT_TRUE(plugin->start(48000.0, 64));
  EXPECT_EQ(plugin->processor->getLatencySamples(), 0u);
  ParamChanges changes;
  // Switching this parameter to 1 makes the instrument report 64 samples, and to 0 none.
  changes.add(id_of("latency"), 0, 1.0);
  ASSERT_EQ(plugin->process(64, 2, nullptr, &changes), kResultOk);
  EXPECT_EQ(plugin->processor->getLatencySamples(), 64u);
  EXPECT_EQ(handler.restarts(kLatencyChanged), 0) << "never from the audio thread";
  loop.tick();
  EXPECT_EQ(handler.restarts(kLatencyChanged), 1);
  // Another block with nothing changed, then two ticks: the report must not be repeated while the
  // latency stays at 64.
  ASSERT_EQ(plugin->process(64), kResultOk);
  loop.tick();
  loop.tick();
  EXPECT_EQ(handler.restarts(kLatencyChanged), 1) << "told once per change";

  // Going back to 0 is a change like any other and needs its own report, so the count rises to 2.
  changes.clear();
  changes.add(id_of("latency"), 0, 0.0);
  ASSERT_EQ(plugin->process(64, 2, nullptr, &changes), kResultOk);
  EXPECT_EQ(plugin->processor->getLatencySamples(), 0u);
  loop.tick();
  EXPECT_EQ(handler.restarts(kLatencyChanged), 2);
}

TEST_F(Vst3Process, LatencyOfAProjectLoadedBeforeActivationNeedsNoRestart) {
  // Set while the instance is still inactive, as when a project is loaded. The latency is already
  // 64 when start activates it, so nothing changes afterwards that the host would have to be told.
  ASSERT_EQ(plugin->controller->setParamNormalized(id_of("latency"), 1.0), kResultOk);
  ASSERT_TRUE(plugin->start(48000.0, 64));
  EXPECT_EQ(plugin->processor->getLatencySamples(), 64u);
  ASSERT_EQ(plugin->process(64), kResultOk);
  loop.tick();
  loop.tick();
  EXPECT_EQ(handler.restarts(kLatencyChanged), 0) << "the host reads it at activation";

  ParamChanges changes;
  changes.add(id_of("latency"), 0, 0.0);
  ASSERT_EQ(plugin->process(64, 2, nullptr, &changes), kResultOk);
  loop.tick();
  EXPECT_EQ(handler.restarts(kLatencyChanged), 1) << "a change while active still restarts";
}

// Parameter changes with one queue of any length (the test host's own queues hold 64 points).
class FloodChanges final : public IParameterChanges {
 public:
  // Points are (sample offset, normalised value) pairs that the test writes directly into the
  // vector. Through the interface they can only be read: adding a point is refused.
  struct Queue final : IParamValueQueue {
    TResult queryInterface(const char*, void** obj) override {
      *obj = nullptr;
      return kNoInterface;
    }
    // The count is fixed because these objects belong to the test, on its stack or inside a
    // vector, and must not be deleted by a release.
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    ParamID getParameterId() override { return id; }
    int32_t getPointCount() override { return static_cast<int32_t>(points.size()); }
    TResult getPoint(int32_t index, int32_t& offset, ParamValue& value) override {
      if (index < 0 || static_cast<size_t>(index) >= points.size()) return kInvalidArgument;
      offset = points[static_cast<size_t>(index)].first;
      value = points[static_cast<size_t>(index)].second;
      return kResultOk;
    }
    TResult addPoint(int32_t, ParamValue, int32_t&) override { return kResultFalse; }
    ParamID id = 0;
    std::vector<std::pair<int32_t, double>> points;
  };
  TResult queryInterface(const char*, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32_t addRef() override { return 1; }
  uint32_t release() override { return 1; }
  int32_t getParameterCount() override { return static_cast<int32_t>(queues.size()); }
  IParamValueQueue* getParameterData(int32_t index) override {
    // Points into the vector, so the list of queues must not grow while a process call may hold a
    // queue. The test sizes it first.
    return index >= 0 && static_cast<size_t>(index) < queues.size() ? &queues[static_cast<size_t>(index)] : nullptr;
  }
  IParamValueQueue* addParameterData(const ParamID&, int32_t&) override { return nullptr; }
  std::vector<Queue> queues;
};

// A flood of automation ahead of a note-off and a value change loses neither (the parameter
// changes reach the plug-in before the note events of the same block).
TEST_F(Vst3Process, FloodOfEventsLosesNoNoteOffAndNoLastValue) {
  ASSERT_TRUE(plugin->start(48000.0, 256));
  for (const int32_t flood : {8191, 8192, 20000}) {
    SCOPED_TRACE(flood);
    EventList held;
    held.note_on(0, 60, 1.0f);
    // The held note starts a block earlier, so the note-off under test has something to end.
    ASSERT_EQ(plugin->process(64, 2, &held), kResultOk);
    FloodChanges changes;
    changes.queues.resize(2);
    changes.queues[0].id = id_of("tune");
    // Integer division spreads the points over samples 0 to 99 in rising order, all ahead of the
    // events at 200. With 20000 points, 200 fall on each sample. Values cycle from 0 to 0.99.
    for (int32_t k = 0; k < flood; ++k) changes.queues[0].points.emplace_back(k * 100 / flood, (k % 100) / 100.0);
    changes.queues[1].id = id_of("offset");
    // The offset parameter runs from -1 to 1, so plain 0.125 is normalised 1.125 / 2 = 0.5625.
    changes.queues[1].points.emplace_back(200, (0.125 + 1.0) / 2.0);
    EventList off;
    off.note_off(200, 60);
    // Reset only after the queues are filled, so the test's own vector growth is not counted and
    // just the handling of the flood is.
    rt::reset_counts();
    ASSERT_EQ(plugin->process(256, 2, &off, &changes), kResultOk);
    if (rt::counting_available()) {
      EXPECT_EQ(rt::counts().allocations, 0u);
    }
    // The left channel is exactly gain 1 * (no notes + 0.125). A lost note-off would add the
    // cosine, and a lost offset change would leave 0.
    for (int i = 200; i < 256; ++i) ASSERT_FLOAT_EQ(plugin->left[i], 0.125f) << "note gone, offset set, at " << i;
    // The last point of the flood must win: 0.90 for 8191 points, 0.91 for 8192 and 0.99 for
    // 20000.
    EXPECT_NEAR(plugin->controller->getParamNormalized(id_of("tune")), ((flood - 1) % 100) / 100.0, 1e-6);
    ParamChanges reset;
    // Brings the offset back to 0, so the next round must set it again to pass. The tune is left
    // where it is, since the output is checked only once the note has ended.
    reset.add(id_of("offset"), 0, 0.5);
    ASSERT_EQ(plugin->process(16, 2, nullptr, &reset), kResultOk);
  }
}

TEST_F(Vst3Process, ExactlySilentChannelsAreFlagged) {
  ASSERT_TRUE(plugin->start(48000.0, 64));
  ASSERT_EQ(plugin->process(64), kResultOk);
  // One bit for each channel, bit 0 for left and bit 1 for right, so 3 means both are silent.
  EXPECT_EQ(plugin->silence_flags, 3u);
  EventList on;
  // Starts on the last of the 64 samples, so 63 silent samples must not be enough to set a flag.
  on.note_on(63, 60, 1.0f);
  ASSERT_EQ(plugin->process(64, 2, &on), kResultOk);
  EXPECT_EQ(plugin->silence_flags, 0u) << "one sounding sample is enough";
  // The note stopped and only the left channel carries the channel pressure.
  EventList off;
  off.note_off(0, 60);
  ParamChanges pressure;
  pressure.add(midi_id(plugin->controller, 0, kAfterTouch), 0, 0.5);
  ASSERT_EQ(plugin->process(64, 2, &off, &pressure), kResultOk);
  // Pressure gives 0.5 * 0.5 = 0.25 on the left and nothing on the right, so only bit 1 is set.
  EXPECT_EQ(plugin->silence_flags, 2u);
}

TEST_F(Vst3Process, WithoutARunLoopLatencyIsReportedAtTheNextMainThreadCall) {
  HostApp bare;  // offers no run loop
  {
    Plugin p(factory, kTestClassId, &bare);
    ASSERT_TRUE(p.ok());
    ComponentHandler h;
    ASSERT_EQ(p.controller->setComponentHandler(&h), kResultOk);
    ASSERT_TRUE(p.start(44100.0, 32));
    ParamChanges changes;
    changes.add(id_of("latency"), 5, 1.0);
    ASSERT_EQ(p.process(32, 2, nullptr, &changes), kResultOk);
    EXPECT_EQ(h.restarts(kLatencyChanged), 0);
    // The value does not matter. The call itself is the chance to pass on the report that process
    // left pending, and the repeat below must find nothing left to tell.
    p.controller->getParamNormalized(id_of("gain"));
    EXPECT_EQ(h.restarts(kLatencyChanged), 1);
    p.controller->getParamNormalized(id_of("gain"));
    EXPECT_EQ(h.restarts(kLatencyChanged), 1);
  }
  // Checked after the inner block, once the instance is destroyed, to show that it gave back every
  // reference to the host.
  EXPECT_EQ(bare.counter.refs(), 0);
}

TEST_F(Vst3Process, AudioThreadLookupsLeaveMainThreadWorkForTheMainThread) {
  // Ardour asks for a controller's mapping on its audio thread for every controller, pressure or
  // bend in the MIDI it plays, and converts plain values there for automation: main-thread work
  // (the host's restartComponent, logging) must not run inside those calls.
  HostApp bare;  // offers no run loop
  {
    Plugin p(factory, kTestClassId, &bare);
    ASSERT_TRUE(p.ok());
    ComponentHandler h;
    ASSERT_EQ(p.controller->setComponentHandler(&h), kResultOk);
    ASSERT_TRUE(p.start(44100.0, 32));
    ParamChanges changes;
    changes.add(id_of("latency"), 0, 1.0);
    ASSERT_EQ(p.process(32, 2, nullptr, &changes), kResultOk);
    // Fetched before the counters are reset, so the thread below measures the lookups and not the
    // query. It is released before the instance goes.
    auto* mapping = query<IMidiMapping>(p.controller, kIMidiMappingIid);
    ASSERT_NE(mapping, nullptr);
    rt::reset_counts();
    std::thread audio([&] {
      // Puts this thread under the counters, so that an allocation made by the lookups shows up in
      // the counts read after the join.
      rt::ProcessScope scope;
      ParamID id = 0;
      EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, kCtrlSustainOnOff, id), kResultTrue);
      EXPECT_EQ(mapping->getMidiControllerAssignment(0, 3, kPitchBend, id), kResultTrue);
      // Gain runs linearly from 0 to 2, so normalised 0.25 is plain 0.5.
      EXPECT_NEAR(p.controller->normalizedParamToPlain(id_of("gain"), 0.25), 0.5, 1e-6);
      EXPECT_NEAR(p.controller->plainParamToNormalized(id_of("tune"), 6.0), 0.75, 1e-6);
    });
    audio.join();
    EXPECT_EQ(h.restarts(kLatencyChanged), 0) << "not from a lookup on the audio thread";
    if (rt::counting_available()) {
      EXPECT_EQ(rt::counts().allocations, 0u);
    }
    // The report was still pending, not lost: only the calling thread differs from the lookup
    // above.
    p.controller->normalizedParamToPlain(id_of("gain"), 0.25);
    EXPECT_EQ(h.restarts(kLatencyChanged), 1) << "the same lookup on the main thread tells the host";
    mapping->release();
  }
  EXPECT_EQ(bare.counter.refs(), 0);
}

TEST_F(Vst3Process, RunLoopFromTheFactoryContextWhenInitializeOffersNone) {
  RunLoop factory_loop;
  HostApp factory_app(&factory_loop);
  auto* f3 = query<IPluginFactory3>(factory, kIPluginFactory3Iid);
  ASSERT_NE(f3, nullptr);
  // Must come before the instance is created, as the context given to it at creation has no run
  // loop and the factory's is the one to fall back on.
  ASSERT_EQ(f3->setHostContext(&factory_app), kResultOk);
  HostApp bare;
  {
    Plugin p(factory, kTestClassId, &bare);
    ASSERT_TRUE(p.ok());
    // Exactly one timer, and it is on the factory's loop.
    ASSERT_EQ(factory_loop.timers.size(), 1u);
    EXPECT_EQ(factory_loop.timers[0].ms, 15u);
    ComponentHandler h;
    ASSERT_EQ(p.controller->setComponentHandler(&h), kResultOk);
    ASSERT_TRUE(p.start(44100.0, 32));
    ParamChanges changes;
    changes.add(id_of("latency"), 0, 1.0);
    ASSERT_EQ(p.process(32, 2, nullptr, &changes), kResultOk);
    factory_loop.tick();
    EXPECT_EQ(h.restarts(kLatencyChanged), 1);
  }
  EXPECT_TRUE(factory_loop.timers.empty()) << "the timer goes with the instance";
  EXPECT_EQ(factory_loop.counter.refs(), 0);
  EXPECT_EQ(bare.counter.refs(), 0);
  // The factory outlives the local host object, so it has to drop its reference before that goes
  // out of scope. The count checked last shows that it did.
  ASSERT_EQ(f3->setHostContext(nullptr), kResultOk);
  f3->release();
  EXPECT_EQ(factory_app.counter.refs(), 0);
}

TEST_F(Vst3Process, OutputBuffersOfEveryShape) {
  ASSERT_TRUE(plugin->start(44100.0, 64));
  EventList events;
  events.note_on(0, 60, 1.0f);
  ASSERT_EQ(plugin->process(64, 1, &events), kResultOk);
  EXPECT_FLOAT_EQ(plugin->left[0], 0.25f);
  // The right buffer still holds the 7.0 from before the call, so nothing was written past the one
  // channel on offer.
  EXPECT_EQ(plugin->right[0], 7.0f) << "a one-channel output gets only the left channel";

  ASSERT_EQ(plugin->process(64, 0), kResultOk);

  // A bus whose channel pointers are missing is not written.
  float* null_channels[2] = {nullptr, nullptr};
  AudioBusBuffers out{};
  out.numChannels = 2;
  out.channelBuffers32 = null_channels;
  ProcessData data{};
  data.symbolicSampleSize = kSample32;
  data.numSamples = 64;
  data.numOutputs = 1;
  data.outputs = &out;
  EXPECT_EQ(plugin->processor->process(data), kResultOk);
  out.channelBuffers32 = nullptr;
  EXPECT_EQ(plugin->processor->process(data), kResultOk);
  // A negative sample count is accepted like an empty block.
  data.numSamples = -3;
  EXPECT_EQ(plugin->processor->process(data), kResultOk);
  // The count is still the -3 accepted just before, so the refusal comes from the sample size
  // alone.
  data.symbolicSampleSize = kSample64;
  EXPECT_NE(plugin->processor->process(data), kResultOk);
}

TEST_F(Vst3Process, ProcessAllocatesNothingAndTakesNoBlockingLock) {
  // The counters see this thread's own calls inside a scope. (A RealtimeSanitizer build checks
  // every process call itself and has no counters.)
  const bool counting = rt::counting_available();
  if (counting) {
    rt::reset_counts();
    {
      rt::ProcessScope scope;
      // Checks the counter itself: one allocation must count as one, or the zeros at the end would
      // prove nothing. The volatile pointer keeps the compiler from removing the malloc and free
      // pair.
      void* volatile p = std::malloc(16);
      std::free(p);
    }
    ASSERT_EQ(rt::counts().allocations, 1u);
  }

  ASSERT_TRUE(plugin->start(48000.0, 512));
  IEditController* c = plugin->controller;
  // The ids are looked up before counting starts, leaving only process calls and the refilling of
  // the lists in the loop.
  const ParamID mod = midi_id(c, 0, 1);
  const ParamID bend = midi_id(c, 7, kPitchBend);
  EventList events;
  ParamChanges changes;
  ProcessContext ctx{};
  ctx.state = ProcessContext::kTempoValid;
  ctx.tempo = 128.0;
  ASSERT_EQ(plugin->process(512, 2, &events, &changes, &ctx), kResultOk);  // warm-up

  rt::reset_counts();
  for (int b = 0; b < 200; ++b) {
    events.clear();
    changes.clear();
    // Every seventh block is empty, and the others hold 1 to 512 samples, never more than
    // announced at start: block 1 has 38, block 2 has 75.
    const int32_t n = (b % 7 == 0) ? 0 : 1 + (b * 37) % 512;
    events.note_on(n / 3, static_cast<int16_t>(40 + b % 40), 0.7f);
    // Ends the pitch started 20 blocks earlier. Block 0 starts pitch 40, and block 20 ends 40 + 40
    // % 40 = 40, so several notes sound at once without piling up.
    events.note_off(n / 2, static_cast<int16_t>(40 + (b + 20) % 40));
    changes.add(id_of("gain"), n / 4, 0.3 + 0.001 * b);
    changes.add(id_of("offset"), n / 5, 0.5);
    // Integer division switches the latency every 50 blocks, so the pending report to the host is
    // part of what is measured.
    changes.add(id_of("latency"), 0, (b / 50) % 2);
    changes.add(mod, n / 6, 0.01 * (b % 100));
    changes.add(bend, n / 7, 0.5);
    ctx.tempo = 100.0 + b;
    ASSERT_EQ(plugin->process(n, 2, &events, &changes, &ctx), kResultOk);
  }
  if (!counting) return;
  const rt::Counts counts = rt::counts();
  // Frees count as well as allocations, since giving memory back can block the audio thread just
  // as taking it can.
  EXPECT_EQ(counts.allocations, 0u);
  EXPECT_EQ(counts.frees, 0u);
  EXPECT_EQ(counts.mutex_locks, 0u);
}

}  // namespace
}  // namespace vst3_test
