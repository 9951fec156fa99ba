#pragma once
// One of the 16 voices: the whole per-voice record, grouped by what uses each part, with its
// start state (`Voice(index)`), the note start (`Voice::trigger`), the silencing of a reset or
// preset change (`Voice::silence`) and the energy the voice stealing ranks by.
//
//   identity, note and flags   active/gate/released/choke, the pending restart of a stolen voice
//   per-sample scalars         refresh countdown, form, gains, contact outputs, envelopes, LFOs,
//                              fades, counters and the loop's tail control
//   exciter part               generator and contact-model states
//   loop part                  the feedback delay line, its filters and the frequency shifter
//   body                       body filter
//   modal part                 the 64-mode bank and what the mode refresh keeps
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "dravik/src/params/mod_types.hpp"
#include "src/dsp/body_filter.hpp"
#include "src/dsp/feedback.hpp"
#include "src/dsp/hilbert.hpp"
#include "src/dsp/modal_bank.hpp"
#include "src/dsp/mode_table.hpp"
#include "src/engine/exciter_state.hpp"

namespace tolvar {

class TolvarParams;

// Feedback-loop delay line length for a sample rate: max(8, ceil(0.1 sr) + 4), 0.1 sr in single
// precision; a negative or not-a-number product counts as 0.
uint32_t loop_line_length(float sample_rate);

struct PendingRestart {
  uint8_t pending_note = 0;
  float pending_velocity = 0.0f;
};

// Key of the strike weights; family 255 = none.
struct StrikeWeightKey {
  float position = 0.0f;
  float form = 0.0f;
  uint8_t family = 255;
  uint64_t count = 0;
};

// Key of the pickup weights; family 255 = none.
struct PickupWeightKey {
  float left_position = 0.0f;
  float right_position = 0.0f;
  float form = 0.0f;
  uint8_t family = 255;
  uint64_t count = 0;
};

// Level and stage (0 Idle, 1 Attack, 2 Decay, 3 Sustain, 4 Release) of a modulation envelope.
struct ModEnvelope {
  float level = 0.0f;
  uint8_t stage = 0;
};
inline constexpr uint8_t kEnvStageIdle = 0;
inline constexpr uint8_t kEnvStageAttack = 1;

// Phase (fraction of a cycle in units of 2^-64), sample-and-hold value and xorshift seed of an LFO.
struct VoiceLfo {
  uint64_t phase = 0;
  float held = 0.0f;
  uint32_t seed = 0;
};
inline constexpr uint32_t kLfo1Seed = 0x910a2decu;
inline constexpr uint32_t kLfo2Seed = 0x975835deu;

struct Voice {
  static constexpr std::size_t kModes = 64;
  using ModeRow = std::array<float, kModes>;

  // The silent voice with this index.
  explicit Voice(uint8_t voice_index);

  // Makes the voice the given note. The caller has stored trigger_serial already; table is the
  // plug-in's current mode table. Reads plain (unsmoothed) parameter values. Allocates nothing.
  void trigger(uint64_t voice_index, uint8_t note, float velocity, const TolvarParams& params,
               const ModeTable& table, float sample_rate);
  // The steps of trigger, in its order: the exciter's contact and friction states for the chosen
  // exciter kind; the release, tail and restart bookkeeping; the bank, body and glide; each mode's
  // attack ramp; the exciter's noise and air generators set up for the note.
  void reset_contact();
  void reset_tail();
  void clear_resonators();
  void set_attack_ramps(const TolvarParams& params, const ModeTable& table, float sample_rate);
  void start_generators(const TolvarParams& params, float velocity, float sample_rate);

  // Silencing of a reset or a preset change: not active, no gate, no pending restart; bank, loop
  // (line zeroed, length kept) and body cleared. Everything the next trigger sets is left alone.
  void silence();

  // The fields read or written on every sample come first: the small ones packed into the record's
  // first four cache lines, then the exciter, loop and body states, then the bank; the per-mode
  // rows that only the 16-sample refresh reads come last. The comments name each field's part.

  // Identity, note and flags.
  uint64_t index = 0;
  uint64_t trigger_serial = 0;
  uint8_t note = 60;
  ExciterKind exciter_kind = ExciterKind::Impulse;
  bool active = false;
  bool gate = false;
  bool released = false;
  bool choke = false;
  bool pending_released = false;
  float velocity = 0.0f;
  float strike_gain = 0.0f;
  float random = 0.0f;        // -1..1
  uint32_t age_samples = 0;   // saturating
  std::optional<PendingRestart> pending_restart;
  uint64_t refresh_countdown = 0;  // modal part

  // Modulation and ending (one cache line with the form).
  VoiceLfo lfo1{0, 0.0f, kLfo1Seed};
  VoiceLfo lfo2{0, 0.0f, kLfo2Seed};
  ModEnvelope env1{};
  ModEnvelope env2{};
  float release_damp_level = 0.0f;
  float fade_gain = 1.0f;
  uint32_t silence_samples = 0;
  float form = 0.0f;  // modal part

