// The plug-in object: construction and sample-rate set-up, the audio block driven through the host
// layer's instance (timed notes, pedal, preset and reset checks, latency, on-screen notes, what is
// published after the block), voice allocation and stealing, and reset.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>

#include "alloc_probe.hpp"
#include "core/instance.hpp"
#include "src/lib/plugin.hpp"

namespace tolvar {
namespace {

using host::NoteEvent;
using host::NoteEventKind;

// Stands in for the host. It records latency reports, the one callback these tests examine, and
// ignores the rest.
class Callbacks final : public host::HostCallbacks {
 public:
  host::PluginApi plugin_api() const override { return host::PluginApi::Clap; }
  void gesture_begin(uint32_t) override {}
  void gesture_value(uint32_t, double) override {}
  void gesture_end(uint32_t) override {}
  void plugin_set_value(uint32_t, double) override {}
  void request_flush() override {}
  void latency_changed(uint32_t samples) override {
    ++latency_reports;
    last_latency = samples;
  }
  void request_main_thread() override {}
  int latency_reports = 0;
  uint32_t last_latency = 0;
};

// A plug-in inside a host-layer instance, active and processing.
class Rig {
 public:
  explicit Rig(float sample_rate = 48000.0f) {
    // The raw pointer is taken before ownership moves into the instance. It stays usable for as
    // long as inst lives, which gives the tests access to the engine's internals.
    auto owned = std::make_unique<TolvarPlugin>();
    plugin = owned.get();
    inst = std::make_unique<host::Instance>(std::move(owned), callbacks);
    EXPECT_TRUE(inst->activate(host::AudioSetup{sample_rate, 1, 4096}));
    EXPECT_TRUE(inst->start_processing());
  }
  // These helpers queue an event for the next run() and return the rig, so a block's events can be
  // chained. The offset is given twice, to the instance's queue and inside the event itself.
  Rig& note_on(uint32_t at, uint8_t note, float velocity = 0.8f) {
    inst->push_note(at, NoteEvent{at, NoteEventKind::NoteOn, note, 0, velocity});
    return *this;
  }
  Rig& note_off(uint32_t at, uint8_t note) {
    inst->push_note(at, NoteEvent{at, NoteEventKind::NoteOff, note, 0, 0.0f});
    return *this;
  }
  Rig& cc(uint32_t at, uint8_t controller, float value) {
    inst->push_note(at, NoteEvent{at, NoteEventKind::Controller, host::kNoNote, controller, value});
    return *this;
  }
  // One block; output prefilled with NaN so unwritten samples show.
  void run(uint32_t n, uint32_t channels = 2) {
    // One element more than the block keeps the vectors non-empty, so the channel pointers are
    // real even for run(0).
    left.assign(n + 1, std::numeric_limits<float>::quiet_NaN());
    right.assign(n + 1, std::numeric_limits<float>::quiet_NaN());
    float* ch[2] = {left.data(), right.data()};
    // Both pointers are in the array whatever the channel count, so a mono block that wrote to the
    // right channel would show up as overwritten NaN.
    inst->process(host::Buffer{ch, channels, n});
  }
  Voice& voice(std::size_t i) { return plugin->voices[i]; }
  TolvarParams& params() { return *plugin->param_set; }

