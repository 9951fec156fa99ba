// render_voices renders its voices in phases (fronts, loop reads side by side, the rest); every
// sample must be the one render_voice gives each voice alone, summed in index order, whatever the
// loop, the body and the voices do, with the block-wide source values gathered or not.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "render_fixture.hpp"
#include "src/engine/voice_render.hpp"

namespace tolvar::test {
namespace {

constexpr float kRate = 48000.0f;
constexpr int kSamples = 14000;

void set(host::FloatParam& p, float v) { p.set_plain(v, 0.0f); }

struct LanesCase {
  const char* name;
  std::function<void(TolvarParams&)> setup;
  // Runs before sample s (after the notes of that sample).
  std::function<void(TolvarParams&, int s)> change;
  // The controllers of sample s (the voices share them through the frame).
  std::function<void(MidiInputState&, int s)> controllers = {};
};

// Slot n (from 0): source, destination, amount, via (a ModSource index, -1 none).
void route(TolvarParams& p, std::size_t n, dravik::ModSource source, dravik::ModDestination destination, float amount,
           int via = -1) {
  dravik::ModSlotParams& slot = p.mod_slots[n];
  slot.src.set_plain(static_cast<int32_t>(source));
  slot.dst.set_plain(static_cast<int32_t>(destination));
  slot.amt.set_plain(amount, 0.0f);
  slot.via.set_plain(via + 1);
}

// The same notes on two plug-in objects: 24 note-ons with the exciter changing from note to note,
// note-offs, and four chokes that end voices mid-run; 20 notes on 16 voices steal.
void play(Renderer& r, int s) {
  TolvarPlugin& p = r.plugin;
  const int i = s / 500;
  if (i >= 24) return;
  const auto note = static_cast<uint8_t>(30 + 3 * i);
  if (s % 500 == 0) {
    p.param_set->exciter.set_plain(i % 8);
    p.note_on(note, 0.5f + 0.02f * static_cast<float>(i));
  }
  if (s % 500 == 250 && i % 3 == 1) r.note_off(note);
  if (s % 500 == 400 && i % 6 == 2) p.apply_voice_event(VoiceEvent{VoiceEventKind::Choke, note, 0.0f});
}

TEST(VoiceLanes, RenderVoicesIsEachVoiceRenderedAlone) {
  const LanesCase cases[] = {
      {"free loop, no body",
       [](TolvarParams& p) {
         set(p.loop_amount, 0.6f);
         set(p.loop_delay, 7.0f);
       },
       {}},
      {"locked loop, high pass, body",
       [](TolvarParams& p) {
         set(p.loop_amount, 0.7f);
         p.loop_mode.set_plain(1);
         set(p.loop_hp, 300.0f);
         set(p.loop_drive, 0.6f);
         p.body.set_plain(1);
         set(p.body_amount, 0.6f);
       },
       {}},
      {"delay jumps, negative polarity",
       [](TolvarParams& p) {
         set(p.loop_amount, 0.6f);
         p.loop_polarity.set_plain(1);
         set(p.loop_delay, 5.0f);
         p.body.set_plain(3);
         set(p.body_amount, 0.4f);
       },
       [](TolvarParams& p, int s) {
         if (s % 2500 == 1200) set(p.loop_delay, s % 5000 == 1200 ? 31.0f : 5.0f);
       }},
      {"shifter, high pass, body",
       [](TolvarParams& p) {
         set(p.loop_amount, 0.5f);
         set(p.shift, 45.0f);
         set(p.loop_hp, 120.0f);
         p.body.set_plain(2);
         set(p.body_amount, 0.5f);
       },
       {}},
      // A body switched on mid-note, its type and size moving (every voice retunes its own), its
      // amount going to zero and the type to Off, while voices start, are stolen and end.
      {"body on and off, type and size moving",
       [](TolvarParams& p) {
         set(p.loop_amount, 0.3f);
         set(p.body_track, 0.7f);
       },
       [](TolvarParams& p, int s) {
         switch (s % 3500) {
           case 300:
             p.body.set_plain(1);
             set(p.body_amount, 0.5f);
             break;
           case 1100: p.body.set_plain(4); break;
           case 1500: set(p.body_size, 1.7f); break;
           case 1900: set(p.body_amount, 0.0f); break;
           case 2300:
             set(p.body_amount, 0.8f);
             set(p.body_damp, 0.5f);
             break;
           case 2700: p.body.set_plain(0); break;
           case 3100:
             p.body.set_plain(s % 7000 == 3100 ? 5 : 2);
             set(p.body_size, 0.6f);
             break;
           default: break;
         }
       }},
      {"loop switched on and off",
       [](TolvarParams& p) { set(p.loop_delay, 12.0f); },
       [](TolvarParams& p, int s) {
         if (s % 3000 == 1000) set(p.loop_amount, 0.5f);
         if (s % 3000 == 2500) set(p.loop_amount, 0.0f);
       }},
      // The voices share the sums of the controller routes that come before a destination's first
      // route from a voice's own source; the rest each voice adds itself.
      {"controller and voice routes into the same destinations, moving controllers",
       [](TolvarParams& p) {
         using D = dravik::ModDestination;
         using S = dravik::ModSource;
         set(p.loop_amount, 0.4f);
         p.body.set_plain(1);
         set(p.body_amount, 0.3f);
         route(p, 0, S::ModWheel, D::Pitch, 0.03f);
         route(p, 1, S::Env1, D::Pitch, 0.02f);
         route(p, 2, S::Aftertouch, D::Pitch, -0.05f);
         route(p, 3, S::Velocity, D::Damping, 0.3f, static_cast<int>(S::ModWheel));
         route(p, 4, S::PitchBend, D::Level, 0.4f);
         route(p, 5, S::Lfo1, D::Pan, 0.7f);
         route(p, 6, S::Breath, D::FeedbackAmount, 0.3f);
         route(p, 7, S::ModWheel, D::Form, 0.5f, static_cast<int>(S::Env2));
       },
       {},
       [](MidiInputState& m, int s) {
         const float t = static_cast<float>(s) / 14000.0f;
         m.mod_wheel = t;
         m.pressure = 1.0f - t;
         m.pitch_bend = 2.0f * t - 1.0f;
         m.breath = 0.5f * t;
       }},
      // Own routes that read only the note's values (velocity, key track, random value), which
      // the render takes from the voice's record.
      {"note values into several destinations",
       [](TolvarParams& p) {
         using D = dravik::ModDestination;
         using S = dravik::ModSource;
         set(p.loop_amount, 0.4f);
         route(p, 0, S::Velocity, D::Pan, 0.6f, static_cast<int>(S::KeyTrack));
         route(p, 1, S::KeyTrack, D::FeedbackAmount, 0.4f);
         route(p, 2, S::Random, D::Level, 0.3f);
         route(p, 3, S::ModWheel, D::Form, 0.5f);
         route(p, 4, S::Random, D::Pitch, 0.01f);
       },
       {},
       [](MidiInputState& m, int s) { m.mod_wheel = static_cast<float>(s) / 14000.0f; }},
      // The same with the shared values standing for hundreds of samples between steps, so that a
      // voice's offsets of one sample serve the next, and with a slot amount gliding now and then.
      {"note values with controllers that move now and then",
       [](TolvarParams& p) {
         using D = dravik::ModDestination;
         using S = dravik::ModSource;
         route(p, 0, S::ModWheel, D::Pitch, 0.02f);
         route(p, 1, S::Random, D::Pitch, 0.01f);
         route(p, 2, S::Velocity, D::Level, 0.3f);
         route(p, 3, S::Aftertouch, D::Form, 0.4f);
         route(p, 4, S::KeyTrack, D::Pan, 0.5f);
       },
       [](TolvarParams& p, int s) {
         if (s % 3000 == 1500) p.mod_slots[1].amt.set_plain(s % 6000 == 1500 ? 0.03f : 0.01f, kRate);
       },
       [](MidiInputState& m, int s) {
         if (s % 700 == 0) m.mod_wheel = static_cast<float>(s % 2100) / 2100.0f;
         if (s % 1100 == 0) m.pressure = static_cast<float>(s % 3300) / 3300.0f;
       }},
  };
  // Every instruction level this CPU has (render_voice, the reference, is compiled for the baseline).
  const int levels = static_cast<int>(dravik::kernel_level(dravik::KernelLevel::Avx2));
  struct Uncap {
    ~Uncap() { dravik::limit_kernel_level(dravik::KernelLevel::Avx512); }
  } uncap;
  for (int level = 1; level <= levels; ++level)
  for (const LanesCase& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE("level " + std::to_string(level));
    dravik::limit_kernel_level(static_cast<dravik::KernelLevel>(level));
    Renderer lanes(kRate);
    Renderer alone(kRate);
    for (Renderer* r : {&lanes, &alone}) {
      set(r->params().release_damp, 1.0f);
      c.setup(r->params());
    }
    const RestartContext lanes_restart{lanes.params(), lanes.plugin.mode_table};
    const RestartContext alone_restart{alone.params(), alone.plugin.mode_table};
    BlockCoeffs k{};
    RenderTickCache tick_cache;
    int most_voices = 0, ended = 0, restarted = 0;
    for (int s = 0; s < kSamples; ++s) {
      for (Renderer* r : {&lanes, &alone}) {
        play(*r, s);
        if (c.change) c.change(r->params(), s);
        if (c.controllers) c.controllers(r->plugin.midi, s);
      }
      if (s % 256 == 0) {
        k = lanes.plugin.begin_block(120.0f);
        alone.plugin.begin_block(120.0f);
      }
      // One frame for both: the parameters are the same, and the alone side's smoothers stay put.
      const ParamFrame frame = read_param_frame(lanes.params(), kRate, 120.0f, lanes.plugin.midi, 0.0f, 0.0f, k);
      // The voices in lanes take the kept tick, as in the plug-in (what they keep from one sample to
      // the next is keyed on it); the voices alone a fresh one.
      const RenderTick& tick = tick_cache.update(frame, lanes.params());
      const RenderTick fresh = make_render_tick(frame, lanes.params());

      int active_before = 0;
      for (const Voice& v : lanes.plugin.voices) active_before += v.active ? 1 : 0;
      // Two samples in three without the block-wide values, as the plug-in renders most samples.
      const BlockSources wanted = s % 3 == 0 ? BlockSources::All : BlockSources::None;
      const VoiceSums sums = render_voices(lanes.plugin.voices, frame, tick, lanes_restart, wanted);

      VoiceSums want;
      want.sources = controller_sources(frame);
      const Voice* recent = nullptr;
      for (const Voice& v : alone.plugin.voices)
        if (v.active && (recent == nullptr || v.trigger_serial > recent->trigger_serial)) recent = &v;
      for (Voice& v : alone.plugin.voices) {
        if (!v.active) continue;
        const bool pending = v.pending_restart.has_value();
        const VoiceSample one = render_voice(v, frame, fresh, alone_restart);
        restarted += pending && !v.pending_restart ? 1 : 0;
        ended += v.active ? 0 : 1;
        gather_block_sources(want.sources, one.sources, &v == recent);
        want.left += one.left;
        want.right += one.right;
      }
      ASSERT_EQ(std::bit_cast<uint32_t>(sums.left), std::bit_cast<uint32_t>(want.left)) << s;
      ASSERT_EQ(std::bit_cast<uint32_t>(sums.right), std::bit_cast<uint32_t>(want.right)) << s;
      if (wanted == BlockSources::None) want.sources = controller_sources(frame);
      ASSERT_EQ(std::memcmp(sums.sources.data(), want.sources.data(), sizeof(sums.sources)), 0) << s;
      for (std::size_t i = 0; i < kVoiceCount; ++i) {
        const Voice& a = lanes.plugin.voices[i];
        const Voice& b = alone.plugin.voices[i];
        ASSERT_EQ(a.active, b.active) << s << " voice " << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(a.loop.loop_lp_state), std::bit_cast<uint32_t>(b.loop.loop_lp_state))
            << s << " voice " << i;
        ASSERT_EQ(std::bit_cast<uint32_t>(a.loop.dc_state), std::bit_cast<uint32_t>(b.loop.dc_state))
            << s << " voice " << i;
      }
      most_voices = std::max(most_voices, active_before);
    }
    // The run covered what it is meant to: a full set of voices, steals, and voices that ended.
    EXPECT_EQ(most_voices, static_cast<int>(kVoiceCount));
    EXPECT_GT(restarted, 0);
    EXPECT_GT(ended, 0);
  }
}

}  // namespace
}  // namespace tolvar::test
