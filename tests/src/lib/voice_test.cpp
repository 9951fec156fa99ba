// Voices: the start state, the note start (exciter choice, strike gain, attack ramps, the
// deterministic per-note values), silencing, the energy used for stealing, and the line length.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "src/engine/random.hpp"
#include "src/engine/voice.hpp"
#include "src/params/params.hpp"

namespace tolvar {
namespace {

TEST(VoiceRandom, GeneratorsMatchTheirReferenceOutputs) {
  // SplitMix64 seeded with 0 yields these first outputs; each call's state is the previous plus gamma.
  EXPECT_EQ(splitmix64(0), 0xe220a8397b1dcdafull);
  EXPECT_EQ(splitmix64(kSplitMixGamma), 0x6e789e6aa1b965f4ull);
  EXPECT_EQ(splitmix64(2 * kSplitMixGamma), 0x06c45d188009454full);
  // 1 -> 1 ^ (1 << 13) = 0x2001 -> (>> 17 changes nothing) -> 0x2001 ^ 0x40020.
  EXPECT_EQ(xorshift32(1), 0x42021u);
  // As a signed 32-bit integer 0x80000000 is -2147483648, the lowest input, so it must land
  // exactly on the lower end of the range.
  EXPECT_EQ(xorshift_signed_unit(0x80000000u), -1.0f);
  EXPECT_GE(splitmix_unit(~uint64_t{0}), 0.0);
  EXPECT_LT(splitmix_unit(12345), 1.0);
}

TEST(VoiceLoopLine, LengthPerSampleRate) {
  // The valid rates give a tenth of a second of samples plus 4: 44100 gives 4410 + 4 = 4414. A
  // rate of 1, zero, a negative rate and NaN all end at the minimum of 8.
  const struct {
    float rate;
    uint32_t length;
  } cases[] = {{44100.0f, 4414}, {48000.0f, 4804}, {96000.0f, 9604}, {8000.0f, 804}, {192000.0f, 19204},
               {1.0f, 8},        {0.0f, 8},        {-48000.0f, 8},   {std::numeric_limits<float>::quiet_NaN(), 8}};
  for (const auto& c : cases) EXPECT_EQ(loop_line_length(c.rate), c.length) << c.rate;
}

TEST(VoiceNew, StartState) {
  const Voice v(7);
  EXPECT_EQ(v.index, 7u);
  EXPECT_EQ(v.trigger_serial, 0u);
  EXPECT_EQ(v.note, 60);
  EXPECT_FALSE(v.active || v.gate || v.released || v.choke || v.pending_released);
  EXPECT_FALSE(v.pending_restart.has_value());
  EXPECT_TRUE(v.loop.loop_line.empty());
  EXPECT_EQ(v.table_shape, 255);
  EXPECT_EQ(v.position_family, PositionFamily::FreeBeam);
  EXPECT_EQ(v.exciter.noise_seed, 0xcafef00du);
  EXPECT_EQ(v.exciter.impulse_amp, 4.0f);
  EXPECT_EQ(v.lfo1.seed, 0x910a2decu);
  EXPECT_EQ(v.lfo2.seed, 0x975835deu);
  EXPECT_EQ(v.scrape_seed, 0x9e3779b9u);
  for (std::size_t k = 0; k < 64; ++k) {
    EXPECT_EQ(v.mode_detune[k], 1.0f);
    EXPECT_EQ(v.attack_progress[k], 1.0f);
    EXPECT_EQ(v.attack_rate[k], 1.0f);
    EXPECT_EQ(v.mode_table[k].ratio, 1.0f);
    EXPECT_EQ(v.mode_table[k].gain, 0.0f);
  }
}

// GoogleTest builds a new fixture for each test, so parameters changed in one test do not reach
// the next.
class VoiceTrigger : public ::testing::Test {
 protected:
  // The serial is stored before the note starts because trigger() reads it from the voice; stored
  // afterwards, the per-note values would come from the previous note's serial.
  void trigger(Voice& v, uint64_t serial, uint8_t note, float velocity = 0.8f) {
    v.trigger_serial = serial;
    v.trigger(v.index, note, velocity, *params, table, 48000.0f);
  }
  std::unique_ptr<TolvarParams> params = std::make_unique<TolvarParams>();
  ModeTable table{};  // every attack offset 0
};

TEST_F(VoiceTrigger, ExciterChoiceFollowsTheParameterIndex) {
  const ExciterKind expected[] = {ExciterKind::Impulse, ExciterKind::Mallet, ExciterKind::Pluck, ExciterKind::Bow,
                                  ExciterKind::Scrape,  ExciterKind::Reed,   ExciterKind::Air,   ExciterKind::Noise};
  for (int32_t i = 0; i < 8; ++i) {
    params->exciter.set_plain(i);
    Voice v(0);
    trigger(v, 1, 60);
    EXPECT_EQ(v.exciter_kind, expected[i]) << i;
    // Only Mallet (1) and Pluck (2) start with a contact pending; the loop checks that the other
    // six leave the flag clear.
    EXPECT_EQ(v.contact_pending, i == 1 || i == 2) << i;
  }
}

TEST_F(VoiceTrigger, FlagsAndStateOfANewNote) {
  Voice v(3);
  // Leftovers of an earlier note. Each differs from what a new note must have, so the checks below
  // cannot pass on start values alone.
  v.pending_restart = PendingRestart{70, 0.5f};
  v.pending_released = true;
  v.choke = true;
  v.released = true;
  v.fade_gain = 0.0f;
  v.age_samples = 99;
  v.loop.loop_line.assign(16, 1.0f);
  v.bank.state_re[5] = 2.0f;
  trigger(v, 4, 62, 0.7f);
  EXPECT_TRUE(v.active && v.gate);
  EXPECT_FALSE(v.released || v.choke || v.pending_released || v.pending_restart);
  EXPECT_EQ(v.note, 62);
  EXPECT_EQ(v.velocity, 0.7f);
  EXPECT_EQ(v.fade_gain, 1.0f);
  EXPECT_EQ(v.age_samples, 0u);
  EXPECT_EQ(v.env1.stage, kEnvStageAttack);
  // The line is zeroed in place and keeps its 16 samples; trigger() does not resize it to the 4804
  // that 48000 Hz would call for.
  EXPECT_EQ(v.loop.loop_line.size(), 16u);
  for (float s : v.loop.loop_line) EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(v.bank.state_re[5], 0.0f);
  EXPECT_EQ(v.table_shape, 255);
  // The Impulse generator is prepared for the note.
  EXPECT_EQ(v.exciter_kind, ExciterKind::Impulse);
  EXPECT_GT(v.exciter.remaining, 0u);
  EXPECT_GT(v.exciter.impulse_length, 0u);
  EXPECT_GE(v.random, -1.0f);
  EXPECT_LE(v.random, 1.0f);
}

TEST_F(VoiceTrigger, PerNoteValuesDependOnNoteAndSerialOnly) {
  // Detune must be above zero here, or every factor would be 1 and comparing the arrays would
  // prove nothing.
  params->detune.set_plain(50.0f, 0.0f);
  // a and b share note 64 but differ in index and serial, so what is equal between them follows
  // the note. c plays another note.
  Voice a(0), b(5), c(0);
  trigger(a, 1, 64);
  trigger(b, 2, 64);
  trigger(c, 3, 65);
  EXPECT_EQ(a.mode_random, b.mode_random);
  EXPECT_EQ(a.mode_detune, b.mode_detune);
  EXPECT_NE(a.mode_random, c.mode_random);
  EXPECT_NE(a.random, b.random);
  EXPECT_NE(a.lfo1.seed, b.lfo1.seed);
  EXPECT_NE(a.lfo2.seed, b.lfo2.seed);
  // The exciter noise also depends on the voice index.
  Voice d(5);
  // Same note and serial as a, so the voice index is the only difference: the noise seed must
  // change and the random value must not.
  trigger(d, 1, 64);
  EXPECT_NE(a.exciter.noise_seed, d.exciter.noise_seed);
  EXPECT_EQ(a.random, d.random);

  // Mode 0 is exempt from detune and stays at exactly 1 even with the amount at 50.
  EXPECT_EQ(a.mode_detune[0], 1.0f);
  bool any_detuned = false;
  for (std::size_t k = 0; k < 64; ++k) {
    EXPECT_GE(a.mode_random[k], 0.0f);
    EXPECT_LT(a.mode_random[k], 1.0f);
    // Converts the frequency factor to cents: a factor of about 1.0293 is 50 cents. The extra
    // 0.001 in the limit absorbs rounding.
    const double cents = 1200.0 * std::log2(static_cast<double>(a.mode_detune[k]));
    EXPECT_LE(std::fabs(cents), 50.001) << k;
    any_detuned |= std::fabs(cents) > 1.0;
  }
  // Without this, factors that were all 1 would also meet the 50-cent limit.
  EXPECT_TRUE(any_detuned);

  params->detune.set_plain(0.0f, 0.0f);
  // Reusing a voice that was detuned shows that the old factors are overwritten.
  trigger(a, 4, 64);
  for (float f : a.mode_detune) EXPECT_EQ(f, 1.0f);
}

TEST_F(VoiceTrigger, HeldLfoValueComesFromThePreviousSeed) {
  Voice v(0);
  // Read before the note starts, because trigger() replaces the seed after drawing the held value
  // from it.
  const uint32_t start_seed = v.lfo1.seed;
  trigger(v, 1, 60);
  EXPECT_EQ(v.lfo1.held, xorshift_signed_unit(xorshift32(start_seed)));
  const uint32_t next_seed = v.lfo2.seed;
  trigger(v, 2, 60);
  EXPECT_EQ(v.lfo2.held, xorshift_signed_unit(xorshift32(next_seed)));
  // Xorshift maps 0 to 0, so a zero seed would stay stuck there.
  EXPECT_NE(v.lfo1.seed, 0u);
}

TEST_F(VoiceTrigger, AttackRampsFollowAttackStaggerAndModeCount) {
  // With these settings mode k takes 0.1 * (1 + 8k / 7) seconds: 0.1 for mode 0, about 0.214 for
  // mode 1 and 0.9 for mode 7.
  params->attack.set_plain(0.1f, 0.0f);
  params->attack_stagger.set_plain(1.0f, 0.0f);
  params->mode_count.set_plain(8);
  Voice v(0);
  trigger(v, 1, 60);
  const float sr = 48000.0f;
  // A ramp of m seconds comes within 1/1000 of full level after m seconds.
  const double expected_seconds[] = {0.1, 0.1 + 0.8 / 7, 0.1 + 1.6 / 7, 0.1 + 2.4 / 7,
                                     0.1 + 3.2 / 7, 0.1 + 4.0 / 7, 0.1 + 4.8 / 7, 0.9};
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(v.attack_progress[k], 0.0f) << k;
    // Each sample closes the fraction attack_rate of the distance to full level, so (1 - rate)^n
    // is left after n samples. Mode 0 has 4800 samples, which needs a rate of about 0.00144.
    const double remaining = std::pow(1.0 - v.attack_rate[k], expected_seconds[k] * sr);
    EXPECT_NEAR(remaining, std::exp(-6.9), 2e-5) << k;
  }
  // Modes beyond the count get no ramp and are marked as finished.
  for (std::size_t k = 8; k < 64; ++k) {
    EXPECT_EQ(v.attack_progress[k], 1.0f) << k;
    EXPECT_EQ(v.attack_rate[k], 1.0f) << k;
  }
  // A negative stagger slows the lower modes instead.
  params->attack_stagger.set_plain(-1.0f, 0.0f);
  trigger(v, 2, 60);
  EXPECT_NEAR(std::pow(1.0 - v.attack_rate[0], 0.9 * sr), std::exp(-6.9), 2e-5);
  EXPECT_NEAR(std::pow(1.0 - v.attack_rate[7], 0.1 * sr), std::exp(-6.9), 2e-5);

