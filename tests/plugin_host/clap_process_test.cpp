// Processing through the CLAP ABI: silence, sample-accurate notes and parameter changes, events
// past the block's end, zero-length blocks, MIDI channel messages, tempo, channel counts, latency
// and block sizes from 0 to 4096 at 44.1, 48 and 96 kHz.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "clap_fixture.hpp"
#include "rt_counters.hpp"

namespace plugin_host {
namespace {

using ClapProcess = ClapFixture;

// The note's expected first sample: 0.25 * velocity * cos(0).
constexpr float kNoteLevel = 0.25f;

// Renders `total` samples in blocks of the given sizes (cycled; 0 = a zero-length block) with
// events placed at absolute sample positions; returns the left channel.
struct TimedEvent {
  // Absolute position in the whole rendering, not an offset within a block.
  uint64_t at;
  enum { NoteOn, NoteOff, Param } kind;
  int16_t key;
  clap::ClapId id;
  // Velocity for a note-on, CLAP value for a parameter; a note-off does not use it.
  double value;
};

// Events must be sorted by position, because a single index walks through them once. The block
// list needs at least one non-zero size, or the position would never advance. Events at or after
// total are not delivered.
std::vector<float> render(ClapInstance& inst, uint64_t total, const std::vector<uint32_t>& blocks,
                          const std::vector<TimedEvent>& events) {
  std::vector<float> out;
  uint64_t pos = 0;
  size_t next = 0;
  size_t b = 0;
  EventList list;
  while (pos < total) {
    // The last block is shortened so that exactly total samples are rendered.
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(blocks[b++ % blocks.size()], total - pos));
    list.clear();
    // A zero-length block takes no events here: those at the current position wait for the next
    // block with samples. With blocks 3, 0 and 61, an event at 17 falls into the third block at
    // offset 14.
    while (next < events.size() && events[next].at < pos + n) {
      const TimedEvent& e = events[next++];
      // Cannot go below zero, since everything before pos was handed out in an earlier block.
      const auto t = static_cast<uint32_t>(e.at - pos);
      if (e.kind == TimedEvent::NoteOn) list.note_on(t, e.key, e.value);
      if (e.kind == TimedEvent::NoteOff) list.note_off(t, e.key);
      if (e.kind == TimedEvent::Param) list.param(t, e.id, e.value);
    }
    EXPECT_NE(inst.process(n, list), clap::kProcessError);
    out.insert(out.end(), inst.left().begin(), inst.left().end());
    pos += n;
  }
  return out;
}

TEST_F(ClapProcess, SilenceWithoutNotesAtEveryRateAndBlockSize) {
  for (double rate : {44100.0, 48000.0, 96000.0}) {
    // One instance is reused for all rates, so each round ends with deactivate before the next
    // activation.
    start(rate);
    EventList none;
    // The largest block equals the maximum that start() announces by default, and the empty ones
    // must leave the plug-in just as silent.
    for (uint32_t n : {0u, 1u, 7u, 64u, 0u, 511u, 4096u, 1u}) {
      EXPECT_EQ(inst->process(n, none), clap::kProcessSleep) << "silent, with nothing to sound";
      ASSERT_EQ(inst->left().size(), n);
      for (uint32_t i = 0; i < n; ++i) {
        // The buffers arrive filled with NaN, so a sample the plug-in never wrote fails as well.
        ASSERT_EQ(inst->left()[i], 0.0f) << "rate " << rate << " block " << n << " sample " << i;
        ASSERT_EQ(inst->right()[i], 0.0f);
      }
    }
    inst->deactivate();
  }
}

TEST_F(ClapProcess, NoteStartsAndStopsExactlyOnItsSample) {
  struct Case {
    uint32_t block, on, off;  // off == block: no note-off in this block
  };
  // Covers a note on the first and on the last sample, one that ends within the block, a
  // one-sample block and a full-size one.
  for (const Case c : {Case{64, 0, 64}, Case{64, 63, 64}, Case{64, 5, 40}, Case{7, 3, 6},
                       Case{1, 0, 1}, Case{4096, 1234, 3000}}) {
    start();
    EventList events;
    events.note_on(c.on, 60, 1.0);
    if (c.off < c.block) events.note_off(c.off, 60);
    inst->process(c.block, events);
    const auto& l = inst->left();
    for (uint32_t i = 0; i < c.on; ++i) ASSERT_EQ(l[i], 0.0f) << "before the note, sample " << i;
    // The phase starts at 0, where the cosine is 1, so a full-velocity note begins at exactly
    // 0.25. A different level would mean it had started on another sample.
    EXPECT_FLOAT_EQ(l[c.on], kNoteLevel) << "block " << c.block << " note at " << c.on;
    // Runs zero times when the case has no note-off.
    for (uint32_t i = c.off; i < c.block; ++i) ASSERT_EQ(l[i], 0.0f) << "after the note-off, " << i;
    // Whatever is still held is released in the next block, at its first sample.
    EventList off;
    off.note_off(0, 60);
    inst->process(16, off);
    for (float v : inst->left()) ASSERT_EQ(v, 0.0f);
    inst->deactivate();
  }
}

TEST_F(ClapProcess, EventsPastTheEndLandOnTheLastSample) {
  start();
  EventList events;
  events.note_on(100, 60, 1.0);  // block of 64: offset 100 lies past its end
  inst->process(64, events);
  // The late note is moved to offset 63, so the samples before it must stay silent.
  for (uint32_t i = 0; i < 63; ++i) ASSERT_EQ(inst->left()[i], 0.0f);
  EXPECT_FLOAT_EQ(inst->left()[63], kNoteLevel);

  // A note-off past the end is applied too, so the note does not hang.
  events.clear();
  events.note_off(1000, 60);
  inst->process(32, events);
  // The release at 1000 is moved to offset 31 and already silences that sample.
  EXPECT_EQ(inst->left()[31], 0.0f);
  inst->process(32, EventList());
  for (float v : inst->left()) ASSERT_EQ(v, 0.0f) << "stuck note";
}

TEST_F(ClapProcess, NotesOfAZeroLengthBlockArePlayedAtTheNextBlockStart) {
  start();
  EventList events;
  events.note_on(0, 60, 0.5);
  inst->process(0, events);
  inst->process(8, EventList());
  // 0.125 is the level at phase 0, so the note begins with this block and has not been advancing
  // since the empty one.
  EXPECT_FLOAT_EQ(inst->left()[0], kNoteLevel * 0.5f);

  events.clear();
  events.note_off(0, 60);
  inst->process(0, events);
  inst->process(8, EventList());
  for (float v : inst->left()) ASSERT_EQ(v, 0.0f) << "a note-off in an empty block was lost";
}

TEST_F(ClapProcess, ParameterChangeTakesEffectOnItsSample) {
  // For 0 both changes share a time, and the one later in the list must win.
  for (uint32_t k : {0u, 1u, 31u, 63u}) {
    start();
    EventList events;
    events.param(0, offset, offset_value(0.25));
    events.param(k, offset, offset_value(-0.5));
    inst->process(64, events);
    for (uint32_t i = 0; i < 64; ++i) {
      const float expected = i < k ? 0.25f : -0.5f;
      // Exact comparison works because 0.25 and -0.5 have exact float values, the gain is 1 and no
      // note sounds.
      ASSERT_EQ(inst->left()[i], expected) << "change at " << k << ", sample " << i;
    }
    inst->deactivate();
  }
}

TEST_F(ClapProcess, SmoothedParameterStartsGlidingOnItsSample) {
  const double rate = 48000.0;
  start(rate);
  EventList events;
  // A constant offset without notes makes the left channel follow the gain, scaled by 0.5.
  events.param(0, offset, offset_value(0.5));
  inst->process(64, events);
  events.clear();
  events.param(20, gain, 0.0);  // gain 1 -> 0, Linear over 5 ms
  inst->process(64, events);
  const auto& l = inst->left();
  // 48000 * 5 / 1000 = 240 steps.
  const double steps = std::round(rate * 5.0 / 1000.0);
  for (uint32_t i = 0; i < 20; ++i) ASSERT_EQ(l[i], 0.5f);
  for (uint32_t i = 20; i < 64; ++i) {
    // The first step is taken on the event's own sample: at 20 the gain is 239 / 240, at 63 it is
    // 196 / 240.
    const double g = 1.0 - (i - 19) / steps;
    ASSERT_NEAR(l[i], 0.5 * g, 1e-5) << "sample " << i;
  }
}

TEST_F(ClapProcess, EventsOutOfOrderAreSortedByTime) {
  start();
  EventList shuffled;
  shuffled.param(40, offset, offset_value(0.125));
  shuffled.note_on(10, 60, 1.0);
  shuffled.param(5, offset, offset_value(0.0625));
  inst->process(64, shuffled);
  // Copied, because the next process call overwrites the instance's vector.
  const std::vector<float> got = inst->left();
  inst->deactivate();

  EventList ordered;
  ordered.param(5, offset, offset_value(0.0625));
  ordered.note_on(10, 60, 1.0);
  ordered.param(40, offset, offset_value(0.125));
  EventList back;
  // Parameter values survive deactivation. Without this reset the second run would start at offset
  // 0.125 and its first five samples would differ.
  back.param(0, offset, offset_value(0.0));
  inst->flush(back);
  start();
  inst->process(64, ordered);
  EXPECT_EQ(got[4], 0.0f);
  EXPECT_EQ(got[5], 0.0625f);
  // The note's first sample adds to the offset set at 5: 0.25 + 0.0625 = 0.3125.
  EXPECT_FLOAT_EQ(got[10], kNoteLevel + 0.0625f);
  // The same events in time order must give the same block, sample for sample.
  EXPECT_EQ(got, inst->left());
}

TEST_F(ClapProcess, VelocityZeroAndWildcardsReleaseNotes) {
  start();
  struct Case {
    const char* what;
    void (*release)(EventList&);
  };
  // Each release comes at sample 8. The MIDI note-off is sent on channel 3 although the note was
  // started on channel 0, so releases match the key whatever the channel. Controller 123 is MIDI's
  // all-notes-off.
  const Case cases[] = {
      {"CLAP note-on velocity 0", [](EventList& e) { e.note_on(8, 60, 0.0); }},
      {"MIDI note-on velocity 0", [](EventList& e) { e.midi(8, 0x90, 60, 0); }},
      {"MIDI note-off", [](EventList& e) { e.midi(8, 0x83, 60, 64); }},
      {"note-off without key", [](EventList& e) { e.note_off(8, -1); }},
      {"choke without key", [](EventList& e) { e.choke(8, -1); }},
      {"choke of the key", [](EventList& e) { e.choke(8, 60); }},
      {"CC 123", [](EventList& e) { e.midi(8, 0xB0, 123, 0); }},
  };
  for (const Case& c : cases) {
    EventList events;
    events.note_on(0, 60, 1.0);
    c.release(events);
    inst->process(32, events);
    // Shows that the note was sounding right up to the release; otherwise the silence after it
    // would prove nothing.
    EXPECT_NE(inst->left()[7], 0.0f) << c.what;
    for (uint32_t i = 8; i < 32; ++i) ASSERT_EQ(inst->left()[i], 0.0f) << c.what << ", sample " << i;
  }
  // A note-on without a key starts nothing.
  EventList events;
  events.note_on(0, -1, 1.0);
  inst->process(8, events);
  for (float v : inst->left()) ASSERT_EQ(v, 0.0f);
}

TEST_F(ClapProcess, MalformedOrForeignEventsAreIgnored) {
  start();
  clap::EventNote short_note{};
  // The header claims 8 bytes although the whole struct is stored, so only the size check can
  // reject this note.
  short_note.header = {8, 0, clap::kCoreEventSpace, clap::kEventNoteOn, 0};  // size too small
  short_note.key = 60;
  short_note.velocity = 1.0;
  clap::EventNote foreign = short_note;
  // Correct size and type, but in an event space other than the core one.
  foreign.header = {sizeof(clap::EventNote), 0, 7, clap::kEventNoteOn, 0};  // another event space
  clap::EventNote unknown = short_note;
  unknown.header = {sizeof(clap::EventNote), 0, clap::kCoreEventSpace, 999, 0};
  clap::EventNote high_key = short_note;
  high_key.header = {sizeof(clap::EventNote), 0, clap::kCoreEventSpace, clap::kEventNoteOn, 0};
  // Keys end at 127.
  high_key.key = 300;
  EventList events;
  events.raw(&short_note, sizeof(short_note))
      .raw(&foreign, sizeof(foreign))
      .raw(&unknown, sizeof(unknown))
      .raw(&high_key, sizeof(high_key))
      .note_on(0, 61, std::nan(""))   // a velocity that is not a number is a note-off
      .midi(0, 0xF8, 0, 0)            // clock
      .param(0, 0xDEADBEEF, 1.0);     // unknown parameter
  inst->process(16, events);
  // Had one of the notes been accepted, it would show from sample 0.
  for (float v : inst->left()) ASSERT_EQ(v, 0.0f);
}

TEST_F(ClapProcess, MidiChannelMessagesBecomeControllerEvents) {
  start();
  struct Case {
    uint8_t status, d1, d2;
    float left, right;  // expected DC on both channels without notes
  };
  // Rows run in order and build on each other: the wheel value of the second row, 0.5 * 64 / 127
  // or about 0.252, must persist through the remaining rows. The last row sends pressure 0 on
  // another channel and clears the left side.
  const Case cases[] = {
      {0xB0, 1, 127, 0.0f, 0.5f},                // mod wheel 1.0 -> probe 0.5
      {0xB5, 1, 64, 0.0f, 0.5f * 64 / 127.0f},   // any channel
      {0xB0, 7, 127, 0.0f, 0.5f * 64 / 127.0f},  // another controller changes nothing
      {0xD0, 127, 0, 0.5f, 0.5f * 64 / 127.0f},  // channel pressure 1.0 -> left 0.5
      {0xDF, 0, 0, 0.0f, 0.5f * 64 / 127.0f},
  };
  for (const Case& c : cases) {
    EventList events;
    events.midi(0, c.status, c.d1, c.d2);
    inst->process(4, events);
    EXPECT_FLOAT_EQ(inst->left()[0], c.left) << std::hex << int(c.status) << " " << int(c.d1);
    EXPECT_FLOAT_EQ(inst->right()[0], c.right) << std::hex << int(c.status) << " " << int(c.d1);
  }
}

TEST_F(ClapProcess, PitchBendAndPitchParametersShiftTheNote) {
  // The cosine is compared against an independent rendering of the expected frequency.
  struct Case {
    double rate;
    // The two 7-bit halves combine as msb * 128 + lsb, so 0x7F, 0x7F is 16383, the top, and 0, 0
    // the bottom at -2 semitones.
    uint8_t bend_lsb, bend_msb;  // 14-bit MIDI bend; 0x3FFF = +2 semitones in the instrument
    double octave_value;         // CLAP value of "Octave" (0..4, 2 = no shift)
    double semitones;            // expected shift
  };
  // Octave steps add 12 semitones each around step 2: step 3 with full bend gives 12 + 2 = 14,
  // step 0 gives -24 + 2 = -22.
  for (const Case c : {Case{44100, 0x7F, 0x7F, 2, 2.0}, Case{48000, 0x00, 0x00, 2, -2.0},
                       Case{96000, 0x7F, 0x7F, 3, 14.0}, Case{48000, 0x7F, 0x7F, 0, -22.0}}) {
    start(c.rate);
    EventList events;
    events.param(0, octave, c.octave_value);
    events.midi(0, 0xE0, c.bend_lsb, c.bend_msb);
    // Queued after the octave and bend at the same time, so the note already starts at the shifted
    // pitch.
    events.note_on(0, 69, 1.0);
    inst->process(512, events);
    // Key 69 is A at 440 Hz; a shift of 2 semitones gives about 493.9 Hz.
    const double f = 440.0 * std::exp2(c.semitones / 12.0);
    double phase = 0.0;
    for (uint32_t i = 0; i < 512; ++i) {
      ASSERT_NEAR(inst->left()[i], 0.25 * std::cos(2 * std::numbers::pi * phase), 1e-4)
          << "rate " << c.rate << " sample " << i;
      // The phase advances after the comparison, because the first sample is at phase 0. Wrapping
      // it below 1 keeps the precision.
      phase += f / c.rate;
      phase -= std::floor(phase);
    }
    inst->deactivate();
  }
}

TEST_F(ClapProcess, TransportTempoReachesThePluginAndChangesInsideABlock) {
  start();
  EventList events;
  events.param(0, probe, 1.0);  // right channel shows tempo / 1000
  inst->process(8, events);
  EXPECT_EQ(inst->right()[0], 0.0f) << "no tempo without a transport";

  clap::EventTransport transport{};
  transport.header = {sizeof(transport), 0, clap::kCoreEventSpace, clap::kEventTransport, 0};
  transport.flags = clap::kTransportHasTempo;
  transport.tempo = 150.0;
  events.clear();
  // The block's own transport sets the tempo from its first sample, and this event replaces it
  // from sample 40 on.
  events.transport(40, 90.0);
  inst->process(64, events, &transport);
  EXPECT_FLOAT_EQ(inst->right()[0], 0.15f);
  EXPECT_FLOAT_EQ(inst->right()[39], 0.15f);
  EXPECT_FLOAT_EQ(inst->right()[40], 0.09f);

  // The tempo field still holds 150 and the last event said 90; without the flag neither may be
  // used.
  transport.flags = 0;  // a transport without tempo
  inst->process(8, EventList(), &transport);
  EXPECT_EQ(inst->right()[0], 0.0f);
}

TEST_F(ClapProcess, OneChannelGetsOnlyTheLeftAndNoneIsAccepted) {
  start();
  EventList events;
  events.note_on(0, 60, 1.0);
  inst->process(16, events, nullptr, 1);
  EXPECT_FLOAT_EQ(inst->left()[0], kNoteLevel);
  // Still NaN means untouched.
  for (float v : inst->right()) ASSERT_TRUE(std::isnan(v)) << "the second channel was written";
  // The note from the block above is still held, so the plug-in keeps running even with nowhere to
  // write.
  EXPECT_EQ(inst->process(16, EventList(), nullptr, 0), clap::kProcessContinue);
}

TEST_F(ClapProcess, ParameterModulationOffsetsTheValueWithoutChangingIt) {
  start();
  EventList events;
  events.param_mod(0, offset, 0.25);  // +0.25 normalised: 0 -> 0.5 plain
  inst->process(4, events);
  // 0.5 + 0.25 = 0.75 normalised, which is 0.5 on the -1..1 range.
  EXPECT_FLOAT_EQ(inst->left()[0], 0.5f);
  EXPECT_DOUBLE_EQ(inst->value(offset), 0.5) << "get_value is the unmodulated value";
  events.clear();
  // Each amount replaces the one before it, so 0 removes the modulation instead of adding nothing
  // to it.
  events.param_mod(0, offset, 0.0);
  inst->process(4, events);
  EXPECT_EQ(inst->left()[0], 0.0f);
}

TEST_F(ClapProcess, SplitBlocksRenderTheSameAsOneBlock) {
  // Listed in time order, as render requires. The events cover notes, a gain glide and offset
  // jumps, so a voice or smoother that restarts at a block border would show.
  const std::vector<TimedEvent> events = {
      {0, TimedEvent::Param, 0, offset, offset_value(0.125)},
      {17, TimedEvent::NoteOn, 60, 0, 0.8},
      {333, TimedEvent::Param, 0, gain, 0.3},
      {700, TimedEvent::NoteOn, 67, 0, 0.6},
      {1500, TimedEvent::NoteOff, 60, 0, 0},
      {2047, TimedEvent::Param, 0, offset, offset_value(-0.25)},
      {3000, TimedEvent::NoteOff, 67, 0, 0},
  };
  start(44100);
  const std::vector<float> whole = render(*inst, 4096, {4096}, events);
  inst->deactivate();
  // Deterministic block sizes from 0 to 4096, zero-length blocks included.
  std::vector<uint32_t> sizes;
  // A fixed generator, so a failure repeats on each run. The unsigned arithmetic wraps by
  // definition.
  uint32_t x = 12345;
  for (int i = 0; i < 64; ++i) {
    x = x * 1103515245u + 12345u;
    const uint32_t r = (x >> 16) % 7;
    // One remainder each gives an empty, a one-sample and a full-length block; the other four give
    // 0 to 299 samples.
    sizes.push_back(r == 0 ? 0 : r == 1 ? 1 : r == 2 ? 4096 : (x >> 8) % 300);
  }
  for (auto blocks : {std::vector<uint32_t>{1}, std::vector<uint32_t>{3, 0, 61}, sizes}) {
    // Same state as the first run: fresh activation resets smoothers and voices.
    EventList reset;
    // The previous run left the gain at 0.3 and the offset at -0.25. Restoring them before
    // activation avoids a glide at the start.
    reset.param(0, gain, 0.5);
    reset.param(0, offset, offset_value(0.0));
    inst->flush(reset);
    start(44100);
    const std::vector<float> split = render(*inst, 4096, blocks, events);
    ASSERT_EQ(split.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
      ASSERT_FLOAT_EQ(split[i], whole[i]) << "sample " << i << " with " << blocks.size() << " block sizes";
    }
    inst->deactivate();
  }
}

TEST_F(ClapProcess, LatencyChangeIsReportedOnceAndAsksForARestartWhileActive) {
  start();
  EventList events;
  events.param(10, latency, 1.0);
  inst->process(64, events);
  // The new latency can be read at once, before the host has been told about it.
  EXPECT_EQ(inst->latency(), 64u);
  // One main-thread request for the latency, one for the changed parameter value.
  EXPECT_EQ(host.callback_requests.load(), 2);
  for (int i = 0; i < 10; ++i) inst->process(64, EventList());
  EXPECT_EQ(host.callback_requests.load(), 2) << "an unchanged latency raises no task";
  // The test host only counts callback requests, so the test makes the main-thread call itself.
  inst->plugin->on_main_thread(inst->plugin);
  EXPECT_EQ(host.restart_requests.load(), 1);
  // CLAP does not let the latency change under a running plug-in, so while active it asks for a
  // restart instead.
  EXPECT_EQ(host.latency_changed.load(), 0);
  inst->plugin->on_main_thread(inst->plugin);
  EXPECT_EQ(host.restart_requests.load(), 1) << "told once";

  // The host deactivated before the main-thread call: the latency is reported as changed.
  events.clear();
  events.param(0, latency, 0.0);
  inst->process(64, events);
  EXPECT_EQ(inst->latency(), 0u);
  // Deactivating first makes the pending notice take the other path: no restart is needed any
  // more, and changed() can be called directly.
  inst->deactivate();
  inst->plugin->on_main_thread(inst->plugin);
  EXPECT_EQ(host.latency_changed.load(), 1);
  EXPECT_EQ(host.restart_requests.load(), 1);

  // A change back and forth before the main thread runs is no change to report.
  start();
  events.clear();
  events.param(0, latency, 1.0);
  inst->process(8, events);
  events.clear();
  events.param(0, latency, 0.0);
  inst->process(8, events);
  // The latency is back at the 0 last reported, so both counters must stay as they were.
  inst->plugin->on_main_thread(inst->plugin);
  EXPECT_EQ(host.restart_requests.load(), 1);
  EXPECT_EQ(host.latency_changed.load(), 1);
}

TEST_F(ClapProcess, LatencyOfAProjectLoadedBeforeActivationNeedsNoRestart) {
  // A project saved with the latency switch on, restored before the host activates.
  EventList on;
  on.param(0, latency, 1.0);
  // Inactive, so the value is applied on the main thread and no block is involved.
  inst->flush(on);
  ASSERT_TRUE(inst->activate(48000));
  EXPECT_EQ(inst->latency(), 64u) << "read by the host right after activate";
  EXPECT_EQ(host.latency_changed.load(), 1) << "told while being activated";
  ASSERT_TRUE(inst->start_processing());
  for (int i = 0; i < 4; ++i) inst->process(64, EventList());
  inst->plugin->on_main_thread(inst->plugin);
  // The blocks in between must not turn the notice already given during activation into a restart
  // request.
  EXPECT_EQ(host.restart_requests.load(), 0);
  EXPECT_EQ(host.latency_changed.load(), 1);

  // A change while active still asks for a restart; the restart's activation has nothing new.
  EventList off;
  off.param(0, latency, 0.0);
  inst->process(64, off);
  inst->plugin->on_main_thread(inst->plugin);
  EXPECT_EQ(host.restart_requests.load(), 1);
  inst->deactivate();
  ASSERT_TRUE(inst->activate(48000));
  EXPECT_EQ(inst->latency(), 0u);
  // The main-thread call already dealt with the drop to 0, so reactivating leaves both counters
  // unchanged.
  EXPECT_EQ(host.latency_changed.load(), 1);
  EXPECT_EQ(host.restart_requests.load(), 1);
}

// A flood of automation ahead of a note-off and a value change loses neither: the note stops on
// its sample, the value lands on its sample, and each flooded parameter ends at its last value.
TEST_F(ClapProcess, FloodOfEventsLosesNoNoteOffAndNoLastValue) {
  start();
  const uint32_t offset_id = offset;
  for (const uint32_t flood : {8191u, 8192u, 20000u}) {
    for (const bool midi : {false, true}) {
      SCOPED_TRACE(std::to_string(flood) + (midi ? " mod wheel messages" : " tune values"));
      EventList held;
      held.note_on(0, 60, 1.0);
      inst->process(64, held);
      EventList events;
      for (uint32_t k = 0; k < flood; ++k) {
        // Spreads the flood evenly over samples 0 to 99 in rising order, all of it ahead of the
        // events at 200.
        const uint32_t time = k * 100 / flood;
        if (midi) {
          // The remainder stays below 100 and so fits MIDI's seven data bits.
          events.midi(time, 0xB0, 1, static_cast<uint8_t>(k % 100));
        } else {
          events.param(time, tune, (k % 100) / 100.0);
        }
      }
      events.note_off(200, 60).param(200, offset_id, offset_value(0.125));
      // Counts from here on belong to the flooded block, not to the one that started the note.
      rt::reset_counts();
      inst->process(256, events);
      if (rt::counting_available()) {
        EXPECT_EQ(rt::counts().allocations, 0u);
      }
      // The value sent last: 90 for 8191 events, 91 for 8192 and 99 for 20000.
      const uint32_t last = (flood - 1) % 100;
      for (uint32_t i = 200; i < 256; ++i) {
        ASSERT_FLOAT_EQ(inst->left()[i], 0.125f) << "note gone, offset set, at " << i;
        // With 8191 wheel messages the right side settles at 0.125 + 0.5 * 90 / 127, about 0.479;
        // with tune values the wheel stays at 0.
        ASSERT_FLOAT_EQ(inst->right()[i], 0.125f + (midi ? 0.5f * last / 127.0f : 0.0f)) << i;
      }
      if (!midi) {
        EXPECT_NEAR(inst->value(tune), last / 100.0, 1e-6);
      }
      EventList reset;
      // The instance stays active through all six rounds, so offset, tune and wheel go back to
      // neutral before the next one.
      reset.param(0, offset_id, offset_value(0.0)).param(0, tune, 0.5).midi(0, 0xB0, 1, 0);
      inst->process(16, reset);
    }
  }
}

// Silent with nothing to sound: the plug-in sleeps and its tail ends; a note wakes it, a note
// waiting in a zero-length block or an open editor keeps it awake.
TEST_F(ClapProcess, SleepsWhenSilentAndTellsTheHostItsTail) {
  start();
  const auto* tail = static_cast<const clap::PluginTail*>(inst->plugin->get_extension(inst->plugin, clap::kExtTail));
  ASSERT_NE(tail, nullptr);
  const EventList none;
  EXPECT_EQ(inst->process(64, none), clap::kProcessSleep);
  EXPECT_EQ(tail->get(inst->plugin), 0u);
  // Already the first silent block reports the tail once.
  EXPECT_EQ(host.tail_changes.load(), 1);

  EventList on;
  on.note_on(10, 60, 1.0);
  EXPECT_EQ(inst->process(64, on), clap::kProcessContinue);
  // CLAP reads a tail of INT32_MAX or more as infinite.
  EXPECT_GE(tail->get(inst->plugin), static_cast<uint32_t>(INT32_MAX)) << "endless while sounding";
  EXPECT_EQ(inst->process(64, none), clap::kProcessContinue);
  EXPECT_EQ(host.tail_changes.load(), 2) << "told on each change only";
  EventList off;
  off.note_off(10, 60);
  // A release cuts the note at once, so the block containing it already ends asleep.
  EXPECT_EQ(inst->process(64, off), clap::kProcessSleep);
  EXPECT_EQ(tail->get(inst->plugin), 0u);
  EXPECT_EQ(host.tail_changes.load(), 3);

  EventList waiting;
  waiting.note_on(0, 62, 1.0);
  EXPECT_EQ(inst->process(0, waiting), clap::kProcessContinue) << "a note waits for the next block";
  EXPECT_EQ(inst->process(16, none), clap::kProcessContinue);
  EventList all_off;
  // The wildcard key releases the waiting note 62 without naming it.
  all_off.note_off(0, -1);
  EXPECT_EQ(inst->process(16, all_off), clap::kProcessSleep);

  const auto* gui = static_cast<const clap::PluginGui*>(inst->plugin->get_extension(inst->plugin, clap::kExtGui));
  ASSERT_NE(gui, nullptr);
  ASSERT_TRUE(gui->create(inst->plugin, clap::kWindowApiX11, false));
  // A sleeping plug-in gets no process calls, so opening the editor has to ask the host for one.
  EXPECT_EQ(host.process_requests.load(), 1) << "woken for the editor";
  EXPECT_EQ(inst->process(16, none), clap::kProcessContinue) << "awake while the editor exists";
  gui->destroy(inst->plugin);
  EXPECT_EQ(inst->process(16, none), clap::kProcessSleep);
}

TEST_F(ClapProcess, ProcessBeforeActivationIsSilent) {
  // Calls the plug-in directly instead of through ClapInstance, with buffers filled with 1 so that
  // the zeros can only come from the plug-in.
  float left[16], right[16];
  for (int i = 0; i < 16; ++i) left[i] = right[i] = 1.0f;
  float* data[2] = {left, right};
  clap::AudioBuffer out{};
  out.data32 = data;
  out.channel_count = 2;
  clap::Process p{};
  p.frames_count = 16;
  p.audio_outputs = &out;
  p.audio_outputs_count = 1;
  EventList events;
  events.note_on(0, 60, 1.0);
  p.in_events = events.input();
  EXPECT_FALSE(inst->plugin->start_processing(inst->plugin)) << "not activated";
  // The note in the input must not sound, yet the call counts as handled and not as an error.
  EXPECT_EQ(inst->plugin->process(inst->plugin, &p), clap::kProcessContinue);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(left[i], 0.0f);
  // A missing process record is the case that does return an error.
  EXPECT_EQ(inst->plugin->process(inst->plugin, nullptr), clap::kProcessError);
}

}  // namespace
}  // namespace plugin_host
