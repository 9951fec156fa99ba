// Voices rendered through the plug-in object: pitch and partials of the Init sound, decay times
// against the material loss, the end of a voice, steals without clicks, determinism, bounds at
// extreme settings, pan, the removal of a voice that blew up, and silence of the audio path.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <numbers>

#include "render_fixture.hpp"
#include "dravik/src/params/mod_types.hpp"
#include "src/engine/voice_render.hpp"
#include "tests/common/alloc_counter.hpp"

namespace tolvar::test {
namespace {

// Sample counts below are written for this rate: 2400 is 50 ms and 4800 is 100 ms.
constexpr float kRate = 48000.0f;

// Passes zero in the place where the gliding steps of KeptTickEqualsAFreshOne pass the sample
// rate, so tests that use this helper start from the target value and not from a glide towards it.
void set(host::FloatParam& p, float v) { p.set_plain(v, 0.0f); }

using dravik::enum_index;
using dravik::Exciter;
using dravik::Material;

// Loss rate per second (A f^2 + B f + C, f in kHz) of the material table, written out here.
double loss_rate(int32_t material, double hz) {
  // Coefficients in the order of the formula above. The rows are picked by the material's
  // parameter index, so their order is part of the table and an index outside 0 to 7 would read
  // past its end.
  struct Abc { double a, b, c; };
  const Abc t[8] = {{0.03, 0.05, 0.08}, {0.015, 0.04, 0.05}, {0.01, 0.05, 0.15}, {1.5, 1.0, 0.5},
                    {0.3, 0.6, 0.25},   {0.6, 1.5, 1.2},    {0.3, 0.6, 0.4},   {1.5, 3.0, 2.5}};
  const double x = hz * 0.001;
  // The result is the reciprocal of a T60 in seconds. Row 0 at 440 Hz: x = 0.44, so 0.0058 + 0.022
  // + 0.08 = 0.108 per second, a decay of about 9.3 s.
  return t[material].a * x * x + t[material].b * x + t[material].c;
}

TEST(VoiceRender, ImpulseOnInitSoundsAtTheKeyWithTheBarsPartials) {
  Renderer r(kRate);
  r.render(2400);
  r.note_on(69);
  const Rendered out = r.render(48000);
  // 36000 samples, three quarters of a second, resolve about 1.3 Hz, which is finer than the 2 Hz
  // tolerance on the fundamental. Together with the start at 4800 the window ends at 40800, inside
  // the 48000 rendered.
  const auto n = static_cast<std::size_t>(kRate * 0.75);
  const std::size_t from = 4800;
  EXPECT_NEAR(strongest_frequency(out.left, from, n, 100.0, 1000.0, 1.0, kRate), 440.0, 2.0);
  // The Bar's partials are those of a free-free beam; the detune moves one by at most 8 cents.
  const double x1 = test_support::kFreeBeamRoots[0];
  // Beam frequencies go with the square of the root, so only ratios to the first root are needed.
  // With the known roots 4.730, 7.853 and 10.996 the partials lie near 1213 Hz and 2378 Hz for a
  // 440 Hz key.
  for (const double x : {test_support::kFreeBeamRoots[1], test_support::kFreeBeamRoots[2]}) {
    const double f = 440.0 * (x / x1) * (x / x1);
    // Eight cents are a factor of 1.0046, so the 0.6 % tolerance leaves a little room beyond the
    // detune. The search band of 1.5 % either side is wider still, so a misplaced partial shows up
    // as a wrong peak and not as one cut off by the band.
    EXPECT_NEAR(strongest_frequency(out.left, from, n, f * 0.985, f * 1.015, 0.5, kRate), f, f * 0.006) << f;
  }
}

TEST(VoiceRender, EveryExciterIsHeard) {
  // Parameter order: Impulse, Mallet, Pluck, Bow, Scrape, Reed, Air, Noise.
  for (int32_t exciter = 0; exciter < 8; ++exciter) {
    Renderer r(kRate);
    r.params().exciter.set_plain(exciter);
    r.render(2400);
    r.note_on(60, 0.9f);
    const Rendered out = r.render(static_cast<uint32_t>(0.3f * kRate));
    // Checked sample by sample before the level, so a failure names the exciter and not just a bad
    // average.
    for (float x : out.left) ASSERT_TRUE(std::isfinite(x)) << exciter;
    EXPECT_GT(rms(out.left, 0, out.left.size()), 1e-3) << exciter;
    // Sound alone would not reveal two exciters swapped, so the kind stored in the voice is
    // compared with the one the parameter index maps to.
    EXPECT_EQ(r.voice(0).exciter_kind, exciter_kind_from_index(exciter));
  }
}

TEST(VoiceRender, SingleModeDecayFollowsMaterialLossAndDamping) {
  // The factor multiplies the T60 that the material gives at damping 0.5. The cases follow 4^(1 -
  // 2 * damping): 4 at zero, 1 in the middle, 0.25 at one.
  struct Case { int32_t material; float damping; double factor; };
  const Case cases[] = {{enum_index(Material::Wood), 0.5f, 1.0}, {enum_index(Material::Wood), 0.0f, 4.0}, {enum_index(Material::Wood), 1.0f, 0.25}, {enum_index(Material::Plastic), 0.5f, 1.0}};
  for (const Case& c : cases) {
    Renderer r(kRate);
    // With a single mode the level falls as one exponential, so two level readings are enough to
    // find the decay time. More modes with different losses would bend the curve.
    r.params().mode_count.set_plain(1);
    r.params().material.set_plain(c.material);
    set(r.params().damping, c.damping);
    r.render(2400);
    r.note_on(69);
    const double t60 = c.factor / loss_rate(c.material, 440.0);
    // 960 samples hold almost nine periods of 440 Hz, so the level read from a window depends
    // little on the phase at which it starts.
    const auto win = static_cast<std::size_t>(0.02 * kRate);
    const auto t1 = static_cast<std::size_t>(0.03 * kRate);
    // Half a T60 between the windows should give a drop of 30 dB, large enough to measure well
    // while the second window is still far from silence.
    const auto gap = static_cast<std::size_t>(0.5 * t60 * kRate);
    const Rendered out = r.render(static_cast<uint32_t>(t1 + gap + win + 10));
    const double drop_db = 20.0 * std::log10(rms(out.left, t1, win) / rms(out.left, t1 + gap, win));
    // Scales the measured slope to 60 dB. A drop of 30 dB over a gap of 2 s would give 60 * 2 / 30
    // = 4 s.
    const double measured = 60.0 * (static_cast<double>(gap) / kRate) / drop_db;
    EXPECT_NEAR(measured, t60, 0.03 * t60) << c.material << " damping " << c.damping;
  }
}

TEST(VoiceRender, VoiceEndsWithinItsQuietTimeOnceItsModesAreDropped) {
  Renderer r(kRate);
  r.params().material.set_plain(enum_index(Material::Plastic));
  r.render(2400);
  r.note_on(69);
  // A reference, not a copy: the callback below has to see the voice change while the render runs.
  const Voice& v = r.voice(0);
  // Minus one means not seen yet, and each value is written once, so both keep the first sample at
  // which their condition held.
  int64_t dropped = -1, ended = -1;
  const Rendered out = r.render(static_cast<uint32_t>(3 * kRate), [&](uint32_t i) {
    if (dropped < 0 && i > 16 && v.active && v.modes_set == 0) dropped = i;  // after the first refresh
    if (ended < 0 && !v.active) ended = i;
  });
  // Both have to be fatal. A leftover -1 would make the difference below meaningless and, cast to
  // an unsigned index, would let the silence loop pass without checking anything.
  ASSERT_GE(dropped, 0) << "modes never dropped";
  ASSERT_GE(ended, 0) << "voice never ended";
  // The quiet time is taken from the coefficients for the same rate and not written as a number.
  // At 48 kHz 150 ms are 7200 samples.
  const BlockCoeffs k = make_block_coeffs(kRate, r.params().glide_time.value(), 120.0f);
  // The drop is seen one sample late here (checked before the sample), the end likewise.
  EXPECT_LE(ended - dropped, static_cast<int64_t>(k.samples_150ms) + 2);
  // The lower bound matters as much as the upper one: a voice that ended as soon as its modes were
  // dropped would cut off whatever still sounds after them.
  EXPECT_GE(ended - dropped, static_cast<int64_t>(k.samples_150ms));
  // Exact zeros are required from the end onwards, since a voice that is no longer active must add
  // nothing, not even a tiny remainder.
  for (auto i = static_cast<std::size_t>(ended); i < out.left.size(); ++i) {
    ASSERT_EQ(out.left[i], 0.0f) << i;
    ASSERT_EQ(out.right[i], 0.0f) << i;
  }
}

// Everything that can move in one long performance: a chord, a steal, a release, controllers.
Rendered perform(Renderer& r, uint32_t n) {
  return r.render(n, [&](uint32_t i) {
    // These sixteen notes fill the voices, as RenderingAllocatesNothing gets its one steal from a
    // seventeenth. The note at 3000 therefore has to take a voice that is in use.
    if (i == 0) for (uint8_t note : {36, 48, 55, 60, 64, 67, 71, 72, 76, 79, 83, 84, 88, 91, 95, 100}) r.note_on(note, 1.0f);
    if (i == 3000) r.note_on(127, 1.0f);  // steals
    // Comes 100 samples after the first steal, while a fade of 3 ms, 144 samples at 48 kHz, is
    // still running, so two steals overlap.
    if (i == 3100) r.note_on(0, 0.3f);
    if (i == 9000) r.plugin.midi.pitch_bend = 1.0f;
    if (i == 20000) for (uint8_t note : {36, 48, 60, 72, 84}) r.note_off(note);
  });
}

void set_lively(TolvarParams& p, int32_t exciter) {
  // Switches on loop, crash, glide, shift, body, spread and pickup together, so the tests for
  // determinism, bounds and allocation run with these features combined. A test that needs other
  // values has to set them after this call, as the extreme settings do.
  p.exciter.set_plain(exciter);
  p.mode_count.set_plain(64);
  set(p.loop_amount, 0.7f);
  set(p.crash, 0.6f);
  set(p.glide, 0.5f);
  set(p.shift, 40.0f);
  p.body.set_plain(enum_index(dravik::BodyType::Metal));
  set(p.body_amount, 0.5f);
  set(p.spread, 1.0f);
  set(p.pickup_mix, 0.5f);
}

TEST(VoiceRender, AfterReleaseTheLoopIsCutAndTheVoiceEnds) {
  // The same release with and without a loop: the voice has to end in both, but by different
  // means.
  for (const float amount : {0.0f, 0.6f}) {
    Renderer r(kRate);
    r.params().material.set_plain(enum_index(Material::Wood));
    set(r.params().loop_amount, amount);
    set(r.params().release_damp, 1.0f);
    r.render(2400);
    r.note_on(57);
    const Voice& v = r.voice(0);
    bool killed = false;
    uint32_t released_samples = 0;
    int64_t ended = -1;
    r.render(static_cast<uint32_t>(8 * kRate), [&](uint32_t i) {
      if (i == 4800) r.note_off(57);
      // Stops reading once the voice has ended, so the values collected describe this note and not
      // whatever the voice holds afterwards.
      if (ended >= 0) return;
      killed = killed || v.loop_killed;
      // The flag and the largest count are latched on the way, because the voice may have been
      // reset by the time the render returns.
      released_samples = std::max(released_samples, v.release_samples);
      if (!v.active) ended = i;
    });
    // The render covers 8 s and the key is released after 0.1 s, so a voice still active here has
    // had 7.9 s to end.
    ASSERT_GE(ended, 0) << "loop " << amount << ": the voice never ended";
    if (amount == 0.0f) {
      // Without a loop there is nothing to cut: the tail control never runs.
      EXPECT_EQ(released_samples, 0u);
    } else {
      EXPECT_TRUE(killed);
      EXPECT_GT(released_samples, 0u);
    }
  }
}

TEST(VoiceRender, TwoRendersOfTheSameInputAreBitIdentical) {
  // Two separate objects, so anything that leaked from one render into the next through shared
  // state, such as a random generator common to both, would show as a difference. Noise is chosen
  // below for that reason.
  Renderer a(kRate, false), b(kRate, false);
  set_lively(a.params(), enum_index(Exciter::Noise));
  set_lively(b.params(), enum_index(Exciter::Noise));
  const Rendered x = perform(a, 24000);
  const Rendered y = perform(b, 24000);
  // The byte comparisons below use the length of the first render for both, so the lengths have to
  // agree first.
  ASSERT_EQ(x.left.size(), y.left.size());
  EXPECT_EQ(std::memcmp(x.left.data(), y.left.data(), x.left.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(x.right.data(), y.right.data(), x.right.size() * sizeof(float)), 0);
  // Two silent renders would be identical too, so the comparison counts only if there was sound.
  EXPECT_GT(rms(x.left, 0, x.left.size()), 1e-4);  // it did sound
}

TEST(VoiceRender, ExtremeSettingsStayFiniteAndWithinFour) {
  for (const int32_t exciter : {enum_index(Exciter::Impulse), enum_index(Exciter::Noise), enum_index(Exciter::Air)}) {
    // Values far beyond any useful setting push each control as far as it will go, down in one
    // pass and up in the other.
    for (const float edge : {-1e9f, 1e9f}) {
      Renderer r(kRate, false);
      TolvarParams& p = r.params();
      set_lively(p, exciter);
      // Gain, level, loop amount and crash go up in both passes. Taken down they would make the
      // output quiet, and the bound of 4 would hold without being tested.
      for (host::FloatParam* f : {&p.hardness, &p.level, &p.loop_amount, &p.loop_drive, &p.crash, &p.glide,
                                  &p.body_amount, &p.gain, &p.key_track, &p.tone, &p.stiffness, &p.hf_tilt,
                                  &p.colour, &p.loop_comb, &p.loop_ratio, &p.form})
        set(*f, f == &p.gain || f == &p.level || f == &p.loop_amount || f == &p.crash ? 1e9f : edge);
      set(p.crash_threshold, -1e9f);
      set(p.damping, 0.0f);
      set(p.loop_lp, 1e9f);
      set(p.shift, edge);
      // One second takes in the chord, both steals, the bend and the release at sample 20000, with
      // more than half of the time left for the tails.
      const Rendered out = perform(r, static_cast<uint32_t>(kRate));
      for (std::size_t i = 0; i < out.left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::fabs(out.left[i]) <= 4.0f) << exciter << " " << i;
        ASSERT_TRUE(std::isfinite(out.right[i]) && std::fabs(out.right[i]) <= 4.0f) << exciter << " " << i;
      }
    }
  }
}

TEST(VoiceRender, StealFadesTheOldNoteWithoutAJump) {
  Renderer r(kRate);
  r.params().mode_count.set_plain(1);
  set(r.params().spread, 0.0f);
  set(r.params().gain, 4.0f);
  r.render(2400);
  const uint8_t low = 24;  // about 32.7 Hz: the ring itself barely moves within one sample
  r.note_on(low, 1.0f);
  r.render(4800);
  Voice& v = r.voice(0);
  // 2000 samples are about 1.4 periods of this note, so the largest magnitude in them is a true
  // peak. It is measured just before the steal because the slope limit below scales with it.
  const float peak = [&] {
    const Rendered ring = r.render(2000);
    float m = 0.0f;
    for (float x : ring.left) m = std::max(m, std::fabs(x));
    return m;
  }();
  ASSERT_GT(peak, 0.01f);

  // The allocator's steal: the victim keeps its note and fades, then restarts with the new one.
  v.trigger_serial = ++r.plugin.trigger_serial;
  v.pending_restart = PendingRestart{90, 1.0f};
  v.gate = false;
  int64_t restart = -1;
  const Rendered out = r.render(400, [&](uint32_t i) {
    // The callback runs before sample i, so a pending note found gone here was taken up while
    // sample i - 1 was rendered.
    if (restart < 0 && !v.pending_restart) restart = static_cast<int64_t>(i) - 1;
  });
  // A fade of 3 ms is 144 samples, so a restart at or before sample 100 means the old note was cut
  // short. The leftover -1 fails here as well, before it is used as an index.
  ASSERT_GT(restart, 100);
  EXPECT_EQ(v.note, 90);
  // The new note begins from exact silence, so the old one has to be fully faded at the sample of
  // the restart.
  EXPECT_EQ(out.left[static_cast<std::size_t>(restart)], 0.0f);
  const BlockCoeffs k = make_block_coeffs(kRate, r.params().glide_time.value(), 120.0f);
  // A sine of amplitude 1 moves at most 2 pi f / rate per sample, here about 0.0043, with 1 %
  // added for detune.
  const double own_motion = 2.0 * std::numbers::pi * 32.7 * 1.01 / kRate;
  // A fading sine can move by its own slope plus one step of the fade. That is 0.0043 + 1/144 =
  // 0.0113 of the peak, or 0.0118 with the 5 % margin, far less than the jump of an abrupt cut.
  const double slope = peak * (k.inv_samples_3ms + own_motion) * 1.05;
  // Runs up to and including the restart, so the last step down to zero is held to the same limit.
  for (std::size_t i = 1; i <= static_cast<std::size_t>(restart); ++i)
    ASSERT_LE(std::fabs(out.left[i] - out.left[i - 1]), slope) << i;
}

TEST(VoiceRender, ChokeAndReleasedPendingNoteEndTheirFades) {
  struct Case { const char* name; bool choke; bool release_pending; };
  for (const Case c : {Case{"choke", true, false}, Case{"steal then note-off", false, true},
                       Case{"steal", false, false}}) {
    Renderer r(kRate);
    r.params().exciter.set_plain(enum_index(Exciter::Air));  // endless until release
    r.render(2400);
    r.note_on(60);
    r.render(2400);
    // The voice is addressed directly because the first note of a fresh renderer lands on voice 0.
    Voice& v = r.voice(0);
    if (c.choke) {
      r.plugin.apply_voice_event(VoiceEvent{VoiceEventKind::Choke, 60, 0.0f});
    } else {
      v.trigger_serial = ++r.plugin.trigger_serial;  // the allocator's steal
      v.pending_restart = PendingRestart{64, 0.9f};
      v.gate = false;
      // The note-off reaches a note that has not started yet. It has to be remembered with the
      // pending restart, or the Air note would start after the fade and sound on with no key held.
      if (c.release_pending) r.note_off(64);
    }
    const BlockCoeffs k = make_block_coeffs(kRate, r.params().glide_time.value(), 120.0f);
    // The reciprocal of the step per sample is the length of the fade, 144 samples at 48 kHz.
    // Rounding up, and one more sample in the render, let the fade finish before the state is
    // read.
    const auto fade = static_cast<uint32_t>(std::ceil(1.0f / k.inv_samples_3ms));
    r.render(fade + 1);
    SCOPED_TRACE(c.name);
    if (c.choke) {
      EXPECT_FALSE(v.active);
      // A choked voice has no note waiting, so it simply ends and the checks of the restarted note
      // do not apply.
      continue;
    }
    EXPECT_TRUE(v.active);
    EXPECT_EQ(v.note, 64);
    EXPECT_FALSE(v.pending_restart.has_value());
    // The steal closed the gate above, so an open gate here shows that the restart opened it
    // again. With the note-off in between it has to stay closed.
    EXPECT_EQ(v.gate, !c.release_pending);
    EXPECT_EQ(v.released, c.release_pending);
    // A released Air note has no breath left.
    EXPECT_EQ(v.exciter.remaining, c.release_pending ? 0u : kEndlessExciter);
  }
}

TEST(VoiceRender, NoActiveVoiceGivesSilenceAndOnlyControllerValues) {
  Renderer r(kRate);
  r.plugin.midi.mod_wheel = 0.5f;
  RenderedSample s;
  for (int i = 0; i < 300; ++i) s = r.plugin.render_sample(r.plugin.begin_block(120.0f));
  EXPECT_EQ(s.left, 0.0f);
  EXPECT_EQ(s.right, 0.0f);
  // Goes through all sources, so a value left behind by voice handling would show even when the
  // output is silent.
  for (std::size_t i = 0; i < kModSourceCount; ++i)
    EXPECT_EQ(s.sources[i], i == dravik::enum_index(dravik::ModSource::ModWheel) ? 0.5f : 0.0f) << i;
}

TEST(VoiceRender, EditorValuesComeFromTheMostRecentVoiceAndTheLargestEnvelopes) {
  Renderer r(kRate);
  r.render(2400);
  r.note_on(48, 0.3f);
  r.render(480);
  // Lower velocity first, higher second, and keys on either side of 60: velocity and key values
  // taken from the wrong voice would differ clearly.
  r.note_on(84, 0.9f);  // more recent, on voice 1
  RenderedSample s;
  // The last sample's sources are kept and nothing is rendered afterwards, so the envelope levels
  // read from the voices below belong to that same sample.
  for (int i = 0; i < 100; ++i) s = r.plugin.render_sample(r.plugin.begin_block(120.0f));
  const Voice& older = r.voice(0);
  const Voice& recent = r.voice(1);
  EXPECT_EQ(s.sources[dravik::enum_index(dravik::ModSource::Velocity)], 0.9f);
  // Key 84 is two octaves above 60, which gives 24 / 60 = 0.4. The older voice would give -0.2.
  EXPECT_FLOAT_EQ(s.sources[dravik::enum_index(dravik::ModSource::KeyTrack)], (84.0f - 60.0f) / 60.0f);
  EXPECT_EQ(s.sources[dravik::enum_index(dravik::ModSource::Random)], recent.random);
  EXPECT_EQ(s.sources[dravik::enum_index(dravik::ModSource::Env1)], std::max(older.env1.level, recent.env1.level));
  EXPECT_EQ(s.sources[dravik::enum_index(dravik::ModSource::Env2)], std::max(older.env2.level, recent.env2.level));
  // Keeps the comparisons of the maxima from passing on envelopes that are both still at zero.
  EXPECT_GT(s.sources[dravik::enum_index(dravik::ModSource::Env1)], 0.0f);
}

TEST(VoiceRender, VoicesSummedAsEachRenderedAlone) {
  // Sine LFOs, LFO 2 routed to pitch, LFO 1 read by nothing: the older voices skip LFO 1's value.
  Renderer r(kRate);
  TolvarParams& p = r.params();
  p.lfo1.shape.set_plain(static_cast<int32_t>(dravik::LfoShape::Sine));
  p.lfo2.shape.set_plain(static_cast<int32_t>(dravik::LfoShape::Sine));
  set(p.lfo1.rate, 3.0f);
  set(p.lfo2.rate, 5.0f);
  p.mod_slots[7].src.set_plain(static_cast<int32_t>(dravik::ModSource::Lfo2));
  p.mod_slots[7].dst.set_plain(static_cast<int32_t>(dravik::ModDestination::Pitch));
  set(p.mod_slots[7].amt, 0.3f);
  // The starts are 300 samples apart, so the three voices differ in phase and age and only the
  // last one is the most recent.
  r.note_on(48, 0.6f);
  r.render(300);
  r.note_on(55, 0.7f);
  r.render(300);
  r.note_on(60, 0.8f);
  r.render(300);

  // A copy by value, taken after the last start. From here on the two sets of voices run
  // separately from the same state.
  std::array<Voice, kVoiceCount> alone = r.plugin.voices;
  const BlockCoeffs k = r.plugin.begin_block(120.0f);
  const RestartContext restart{p, r.plugin.mode_table};
  for (int i = 0; i < 2000; ++i) {
    // The frame and the tick are made once per sample and given to both sides, so a difference can
    // only come from the way the voices are rendered.
    const ParamFrame frame = read_param_frame(p, kRate, 120.0f, r.plugin.midi, 0.0f, 0.0f, k);
    const RenderTick tick = make_render_tick(frame, p);
    // Preconditions of the case: if LFO 1 were routed, its value would be needed in every voice
    // and the shortcut would not be exercised.
    ASSERT_TRUE(tick.mod.lfo2_routed);
    ASSERT_FALSE(tick.mod.lfo1_routed);
    const VoiceSums sums = render_voices(r.plugin.voices, frame, tick, restart);
    VoiceSums expected;
    expected.sources = controller_sources(frame);
    // The most recent voice is found before any voice is rendered, because rendering can end a
    // voice and change which one qualifies.
    const Voice* recent = nullptr;
    for (const Voice& v : alone)
      if (v.active && (recent == nullptr || v.trigger_serial > recent->trigger_serial)) recent = &v;
    // Goes through the voices in array order. Float addition depends on its order, so a different
    // one could change the last bits and fail the exact comparison below.
    for (Voice& v : alone) {
      if (!v.active) continue;
      const VoiceSample s = render_voice(v, frame, tick, restart);
      gather_block_sources(expected.sources, s.sources, &v == recent);
      expected.left += s.left;
      expected.right += s.right;
    }
    ASSERT_EQ(std::bit_cast<uint32_t>(sums.left), std::bit_cast<uint32_t>(expected.left)) << i;
    ASSERT_EQ(std::bit_cast<uint32_t>(sums.right), std::bit_cast<uint32_t>(expected.right)) << i;
    ASSERT_EQ(std::memcmp(sums.sources.data(), expected.sources.data(), sizeof(sums.sources)), 0) << i;
  }
  // Skipping the value of LFO 1 must not stop its phase, or the LFO would be out of place as soon
  // as the voice needs it again.
  EXPECT_NE(r.plugin.voices[0].lfo1.phase, 0u);
  EXPECT_EQ(r.plugin.voices[0].lfo1.phase, alone[0].lfo1.phase);
}

// Every value of two ticks, bit for bit (padding aside).
void expect_same_tick(const RenderTick& a, const RenderTick& b, const char* what, int sample) {
  // Compares bits, so a NaN equals the same NaN and +0 differs from -0. Fields are compared one by
  // one, which means that a field added to the tick goes unchecked until it is added here.
  const auto same = [](float x, float y) { return std::bit_cast<uint32_t>(x) == std::bit_cast<uint32_t>(y); };
  const auto same_env = [&](const EnvIncrements& x, const EnvIncrements& y) {
    return same(x.attack, y.attack) && same(x.decay, y.decay) && same(x.sustain, y.sustain) &&
           same(x.release, y.release);
  };
  const auto same_routes = [&](const MatrixRoutes& x, const MatrixRoutes& y) {
    // The counts have to match first, since they bound the loop. Entries past the count are not in
    // use and may differ.
    if (x.count != y.count) return false;
    for (uint8_t i = 0; i < x.count; ++i) {
      const MatrixRoute& m = x.routes[i];
      const MatrixRoute& n = y.routes[i];
      if (!same(m.amount, n.amount) || !same(m.scale, n.scale) || !same(m.bias, n.bias) || m.source != n.source ||
          m.via != n.via || m.destination != n.destination)
        return false;
    }
    return true;
  };
  EXPECT_TRUE(same_env(a.mod.env1, b.mod.env1) && same_env(a.mod.env2, b.mod.env2)) << what << " " << sample;
  EXPECT_TRUE(a.mod.increment1 == b.mod.increment1 && a.mod.increment2 == b.mod.increment2 &&
              same(a.mod.delay1, b.mod.delay1) && same(a.mod.delay2, b.mod.delay2))
      << what << " " << sample;
  EXPECT_TRUE(same_routes(a.mod.routes, b.mod.routes) && same_routes(a.mod.voice_routes, b.mod.voice_routes) &&
              a.mod.lfo1_routed == b.mod.lfo1_routed && a.mod.lfo2_routed == b.mod.lfo2_routed &&
              a.mod.fx_routed == b.mod.fx_routed)
      << what << " " << sample;
  EXPECT_EQ(std::memcmp(a.start.data(), b.start.data(), sizeof a.start), 0) << what << " " << sample;
  EXPECT_EQ(a.body_key, b.body_key) << what << " " << sample;
  EXPECT_TRUE(same(a.tilt.coef, b.tilt.coef) && same(a.tilt.colour, b.tilt.colour) && same(a.tilt.gain, b.tilt.gain))
      << what << " " << sample;
  const LoopFrame& x = a.loop.frame;
  const LoopFrame& y = b.loop.frame;
  EXPECT_TRUE(same(x.sample_rate, y.sample_rate) && same(x.loop_lp, y.loop_lp) && same(x.loop_hp, y.loop_hp) &&
              same(x.loop_drive, y.loop_drive) && same(x.loop_gain, y.loop_gain) &&
              same(x.loop_delay, y.loop_delay) && same(x.loop_ratio, y.loop_ratio) && same(x.shift, y.shift) &&
              same(x.shift_lower, y.shift_lower) && same(x.shift_glide_coef, y.shift_glide_coef) &&
              same(x.loop_comb, y.loop_comb) && x.loop_locked == y.loop_locked && x.loop_on == y.loop_on)
      << what << " " << sample;
  EXPECT_TRUE(same(a.loop.a_dc, b.loop.a_dc) && same(a.loop.a_lp, b.loop.a_lp) && same(a.loop.a_hp, b.loop.a_hp) &&
              same(a.loop.fade_step, b.loop.fade_step) && same(a.loop.lower, b.loop.lower) &&
              same(a.loop.drive, b.loop.drive))
      << what << " " << sample;
}

// The kept tick is always the one worked out afresh: at rest, while values glide, after a jump of
// a plain value, and when only a value outside the frame (an LFO delay) or the sample rate moves.
TEST(VoiceRender, KeptTickEqualsAFreshOne) {
  auto params = std::make_unique<TolvarParams>();
  TolvarParams& p = *params;
  MidiInputState midi{};
  // One cache lives through all the steps, so each change meets a tick kept from the step before.
  // A fresh cache per step would hide a change that goes unnoticed.
  RenderTickCache cache;
  struct Step {
    const char* what;
    std::function<void()> change;
    float sample_rate;
  };
  // The value is captured by copy because the lambda outlives this call. The parameter is captured
  // by reference and belongs to params, which lives to the end of the test.
  const auto glide = [&](host::FloatParam& q, float v) { return [&q, v] { q.set_plain(v, kRate); }; };
  const auto jump_int = [&](host::IntParam& q, int32_t v) { return [&q, v] { q.set_plain(v); }; };
  const auto jump_bool = [&](host::BoolParam& q, bool v) { return [&q, v] { q.set_plain(v); }; };
  // The steps build on each other and their order matters: slot 2 is changed field by field before
  // it is bypassed, and slot 3 is routed from the mod wheel before the wheel moves.
  const Step steps[] = {
      {"at rest", [] {}, kRate},
      {"colour glides", glide(p.colour, -0.6f), kRate},
      {"loop low pass glides", glide(p.loop_lp, 900.0f), kRate},
      {"loop polarity", jump_int(p.loop_polarity, 1), kRate},
      {"loop mode", jump_int(p.loop_mode, 1), kRate},
      {"shift time glides", glide(p.shift_time, 2.0f), kRate},
      {"slot amount glides", glide(p.mod_slots[2].amt, 0.4f), kRate},
      {"slot destination", jump_int(p.mod_slots[2].dst, static_cast<int32_t>(dravik::ModDestination::Pan)), kRate},
      {"slot source", jump_int(p.mod_slots[2].src, static_cast<int32_t>(dravik::ModSource::Lfo1)), kRate},
      {"slot via", jump_int(p.mod_slots[2].via, 2), kRate},
      {"slot flip", jump_bool(p.mod_slots[2].flip, true), kRate},
      {"slot bypass", jump_bool(p.mod_slots[2].byp, true), kRate},
      {"LFO rate glides", glide(p.lfo2.rate, 7.0f), kRate},
      {"LFO delay", [&] { p.lfo1.delay.set_plain(0.3f, 0.0f); }, kRate},
      {"envelope times glide", glide(p.env2.dec, 0.05f), kRate},
      {"slot routes the mod wheel",
       [&] {
         p.mod_slots[3].src.set_plain(static_cast<int32_t>(dravik::ModSource::ModWheel));
         p.mod_slots[3].dst.set_plain(static_cast<int32_t>(dravik::ModDestination::Damping));
         p.mod_slots[3].amt.set_plain(0.5f, 0.0f);
         p.mod_slots[3].byp.set_plain(false);
       },
       kRate},
      {"mod wheel moves", [&] { midi.mod_wheel = 0.7f; }, kRate},
      {"sample rate", [] {}, 96000.0f},
  };
  for (const Step& step : steps) {
    step.change();
    const BlockCoeffs k = make_block_coeffs(step.sample_rate, 0.05f, 120.0f);
    for (int i = 0; i < 1200; ++i) {
      // Read anew for each sample, so a gliding parameter can give a different frame each time and
      // the cache has to follow it all the way.
      const ParamFrame frame = read_param_frame(p, step.sample_rate, 120.0f, midi, 0.0f, 0.0f, k);
      const RenderTick& kept = cache.update(frame, p);
      expect_same_tick(kept, make_render_tick(frame, p), step.what, i);
      // The checks in the helper do not stop the test, so without this return one stale value
      // could be reported again for every remaining sample.
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(VoiceRender, PanOffsetOneMovesEverythingRight) {
  // Both renders are alike except for the amount of the slot. With the wheel at 1 and the amount
  // at 1 the pan offset is 1.
  auto play = [](bool routed) {
    Renderer r(kRate);
    r.plugin.midi.mod_wheel = 1.0f;
    // The slot's default route is replaced in both renders; amount 0 turns it off.
    dravik::ModSlotParams& s = r.params().mod_slots[0];
    s.src.set_plain(static_cast<int32_t>(dravik::ModSource::ModWheel));
    s.dst.set_plain(static_cast<int32_t>(dravik::ModDestination::Pan));
    set(s.amt, routed ? 1.0f : 0.0f);
    r.render(2400);
    r.note_on(60);
    return r.render(4800);
  };
  const Rendered plain = play(false);
  const Rendered panned = play(true);
  double energy = 0.0;
  for (std::size_t i = 0; i < plain.left.size(); ++i) {
    // Exactly zero, not just small: at full right the left gain has to vanish.
    ASSERT_EQ(panned.left[i], 0.0f) << i;
    // Under an equal power law the centre gives each side 0.7071 and full right gives 1, hence the
    // factor of the square root of two. The tolerance has an absolute part for samples near zero
    // and a relative one for loud samples.
    ASSERT_NEAR(panned.right[i], plain.right[i] * std::sqrt(2.0f), 1e-6f + 1e-5f * std::fabs(plain.right[i])) << i;
    energy += plain.right[i] * plain.right[i];
  }
  // Silence would meet both checks in the loop, so the plain render must have had some energy.
  EXPECT_GT(energy, 0.0);
}

TEST(VoiceRender, AnInfiniteVoiceIsRemovedAndTheOthersPlayOn) {
  Renderer r(kRate);
  r.render(2400);
  r.note_on(60);
  r.note_on(67);
  r.render(480);
  // Plants the infinity in one mode of the second voice while both notes are sounding.
  r.voice(1).bank.state_re[0] = std::numeric_limits<float>::infinity();
  const Rendered out = r.render(480);
  EXPECT_FALSE(r.voice(1).active);
  // Ending the voice is not enough: an infinity left in the state could carry over into the next
  // note played on it.
  EXPECT_EQ(r.voice(1).bank.state_re[0], 0.0f);
  EXPECT_TRUE(r.voice(0).active);
  for (float x : out.left) ASSERT_TRUE(std::isfinite(x));
  // Measured over the last 240 samples, after the bad voice is gone, so the level comes from the
  // voice that is left.
  EXPECT_GT(rms(out.left, 240, 240), 1e-5);
}

TEST(VoiceRender, RenderingAllocatesNothing) {
  Renderer r(kRate, false);
  set_lively(r.params(), enum_index(Exciter::Air));
  r.render(2400);
  // Read after construction and the first render, whose buffers may allocate. The loop calls the
  // plug-in directly for the same reason, so only the audio path is counted.
  const long before = test_support::thread_allocations();
  for (int i = 0; i < 8000; ++i) {
    const BlockCoeffs k = r.plugin.begin_block(120.0f);
    if (i == 0) for (uint8_t n = 40; n < 57; ++n) r.plugin.note_on(n, 0.9f);  // 17 notes: one steal
    // Takes in the release path as well, halfway through the run.
    if (i == 4000) r.plugin.apply_voice_event(VoiceEvent{VoiceEventKind::NoteOff, 41, 0.0f});
    (void)r.plugin.render_sample(k);
  }
  EXPECT_EQ(test_support::thread_allocations(), before);
}

}  // namespace
}  // namespace tolvar::test