  // The previous note left the first eight modes at progress 0, so this also shows that a zero
  // attack time sets them to finished.
  params->attack.set_plain(0.0f, 0.0f);
  params->attack_stagger.set_plain(0.0f, 0.0f);
  trigger(v, 3, 60);
  for (std::size_t k = 0; k < 64; ++k) EXPECT_EQ(v.attack_progress[k], 1.0f) << k;
}

TEST_F(VoiceTrigger, ReedStrikeGainIsMappedIntoItsRange) {
  params->vel.sens.set_plain(1.0f, 0.0f);
  params->exciter.set_plain(5);  // Reed
  Voice v(0);
  trigger(v, 1, 60, 0.0f);
  EXPECT_FLOAT_EQ(v.strike_gain, 0.6f);
  trigger(v, 2, 60, 1.0f);
  EXPECT_FLOAT_EQ(v.strike_gain, 1.0f);
  // The same zero velocity gives 0 with Impulse, so the 0.6 above comes from the Reed mapping and
  // not from the velocity setting.
  params->exciter.set_plain(0);
  trigger(v, 3, 60, 0.0f);
  EXPECT_FLOAT_EQ(v.strike_gain, 0.0f);
}

TEST(Voice, SilenceClearsSoundButKeepsNoteData) {
  Voice v(2);
  v.active = v.gate = true;
  v.note = 50;
  v.trigger_serial = 9;
  v.fade_gain = 0.4f;
  v.pending_restart = PendingRestart{51, 1.0f};
  v.loop.loop_line.assign(10, 0.5f);
  v.loop.loop_write_pos = 4;
  v.loop.shift_hz = 3.0f;
  v.bank.state_im[3] = 1.0f;
  v.refresh_countdown = 5;
  v.mode_detune[4] = 1.01f;
  v.attack_progress[2] = 0.3f;
  v.body.key_type = 1;
  v.silence();
  EXPECT_FALSE(v.active || v.gate || v.pending_restart);
  EXPECT_EQ(v.loop.loop_line.size(), 10u);
  for (float s : v.loop.loop_line) EXPECT_EQ(s, 0.0f);
  EXPECT_EQ(v.loop.loop_write_pos, 0u);
  EXPECT_EQ(v.loop.shift_hz, 0.0f);
  EXPECT_EQ(v.bank.state_im[3], 0.0f);
  EXPECT_EQ(v.refresh_countdown, 0u);
  EXPECT_EQ(v.body.key_type, BodyFilter::kNoKey);
  EXPECT_EQ(v.note, 50);
  EXPECT_EQ(v.trigger_serial, 9u);
  // The fade gain stays as it was; bringing it back to 1 is left to trigger().
  EXPECT_EQ(v.fade_gain, 0.4f);
  EXPECT_EQ(v.mode_detune[4], 1.01f);
  EXPECT_EQ(v.attack_progress[2], 0.3f);
}

TEST(Voice, EnergyCountsOnlyTheSteppedModes) {
  Voice v(0);
  v.bank.mode_count = 8;
  // All 64 modes are filled though 8 are counted, so reading past the count would raise the sum.
  for (std::size_t k = 0; k < 64; ++k) {
    v.bank.gain_mono[k] = static_cast<float>(k);
    v.bank.state_re[k] = 1.0f;
    v.bank.state_im[k] = -1.0f;
  }
  // A mode adds gain² * (re² + im²), here k² * 2. The squares from 0 to 7 sum to 140, giving 280,
  // which a float holds exactly.
  EXPECT_EQ(voice_energy(v), 2.0f * 140.0f);  // 2 * (0 + 1 + 4 + ... + 49)
  v.bank.mode_count = 0;
  EXPECT_EQ(voice_energy(v), 0.0f);
}

TEST(Voice, NoteOffAndChokeRules) {
  Voice v(0);
  v.active = v.gate = true;
  v.note = 60;
  v.exciter.remaining = kEndlessExciter;
  release_voice_note(v, 61);
  EXPECT_TRUE(v.gate);
  release_voice_note(v, 60);
  EXPECT_FALSE(v.gate);
  EXPECT_TRUE(v.released);
  // An endless exciter has no countdown to run out, so the note-off has to stop it.
  EXPECT_EQ(v.exciter.remaining, 0u);

  // A finite countdown runs on after the note-off.
  Voice w(1);
  w.active = w.gate = true;
  w.note = 60;
  w.exciter.remaining = 40;
  release_voice_note(w, 60);
  EXPECT_EQ(w.exciter.remaining, 40u);

  // Stolen voice: old note 60, pending 72.
  Voice s(2);
  s.active = true;
  s.note = 60;
  s.pending_restart = PendingRestart{72, 0.9f};
  // While a restart is pending the voice answers to note 72, so a choke for the old note 60 is
  // ignored.
  choke_voice_note(s, 60);
  EXPECT_FALSE(s.choke);
  EXPECT_TRUE(s.pending_restart.has_value());
  // The pending note has not started, so its note-off is only remembered and the restart stays.
  release_voice_note(s, 72);
  EXPECT_TRUE(s.pending_released);
  choke_voice_note(s, 72);
  EXPECT_FALSE(s.pending_restart.has_value());
  EXPECT_FALSE(s.pending_released);
  EXPECT_TRUE(s.choke);
  EXPECT_FALSE(s.gate);

  // A new voice already holds note 60, so the note matches and only its being inactive makes both
  // calls do nothing.
  Voice idle(3);
  choke_voice_note(idle, 60);
  release_voice_note(idle, 60);
  EXPECT_FALSE(idle.choke || idle.released);
}

}  // namespace
}  // namespace tolvar