  // Members are destroyed in reverse order, so the callbacks outlive the instance that was built
  // with them.
  Callbacks callbacks;
  TolvarPlugin* plugin = nullptr;
  std::unique_ptr<host::Instance> inst;
  std::vector<float> left, right;
};

TEST(TolvarPlugin, ConstructionDefaults) {
  TolvarPlugin p;
  EXPECT_EQ(p.sample_rate, 44100.0f);
  EXPECT_EQ(p.trigger_serial, 0u);
  EXPECT_EQ(p.last_preset, kNoPreset);
  EXPECT_EQ(p.output_gain, 1.0f);
  EXPECT_EQ(p.reported_latency(), 0u);
  EXPECT_TRUE(p.refresh->load());
  EXPECT_EQ(p.window_state->width, 1100.0f);
  EXPECT_EQ(p.window_state->height, 700.0f);
  EXPECT_EQ(p.window_state->scale, 1.0f);
  EXPECT_FALSE(p.window_state->open);
  const std::shared_ptr<host::Editor> editor = p.editor();
  ASSERT_NE(editor, nullptr);
  // Compares addresses, not contents: the editor must refer to the plug-in's own window state for
  // changes on one side to show on the other.
  EXPECT_EQ(&editor->window_state(), p.window_state.get()) << "the window state outlives every window";
  EXPECT_FALSE(editor->is_open());
  EXPECT_EQ(p.editor_refresh(), p.refresh);
  EXPECT_EQ(p.mode_levels->size(), 64u);
  EXPECT_EQ(p.mod_source_values->size(), 13u);
  EXPECT_EQ(p.mod_offsets->size(), 64u);
  EXPECT_EQ(p.fx_chain->sample_rate, 44100.0f);
  EXPECT_EQ(p.midi.expression, 1.0f);
  EXPECT_EQ(p.pedal_smoother.coefficient, dravik::smoothing_coefficient(44100.0f).coefficient);
  // The plug-in must have a usable mode table before any block runs; it equals the one built for
  // the bar shape with a second argument of 0.
  const ModeTable bar = build_mode_table(ResonatorShape::Bar, 0.0f);
  for (std::size_t k = 0; k < 64; ++k) EXPECT_EQ(p.mode_table[k].ratio, bar[k].ratio) << k;
  for (std::size_t i = 0; i < kVoiceCount; ++i) {
    EXPECT_EQ(p.voices[i].index, i);
    EXPECT_TRUE(p.voices[i].loop.loop_line.empty());
    EXPECT_FALSE(p.voices[i].active);
  }
  // The editor's record holds the very objects the engine writes, in the fixed order.
  const EditorShared shared = p.editor_shared();
  EXPECT_EQ(shared.params, p.param_set);
  EXPECT_EQ(shared.held_notes, p.held_notes);
  EXPECT_EQ(shared.osc_buffer, p.osc_buffer);
  EXPECT_EQ(shared.mode_levels, p.mode_levels);
  EXPECT_EQ(shared.level_meters, p.level_meters);
  EXPECT_EQ(shared.mod_source_values, p.mod_source_values);
  EXPECT_EQ(shared.mod_offsets, p.mod_offsets);
  // Sends a request through the editor's record and reads it back through the plug-in's own
  // pointer, the route a reset takes from the window to the engine.
  request_reset(*shared.params);
  EXPECT_TRUE(p.param_set->reset_requested.load());
}

TEST(TolvarPlugin, InitializeSizesDelayLinesAndRebuildsTheChain) {
  TolvarPlugin p;
  // The expected length is a tenth of the sample rate plus 4 samples: 44100 / 10 + 4 = 4414, and
  // 8000 / 10 + 4 = 804.
  const struct {
    float rate;
    std::size_t length;
  } cases[] = {{44100.0f, 4414}, {48000.0f, 4804}, {96000.0f, 9604}, {8000.0f, 804}};
  for (const auto& c : cases) {
    // Dirties one voice's line and write position so the zero checks below mean something. On the
    // first pass the line is still empty and the assign adds nothing; later passes carry 0.25 in
    // the line left by the previous rate.
    p.voices[3].loop.loop_line.assign(p.voices[3].loop.loop_line.size(), 0.25f);
    p.voices[3].loop.loop_write_pos = 7;
    const dravik::FxChain* before = p.fx_chain.get();
    EXPECT_TRUE(p.initialize(host::AudioSetup{c.rate, 1, 512}));
    EXPECT_EQ(p.sample_rate, c.rate);
    EXPECT_NE(p.fx_chain.get(), before);
    EXPECT_EQ(p.fx_chain->sample_rate, c.rate);
    EXPECT_EQ(p.pedal_smoother.coefficient, dravik::smoothing_coefficient(c.rate).coefficient);
    for (const Voice& v : p.voices) {
      ASSERT_EQ(v.loop.loop_line.size(), c.length) << c.rate;
      for (float s : v.loop.loop_line) ASSERT_EQ(s, 0.0f);
      EXPECT_EQ(v.loop.loop_write_pos, 0u);
    }
  }
}

TEST(TolvarPlugin, NotesReachVoicesAtTheirSampleOffsets) {
  Rig rig;
  // Free voices are taken from index 0 up, so the three notes land in voices 0, 1 and 2. A voice
  // ages from its own start: 64 - 10 = 54 samples for the second note and 64 - 63 = 1 for the
  // third.
  rig.note_on(0, 60).note_on(10, 62).note_on(63, 64);
  rig.run(64);
  EXPECT_EQ(rig.voice(0).note, 60);
  EXPECT_EQ(rig.voice(0).age_samples, 64u);
  EXPECT_EQ(rig.voice(1).note, 62);
  EXPECT_EQ(rig.voice(1).age_samples, 54u);
  EXPECT_EQ(rig.voice(2).note, 64);
  EXPECT_EQ(rig.voice(2).age_samples, 1u);
  EXPECT_EQ(rig.voice(2).trigger_serial, 3u);
  EXPECT_FALSE(rig.voice(3).active);

  // A parameter change cuts the host block; offsets stay exact across the cut.
  const uint32_t gain_index = 0;
  (void)gain_index;
  rig.inst->push_param_value(30, rig.inst->registry().size() - 1, 0.5);
  // Both events fall after the cut at sample 30. Note 67 must still start at 40 of the whole
  // block, giving an age of 64 - 40 = 24; an offset mishandled at the cut would change that
  // number.
  rig.note_on(40, 67).note_off(50, 62);
  rig.run(64);
  EXPECT_EQ(rig.voice(3).note, 67);
  EXPECT_EQ(rig.voice(3).age_samples, 24u);
  EXPECT_FALSE(rig.voice(1).gate);
  EXPECT_TRUE(rig.voice(1).released);
  // Output is written on every sample of both channels, finite and within the output clamp.
  for (uint32_t i = 0; i < 64; ++i) {
    EXPECT_TRUE(std::isfinite(rig.left[i]) && std::fabs(rig.left[i]) <= 4.0f) << i;
    EXPECT_TRUE(std::isfinite(rig.right[i]) && std::fabs(rig.right[i]) <= 4.0f) << i;
  }
}

TEST(TolvarPlugin, OneChannelGetsOnlyTheLeftSample) {
  Rig rig;
  // Both buffers start as NaN, so a right channel that is still NaN afterwards proves it was not
  // written.
  rig.run(32, 1);
  for (uint32_t i = 0; i < 32; ++i) {
    EXPECT_TRUE(std::isfinite(rig.left[i])) << i;
    EXPECT_TRUE(std::isnan(rig.right[i])) << i;
  }
}

TEST(TolvarPlugin, ZeroSampleBlockStillAppliesNotesAndPublishes) {
  Rig rig;
  rig.note_on(0, 60);
  rig.run(16);
  rig.plugin->refresh->store(false);
  // Pedal down and settled, then a block of 0 samples with a host note-off and on-screen notes.
  rig.cc(0, 64, 1.0f);
  // The long block gives the pedal smoother time to approach 1, which the check for more than 0.99
  // relies on.
  rig.run(4096);
  // An on-screen note takes a different route from host events: it waits in the held-notes queue
  // until a block drains it, and a block of 0 samples has to do that too.
  rig.plugin->held_notes->push_gui_note(dravik::GuiNote::note_on(72, 0.5f));
  rig.plugin->refresh->store(false);
  // The order matters. The note-off arrives while the pedal is still down and is deferred; lifting
  // the pedal then releases it, so voice 0 is let go only if both events survive.
  rig.note_off(0, 60).cc(0, 64, 0.0f);
  rig.run(0);
  EXPECT_TRUE(rig.plugin->refresh->load());
  EXPECT_EQ(rig.voice(1).note, 72);
  EXPECT_TRUE(rig.voice(1).active);
  const std::vector<float> sources = rig.plugin->mod_source_values->to_vec();
  // With no sample rendered there are no last-sample values to gather, so the sources numbered
  // below Pedal publish as 0. Pedal and latch are read from the smoother, which keeps its state
  // between blocks.
  for (std::size_t s = 0; s < dravik::enum_index(dravik::ModSource::Pedal); ++s) EXPECT_EQ(sources[s], 0.0f) << s;
  EXPECT_EQ(sources[dravik::enum_index(dravik::ModSource::Pedal)], rig.plugin->pedal_smoother.pedal);
  EXPECT_EQ(sources[dravik::enum_index(dravik::ModSource::PedalLatch)], rig.plugin->pedal_smoother.latch);
  EXPECT_GT(sources[dravik::enum_index(dravik::ModSource::Pedal)], 0.99f);
  // The host note-off of the empty block is not lost: it lands no later than the next block.
  rig.run(8);
  EXPECT_FALSE(rig.voice(0).gate);
  EXPECT_TRUE(rig.voice(0).released);
  EXPECT_FALSE(rig.plugin->midi.pedal_down);
}

TEST(TolvarPlugin, SustainPedalHoldsHostNoteOffsButNotOnScreenOnes) {
  Rig rig;
  // Both note-offs come after the pedal press, so they are held back in the MIDI state and do not
  // reach the voices or the held mask.
  rig.cc(0, 64, 1.0f).note_on(1, 60).note_on(1, 64).note_off(5, 60).note_off(6, 64);
  rig.run(32);
  EXPECT_TRUE(rig.voice(0).gate && rig.voice(1).gate);
  EXPECT_TRUE(rig.plugin->held_notes->held_flags()[60]) << "the mask follows released keys only";

  rig.plugin->held_notes->push_gui_note(dravik::GuiNote::note_on(70, 0.9f));
  // On-screen notes bypass the MIDI state and with it the pedal. On and off are drained in the
  // same block, so the voice starts and is released at once.
  rig.plugin->held_notes->push_gui_note(dravik::GuiNote::note_off(70));
  rig.run(8);
  EXPECT_EQ(rig.voice(2).note, 70);
  EXPECT_FALSE(rig.voice(2).gate);
  EXPECT_TRUE(rig.voice(2).released);
  EXPECT_FALSE(rig.plugin->held_notes->held_flags()[70]);
  EXPECT_TRUE(rig.plugin->midi.sustained_notes.test(60));
  EXPECT_FALSE(rig.plugin->midi.sustained_notes.test(70));

  // Lifting the pedal sends the deferred note-offs for 60 and 64, which close both gates and clear
  // their held bits.
  rig.cc(3, 64, 0.0f);
  rig.run(8);
  EXPECT_FALSE(rig.voice(0).gate || rig.voice(1).gate);
  EXPECT_TRUE(rig.voice(0).released && rig.voice(1).released);
  EXPECT_FALSE(rig.plugin->held_notes->held_flags()[60]);
  EXPECT_FALSE(rig.plugin->held_notes->held_flags()[64]);
}

TEST(TolvarPlugin, ChokeAndAllSoundOff) {
  Rig rig;
  rig.note_on(0, 60).note_on(0, 61).note_on(0, 62);
  // Note 61 went to voice 1, so that voice alone is choked and its neighbours keep their gates.
  rig.inst->push_note(4, NoteEvent{4, NoteEventKind::Choke, 61, 0, 0.0f});
  rig.run(8);
  EXPECT_TRUE(rig.voice(1).choke);
  EXPECT_FALSE(rig.voice(1).gate);
  EXPECT_TRUE(rig.voice(0).gate && rig.voice(2).gate);
  EXPECT_FALSE(rig.plugin->held_notes->held_flags()[61]);
  // Controller 120 becomes a choke for all 128 notes, which is how it reaches voices 0 and 2
  // without naming their notes.
  rig.cc(0, 120, 0.0f);
  rig.run(8);
  EXPECT_TRUE(rig.voice(0).choke && rig.voice(2).choke);
  const auto held = rig.plugin->held_notes->held_flags();
  for (bool h : held) EXPECT_FALSE(h);
}

TEST(TolvarPlugin, OnScreenNotesWaitWhileTheEditorHoldsTheQueue) {
  // Exposes the inherited mutex so the test can play the part of an editor caught in the middle of
  // a push.
  struct LockableNotes : dravik::HeldNotes {
    host::RealtimeLock& lock() { return mutex_; }
  };
  Rig rig;
  auto notes = std::make_shared<LockableNotes>();
  rig.plugin->held_notes = notes;
  notes->push_gui_note(dravik::GuiNote::note_on(65, 0.7f));
  // The lock is held by the very thread that runs the block, so a block that waited for it would
  // hang here. It has to leave the queue alone, keep the note in it and try again next block.
  notes->lock().lock();
  rig.run(16);
  EXPECT_FALSE(rig.voice(0).active);
  notes->lock().unlock();
  rig.run(16);
  EXPECT_TRUE(rig.voice(0).active);
  EXPECT_EQ(rig.voice(0).note, 65);
  EXPECT_EQ(rig.voice(0).velocity, 0.7f);
  EXPECT_TRUE(notes->held_flags()[65]);
}

TEST(TolvarPlugin, PresetChangeAndResetRequestSilenceAtTheNextBlock) {
  Rig rig;
  // Before the first block the previous preset is unknown: no silencing.
  rig.plugin->note_on(60, 0.8f);
  rig.run(8);
  EXPECT_TRUE(rig.voice(0).active);
  EXPECT_EQ(rig.plugin->last_preset, 0);

  // The steps are a sequence, each relying on the preset left by the one before: 0 to 5 silences,
  // 5 again does not, back to 0 does. In the fifth step the preset stays at 0 and the request
  // alone silences; in the sixth it has been used up.
  const struct {
    int32_t preset;
    bool request;
    bool silenced;
  } steps[] = {{0, false, false}, {5, false, true}, {5, false, false}, {0, false, true},
               {0, true, true},   {0, false, false}, {152, false, true}, {152, false, false}};
  for (const auto& s : steps) {
    // The note is started before the block, so silencing has to hit a voice that is already
    // sounding. The peak set next works the same way: silencing must bring it to exactly 0.
    rig.plugin->note_on(61, 0.8f);
    rig.plugin->level_meters->output_peak = 0.5f;
    rig.params().preset.set_plain(s.preset);
    if (s.request) request_reset(rig.params());
    rig.run(8);
    bool any_active = false;
    for (const Voice& v : rig.plugin->voices) any_active |= v.active;
    EXPECT_EQ(!any_active, s.silenced) << s.preset << " " << s.request;
    EXPECT_EQ(rig.plugin->level_meters->output_peak.load() == 0.0f, s.silenced) << s.preset;
    EXPECT_EQ(!rig.plugin->held_notes->held_flags()[61], s.silenced) << s.preset << " shows a silenced note as held";
    EXPECT_FALSE(rig.params().reset_requested.load());
  }
}

TEST(TolvarPlugin, FirstBlockSilencesOnlyOnARequest) {
  Rig rig;
  rig.plugin->note_on(60, 0.8f);
  // With no preset known yet, a preset difference cannot silence this block, but an explicit
  // request still counts.
  request_reset(rig.params());
  rig.run(4);
  EXPECT_FALSE(rig.voice(0).active);
}

TEST(TolvarPlugin, LatencyFollowsDistortionAndIsReportedOncePerChange) {
  Rig rig;
  rig.run(16);
  // Reports are delivered on the main thread, so the count is read after this call. Here the
  // latency is still 0 and there is nothing to report.
  rig.inst->on_main_thread();
  EXPECT_EQ(rig.callbacks.latency_reports, 0);
  rig.params().fx_params.on(dravik::FxKind::Distortion).set_plain(true);
  // Five blocks run at the new latency, yet a single report is expected: the change is what gets
  // reported, not the value of each block.
  for (int i = 0; i < 5; ++i) rig.run(16);
  rig.inst->on_main_thread();
  EXPECT_EQ(rig.plugin->reported_latency(), 31u);
  EXPECT_EQ(rig.inst->latency_samples(), 31u);
  EXPECT_EQ(rig.callbacks.latency_reports, 1);
  EXPECT_EQ(rig.callbacks.last_latency, 31u);
  // Going back to 0 is a change like any other, so it brings the total to two reports.
  rig.params().fx_params.on(dravik::FxKind::Distortion).set_plain(false);
  rig.run(16);
  rig.run(16);
  rig.inst->on_main_thread();
  EXPECT_EQ(rig.plugin->reported_latency(), 0u);
  EXPECT_EQ(rig.callbacks.latency_reports, 2);
}

TEST(TolvarPlugin, ResetKeepsControllersAndClearsHeldMask) {
  Rig rig;
  // The note-off for 71 comes with the pedal down and waits in the sustained mask, giving the
  // reset a deferred note to drop as well as a sounding one in note 70.
  rig.cc(0, 1, 0.4f).cc(0, 2, 0.3f).cc(0, 11, 0.6f).cc(0, 64, 1.0f).note_on(1, 70).note_off(2, 71);
  rig.inst->push_note(0, NoteEvent{0, NoteEventKind::ChannelPressure, host::kNoNote, 0, 0.2f});
  rig.inst->push_note(0, NoteEvent{0, NoteEventKind::PitchBend, host::kNoNote, 0, 1.0f});
  rig.run(512);
  // Serials order the voices by age, so the counter has to carry on across a reset and not start
  // again from 0.
  const uint64_t serial = rig.plugin->trigger_serial;
  ASSERT_GT(rig.plugin->pedal_smoother.pedal, 0.0f);
  rig.plugin->level_meters->pre_fx_peak = 0.7f;
  rig.plugin->reset();
  const MidiInputState& m = rig.plugin->midi;
  EXPECT_EQ(m.mod_wheel, 0.4f);
  EXPECT_EQ(m.breath, 0.3f);
  EXPECT_EQ(m.expression, 0.6f);
  EXPECT_EQ(m.pressure, 0.2f);
  EXPECT_EQ(m.pitch_bend, 1.0f);
  EXPECT_FALSE(m.pedal_down || m.pedal_latch);
  EXPECT_TRUE(m.sustained_notes.empty());
  EXPECT_EQ(rig.plugin->pedal_smoother.pedal, 0.0f);
  EXPECT_EQ(rig.plugin->pedal_smoother.latch, 0.0f);
  EXPECT_EQ(rig.plugin->level_meters->pre_fx_peak.load(), 0.0f);
  EXPECT_FALSE(rig.voice(0).active);
  EXPECT_FALSE(rig.plugin->held_notes->held_flags()[70]) << "a silenced note no longer shows as held";
  EXPECT_EQ(rig.plugin->trigger_serial, serial);
  // The known preset is kept too. The next block therefore sees no change, and the note played
  // below is not silenced.
  EXPECT_EQ(rig.plugin->last_preset, 0);
  // Played again, it shows again.
  rig.note_on(0, 70);
  rig.run(4);
  EXPECT_TRUE(rig.plugin->held_notes->held_flags()[70]);
}

// Allocation and stealing, called as the note input calls them.
class Stealing : public ::testing::Test {
 protected:
  // From a new plug-in this puts notes 40, 41 and so on into voices 0, 1 and so on, with serials
  // from 1. After fill(16) every voice is taken, voice 0 is the oldest and the next note must
  // steal.
  void fill(int n) {
    for (int i = 0; i < n; ++i) p.note_on(static_cast<uint8_t>(40 + i), 0.5f);
  }
  // A released voice ringing with this energy.
  void release_with_energy(std::size_t i, float energy) {
    Voice& v = p.voices[i];
    v.gate = false;
    v.released = true;
    v.bank.mode_count = 8;
    v.bank.gain_mono[0] = 1.0f;
    v.bank.state_re[0] = std::sqrt(energy);
  }
  TolvarPlugin p;
};

TEST_F(Stealing, FreeVoicesFirstAndSerialsCount) {
  // Out-of-range velocities are clamped to 0 to 1 as the voice starts: 1.5 becomes 1 and -0.2
  // becomes 0.
  p.note_on(60, 1.5f);
  p.note_on(61, -0.2f);
  EXPECT_EQ(p.voices[0].velocity, 1.0f);
  EXPECT_EQ(p.voices[1].velocity, 0.0f);
  EXPECT_EQ(p.voices[0].trigger_serial, 1u);
  EXPECT_EQ(p.voices[1].trigger_serial, 2u);
  EXPECT_EQ(p.voices[2].trigger_serial, 0u);
  // Freeing voice 0 puts it ahead of voice 2, which has never played, because the search for a
  // free voice begins at the lowest index. The serial still moves on to 3.
  p.voices[0].active = false;
  p.note_on(62, 0.5f);
  EXPECT_EQ(p.voices[0].note, 62);
  EXPECT_EQ(p.voices[0].trigger_serial, 3u);
  EXPECT_TRUE(p.held_notes->held_flags()[62]);
  // Notes beyond the mask are voiced but set no bit.
  p.note_on(130, 0.5f);
  EXPECT_EQ(p.voices[2].note, 130);
  EXPECT_EQ(p.held_notes->held_word(0) | p.held_notes->held_word(1), p.held_notes->held_word(0));
}

TEST_F(Stealing, AllHeldStealsTheOldestWhateverItsEnergy) {
  fill(16);
  p.voices[0].bank.mode_count = 8;  // the oldest voice rings loudest
  p.voices[0].bank.gain_mono[0] = 1.0f;
  p.voices[0].bank.state_re[0] = 100.0f;
  p.note_on(90, 0.9f);
  const Voice& v = p.voices[0];
  // A stolen voice is not restarted on the spot. The new note waits in pending_restart while the
  // gate closes and the old sound fades, but the voice takes serial 17 at once and so already
  // counts as the newest.
  ASSERT_TRUE(v.pending_restart.has_value());
  EXPECT_EQ(v.pending_restart->pending_note, 90);
  EXPECT_EQ(v.pending_restart->pending_velocity, 0.9f);
  EXPECT_EQ(v.trigger_serial, 17u);
  EXPECT_FALSE(v.gate);
  EXPECT_TRUE(v.active);
  EXPECT_EQ(v.note, 40) << "the old note keeps sounding until its fade ends";
  EXPECT_TRUE(p.held_notes->held_flags()[90]);
}

TEST_F(Stealing, AReleasedVoiceGoesBeforeHeldOnes) {
  fill(16);
  // Voice 9 is loud and younger than voice 0 (serial 10 against 1), so being released is the one
  // thing that puts it first.
  release_with_energy(9, 1000.0f);
  p.note_on(90, 0.9f);
  EXPECT_TRUE(p.voices[9].pending_restart.has_value());
  EXPECT_FALSE(p.voices[0].pending_restart.has_value());
}

TEST_F(Stealing, ReleasedVoicesRankByEnergyThenAgeThenIndex) {
  const struct {
    float e3, e5, e8;
    uint64_t s3, s5, s8;
    std::size_t victim;
  } cases[] = {
      {0.5f, 0.2f, 0.9f, 4, 6, 9, 5},  // quietest
      {0.2f, 0.2f, 0.9f, 4, 6, 9, 3},  // equal energy: older note
      {0.2f, 0.2f, 0.2f, 7, 7, 7, 3},  // equal serials: lower index
      {0.0f, 0.2f, 0.1f, 9, 1, 2, 3},  // silence beats any age
  };
  for (const auto& c : cases) {
    TolvarPlugin q;
    for (int i = 0; i < 16; ++i) q.note_on(static_cast<uint8_t>(40 + i), 0.5f);
    // Copying sixteen freshly held voices over p undoes the releases of the previous case. The
    // victim must then be one of the three released below, although held voices have lower serials
    // in some cases.
    p.voices = q.voices;
    release_with_energy(3, c.e3);
    release_with_energy(5, c.e5);
    release_with_energy(8, c.e8);
    p.voices[3].trigger_serial = c.s3;
    p.voices[5].trigger_serial = c.s5;
    p.voices[8].trigger_serial = c.s8;
    EXPECT_EQ(steal_quietest_voice(p.voices), c.victim) << c.e3 << " " << c.e5 << " " << c.e8;
  }
  // Negative zero comes before positive zero, and a NaN energy after every number.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The keys are built so that age would decide the other way. Positive zero has the older serial
  // 1 against 5, and the NaN key has serial 0 against 9, so treating either pair as equal energy
  // would reverse the result. NaN needs its own place because plain comparisons with it give no
  // order.
  const StealKey neg{false, false, -0.0f, 5, 1}, pos{false, false, 0.0f, 1, 0}, big{false, false, 1e30f, 9, 2},
      not_a_number{false, false, nan, 0, 3};
  EXPECT_TRUE(steal_before(neg, pos));
  EXPECT_TRUE(steal_before(big, not_a_number));
  EXPECT_FALSE(steal_before(not_a_number, big));
  // Held voices ignore energy altogether.
  const StealKey held_loud{false, true, 9.0f, 1, 0}, held_quiet{false, true, 0.0f, 2, 1};
  EXPECT_TRUE(steal_before(held_loud, held_quiet));
}

TEST_F(Stealing, WaitingVoicesAreTakenLastAndThenOldestFirst) {
  fill(16);
  for (std::size_t i = 0; i < 16; ++i) {
    // Voice 12 is left as the one voice without a waiting note. Its serial is 13, far from the
    // oldest, so it is chosen only because the others already wait.
    if (i != 12) p.voices[i].pending_restart = PendingRestart{100, 0.5f};
  }
  p.note_on(91, 0.5f);
  ASSERT_TRUE(p.voices[12].pending_restart.has_value());
  EXPECT_EQ(p.voices[12].pending_restart->pending_note, 91);
  // Now all 16 wait: the smallest serial is taken and its pending note replaced.
  p.voices[6].trigger_serial = 0;
  p.note_on(92, 0.4f);
  EXPECT_EQ(p.voices[6].pending_restart->pending_note, 92);
  EXPECT_EQ(p.voices[6].trigger_serial, 18u);
  // Voices 6 and 12 now carry 18 and 17, which leaves voice 0 with the smallest serial, 1.
  EXPECT_EQ(oldest_voice(p.voices, 1, p.voices[0].trigger_serial, 0).second, 0);
}

TEST_F(Stealing, NoteOffAndChokeOfAStolenVoice) {
  fill(16);
  p.note_on(90, 0.9f);  // steals voice 0 (note 40)
  // The new note has not started yet, so its release is remembered beside the restart and does not
  // cancel it.
  p.apply_voice_event({VoiceEventKind::NoteOff, 90, 0.0f});
  EXPECT_TRUE(p.voices[0].pending_released) << "the new note will start released";
  p.apply_voice_event({VoiceEventKind::Choke, 40, 0.0f});
  EXPECT_TRUE(p.voices[0].pending_restart.has_value()) << "the old note's choke leaves the restart alone";
  EXPECT_FALSE(p.voices[0].choke);
  // The choke names the waiting note, so the restart is dropped and the voice is choked as well;
  // note 90 will not sound after the fade.
  p.apply_voice_event({VoiceEventKind::Choke, 90, 0.0f});
  EXPECT_FALSE(p.voices[0].pending_restart.has_value());
  EXPECT_TRUE(p.voices[0].choke);
}

// The published source values are those of the block's last sample: the envelopes' largest level
// over the voices, the LFO values (at their default sine shape) and velocity of the most recent
// voice. The render gathers them on that sample only.
TEST(TolvarPluginPublish, SourceValuesAreThoseOfTheLastSample) {
  Rig rig;
  rig.params().lfo1.rate.set_plain(3.0f, 0.0f);
  rig.params().lfo2.rate.set_plain(7.0f, 0.0f);
  rig.params().env1.atk.set_plain(0.05f, 0.0f);
  // Voice 1 starts later and has the higher serial, so the published velocity and LFO values must
  // be its own. The different velocities, 0.7 and 0.5, show which voice was read.
  rig.note_on(0, 60, 0.7f).note_on(10, 64, 0.5f);
  // The lengths include a block of 1, where the first sample is also the last one.
  for (const uint32_t n : {100u, 37u, 1u, 256u}) {
    rig.run(n);
    const Voice& recent = rig.voice(1);
    ASSERT_TRUE(recent.active);
    // The first voice's attack started 10 samples earlier: its level is the larger.
    EXPECT_EQ(rig.plugin->mod_source_values->get(dravik::enum_index(dravik::ModSource::Env1)), std::max(rig.voice(0).env1.level, recent.env1.level));
    EXPECT_GT(rig.voice(0).env1.level, recent.env1.level);
    EXPECT_EQ(rig.plugin->mod_source_values->get(dravik::enum_index(dravik::ModSource::Velocity)), 0.5f);
    for (const auto& [source, lfo] : {std::pair{dravik::enum_index(dravik::ModSource::Lfo1), recent.lfo1}, std::pair{dravik::enum_index(dravik::ModSource::Lfo2), recent.lfo2}}) {
      // The phase is a 64-bit fraction of a cycle. Its top 24 bits fit a float exactly, and
      // scaling by 2^-24 gives a value in 0 to 1: a phase of 2^62 becomes 2^22 / 2^24 = 0.25, a
      // quarter cycle.
      const float p = static_cast<float>(lfo.phase >> 40) * 0x1.0p-24f;
      const float want = std::sin(6.28318530717958647692f * p);
      // Exact equality holds only if the phase left in the voice is the one its last sample used.
      EXPECT_EQ(rig.plugin->mod_source_values->get(source), want) << "block of " << n << ", source " << source;
      // Rules out a pass in which both sides are merely 0.
      EXPECT_NE(want, 0.0f);
    }
  }
}

TEST(TolvarPluginPublish, ModOffsetsFollowSlotsFlipAndVia) {
  TolvarPlugin p;
  dravik::ModSlotParams& slot = p.param_set->mod_slots[0];
  const int32_t dst = static_cast<int32_t>(dravik::ModDestination::Form);
  slot.src.set_plain(static_cast<int32_t>(dravik::ModSource::Lfo1));
  slot.dst.set_plain(dst);
  slot.amt.set_plain(0.5f, 0.0f);
  slot.flip.set_plain(true);
  ModSourceValues sources{};
  sources[dravik::enum_index(dravik::ModSource::Lfo1)] = 0.2f;
  sources[dravik::enum_index(dravik::ModSource::Velocity)] = 0.8f;
  p.publish_block(sources);
  EXPECT_FLOAT_EQ(p.mod_offsets->get(dst), 0.3f);  // 0.5 * (0.2 + 1) / 2
  // The via parameter is stored one above the source number, so that 0 can mean no via. Velocity
  // at 0.8 scales the previous 0.3 to 0.24.
  slot.via.set_plain(1 + static_cast<int32_t>(dravik::ModSource::Velocity));
  p.publish_block(sources);
  EXPECT_FLOAT_EQ(p.mod_offsets->get(dst), 0.24f);
  // A unipolar source flips to 2s - 1; the via source is never flipped.
  slot.src.set_plain(static_cast<int32_t>(dravik::ModSource::Velocity));
  slot.via.set_plain(0);
  p.publish_block(sources);
  // 2 * 0.8 - 1 = 0.6, scaled by the amount 0.5. With via back at 0 nothing else multiplies it.
  EXPECT_FLOAT_EQ(p.mod_offsets->get(dst), 0.5f * 0.6f);
  // Offsets are worked out afresh at each publish, so bypassing the slot brings the destination
  // back to 0. The source values are published regardless of bypass.
  slot.byp.set_plain(true);
  p.publish_block(sources);
  EXPECT_EQ(p.mod_offsets->get(dst), 0.0f);
  EXPECT_EQ(p.mod_offsets->get(0), 0.0f);
  EXPECT_EQ(p.mod_source_values->get(dravik::enum_index(dravik::ModSource::Velocity)), 0.8f);
}

TEST(TolvarPluginPublish, ModeLevelsTakeTheLoudestActiveVoice) {
  TolvarPlugin p;
  const float two_pi = 2.0f * std::numbers::pi_v<float>;
  p.voices[2].active = true;
  // Levels are the state's magnitude divided by 2 pi, so a state of 0.3 * 2 pi reads as 0.3. Voice
  // 7 has 0.4 in the same mode, and the larger wins.
  p.voices[2].bank.state_re[0] = 0.3f * two_pi;
  // A NaN from one voice must not hide the level of another: mode 1 still shows voice 7's 0.1.
  p.voices[2].bank.state_im[1] = std::numeric_limits<float>::quiet_NaN();
  p.voices[7].active = true;
  p.voices[7].bank.state_im[0] = 0.4f * two_pi;
  p.voices[7].bank.state_re[1] = 0.1f * two_pi;
  p.voices[7].bank.state_re[2] = 50.0f;  // capped at 1
  p.voices[9].bank.state_re[3] = 40.0f;  // not active: ignored
  p.publish_block(ModSourceValues{});
  EXPECT_NEAR(p.mode_levels->get(0), 0.4f, 1e-6f);
  EXPECT_NEAR(p.mode_levels->get(1), 0.1f, 1e-6f);
  EXPECT_EQ(p.mode_levels->get(2), 1.0f);
  EXPECT_EQ(p.mode_levels->get(3), 0.0f);
}

// The levels are |z| / (2 pi) as hypotf gives |z|, bit for bit, over states of every size (squares
// that would overflow or vanish in single precision) and non-finite parts, the louder voice winning.
TEST(TolvarPluginPublish, ModeLevelsAreHypotOfTheStates) {
  TolvarPlugin p;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  // Exponents down to -140 reach below the smallest normal float, where squaring a part directly
  // would give 0 and lose the magnitude.
  std::uniform_int_distribution<int> exponent(-140, 30);
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  for (const std::size_t i : {3u, 11u}) {
    Voice& v = p.voices[i];
    v.active = true;
    for (std::size_t m = 0; m < ModalBank::kModes; ++m) {
      v.bank.state_re[m] = std::ldexp(unit(random), exponent(random));
      v.bank.state_im[m] = std::ldexp(unit(random), exponent(random));
    }
  }
  // An infinite part makes hypot infinite even when the other part is NaN, so mode 60 reads as the
  // cap of 1. In mode 61 the NaN sits beside a finite part, so voice 11 drops out and voice 3
  // decides.
  p.voices[3].bank.state_re[60] = inf;
  p.voices[3].bank.state_im[60] = nan;
  p.voices[11].bank.state_re[61] = nan;
  p.voices[3].bank.state_im[62] = -inf;
  p.publish_block(ModSourceValues{});
  for (std::size_t m = 0; m < ModalBank::kModes; ++m) {
    float want = 0.0f;
    for (const std::size_t i : {3u, 11u}) {
      const float level = std::hypot(p.voices[i].bank.state_re[m], p.voices[i].bank.state_im[m]) * 0.15915494f;
      // The expected value follows the same rules as the published one: skip NaN, cap at 1, keep
      // the larger. 0.15915494 is 1 / (2 pi).
      if (!std::isnan(level)) want = std::max(want, std::min(level, 1.0f));
    }
    // Compares bit patterns, which also tells negative zero from positive zero, where a float
    // comparison would not.
    EXPECT_EQ(std::bit_cast<uint32_t>(p.mode_levels->get(m)), std::bit_cast<uint32_t>(want)) << m;
  }
}

TEST(TolvarPluginRealtime, BlocksAllocateNothingWhileTheEditorSendsNotes) {
  Rig rig;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> pushed{0};
  std::thread editor([&] {
    uint8_t note = 30;
    while (!stop.load(std::memory_order_relaxed)) {
      rig.plugin->held_notes->push_gui_note(dravik::GuiNote::note_on(note, 0.6f));
      rig.plugin->held_notes->push_gui_note(dravik::GuiNote::note_off(note));
      // Cycles through notes 30 to 89: 30 gives 30 + 1 % 60 = 31, and 89 gives 30 + 60 % 60 = 30.
      note = static_cast<uint8_t>(30 + (note - 29) % 60);
      pushed.fetch_add(2, std::memory_order_relaxed);
    }
  });
  float* ch[2] = {nullptr, nullptr};
  std::vector<float> l(128), r(128);
  ch[0] = l.data();
  ch[1] = r.data();
  uint64_t allocations = 0;
  // Runs at least 3000 blocks and goes on until the editor thread has pushed 1000 notes, so a slow
  // start of that thread cannot leave the test without contention. The break at the end bounds the
  // wait.
  for (int block = 0; block < 3000 || pushed.load() < 1000; ++block) {
    for (int k = 0; k < 4; ++k) {
      rig.inst->push_note(static_cast<uint32_t>(k * 30),
                          NoteEvent{0, NoteEventKind::NoteOn, static_cast<uint8_t>(60 + (block + k) % 24), 0, 0.7f});
    }
    // The pedal alternates between blocks, up on even ones and down on odd ones, so deferral and
    // release of held-back notes are exercised as well as stealing.
    rig.inst->push_note(100, NoteEvent{100, NoteEventKind::Controller, host::kNoNote, 64, block % 2 ? 1.0f : 0.0f});
    rig.inst->push_note(110, NoteEvent{110, NoteEventKind::NoteOff, static_cast<uint8_t>(60 + block % 24), 0, 0.0f});
    // Created after the events are queued, so only process() is measured. The count is per thread,
    // which keeps allocations by the editor thread out of it.
    shell_test::AllocProbe probe;
    rig.inst->process(host::Buffer{ch, 2, 128});
    allocations += probe.count();
    if (block > 100000) break;
  }
  stop = true;
  editor.join();
  EXPECT_EQ(allocations, 0u);
  EXPECT_GE(pushed.load(), 1000u);
  // A block that met a locked queue may have left notes behind. With the editor thread joined,
  // nothing competes for the lock and one more block must empty it.
  rig.run(16);
  EXPECT_EQ(rig.plugin->held_notes->queued(), 0u) << "every queued note was drained";
}

}  // namespace
}  // namespace tolvar