  // Modal part, per sample.
  uint64_t modes_set = 0;
  // 2^pitch_offset for the last pitch offset the render saw (NaN: none yet); a note's offset is
  // often the same every sample (a fixed random detune), and the power is costly.
  float pitch_offset = std::numeric_limits<float>::quiet_NaN();
  float pitch_offset_ratio = 1.0f;
  float voice_gain = 0.0f;
  float glide_energy = 0.0f;
  float glide_ratio = 1.0f;
  bool attacking = false;
  bool excited = false;
  float contact_compliance = 0.0f;
  float contact_mobility = 0.0f;
  // The bank's contact outputs of the last sample, in the opposite order to BankOutput's: the bank
  // returns them from two separate stores, and a copy of both as neighbours in the same order
  // becomes one 8-byte load across those stores, which cannot be forwarded (a stall of a dozen
  // cycles per voice and sample).
  float contact_velocity = 0.0f;
  float contact_displacement = 0.0f;

  // The voice's matrix offsets of the last sample whose own routes read only the note's values,
  // with what they were worked out from: the serial of the routes and start values (0: none) and
  // the bits of the velocity, key and random value. The same inputs give the same offsets.
  struct OffsetMemo {
    uint64_t serial = 0;
    uint32_t velocity = 0;
    uint32_t random = 0;
    uint8_t note = 0;
    std::array<float, dravik::kFirstFxDestination> offsets{};  // a VoiceOffsets (voice_mod.hpp)
  };
  OffsetMemo offset_memo{};

  // The loop's tail control.
  float loop_factor = 1.0f;
  float hold_peak = 0.0f;
  float release_level = 0.0f;
  uint32_t release_samples = 0;
  uint32_t tail_checks = 0;
  uint32_t quiet_samples = 0;
  bool loop_killed = false;

  // Exciter part: what the render asks of a struck exciter on every sample first.
  bool contact_pending = false;
  uint32_t flam_countdown = 0;
  MalletState mallet{};
  PluckState pluck{};
  ExciterState exciter{};
  float friction_level = 0.0f;
  float friction_solution = 0.0f;
  uint32_t scrape_seed = 0x9e3779b9u;
  float scrape_noise = 0.0f;
  // The bank output's offset per unit of friction_level, left and right (Bow and Scrape).
  float friction_offset_left = 0.0f;
  float friction_offset_right = 0.0f;
  float reed_level = 0.0f;
  float reed_solution = 0.0f;

  // Loop part: the feedback path (its delay line is sized by the plug-in's initialize, never on the
  // audio thread).
  FeedbackPath loop{};

  // Body.
  BodyFilter body{};

  // Modal part: the bank and what the mode refresh keeps.
  ModalBank bank{};
  ModeRow mode_detune{};
  ModeRow mode_random{};
  ModeRow attack_progress{};
  ModeRow attack_rate{};
  ModeTable mode_table{};
  uint8_t table_shape = 255;
  float table_form = 0.0f;
  PositionFamily position_family = PositionFamily::FreeBeam;
  ModeRow strike_weights{};
  ModeRow pickup_left{};
  ModeRow pickup_right{};
  // The modes' random pan weights for the spread pan_spread (NaN: not computed for this note yet);
  // they change only with the spread and the note's random values.
  ModeRow pan_left{};
  ModeRow pan_right{};
  float pan_spread = std::numeric_limits<float>::quiet_NaN();
  // The refresh's per-mode Tone and HF Tilt powers with the bits of their base and exponent: a
  // held note's modes keep them from one refresh to the next.
  struct PowerCache {
    std::array<uint32_t, kModes> base{};
    std::array<uint32_t, kModes> exponent{};
    std::array<float, kModes> value{};
    std::array<uint8_t, kModes> valid{};
  };
  PowerCache tone_powers{};
  PowerCache tilt_powers{};
  StrikeWeightKey strike_cache{};
  PickupWeightKey pickup_cache{};
  // The per-mode settings of the last mode refresh, with the bits of the inputs they were worked
  // out from. Valid only while they are what the refresh would work out again from those inputs:
  // a held note whose inputs stay put takes them as they are (see mode_refresh.cpp). A new note,
  // a silencing and a change of the note's mode data (table, weights, pans) make them invalid.
  struct PassMemo {
    bool valid = false;
    std::array<uint32_t, 20> key{};
    uint64_t set = 0;
    uint64_t set_count = 0;  // the modes in set
    float voice_gain = 0.0f;  // the output normalisation of the modes' table gains
    ModeSettingsBatch batch{};
  };
  PassMemo pass_memo{};

 private:
  void draw_randoms(float detune_cents);
};

// Sum over the stepped modes k < bank.mode_count of gain_mono[k]^2 * |state[k]|^2, in increasing k.
float voice_energy(const Voice& voice);

// A note-off for the voice's note (also for its pending note): the key is let go.
void release_voice_note(Voice& voice, uint8_t note);
// A choke for the voice's note, or for its pending note (which cancels the restart).
void choke_voice_note(Voice& voice, uint8_t note);

}  // namespace tolvar
