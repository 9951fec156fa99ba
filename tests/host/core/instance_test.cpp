// host::Instance against a recording plug-in: how a host block is cut and handed over, the lock,
// flush-to-zero, the GUI context and the main-thread tasks. (The same paths through the real ABI
// are in tests/plugin_host.)

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/block_splitter.hpp"
#include "core/instance.hpp"
#include "host/logger.hpp"
#include "host/param_builders.hpp"
#include "host/params.hpp"

namespace host {
namespace {

// Feeds host::Instance with events and blocks and compares what the plug-in and the host callbacks
// receive. Events are pushed first with a sample offset; process then orders them, cuts the block
// where a parameter or the tempo changes, and calls the plug-in once per slice. RecordingPlugin
// notes the state it sees in each call and writes ones into the output, so untouched samples
// remain visible as zeros. RecordingCallbacks logs the notifications that go the other way,
// towards the host. The latency and logging tests also need on_main_thread, which delivers what
// process left pending.
struct TestParams final : Params {
  FloatParam level{float_param_new("Level", 0.0f, FloatParamRange::linear(0.0f, 1.0f))};
  IntParam steps{int_param_new("Steps", 0, IntParamRange::linear(0, 4))};
  // Left out of params_list, so the registry has no entry for it and its gestures must reach
  // nobody.
  FloatParam unlisted{float_param_new("Unlisted", 0.0f, FloatParamRange::linear(0.0f, 1.0f))};
  std::vector<ParamListEntry> params_list() override {
    return {{"level", level, ""}, {"steps", steps, ""}};
  }
};

// One call of Plugin::process as the plug-in saw it.
struct Call {
  uint32_t samples;
  // Offsets count from the start of this call, not of the host block.
  std::vector<NoteEvent> notes;
  // Empty until the host has sent a tempo.
  std::optional<double> tempo;
  float level;  // "level" at the start of the call
  bool ftz;
};

class RecordingPlugin final : public Plugin {
 public:
  std::shared_ptr<TestParams> p = std::make_shared<TestParams>();
  // Set by the instance when a gesture changes a value, which tells an open editor to redraw.
  std::shared_ptr<std::atomic<bool>> refresh = std::make_shared<std::atomic<bool>>(false);
  std::vector<Call> calls;
  uint32_t latency_to_report = 0;
  // When set, reset() waits until `release` is set (holds the instance lock meanwhile).
  std::mutex m;
  // Serves both directions: reset() announces in_reset, and the test announces release. The flags
  // are guarded by `m`.
  std::condition_variable cv;
  bool hold_in_reset = false;
  bool in_reset = false;
  bool release = false;

