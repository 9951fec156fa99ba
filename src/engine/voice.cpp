/*
 * Starts and silences voices, marks them for release or choke, and draws the random values a note
 * keeps. A trigger rewrites an existing record in a fixed order: the exciter kind comes first
 * because the contact reset and generator setup depend on it, and note and index are stored before
 * the random draws, which are keyed by them and by the caller's trigger serial. Release and choke
 * leave the sound running: they set flags, cancel a pending restart or end an endless exciter, and
 * the render acts on the result.
 */
#include "src/engine/voice.hpp"

#include <algorithm>
#include <cmath>

#include "dravik/src/numeric.hpp"
#include "dravik/src/params/velocity.hpp"
#include "src/engine/exciter.hpp"
#include "src/engine/random.hpp"
#include "src/params/params.hpp"

namespace tolvar {

namespace {

// The salts separate draws that share a key; without them the two LFOs and the note's random value
// would be correlated.
constexpr uint64_t kNoteKeySalt = 0x57348932aabbccddull;
constexpr uint64_t kLfo2Salt = 0x2545f4914f6cdd1dull;
constexpr uint64_t kRandomSalt = 0xc2b2ae3d27d4eb4full;
constexpr uint64_t kVoiceNoiseMul = 0xd1342543de82ef95ull;

uint32_t lfo_seed(uint64_t voice_key, uint64_t salt) {
  const uint64_t inner = splitmix64(voice_key ^ salt) & 0xFFFFFFFFull;
  const auto seed = static_cast<uint32_t>(splitmix64(inner) >> 32);
  // Zero is a fixed point of xorshift32, so a zero seed would hold the LFO's random value at 0.
  return seed == 0 ? 0xdeadbeefu : seed;
}

}  // namespace

uint32_t loop_line_length(float sample_rate) {
  float tenth = 0.1f * sample_rate;
  if (!(tenth >= 0.0f)) tenth = 0.0f;  // negative or not a number
  const uint32_t whole = dravik::saturating_cast<uint32_t>(std::ceil(tenth));
  // Adding 4 to a count near the 32-bit maximum would wrap to a tiny length, so it saturates. At
  // 48000 Hz the result is 4800 + 4 = 4804.
  const uint32_t len = whole > UINT32_MAX - 4 ? UINT32_MAX : whole + 4;
  return std::max<uint32_t>(8, len);
}

// Ones are the neutral values here: no detune, and attack ramps that are already complete.
Voice::Voice(uint8_t voice_index) : index(voice_index) {
  mode_detune.fill(1.0f);
  attack_progress.fill(1.0f);
  attack_rate.fill(1.0f);
}

void Voice::silence() {
  active = false;
  gate = false;
  pending_restart.reset();
  loop.clear(0.0f);
  bank.clear();
  refresh_countdown = 0;
  modes_set = 0;
  pass_memo.valid = false;
  body.clear();
}

void Voice::draw_randoms(float detune_cents) {
  // Keyed by the note alone, so a repeated note gets the same mode detunes and mode random values
  // on whichever voice plays it.
  const uint64_t m = splitmix64(uint64_t{note} ^ kNoteKeySalt);
  // The lowest mode is never detuned, which keeps the note's pitch steady.
  mode_detune[0] = 1.0f;
  for (uint64_t k = 1; k < kModes; ++k) {
    const auto u = static_cast<float>(splitmix_unit((kSplitMixGamma * k) ^ m));
    // u covers plus and minus the full detune: u = 0.75 with 10 cents gives +5 cents, a ratio of
    // about 1.0029.
    mode_detune[k] = std::exp2((u - 0.5f) * 2.0f * detune_cents / 1200.0f);
  }
  for (uint64_t k = 0; k < kModes; ++k) {
    mode_random[k] = static_cast<float>(splitmix_unit((k * kSplitMixC1) ^ m));
  }

  env1 = ModEnvelope{0.0f, kEnvStageAttack};
  env2 = ModEnvelope{0.0f, kEnvStageAttack};
  // The held values come from the seeds the previous note left; the stepped seeds are not kept.
  lfo1.phase = 0;
  lfo2.phase = 0;
  lfo1.held = xorshift_signed_unit(xorshift32(lfo1.seed));
  lfo2.held = xorshift_signed_unit(xorshift32(lfo2.seed));

  // Mixing in the serial makes the LFO seeds and the random value below differ from one strike of
  // a note to the next.
  const uint64_t v = trigger_serial ^ m;
  lfo1.seed = lfo_seed(v, kSplitMixC2);
  lfo2.seed = lfo_seed(v, kLfo2Salt);

  const auto u = static_cast<float>(splitmix_unit(v ^ kRandomSalt));
  random = 2.0f * u - 1.0f;
  age_samples = 0;

  // The serial is left out, so the same note on the same voice repeats its noise; the index keeps
  // voices playing one note apart.
  const auto noise = static_cast<uint32_t>(splitmix64((index * kVoiceNoiseMul) ^ m)) ^ 0xdeadbeefu;
  exciter.noise_seed = noise == 0 ? 0xcafef00du : noise;
}

void Voice::reset_contact() {
  // Reads exciter_kind, so the kind must be stored before this call.
  contact_pending = exciter_kind == ExciterKind::Mallet || exciter_kind == ExciterKind::Pluck;
  mallet = MalletState{};
  pluck = PluckState{};
  contact_displacement = 0.0f;
  contact_velocity = 0.0f;
  excited = false;
  friction_level = 0.0f;
  friction_solution = 0.0f;
  scrape_seed = 0x9e3779b9u;
  scrape_noise = 0.0f;
  friction_offset_left = 0.0f;
  friction_offset_right = 0.0f;
  reed_level = 0.0f;
  reed_solution = 0.0f;
  flam_countdown = 0;
}

void Voice::reset_tail() {
  silence_samples = 0;
  hold_peak = 0.0f;
  release_level = 0.0f;
  loop_factor = 1.0f;
  released = false;
  release_samples = 0;
  tail_checks = 0;
  quiet_samples = 0;
  loop_killed = false;
  release_damp_level = 0.0f;
  fade_gain = 1.0f;
  // Clears the restart that may have led to this trigger; its note and velocity survive because
  // trigger takes them by value.
  pending_restart.reset();
  pending_released = false;
  choke = false;
}

void Voice::clear_resonators() {
  bank.clear();
  refresh_countdown = 0;
  modes_set = 0;
  // The bank was just emptied, so settings remembered for the previous note must not count as
  // still in place.
  pass_memo.valid = false;
  body.clear();
  glide_energy = 0.0f;
  glide_ratio = 1.0f;
}

void Voice::set_attack_ramps(const TolvarParams& params, const ModeTable& table, float sample_rate) {
  // A positive stagger slows the upper modes, a negative one the lower.
  const int32_t count = std::clamp(params.mode_count.value(), 0, static_cast<int32_t>(kModes));
  // At least 1, so that a count of 0 or 1 does not divide by zero.
  const float top = static_cast<float>(std::max(count - 1, 1));
  const float attack = params.attack.value();
  const float stagger = params.attack_stagger.value();
  for (std::size_t k = 0; k < kModes; ++k) {
    const float pos = static_cast<float>(k) / top;
    // With five modes, a stagger of 0.5 gives factors from 1 for the lowest to 5 for the highest;
    // -0.5 gives 5 down to 1.
    const float factor = stagger >= 0.0f ? 1.0f + 8.0f * stagger * pos : 1.0f + (-8.0f * stagger) * (1.0f - pos);
    const float m = (table[k].attack_offset + attack) * factor;
    // Modes beyond the count and attacks under 0.5 ms start with the ramp finished.
    if (static_cast<int32_t>(k) >= count || m < 0.0005f) {
      attack_progress[k] = 1.0f;
      attack_rate[k] = 1.0f;
    } else {
      attack_progress[k] = 0.0f;
      // As the share of the remaining distance covered per sample, this reaches about 99.9% after
      // m seconds, since exp(-6.9) is about 0.001.
      attack_rate[k] = 1.0f - std::exp(-1.0f / ((m / 6.9f) * sample_rate));
    }
  }
}

void Voice::start_generators(const TolvarParams& params, float new_velocity, float sample_rate) {
  exciter.tint_state = 0.0f;
  exciter.pink_rows.fill(0.0f);
  exciter.pink_counter = 0;
  exciter.air_phase = 1.0f;
  exciter.air_held = 0.0f;
  // Takes the raw velocity, not strike_gain, so the velocity response and the reed's floor do not
  // enter here.
  exciter_setup(exciter, exciter_kind, params.hardness.value(), new_velocity, params.vel_hardness.value(), sample_rate);
}

void Voice::trigger(uint64_t voice_index, uint8_t new_note, float new_velocity, const TolvarParams& params,
                    const ModeTable& table, float sample_rate) {
  exciter_kind = exciter_kind_from_index(params.exciter.index());
  reset_contact();

  // The voice's own table is rebuilt at its first refresh.
  form = std::clamp(params.form.value(), 0.0f, 1.0f);
  table_shape = 255;
  table_form = 0.0f;

  // The note itself and how hard it strikes.
  active = true;
  gate = true;
  index = voice_index;
  note = new_note;
  velocity = new_velocity;
  strike_gain = dravik::velocity_response(params.vel, new_velocity);
  // A reed keeps at least 0.6 at the softest strike: a response of 0.5 becomes 0.8, and 1 stays 1.
  if (exciter_kind == ExciterKind::Reed) strike_gain = 0.6f + (1.0f - 0.6f) * strike_gain;

  reset_tail();
  clear_resonators();
  set_attack_ramps(params, table, sample_rate);
  loop.clear(params.shift.value());
  draw_randoms(params.detune.value());
  start_generators(params, new_velocity, sample_rate);
}

float voice_energy(const Voice& voice) {
  const ModalBank& b = voice.bank;
  // Guards the fixed rows against a count above 64.
  const uint64_t count = std::min<uint64_t>(b.mode_count, ModalBank::kModes);
  float sum = 0.0f;
  for (uint64_t k = 0; k < count; ++k) {
    const float g = b.gain_mono[k];
    sum += g * g * (b.state_re[k] * b.state_re[k] + b.state_im[k] * b.state_im[k]);
  }
  return sum;
}

void release_voice_note(Voice& v, uint8_t n) {
  if (v.active && v.note == n) {
    v.gate = false;
    v.released = true;
    // An endless exciter would otherwise go on after the key is up; a finite one keeps its
    // remaining samples.
    if (v.exciter.remaining == kEndlessExciter) v.exciter.remaining = 0;
  }
  // Checked separately because a voice can sound one note while another waits: releasing the
  // waiting note only records that its key is up.
  if (v.pending_restart && v.pending_restart->pending_note == n) v.pending_released = true;
}

// Choking the pending note also chokes the old note still sounding, since nothing is left to
// follow it. While a different note is pending, a choke for the sounding note does nothing and the
// restart stands.
void choke_voice_note(Voice& v, uint8_t n) {
  if (v.pending_restart && v.pending_restart->pending_note == n) {
    v.pending_restart.reset();
    v.pending_released = false;
    v.gate = false;
    v.choke = true;
  } else if (v.active && !v.pending_restart && v.note == n) {
    v.gate = false;
    v.choke = true;
  }
}

}  // namespace tolvar
