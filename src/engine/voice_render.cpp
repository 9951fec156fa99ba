#include "src/engine/voice_render.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <type_traits>
#include <xmmintrin.h>

#include "dravik/src/cpu_features.hpp"
#include "dravik/src/numeric.hpp"
#include "dravik/src/params/mod_types.hpp"
#include "src/engine/mode_refresh.hpp"
#include "src/params/params.hpp"

namespace tolvar {

namespace {

using dravik::ModDestination;
using dravik::ModSource;

constexpr float kQuiet = 0.00005f;

inline uint32_t bits(float x) noexcept { return std::bit_cast<uint32_t>(x); }
inline uint32_t bits(bool x) noexcept { return x ? 1u : 0u; }

inline float offset(const VoiceOffsets& o, ModDestination d) { return o[static_cast<std::size_t>(d)]; }
inline float clamp_to(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
inline uint32_t saturating_inc(uint32_t n) { return n == UINT32_MAX ? n : n + 1; }
// std::max(a, b), that is b > a ? b : a (a when either is not a number), as one instruction: GCC
// makes the std::max of two computed values a branch, which the level comparisons of a voice's
// samples send the wrong way about every other time.
inline float max_of(float a, float b) { return _mm_cvtss_f32(_mm_max_ss(_mm_set_ss(b), _mm_set_ss(a))); }

// One-pole coefficient g / (g + 1) of the generators' Colour split, without a lower bound.
float colour_coef(float sample_rate) {
  const float s = std::max(sample_rate, 1.0f);
  const float g = dravik::kTwoPiF * std::min(1500.0f, 0.49f * s) / s;
  return g / (g + 1.0f);
}

// 440 * 2^((note - 69) / 12) for every note byte, worked out once when the library loads.
const std::array<float, 256> kNoteFrequency = [] {
  std::array<float, 256> t{};
  for (std::size_t n = 0; n < t.size(); ++n) t[n] = 440.0f * std::exp2((static_cast<float>(n) - 69.0f) / 12.0f);
  return t;
}();

bool is_generator(ExciterKind k) {
  return k == ExciterKind::Impulse || k == ExciterKind::Noise || k == ExciterKind::Air;
}

inline bool is_friction(ExciterKind k) noexcept { return k == ExciterKind::Bow || k == ExciterKind::Scrape; }

// Not zero of either sign (a NaN is not zero), as one integer test of the bits.
inline bool nonzero(float x) noexcept { return !dravik::zero_value(x); }

// loop_tail_control once the key is released, out of line: the held case is every voice's sample.
void released_tail_control(Voice& v, const ParamFrame& frame, float peak) {
  v.release_samples = saturating_inc(v.release_samples);
  if (v.release_samples == 1) v.release_level = v.hold_peak;
  if (!v.attacking && static_cast<float>(v.release_samples) >= 0.05f * frame.sample_rate) {
    v.tail_checks = saturating_inc(v.tail_checks);
    if (v.tail_checks % 16 == 0 && !v.loop_killed) {
      // A loop that keeps growing after the key is let go runs away: cut it. The allowance
      // shrinks as time passes.
      const float rise = 20.0f * std::log10(std::max(v.hold_peak, 1e-30f) / std::max(v.release_level, 1e-30f));
      if (rise > 6.0f - static_cast<float>(v.tail_checks) / frame.sample_rate) v.loop_killed = true;
    }
  } else {
    v.release_level = std::max(v.release_level, v.hold_peak);
    v.tail_checks = 0;
  }
  if (peak < kQuiet) {
    v.quiet_samples = saturating_inc(v.quiet_samples);
    if (v.quiet_samples > frame.samples_150ms && v.loop_factor > 0.0f) {
      v.loop_killed = true;
      v.loop_factor = 0.0f;
    }
  } else {
    v.quiet_samples = 0;
  }
  if (v.loop_killed) {
    v.loop_factor *= frame.decay_200ms;
    if (v.loop_factor < 0.0001f) v.loop_factor = 0.0f;
  }
}

// Held peak, release rise and quiet time of a released voice decide when its loop is cut. A held
// key only follows the peak.
[[gnu::always_inline]] inline void loop_tail_control(Voice& v, const ParamFrame& frame, float peak) {
  v.hold_peak = max_of(peak, v.hold_peak * frame.decay_20s);
  if (!v.released) {
    v.release_samples = 0;
    v.tail_checks = 0;
    v.quiet_samples = 0;
    return;
  }
  released_tail_control(v, frame, peak);
}

// A friction force has a steady part, which holds the modes deflected: the bank's output carries it
// as an offset that no instrument radiates. It is taken out of the output in proportion to the
// bow's contact level, so it leaves with the bow on release instead of stepping or thumping; the
// proportion is followed by a one-pole average at kFrictionOffsetHz.
constexpr float kFrictionOffsetHz = 20.0f;

// The one-pole coefficient of kFrictionOffsetHz, the same for every voice of a sample.
float friction_offset_coef(float sample_rate) {
  const float g = 2.0f * std::numbers::pi_v<float> * kFrictionOffsetHz / sample_rate;
  return g / (g + 1.0f);
}

void remove_friction_offset(Voice& v, float a, float& left, float& right) {
  const float e = v.friction_level;
  left -= e * v.friction_offset_left;
  right -= e * v.friction_offset_right;
  v.friction_offset_left += a * left;
  v.friction_offset_right += a * right;
}

}  // namespace

LoopFrame loop_frame(const ParamFrame& f) noexcept {
  LoopFrame l;
  l.sample_rate = f.sample_rate;
  l.loop_lp = f.loop_lp;
  l.loop_hp = f.loop_hp;
  l.loop_drive = f.loop_drive;
  l.loop_gain = f.loop_gain;
  l.loop_delay = f.loop_delay;
  l.loop_ratio = f.loop_ratio;
  l.shift = f.shift;
  l.shift_lower = f.shift_lower;
  l.shift_glide_coef = f.shift_glide_coef;
  l.loop_comb = f.loop_comb;
  l.loop_locked = f.loop_locked;
  l.loop_on = f.loop_on;
  return l;
}

namespace {

// A serial never handed out before, for the tick's start offsets and body settings alike (0 is
// none): a voice's memo of either matches only the tick values it was made from.
uint64_t next_serial() noexcept {
  static std::atomic<uint64_t> serials{0};
  return serials.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::array<uint32_t, 5> body_key(const ParamFrame& f) noexcept {
  return {uint32_t{f.body_type}, bits(f.body_size), bits(f.body_damp), bits(f.body_track), bits(f.sample_rate)};
}

}  // namespace

RenderTick make_render_tick(const ParamFrame& frame, const TolvarParams& params) noexcept {
  RenderTick t;
  t.mod = make_mod_tick(frame, params);
  t.tilt = make_colour_tilt(frame.exciter.colour, colour_coef(frame.sample_rate));
  t.loop = make_loop_constants(loop_frame(frame));
  shared_offsets(t.mod.voice_split, controller_sources(frame), t.start);
  t.start_serial = next_serial();
  t.body_key = body_key(frame);
  t.body_serial = next_serial();
  return t;
}

const RenderTick& RenderTickCache::update(const ParamFrame& frame, const TolvarParams& params) noexcept {
  constexpr uint32_t kMod = 1, kTilt = 2, kLoop = 4, kStart = 8, kBody = 16;

  const std::array<float, 2> delays = lfo_delays(params);
  ModKey mod;
  std::size_t n = 0;
  for (const float x : frame.env1) mod[n++] = bits(x);
  for (const float x : frame.env2) mod[n++] = bits(x);
  mod[n++] = bits(frame.lfo1_rate);
  mod[n++] = bits(frame.lfo2_rate);
  mod[n++] = bits(frame.sample_rate);
  mod[n++] = bits(delays[0]);
  mod[n++] = bits(delays[1]);
  for (const dravik::SlotSnapshot& slot : frame.slots) {
    mod[n++] = bits(slot.amount);
    mod[n++] = uint32_t{slot.destination} | uint32_t{slot.via} << 8 | uint32_t{slot.source} << 16 |
               bits(slot.flip) << 24 | bits(slot.bypass) << 25;
  }
  const bool mod_kept = (valid_ & kMod) && mod == mod_key_;
  if (!mod_kept) {
    tick_.mod = make_mod_tick(frame, delays[0], delays[1]);
    mod_key_ = mod;
  }

  const ModSourceValues controllers = controller_sources(frame);
  StartKey start;
  for (std::size_t i = 0; i < start.size(); ++i) start[i] = bits(controllers[i]);
  if (!mod_kept || !(valid_ & kStart) || start != start_key_) {
    shared_offsets(tick_.mod.voice_split, controllers, tick_.start);
    tick_.start_serial = next_serial();
    start_key_ = start;
  }

  const TiltKey tilt{bits(frame.exciter.colour), bits(frame.sample_rate)};
  if (!(valid_ & kTilt) || tilt != tilt_key_) {
    tick_.tilt = make_colour_tilt(frame.exciter.colour, colour_coef(frame.sample_rate));
    tilt_key_ = tilt;
  }

  // Every field of LoopFrame is in the key; a new field needs its place there.
  static_assert(sizeof(LoopFrame) == 11 * sizeof(float) + 4, "LoopFrame changed: extend the loop key");
  const LoopFrame l = loop_frame(frame);
  const LoopKey loop{bits(l.sample_rate), bits(l.loop_lp),   bits(l.loop_hp),          bits(l.loop_drive),
                     bits(l.loop_gain),   bits(l.loop_delay), bits(l.loop_ratio),      bits(l.shift),
                     bits(l.shift_lower), bits(l.shift_glide_coef), bits(l.loop_comb), bits(l.loop_locked),
                     bits(l.loop_on)};
  if (!(valid_ & kLoop) || loop != loop_key_) {
    tick_.loop = make_loop_constants(l);
    loop_key_ = loop;
  }
  const std::array<uint32_t, 5> body = body_key(frame);
  if (!(valid_ & kBody) || body != tick_.body_key) {
    tick_.body_key = body;
    tick_.body_serial = next_serial();
  }
  valid_ = kMod | kTilt | kLoop | kStart | kBody;
  return tick_;
}

namespace {

// What the front of a voice's sample (modulation, form, pitch, level, inline generator) hands to
// the loop read and to the rest of the sample.
struct VoiceFront {
  VoiceOffsets offsets;
  float f;      // Hz
  float level;  // the exciter's level with its modulation
  float e;      // the inline generator's sample (0 for the other exciters)
  float feed;   // into the bank
  float force;  // into the bank
  BankOutput bank;
  float body;   // the body's output times its amount (render_body, when the body is on)
  bool finished;  // a Mallet or Pluck that has finished its hits (render_bank_in)
  bool struck;    // a Mallet or Pluck (render_bank_in)
  bool takes_contact;  // the force comes from exciter_force (render_bank_in: a contact exciter not finished)
  bool contact;   // the bank step summed the contact's displacement and velocity (render_out keeps them)
};

// What the fronts of all the voices of a sample share: the frame's controller values and the
// offsets of the routes that read only those (see split_routes).
struct SharedFront {
  ModSourceValues controllers;
  VoiceOffsets start;
  // The tick's start_serial when its start values are these (0 otherwise): the key of the voices'
  // offset memos.
  uint64_t start_serial;
};

inline SharedFront shared_front(const ParamFrame& frame, const RenderTick& tick) noexcept {
  SharedFront s;
  s.controllers = controller_sources(frame);
  shared_offsets(tick.mod.voice_split, s.controllers, s.start);
  s.start_serial = dravik::same_bytes<sizeof s.start>(s.start.data(), tick.start.data()) ? tick.start_serial : 0;
  return s;
}

// lfo_values: whether this voice's LFO values are wanted beyond its own routes (see voice_mod_step).
// shared: what the voices of the sample share; without it (a voice rendered alone) the voice
// evaluates its whole matrix.
[[gnu::always_inline]] inline void render_front(Voice& v, const ParamFrame& frame, const RenderTick& tick,
                                                const SharedFront* shared, bool lfo_values,
                                                ModSourceValues& sources, VoiceFront& front) noexcept {
  // Modulation.
  VoiceOffsets& offsets = front.offsets;
  if (shared != nullptr) {
    const SplitRoutes& split = tick.mod.voice_split;
    if (split.own_reads_note_values) {
      // The note's values are in the voice's record, as the modulation step hands them on: the
      // offsets need not wait for the step (nor the step's source values, when nothing else reads
      // them). The same routes, start values and note values give the offsets of the voice's last
      // such sample again.
      Voice::OffsetMemo& memo = v.offset_memo;
      const uint64_t serial = shared->start_serial;
      const uint32_t velocity = bits(v.velocity);
      const uint32_t random = bits(v.random);
      if (serial != 0 && memo.serial == serial && memo.velocity == velocity && memo.random == random &&
          memo.note == v.note) {
        std::memcpy(offsets.data(), memo.offsets.data(), sizeof offsets);
      } else {
        ModSourceValues note{};
        note[static_cast<std::size_t>(ModSource::Velocity)] = v.velocity;
        note[static_cast<std::size_t>(ModSource::KeyTrack)] = kKeyTrack[v.note];
        note[static_cast<std::size_t>(ModSource::Random)] = v.random;
        evaluate_own_routes(split, shared->start, note, offsets);
        memo.serial = serial;
        memo.velocity = velocity;
        memo.random = random;
        memo.note = v.note;
        std::memcpy(memo.offsets.data(), offsets.data(), sizeof offsets);
      }
      sources = voice_mod_step(v, frame, tick.mod, lfo_values, shared->controllers);
    } else {
      sources = voice_mod_step(v, frame, tick.mod, lfo_values, shared->controllers);
      evaluate_own_routes(split, shared->start, sources, offsets);
    }
  } else {
    sources = voice_mod_step(v, frame, tick.mod, lfo_values);
    evaluate_voice_matrix(tick.mod.voice_routes, sources, offsets);
  }

  // Form, pitch and level.
  const float form_target = clamp_to(frame.form + offset(offsets, ModDestination::Form), 0.0f, 1.0f);
  v.form += (form_target - v.form) * frame.smooth_30ms;
  const float pitch = offset(offsets, ModDestination::Pitch);
  float ratio = frame.bend_ratio;
  if (pitch != 0.0f) {
    if (pitch != v.pitch_offset) {
      v.pitch_offset = pitch;
      v.pitch_offset_ratio = std::exp2(pitch);
    }
    ratio = frame.bend_ratio * v.pitch_offset_ratio;
  }
  front.f = kNoteFrequency[v.note] * ratio;
  front.level = std::max(0.0f, frame.exciter.level + offset(offsets, ModDestination::Level));

  // Inline excitation.
  const ExciterKind kind = v.exciter_kind;
  float e = 0.0f;
  if (is_generator(kind)) {
    e = generator_sample(v.exciter, kind, frame.exciter.hardness, tick.tilt, v.gate);
    e = e * v.strike_gain * front.level;
  }
  front.e = e;
}

// The loop read's arguments for the voice.
[[gnu::always_inline]] inline LoopInputs loop_inputs(const Voice& v, const VoiceFront& front) noexcept {
  return LoopInputs{offset(front.offsets, ModDestination::FeedbackAmount), front.f, v.glide_ratio, v.loop_factor};
}

// The voice's sample after its loop read up to its contact exciter: release damping, what goes
// into the bank, the mode refresh. front.force holds the generator's force; a contact exciter's
// comes next (contact_force), then the bank step.
[[gnu::always_inline]] inline void render_bank_in(Voice& v, const ParamFrame& frame, VoiceFront& front,
                                                  const LoopRead& loop, uint64_t float_mode) noexcept {
  const VoiceOffsets& offsets = front.offsets;
  const float e = front.e;
  const ExciterKind kind = v.exciter_kind;
  const bool contact = is_contact_exciter(kind);

  // Release damping, what goes into the bank.
  const float damp_target = v.released ? frame.release_damp : 0.0f;
  v.release_damp_level += (damp_target - v.release_damp_level) * frame.smooth_5ms;
  float feed = loop.feed;
  float force = 0.0f;
  if (kind == ExciterKind::Air) {
    feed = 20.0f * e + loop.feed;
  } else if (!contact) {
    force = e;
  }

  // Mode refresh every 16 samples.
  if (v.refresh_countdown > 0) {
    v.refresh_countdown -= 1;
  } else {
    bool live = e != 0.0f || feed != 0.0f || v.excited;
    if (!live && contact) live = exciter_busy(v);
    ModOffsets all;
    widen_offsets(offsets, all);
    refresh_modes(v, frame, front.f, all, live, frame.sample_rate, float_mode);
  }

  // A Mallet or Pluck that has finished its hits (none pending, no flam to come) gives no force and
  // its state stays as it is, so its exciter is left out; it reads the contact no more until the
  // voice is struck again, which zeroes it, and its bank then steps without the contact sums (the
  // sound is the same).
  const bool struck = kind == ExciterKind::Mallet || kind == ExciterKind::Pluck;
  front.finished = struck && !struck_busy(v, kind);
  front.struck = struck;
  front.takes_contact = contact && !front.finished;
  front.feed = feed;
  front.force = force;
}

// Whether the voice's force this sample comes from exciter_force (after render_bank_in).
inline bool takes_contact_force(const VoiceFront& front) noexcept { return front.takes_contact; }

// The bank step with the sample's feed and force.
[[gnu::always_inline]] inline void render_bank_step(Voice& v, uint64_t float_mode, VoiceFront& front) noexcept {
  const ExciterKind kind = v.exciter_kind;
  const float feed = front.feed;
  const float force = front.force;
  if (nonzero(feed) || nonzero(force)) v.excited = true;
  BankOutput& bank = front.bank;
  const bool reads_contact = takes_contact_force(front) && (!front.struck || struck_busy(v, kind));
  front.contact = reads_contact;
  bank = reads_contact ? v.bank.step<true>(feed, force, float_mode) : v.bank.step<false>(feed, force, float_mode);
}

// The voice's body sample, after its bank step, when the body is on. The render takes the bodies
// of a group in a phase of their own: each is a short chain of dependent operations, and side by
// side those of many voices overlap.
// body_serial: the tick's body_serial when its body key is the frame's, else 0.
[[gnu::always_inline]] inline void render_body(Voice& v, const ParamFrame& frame, uint64_t body_serial,
                                               VoiceFront& front) noexcept {
  const float sr = frame.sample_rate;
  v.body.update(body_serial, frame.body_type, frame.body_size, frame.body_damp, frame.body_track, v.note, sr);
  const float drive = v.exciter_kind == ExciterKind::Air ? 4.0f * front.e : 80.0f * front.force * sr / dravik::kReferenceRate;
  front.body = frame.body_amount * v.body.process(0.6f * front.bank.mono + drive);
}

// The rest of the voice's sample after its bank step.
// offset_coef: friction_offset_coef of the sample rate.
[[gnu::always_inline]] inline void render_out(Voice& v, const ParamFrame& frame, const RenderTick& tick,
                                              const RestartContext& restart, float offset_coef,
                                              const VoiceFront& front, const LoopRead& loop, float& out_left,
                                              float& out_right) noexcept {
  const float sr = frame.sample_rate;
  const VoiceOffsets& offsets = front.offsets;
  const BankOutput& bank = front.bank;

  // The contact's motion, for the exciter's next sample. Kept here rather than right after the bank
  // step: read at once, the step's two separate stores of it would stall the load that copies both.
  if (front.contact) {
    v.contact_displacement = bank.displacement;
    v.contact_velocity = bank.velocity;
  }

  // Output: voice gain, body, loop, pan.
  float left = bank.left * v.voice_gain;
  float right = bank.right * v.voice_gain;
  if (is_friction(v.exciter_kind)) {
    remove_friction_offset(v, offset_coef, left, right);
  }
  if (frame.body_on) {
    left += front.body;
    right += front.body;
  }
  left += loop.y_loop;
  right += loop.y_loop;
  const float mono = (left + right) * 0.5f;
  // A pan offset of 0 (no route to Pan) leaves both sides as they are.
  const float pan_offset = offset(offsets, ModDestination::Pan);
  if (nonzero(pan_offset)) {
    const float pan = clamp_to(pan_offset, -1.0f, 1.0f);
    if (std::fabs(pan) > 0.000001f) {
      left *= std::sqrt(clamp_to(1.0f - pan, 0.0f, 2.0f));
      right *= std::sqrt(clamp_to(1.0f + pan, 0.0f, 2.0f));
    }
  }

  // 3 ms fade of a choke or a steal, and the loop write.
  const float fade_target = v.choke || v.pending_restart ? 0.0f : 1.0f;
  if (v.fade_gain < fade_target) {
    v.fade_gain = std::min(v.fade_gain + frame.inv_samples_3ms, fade_target);
  } else if (v.fade_gain > fade_target) {
    v.fade_gain = std::max(v.fade_gain - frame.inv_samples_3ms, fade_target);
  }
  // This sample still belongs to the note that is fading, also when a restart follows below.
  const float fade = v.fade_gain;
  v.loop.write(tick.loop, mono, loop.y_loop, fade);

  // End of a fade: the stolen voice restarts, the choked one stops.
  bool restarted = false;
  if (v.fade_gain <= 0.0f) {
    if (v.pending_restart) {
      restarted = true;
      const PendingRestart next = *v.pending_restart;
      const bool start_released = v.pending_released;
      v.pending_restart.reset();
      v.trigger(v.index, next.pending_note, next.pending_velocity, restart.params, restart.table, sr);
      if (start_released) {
        v.gate = false;
        v.released = true;
        if (v.exciter.remaining == kEndlessExciter) v.exciter.remaining = 0;
      }
    } else if (v.choke) {
      v.active = false;
    }
  }

  if (fade <= 0.0f) {
    left = 0.0f;  // fully faded: the old note's last sample is silent
    right = 0.0f;
  } else {
    left *= fade;
    right *= fade;
  }
  const float peak = max_of(std::fabs(left), std::fabs(right));

  // Tail control of a released loop, then the end of a voice that fell silent.
  if (nonzero(loop.gain)) loop_tail_control(v, frame, peak);
  // A finished Mallet or Pluck stays finished unless the voice restarted.
  if (peak < kQuiet && v.modes_set == 0 && ((front.finished && !restarted) || !exciter_busy(v))) {
    v.silence_samples = saturating_inc(v.silence_samples);
    if (v.silence_samples > frame.samples_150ms) v.active = false;
  } else {
    v.silence_samples = 0;
  }

  // A voice that blew up is removed alone; the others and the effects go on.
  if (!std::isfinite(left) || !std::isfinite(right)) {
    v.silence();
    left = 0.0f;
    right = 0.0f;
  }
  out_left = left;
  out_right = right;
}

}  // namespace

VoiceSample render_voice(Voice& v, const ParamFrame& frame, const RenderTick& tick,
                         const RestartContext& restart) noexcept {
  VoiceSample out;
  VoiceFront front;
  render_front(v, frame, tick, nullptr, true, out.sources, front);
  const LoopInputs in = loop_inputs(v, front);
  const LoopRead loop = v.loop.read(tick.loop, in.amount_offset, in.frequency, in.glide_ratio, in.loop_factor);
  const uint64_t float_mode = modal_bank_float_mode();
  render_bank_in(v, frame, front, loop, float_mode);
  if (takes_contact_force(front)) front.force = exciter_force(v, frame.exciter, front.level, frame.sample_rate);
  render_bank_step(v, float_mode, front);
  if (frame.body_on) render_body(v, frame, 0, front);
  render_out(v, frame, tick, restart, friction_offset_coef(frame.sample_rate), front, loop, out.left, out.right);
  return out;
}

namespace {

// Room for N objects of a trivially copyable type, without initial values: the default member
// values of the group's arrays (the loop reads, their inputs, the fronts) would be filled in on
// every sample, a string fill among them, and every entry used is written before it is read.
template <typename T, std::size_t N>
struct Unfilled {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  alignas(T) std::byte bytes[sizeof(T) * N];
  T* data() noexcept { return reinterpret_cast<T*>(bytes); }
  T& operator[](std::size_t i) noexcept { return data()[i]; }
};

// kGather: the block-wide source values are gathered (BlockSources::All). Without them a voice's
// source values serve only its own routes, and none at all when those read only the note's values.
template <bool kGather>
[[gnu::always_inline]] inline VoiceSums render_voices_at(std::span<Voice> voices, const ParamFrame& frame,
                                                         const RenderTick& tick, const RestartContext& restart,
                                                         uint64_t float_mode) noexcept {
  VoiceSums sums;
  const SharedFront shared = shared_front(frame, tick);
  sums.sources = shared.controllers;
  const Voice* recent = nullptr;
  if constexpr (kGather)
    for (const Voice& v : voices)
      if (v.active && (recent == nullptr || v.trigger_serial > recent->trigger_serial)) recent = &v;
  const float offset_coef = friction_offset_coef(frame.sample_rate);
  const uint64_t body_serial = frame.body_on && body_key(frame) == tick.body_key ? tick.body_serial : 0;
  // Up to kLoopLanes active voices at a time in phases: the fronts of their samples, their loop
  // reads side by side, what goes into their banks, their contact exciters (the friction ones side
  // by side), their bank steps, their bodies, their outputs. A voice's sample touches no other
  // voice, so each voice's result is the one render_voice gives.
  std::array<Voice*, kLoopLanes> group;
  std::array<FeedbackPath*, kLoopLanes> paths;
  Unfilled<VoiceFront, kLoopLanes> fronts;
  // Each voice's sample (no initial values: every entry used is written first).
  struct Sample {
    ModSourceValues sources;
    float left;
    float right;
  };
  std::array<Sample, kLoopLanes> samples;
  Unfilled<LoopInputs, kLoopLanes> inputs;
  Unfilled<LoopRead, kLoopLanes> reads;
  static_assert(kFrictionLanes >= kLoopLanes);
  std::array<Voice*, kLoopLanes> friction_voices;
  std::array<float, kLoopLanes> friction_levels;
  std::array<float, kLoopLanes> friction_out;
  std::array<uint8_t, kLoopLanes> friction_lane;
  std::size_t next = 0;
  while (next < voices.size()) {
    std::size_t n = 0;
    for (; next < voices.size() && n < kLoopLanes; ++next)
      if (voices[next].active) group[n++] = &voices[next];
    for (std::size_t i = 0; i < n; ++i) {
      Voice& v = *group[i];
      // Only the most recent voice's LFO values reach the block-wide values.
      if constexpr (kGather) {
        render_front(v, frame, tick, &shared, &v == recent, samples[i].sources, fronts[i]);
      } else {
        ModSourceValues unused;
        render_front(v, frame, tick, &shared, false, unused, fronts[i]);
      }
    }
    // Without a loop amount the reads give their gains only (read_loops would give the same).
    bool loops_run = true;
    if (loop_amount_off(tick.loop)) {
      loops_run = false;
      for (std::size_t i = 0; i < n; ++i) {
        const float gain = loop_read_gain(tick.loop, offset(fronts[i].offsets, ModDestination::FeedbackAmount),
                                          group[i]->loop_factor);
        reads[i] = LoopRead{0.0f, 0.0f, gain};
        loops_run |= !loop_gain_skips(gain);
      }
    }
    if (loops_run) {
      for (std::size_t i = 0; i < n; ++i) {
        inputs[i] = loop_inputs(*group[i], fronts[i]);
        paths[i] = &group[i]->loop;
      }
      read_loops(tick.loop, paths.data(), inputs.data(), reads.data(), n);
    }
    // The contact exciters: the Bow and Scrape voices side by side (their friction equations are
    // the costliest work of their samples), the others one by one.
    std::size_t n_friction = 0;
    for (std::size_t i = 0; i < n; ++i) {
      Voice& v = *group[i];
      VoiceFront& front = fronts[i];
      render_bank_in(v, frame, front, reads[i], float_mode);
      if (!takes_contact_force(front)) continue;
      if (is_friction(v.exciter_kind)) {
        friction_voices[n_friction] = &v;
        friction_levels[n_friction] = front.level;
        friction_lane[n_friction++] = static_cast<uint8_t>(i);
      } else {
        front.force = exciter_force(v, frame.exciter, front.level, frame.sample_rate);
      }
    }
    if (n_friction > 0) {
      friction_forces(friction_voices.data(), friction_levels.data(), n_friction, frame.exciter, frame.sample_rate,
                      friction_out.data());
      for (std::size_t j = 0; j < n_friction; ++j) fronts[friction_lane[j]].force = friction_out[j];
    }
    for (std::size_t i = 0; i < n; ++i) render_bank_step(*group[i], float_mode, fronts[i]);
    if (frame.body_on)
      for (std::size_t i = 0; i < n; ++i) render_body(*group[i], frame, body_serial, fronts[i]);
    for (std::size_t i = 0; i < n; ++i) {
      Voice& v = *group[i];
      Sample& s = samples[i];
      render_out(v, frame, tick, restart, offset_coef, fronts[i], reads[i], s.left, s.right);
      if constexpr (kGather) gather_block_sources(sums.sources, s.sources, &v == recent);
      sums.left += s.left;
      sums.right += s.right;
    }
  }
  return sums;
}

// The same code compiled for the baseline and for AVX2. The voices' work is scalar per voice; with
// AVX2 the compiler takes the body's eight resonator lanes in one register and the three-operand
// forms, and it never contracts a multiply and an add (-ffp-contract=off), so both give the same bits.
VoiceSums render_voices_baseline(std::span<Voice> voices, const ParamFrame& frame, const RenderTick& tick,
                                 const RestartContext& restart, BlockSources wanted, uint64_t float_mode) noexcept {
  if (wanted == BlockSources::All) return render_voices_at<true>(voices, frame, tick, restart, float_mode);
  return render_voices_at<false>(voices, frame, tick, restart, float_mode);
}

[[gnu::target("avx2")]] VoiceSums render_voices_avx2(std::span<Voice> voices, const ParamFrame& frame,
                                                     const RenderTick& tick, const RestartContext& restart,
                                                     BlockSources wanted, uint64_t float_mode) noexcept {
  if (wanted == BlockSources::All) return render_voices_at<true>(voices, frame, tick, restart, float_mode);
  return render_voices_at<false>(voices, frame, tick, restart, float_mode);
}

}  // namespace

VoiceSums render_voices(std::span<Voice> voices, const ParamFrame& frame, const RenderTick& tick,
                        const RestartContext& restart, BlockSources wanted,
                        std::optional<uint64_t> float_mode) noexcept {
  // The banks' step depends on the floating-point control bits; reading them costs more than a
  // bank step, so they are read once for all the voices (or once by the caller for many samples).
  const uint64_t mode = float_mode ? *float_mode : modal_bank_float_mode();
  if (dravik::kernel_level() >= dravik::KernelLevel::Avx2)
    return render_voices_avx2(voices, frame, tick, restart, wanted, mode);
  return render_voices_baseline(voices, frame, tick, restart, wanted, mode);
}

}  // namespace tolvar