  std::shared_ptr<Params> params() const override { return p; }
  std::shared_ptr<std::atomic<bool>> editor_refresh() const override { return refresh; }
  bool initialize(const AudioSetup&) override { return true; }
  void reset() override {
    std::unique_lock<std::mutex> lock(m);
    if (!hold_in_reset) return;
    in_reset = true;
    cv.notify_all();
    // Waiting gives up `m`, so the test can take it and set `release`, but the instance's own lock
    // stays held by the caller of reset(). The predicate also covers a release that came before
    // the wait and spurious wake-ups.
    cv.wait(lock, [&] { return release; });
  }
  ProcessStatus process(Buffer& buffer, ProcessContext& context) override {
    // Tempo and level are read at the start of the call, which shows whether the cut put the new
    // value in force from the slice's first sample. Bit 15 of MXCSR is the flush-to-zero flag.
    Call c{buffer.samples, {}, context.transport_tempo(), p->level.value(),
           (_mm_getcsr() & (1u << 15)) != 0};
    while (auto e = context.next_note_event()) c.notes.push_back(*e);
    for (uint32_t ch = 0; ch < buffer.channel_count; ++ch) {
      for (uint32_t i = 0; i < buffer.samples; ++i) buffer.channels[ch][i] = 1.0f;
    }
    context.set_latency_samples(latency_to_report);
    calls.push_back(std::move(c));
    return ProcessStatus::KeepAlive;
  }
};

// All notifications share one log, so a test can check their order across kinds. std::to_string
// prints six decimals, hence texts such as "0.500000".
struct RecordingCallbacks final : HostCallbacks {
  std::vector<std::string> log;
  // Counted apart from the log, so these requests do not disturb exact log comparisons.
  int main_thread_requests = 0;
  PluginApi plugin_api() const override { return PluginApi::Vst3; }
  void gesture_begin(uint32_t id) override { log.push_back("begin " + std::to_string(id)); }
  void gesture_value(uint32_t id, double v) override {
    log.push_back("value " + std::to_string(id) + " " + std::to_string(v));
  }
  void gesture_end(uint32_t id) override { log.push_back("end " + std::to_string(id)); }
  void plugin_set_value(uint32_t id, double v) override {
    log.push_back("set " + std::to_string(id) + " " + std::to_string(v));
  }
  void request_flush() override { log.push_back("flush"); }
  void latency_changed(uint32_t samples) override { log.push_back("latency " + std::to_string(samples)); }
  void request_main_thread() override { ++main_thread_requests; }
};

// The instance owns the plug-in and uses `callbacks`, which is declared earlier and so outlives
// it. `plugin` is a plain view into the owned object.
class InstanceTest : public ::testing::Test {
 protected:
  InstanceTest() {
    auto owned = std::make_unique<RecordingPlugin>();
    plugin = owned.get();
    instance = std::make_unique<Instance>(std::move(owned), callbacks);
    // Two handles for one parameter: the index goes into push_param_value, the numeric id comes
    // back in the callbacks.
    level_index = instance->registry().find_by_identifier("level")->index;
    level_id = instance->registry().find_by_identifier("level")->numeric_id;
    steps_id = instance->registry().find_by_identifier("steps")->numeric_id;
  }
  void start() {
    ASSERT_TRUE(instance->activate(AudioSetup{48000.0f, 1, 4096}));
    ASSERT_TRUE(instance->start_processing());
  }
  // Clears the output first, so a 1.0 afterwards proves that the plug-in wrote that sample in this
  // block.
  void process(uint32_t n) {
    out[0].assign(n, 0.0f);
    out[1].assign(n, 0.0f);
    float* ch[2] = {out[0].data(), out[1].data()};
    instance->process(Buffer{ch, 2, n});
  }
  // Leaves the offset alone, because push_note takes it as an argument.
  static NoteEvent note(NoteEventKind kind, uint8_t key, float value = 1.0f) {
    NoteEvent e;
    e.kind = kind;
    e.note = key;
    e.value = value;
    return e;
  }

  RecordingCallbacks callbacks;
  RecordingPlugin* plugin = nullptr;
  std::unique_ptr<Instance> instance;
  uint32_t level_index = 0, level_id = 0, steps_id = 0;
  std::vector<float> out[2];
};

// The tag in `value` marks arrival order, which makes the order among events at the same offset
// checkable.
TEST(OrderBlockEvents, SortsStablyAndClampsIntoTheBlock) {
  auto ev = [](uint32_t offset, double tag) {
    HostEvent e;
    e.offset = offset;
    e.kind = HostEvent::Kind::ParamValue;
    e.value = tag;
    return e;
  };
  struct Case {
    std::vector<HostEvent> in;
    uint32_t block;
    std::vector<std::pair<uint32_t, double>> expected;  // (offset, tag)
  };
  // In the first case tags 2 and 5 share offset 1 and keep their arrival order. In the second,
  // offsets 9 and 100 become 7 before they are compared; sorting by the raw offsets would put tag
  // 3 first instead of last.
  const std::vector<Case> cases = {
      {{ev(3, 1), ev(1, 2), ev(3, 3), ev(0, 4), ev(1, 5)}, 8, {{0, 4}, {1, 2}, {1, 5}, {3, 1}, {3, 3}}},
      {{ev(9, 1), ev(100, 2), ev(7, 3)}, 8, {{7, 1}, {7, 2}, {7, 3}}},  // past the end: last sample
      {{ev(5, 1), ev(0, 2)}, 0, {{0, 1}, {0, 2}}},                     // empty block: all at 0
      {{}, 16, {}},
  };
  for (const Case& c : cases) {
    std::vector<HostEvent> events = c.in;
    // The scratch space has as many elements as the list to be ordered.
    std::vector<HostEvent> scratch(events.size());
    order_block_events(events, scratch, c.block);
    ASSERT_EQ(events.size(), c.expected.size());
    for (size_t i = 0; i < events.size(); ++i) {
      EXPECT_EQ(events[i].offset, c.expected[i].first) << i;
      EXPECT_EQ(events[i].value, c.expected[i].second) << i;
    }
  }
  // A long reversed list (the merge path, several passes) comes out stable.
  std::vector<HostEvent> many;
  // Offsets fall from 333 to 0 while tags rise. Apart from the first event, three neighbours share
  // an offset: i = 1, 2 and 3 all give 332.
  for (int i = 0; i < 1000; ++i) many.push_back(ev(static_cast<uint32_t>((999 - i) / 3), i));
  std::vector<HostEvent> scratch(many.size());
  order_block_events(many, scratch, 4096);
  for (size_t i = 1; i < many.size(); ++i) {
    ASSERT_LE(many[i - 1].offset, many[i].offset);
    if (many[i - 1].offset == many[i].offset) {
      // Tags must rise strictly within one offset, or equal events have changed places.
      ASSERT_LT(many[i - 1].value, many[i].value);
    }
  }
}

// The cuts fall at samples 10 and 30, so 64 samples become slices of 10, 20 and 34. Notes cause no
// cut; they travel inside their slice with an offset counted from its start.
TEST_F(InstanceTest, BlockIsCutAtParameterAndTempoEventsAndNotesKeepTheirSample) {
  start();
  instance->push_note(5, note(NoteEventKind::NoteOn, 60));
  instance->push_param_value(10, level_index, 0.25);
  instance->push_param_value(10, level_index, 0.5);  // same sample: one cut, last value wins
  instance->push_tempo(30, 140.0);
  instance->push_note(40, note(NoteEventKind::NoteOff, 60));
  // Offset 64 is one past the end and is clamped to 63, which is 63 - 30 = 33 in the last slice.
  instance->push_note(64, note(NoteEventKind::Choke, kNoNote));  // past the end
  process(64);

  ASSERT_EQ(plugin->calls.size(), 3u);
  const auto& c = plugin->calls;
  EXPECT_EQ(c[0].samples, 10u);
  EXPECT_EQ(c[1].samples, 20u);
  EXPECT_EQ(c[2].samples, 34u);
  EXPECT_EQ(c[0].level, 0.0f);
  EXPECT_EQ(c[1].level, 0.5f);
  EXPECT_FALSE(c[0].tempo.has_value());
  // The tempo event sits at sample 30, so the slice from 10 to 29 must not see it yet.
  EXPECT_FALSE(c[1].tempo.has_value());
  EXPECT_EQ(c[2].tempo, 140.0);
  ASSERT_EQ(c[0].notes.size(), 1u);
  EXPECT_EQ(c[0].notes[0].offset, 5u);
  EXPECT_TRUE(c[1].notes.empty());
  ASSERT_EQ(c[2].notes.size(), 2u);
  EXPECT_EQ(c[2].notes[0].offset, 10u);  // sample 40 of the host block
  EXPECT_EQ(c[2].notes[1].offset, 33u);  // the block's last sample
  EXPECT_EQ(c[2].notes[1].kind, NoteEventKind::Choke);
  EXPECT_EQ(c[2].notes[1].note, kNoNote);
  for (const Call& call : c) EXPECT_TRUE(call.ftz) << "flush-to-zero inside process";
  // The calling thread belongs to the host, so its floating-point mode must come back as it was.
  EXPECT_EQ(_mm_getcsr() & (1u << 15), 0u) << "and restored after";
  for (float v : out[0]) ASSERT_EQ(v, 1.0f) << "every slice wrote its part";

  // A block of 0 samples is one call of 0 samples; its notes wait for the next block.
  plugin->calls.clear();
  instance->push_note(0, note(NoteEventKind::NoteOn, 61));
  instance->push_param_value(0, level_index, 1.0);
  process(0);
  ASSERT_EQ(plugin->calls.size(), 1u);
  EXPECT_EQ(plugin->calls[0].samples, 0u);
  EXPECT_TRUE(plugin->calls[0].notes.empty());
  // The parameter value does land in the empty block, unlike the note.
  EXPECT_EQ(plugin->calls[0].level, 1.0f);
  process(8);
  ASSERT_EQ(plugin->calls.size(), 2u);
  ASSERT_EQ(plugin->calls[1].notes.size(), 1u);
  EXPECT_EQ(plugin->calls[1].notes[0].note, 61);
  EXPECT_EQ(plugin->calls[1].notes[0].offset, 0u);
}

TEST_F(InstanceTest, ProcessSkipsTheBlockWhileTheLockIsHeldButLosesNothing) {
  start();
  plugin->calls.clear();
  // Written without `m`, which is fine because the thread that reads it starts afterwards.
  plugin->hold_in_reset = true;
  std::thread resetter([&] { instance->reset(); });
  {
    std::unique_lock<std::mutex> lock(plugin->m);
    // Waits until reset() is really inside the plug-in. Without this, process could win the race
    // for the lock and run the plug-in.
    plugin->cv.wait(lock, [&] { return plugin->in_reset; });
  }
  instance->push_note(3, note(NoteEventKind::NoteOff, 60));
  instance->push_param_value(3, level_index, 0.75);
  process(16);
  EXPECT_TRUE(plugin->calls.empty()) << "the plug-in must not run during reset";
  for (float v : out[0]) ASSERT_EQ(v, 0.0f) << "a skipped block is silent";
  EXPECT_EQ(plugin->p->level.value(), 0.75f) << "parameter values still land";
  {
    // Both flags change under `m`: `release` ends the current wait, and clearing hold_in_reset
    // lets later resets pass straight through.
    std::lock_guard<std::mutex> lock(plugin->m);
    plugin->release = true;
    plugin->hold_in_reset = false;
  }
  plugin->cv.notify_all();
  // After the join the instance lock is free again, so the next block cannot be skipped.
  resetter.join();
  process(16);
  ASSERT_EQ(plugin->calls.size(), 1u);
  ASSERT_EQ(plugin->calls[0].notes.size(), 1u) << "the note-off of the skipped block";
  EXPECT_EQ(plugin->calls[0].notes[0].kind, NoteEventKind::NoteOff);
  // The note was pushed at sample 3 of a block that is over, so it arrives at the first possible
  // sample.
  EXPECT_EQ(plugin->calls[0].notes[0].offset, 0u);
}

TEST_F(InstanceTest, GuiGesturesBecomeHostNotificationsAndValues) {
  EXPECT_EQ(instance->gui_context().plugin_api(), PluginApi::Vst3);
  GuiContext& gui = instance->gui_context();
  // Cleared first, so that finding it true below proves the gesture set it.
  plugin->refresh->store(false);
  gui.gui_begin_gesture(plugin->p->steps);
  // 0.6 * 4 = 2.4 rounds to step 2, and the host is told the snapped position 2 / 4 = 0.5, not the
  // 0.6 that came in.
  gui.gui_set_normalized(plugin->p->steps, 0.6f);  // snaps to step 2 of 4
  gui.gui_end_gesture(plugin->p->steps);
  // The flush request comes with the value; begin and end ask for none.
  const std::vector<std::string> expected = {
      "begin " + std::to_string(steps_id), "value " + std::to_string(steps_id) + " 0.500000", "flush",
      "end " + std::to_string(steps_id)};
  EXPECT_EQ(callbacks.log, expected);
  EXPECT_EQ(plugin->p->steps.value(), 2);
  EXPECT_TRUE(plugin->refresh->load());

  // While processing, the next block carries the gesture: no flush request.
  start();
  callbacks.log.clear();
  gui.gui_set_normalized(plugin->p->level, 0.25f);
  EXPECT_EQ(callbacks.log, std::vector<std::string>{"value " + std::to_string(level_id) + " 0.250000"});
  // Not a number, or a parameter the host does not know, reaches nobody.
  callbacks.log.clear();
  // The value check at the end shows that NAN did not overwrite the stored 0.25.
  gui.gui_set_normalized(plugin->p->level, NAN);
  gui.gui_begin_gesture(plugin->p->unlisted);
  gui.gui_set_normalized(plugin->p->unlisted, 0.5f);
  EXPECT_TRUE(callbacks.log.empty());
  EXPECT_EQ(plugin->p->level.value(), 0.25f);
}

// Two blocks with the same latency give one main-thread request, and two on_main_thread calls give
// one report.
TEST_F(InstanceTest, LatencyIsReportedOnlyWhenItChanged) {
  start();
  plugin->latency_to_report = 31;
  process(8);
  process(8);
  instance->on_main_thread();
  instance->on_main_thread();
  EXPECT_EQ(callbacks.log, std::vector<std::string>{"latency 31"});
  EXPECT_EQ(instance->latency_samples(), 31u);
  EXPECT_EQ(callbacks.main_thread_requests, 1);
  // There and back before the main thread runs: nothing to report.
  plugin->latency_to_report = 0;
  // The latency goes 31, 0, 31 between two main-thread calls. It is compared with the last
  // reported value there, so the log keeps its single line.
  process(8);
  plugin->latency_to_report = 31;
  process(8);
  instance->on_main_thread();
  EXPECT_EQ(callbacks.log, std::vector<std::string>{"latency 31"});
}

TEST_F(InstanceTest, FullEventListDropsAndLogsOnTheMainThread) {
  start();
  uint32_t accepted = 0;
  // Five more than fit: the surplus pushes return false and are counted, and the events already in
  // the list stay.
  for (uint32_t i = 0; i < Instance::kEventCapacity + 5; ++i) {
    accepted += instance->push_note(0, note(NoteEventKind::NoteOn, 60)) ? 1 : 0;
  }
  EXPECT_EQ(accepted, Instance::kEventCapacity);
  EXPECT_EQ(instance->dropped_events(), 5u);
  // The list has two parameters, so index 99 is refused. It does not add to the lost count, which
  // is still 5 in the log line below.
  EXPECT_FALSE(instance->push_param_value(0, 99, 0.5)) << "an index outside the list";
  process(16);
  std::vector<std::string> lines;
  // The sink is a plain function pointer without captures, so the vector reaches it through the
  // user pointer.
  logger_set_sink_for_tests(
      [](LogLevel, std::string_view text, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(text);
      },
      &lines, LogLevel::Info);
  instance->on_main_thread();
  // Removes the sink before `lines` goes out of scope, or later log calls would write to a dead
  // vector.
  logger_set_sink_for_tests(nullptr, nullptr, LogLevel::Info);
  // The five drops are summed up in one line rather than logged one by one.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("5 lost"), std::string::npos) << lines[0];
}

// A null first channel hides the valid second one, and a null array counts as no channels at all.
// The plug-in is called in all three cases, so notes and time still move on.
TEST_F(InstanceTest, PluginGetsTheChannelsUpToTheFirstMissingOne) {
  start();
  std::vector<float> left(8, 0.0f);
  float* only_left[2] = {left.data(), nullptr};
  instance->process(Buffer{only_left, 2, 8});
  for (float v : left) EXPECT_EQ(v, 1.0f);
  float* none[2] = {nullptr, left.data()};
  instance->process(Buffer{none, 2, 8});
  instance->process(Buffer{nullptr, 2, 8});
  ASSERT_EQ(plugin->calls.size(), 3u);
}

// NAN and INFINITY are in the list because a plain check for rate <= 0 would let both through.
TEST_F(InstanceTest, ActivationRefusesRatesThatAreNotPositiveNumbers) {
  for (float rate : {0.0f, -48000.0f, NAN, INFINITY}) {
    EXPECT_FALSE(instance->activate(AudioSetup{rate, 1, 512})) << rate;
    EXPECT_FALSE(instance->is_active());
  }
  // A refused activation leaves the instance usable: a valid rate still works afterwards.
  EXPECT_TRUE(instance->activate(AudioSetup{44100.0f, 1, 512}));
}

}  // namespace
}  // namespace host
