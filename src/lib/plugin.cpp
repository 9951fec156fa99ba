#include "src/lib/plugin.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <utility>

#include "dravik/src/check.hpp"
#include "dravik/src/numeric.hpp"
#include "src/dsp/hilbert.hpp"
#include "src/editor/make_editor.hpp"
#include "src/engine/output_stage.hpp"
#include "src/engine/voice_render.hpp"

namespace tolvar {

namespace {

template <std::size_t... I>
std::array<Voice, sizeof...(I)> make_voices(std::index_sequence<I...>) {
  return {Voice(static_cast<uint8_t>(I))...};
}

// Sources that run 0..1 (the others run -1..1); a flipped slot maps them to the other range.
constexpr bool is_unipolar(std::size_t source) {
  using dravik::ModSource;
  switch (static_cast<ModSource>(source)) {
    case ModSource::Env1: case ModSource::Env2: case ModSource::Velocity: case ModSource::ModWheel:
    case ModSource::Aftertouch: case ModSource::Breath: case ModSource::Pedal: case ModSource::PedalLatch:
      return true;
    default:
      return false;
  }
}

// Both smoothed pedal values sit on their targets, where their steps leave them.
bool pedals_rest(const dravik::PedalSmoother& s, const MidiInputState& midi) {
  return s.pedal == (midi.pedal_down ? 1.0f : 0.0f) && s.latch == (midi.pedal_latch ? 1.0f : 0.0f);
}

// One-pole step of a smoothed pedal value toward 0 or 1, snapping when close or not finite.
float step_pedal(float value, float coefficient, bool on) {
  const float target = on ? 1.0f : 0.0f;
  // At the target the step below gives the target (also for a coefficient that is not a number).
  if (value == target) return target;
  value += coefficient * (target - value);
  if (std::fabs(target - value) < 0.00001f || !std::isfinite(value)) value = target;
  return value;
}

}  // namespace

TolvarPlugin::TolvarPlugin()
    : voices(make_voices(std::make_index_sequence<kVoiceCount>{})),
      param_set(std::make_shared<TolvarParams>()),
      window_state(std::make_shared<host::EditorWindowState>(host::EditorWindowState{kEditorWidth, kEditorHeight, 1.0f, false})),
      refresh(std::make_shared<std::atomic<bool>>(true)),
      held_notes(std::make_shared<dravik::HeldNotes>()),
      osc_buffer(std::make_shared<dravik::OscBuffer>()),
      mode_levels(std::make_shared<dravik::SharedFloats>(ModalBank::kModes)),
      level_meters(std::make_shared<dravik::LevelMeters>()),
      mod_source_values(std::make_shared<dravik::SharedFloats>(kModSourceCount)),
      mod_offsets(std::make_shared<dravik::SharedFloats>(kModOffsetCount)),
      mode_table(build_mode_table(ResonatorShape::Bar, 0.0f)),
      fx_chain(std::make_unique<dravik::FxChain>(44100.0f)),
      midi(),
      pedal_smoother(dravik::smoothing_coefficient(44100.0f)) {}

std::shared_ptr<host::Editor> TolvarPlugin::editor() {
  // The host layer asks once, when the instance is made; each window opening boots the editor
  // application from this record.
  return make_editor(window_state, editor_shared(), refresh);
}

EditorShared TolvarPlugin::editor_shared() const {
  return EditorShared{param_set, held_notes, osc_buffer, mode_levels, level_meters, mod_source_values, mod_offsets};
}

bool TolvarPlugin::initialize(const host::AudioSetup& setup) {
  const float sr = setup.sample_rate;
  sample_rate = sr;
  dravik::set_smoothing_rate(pedal_smoother, sr);
  // Built here, on the main thread, so the audio thread only ever reads it.
  (void)membrane_shapes();
  const uint32_t length = loop_line_length(sr);
  for (Voice& v : voices) {
    FeedbackPath& loop = v.loop;
    loop.loop_line.assign(length, 0.0f);
    loop.loop_write_pos = 0;
    loop.tap_fades.fill(0.0f);
    loop.loop_delay_samples = 0.0f;
    loop.forget_last_read();
    design_hilbert(loop.shifter, sr);
  }
  fx_chain = std::make_unique<dravik::FxChain>(sr);
  // The latency of the switches as they are now (a loaded project's) is the one the host reads at
  // activation. The chain itself reads them at the first block, as a fresh chain.
  last_latency = dravik::FxChain::latency_for(param_set->fx_params);
  return true;
}

void TolvarPlugin::silence_all() {
  for (Voice& v : voices) v.silence();
  fx_chain->reset();
  dravik::clear_level(level_meters->pre_fx_peak);
  dravik::clear_level(level_meters->output_peak);
  // Nothing sounds now: the keyboard stops showing keys as held until they play again.
  held_notes->clear_all_held();
}

void TolvarPlugin::reset() {
  silence_all();
  midi.reset();
  pedal_smoother.pedal = 0.0f;
  pedal_smoother.latch = 0.0f;
}

BlockCoeffs TolvarPlugin::begin_block(float tempo) {
  TolvarParams& p = *param_set;
  fx_chain->update_from_params(p.fx_params);

  const int32_t preset = p.preset.index();
  const auto current = static_cast<uint8_t>(preset >= 1 && preset <= 152 ? preset : 0);
  const uint8_t previous = last_preset;
  last_preset = current;
  // Swapped every block, so each request is seen by exactly one block.
  const bool requested = p.reset_requested.exchange(false, std::memory_order_acq_rel);
  if (requested || (previous != kNoPreset && previous != current)) silence_all();

  const int32_t shape = p.shape.index();
  const auto shape_code = static_cast<uint8_t>(shape >= 1 && shape <= 9 ? shape : 0);
  const float form = std::clamp(p.form.value(), 0.0f, 1.0f);
  // The table depends on these two alone: built again only when one moves.
  if (shape_code != table_shape || std::bit_cast<uint32_t>(form) != table_form_bits) {
    mode_table = build_mode_table(shape_code, form);
    table_shape = shape_code;
    table_form_bits = std::bit_cast<uint32_t>(form);
  }

  return make_block_coeffs(sample_rate, p.glide_time.value(), tempo);
}

void TolvarPlugin::note_on(uint8_t note, float velocity) {
  trigger_serial += 1;
  const uint64_t serial = trigger_serial;
  velocity = std::clamp(velocity, 0.0f, 1.0f);

  bool started = false;
  for (std::size_t i = 0; i < kVoiceCount; ++i) {
    Voice& v = voices[i];
    if (v.active) continue;
    v.trigger_serial = serial;
    v.trigger(i, note, velocity, *param_set, mode_table, sample_rate);
    started = true;
    break;
  }
  if (!started) {
    const bool all_pending =
        std::all_of(voices.begin(), voices.end(), [](const Voice& v) { return v.pending_restart.has_value(); });
    const uint8_t victim = all_pending ? oldest_voice(voices, 1, voices[0].trigger_serial, 0).second
                                       : steal_quietest_voice(voices);
    TOLVAR_CHECK(victim < kVoiceCount, "stolen voice index out of range");
    Voice& v = voices[victim];
    // The victim fades out over 3 ms and restarts with this note; an earlier pending note is replaced.
    v.trigger_serial = serial;
    v.pending_restart = PendingRestart{note, velocity};
    v.pending_released = false;
    v.gate = false;
  }
  held_notes->set_held(note);
}

void TolvarPlugin::apply_voice_event(const VoiceEvent& event) {
  switch (event.kind) {
    case VoiceEventKind::NoteOn:
      note_on(event.note, event.velocity);
      return;
    case VoiceEventKind::NoteOff:
      for (Voice& v : voices) release_voice_note(v, event.note);
      held_notes->clear_held(event.note);
      return;
    case VoiceEventKind::Choke:
      for (Voice& v : voices) choke_voice_note(v, event.note);
      held_notes->clear_held(event.note);
      return;
    case VoiceEventKind::Pedal:
      return;
  }
}

void TolvarPlugin::drain_gui_notes() {
  // On-screen notes bypass the controller front end: the pedal never holds their note-offs.
  held_notes->drain([this](dravik::GuiNote n) {
    if (n.is_note_off()) {
      apply_voice_event(VoiceEvent{VoiceEventKind::NoteOff, n.note(), 0.0f});
    } else {
      note_on(n.note(), n.velocity());
    }
  });
}

RenderedSample TolvarPlugin::render_sample(const BlockCoeffs& coeffs) {
  step_pedals();
  const ParamFrame frame =
      read_param_frame(*param_set, sample_rate, coeffs.tempo, midi, pedal_smoother.pedal, pedal_smoother.latch, coeffs);
  return render_frame(frame, tick_cache.update(frame, *param_set), coeffs);
}

void TolvarPlugin::step_pedals() {
  pedal_smoother.pedal = step_pedal(pedal_smoother.pedal, pedal_smoother.coefficient, midi.pedal_down);
  pedal_smoother.latch = step_pedal(pedal_smoother.latch, pedal_smoother.coefficient, midi.pedal_latch);
}

OutputStage TolvarPlugin::output_stage() {
  return OutputStage{*fx_chain, param_set->fx_params, *level_meters, *osc_buffer, output_gain};
}

RenderedSample TolvarPlugin::render_frame(const ParamFrame& frame, const RenderTick& tick, const BlockCoeffs& coeffs) {
  const VoiceSums sums = render_voices(voices, frame, tick, RestartContext{*param_set, mode_table});

  OutputStage stage = output_stage();
  RenderedSample out;
  std::tie(out.left, out.right) =
      run_output_stage(stage, sums.left, sums.right, frame, tick.mod.routes, sums.sources, midi.expression, coeffs);
  out.sources = sums.sources;
  return out;
}

namespace {

// hypotf of four pairs: the squares of floats are exact in double and their sum cannot overflow
// there, so the square root in double rounded once to float gives the library's hypotf, bit for
// bit; an infinite part gives infinity also beside a part that is not a number, as hypotf does.
inline __m128 hypot4(__m128 re, __m128 im) {
  const __m128d re_lo = _mm_cvtps_pd(re), im_lo = _mm_cvtps_pd(im);
  const __m128d re_hi = _mm_cvtps_pd(_mm_movehl_ps(re, re)), im_hi = _mm_cvtps_pd(_mm_movehl_ps(im, im));
  const __m128d lo = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(re_lo, re_lo), _mm_mul_pd(im_lo, im_lo)));
  const __m128d hi = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(re_hi, re_hi), _mm_mul_pd(im_hi, im_hi)));
  const __m128 sum = _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi));
  const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
  const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 infinite =
      _mm_or_ps(_mm_cmpeq_ps(_mm_and_ps(re, abs_mask), inf), _mm_cmpeq_ps(_mm_and_ps(im, abs_mask), inf));
  return _mm_or_ps(_mm_and_ps(infinite, inf), _mm_andnot_ps(infinite, sum));
}

}  // namespace

void TolvarPlugin::publish_block(const ModSourceValues& sources) {
  // Mode levels: the loudest active voice per mode, |z| / (2 pi) capped at 1 (a level that is not
  // a number leaves the mode's as it is).
  alignas(16) std::array<float, ModalBank::kModes> levels{};
  const __m128 scale = _mm_set1_ps(0.15915494f), one = _mm_set1_ps(1.0f);
  for (const Voice& v : voices) {
    if (!v.active) continue;
    for (std::size_t m = 0; m < ModalBank::kModes; m += 4) {
      const __m128 level =
          _mm_mul_ps(hypot4(_mm_loadu_ps(&v.bank.state_re[m]), _mm_loadu_ps(&v.bank.state_im[m])), scale);
      const __m128 capped = _mm_min_ps(one, level);  // 1 < level ? 1 : level, so NaN stays NaN
      const __m128 old = _mm_load_ps(&levels[m]);
      const __m128 louder = _mm_cmplt_ps(old, capped);  // false where level is not a number
      _mm_store_ps(&levels[m], _mm_or_ps(_mm_and_ps(louder, capped), _mm_andnot_ps(louder, old)));
    }
  }
  mode_levels->store(levels.data(), levels.size());

  mod_source_values->store(sources.data(), sources.size());

  std::array<float, kModOffsetCount> offsets{};
  for (const dravik::SlotSnapshot& slot : read_slot_snapshots(*param_set)) {
    if (slot.bypass || slot.destination == 0 || slot.destination >= kModOffsetCount) continue;
    if (slot.amount == 0.0f || !std::isfinite(slot.amount) || slot.source >= kModSourceCount) continue;
    float s = sources[slot.source];
    if (slot.flip) s = is_unipolar(slot.source) ? 2.0f * s - 1.0f : (s + 1.0f) / 2.0f;
    if (slot.via < kModSourceCount) s *= sources[slot.via];
    offsets[slot.destination] += slot.amount * s;
  }
  mod_offsets->store(offsets.data(), offsets.size());
}

void TolvarPlugin::flush_run(float* left, float* right, const BlockCoeffs& coeffs) {
  OutputStage stage = output_stage();
  run_output_stage_block(stage, run_left.data(), run_right.data(), run_length, run_fx, run_gain.data(),
                         run_expression.data(), coeffs);
  if (left != nullptr) std::memcpy(left + run_start, run_left.data(), run_length * sizeof(float));
  if (right != nullptr) std::memcpy(right + run_start, run_right.data(), run_length * sizeof(float));
  run_length = 0;
}

void TolvarPlugin::render_quiet(float* left, float* right, uint32_t start, uint32_t end, const ParamFrame& frame,
                                const BlockCoeffs& coeffs) {
  if (run_length > 0) flush_run(left, right, coeffs);
  OutputStage stage = output_stage();
  if (run_output_stage_silence(stage, left != nullptr ? left + start : nullptr, right != nullptr ? right + start : nullptr,
                               end - start, frame.fx, midi.expression, coeffs))
    return;
  for (uint32_t i = start; i < end;) {
    const uint32_t m = std::min(end - i, kFxRun);
    run_start = i;
    run_length = m;
    run_fx = frame.fx;
    std::fill_n(run_left.begin(), m, 0.0f);
    std::fill_n(run_right.begin(), m, 0.0f);
    std::fill_n(run_gain.begin(), m, frame.gain);
    std::fill_n(run_expression.begin(), m, midi.expression);
    flush_run(left, right, coeffs);
    i += m;
  }
}

bool TolvarPlugin::any_voice_active() const {
  return std::any_of(voices.begin(), voices.end(), [](const Voice& v) { return v.active; });
}

bool TolvarPlugin::at_rest(const BlockCoeffs& coeffs) const {
  // The block ended in a quiet stretch (no voice, frame and pedals at rest, no route to an effect),
  // the expression smoothing sits on its fixed point and every effect rests on silence.
  if (!quiet_end || last_fx == nullptr) return false;
  if (output_gain + (midi.expression - output_gain) * coeffs.gain_smooth != output_gain) return false;
  return fx_chain->rests_silent(*last_fx);
}

host::ProcessStatus TolvarPlugin::process(host::Buffer& buffer, host::ProcessContext& context) {
  const std::optional<double> host_tempo = context.transport_tempo();
  const float tempo = host_tempo ? static_cast<float>(*host_tempo) : 120.0f;
  const BlockCoeffs coeffs = begin_block(tempo);

  const uint32_t latency = fx_chain->latency();
  if (latency != last_latency) {
    last_latency = latency;
    context.set_latency_samples(latency);
  }

  drain_gui_notes();

  // The floating-point control bits stay as they are through the block.
  const uint64_t float_mode = modal_bank_float_mode();

  ModSourceValues kept{};
  kept[dravik::enum_index(dravik::ModSource::Pedal)] = pedal_smoother.pedal;
  kept[dravik::enum_index(dravik::ModSource::PedalLatch)] = pedal_smoother.latch;

  // The host layer cuts its blocks at parameter changes, so the frame may rest within this one.
  frame_reader.begin_block();
  quiet_end = false;
  last_fx = nullptr;
  float* left = buffer.channel_count > 0 ? buffer.channels[0] : nullptr;
  float* right = buffer.channel_count > 1 ? buffer.channels[1] : nullptr;
  std::optional<host::NoteEvent> next = context.next_note_event();
  for (uint32_t i = 0; i < buffer.samples; ++i) {
    while (next && next->offset <= i) {
      VoiceEvents events = midi.handle_event(*next);
      while (const std::optional<VoiceEvent> e = events.next()) apply_voice_event(*e);
      next = context.next_note_event();
    }
    step_pedals();
    const ParamFrame& frame = frame_reader.read(*param_set, sample_rate, coeffs.tempo, midi, pedal_smoother.pedal,
                                                pedal_smoother.latch, coeffs);
    // A reused frame has the parameter values of the sample before, so the tick made from them (and
    // from the LFO delays, plain values taken at the block start like the frame's) stands as well.
    const RenderTick& tick = frame_reader.reused() ? tick_cache.current() : tick_cache.update(frame, *param_set);
    // The block-wide source values move this sample's effect values when a route reaches them;
    // otherwise only the last sample's reach the editor.
    const bool fx_routes = tick.mod.fx_routed;
    // No voice sounds and, up to the next event, nothing moves: the frame rests (later reads give it
    // again), the pedals rest (their steps leave them), no route reaches the effects. Every sample
    // of the stretch is the voices' silence through the output stage.
    last_fx = &frame.fx;
    if (fx_runs && !fx_routes && frame_reader.resting() && pedals_rest(pedal_smoother, midi) && !any_voice_active()) {
      const uint32_t end = next ? std::min(next->offset, buffer.samples) : buffer.samples;
      render_quiet(left, right, i, end, frame, coeffs);
      kept = controller_sources(frame);
      quiet_end = end == buffer.samples;
      i = end - 1;
      continue;
    }
    quiet_end = false;
    const BlockSources wanted =
        fx_routes || i + 1 == buffer.samples ? BlockSources::All : BlockSources::None;
    const VoiceSums sums =
        render_voices(voices, frame, tick, RestartContext{*param_set, mode_table}, wanted, float_mode);
    kept = sums.sources;
    // A sample joins the run when it plays the run's effect values (a reused frame has those of
    // the sample before) and no route moves them.
    const bool joins = fx_runs && !fx_routes;
    if (run_length > 0 &&
        (!joins || run_length == kFxRun ||
         (!frame_reader.reused() && !dravik::same_bytes<sizeof run_fx>(&frame.fx, &run_fx))))
      flush_run(left, right, coeffs);
    if (joins) {
      if (run_length == 0) {
        run_start = i;
        run_fx = frame.fx;
      }
      run_left[run_length] = sums.left;
      run_right[run_length] = sums.right;
      run_gain[run_length] = frame.gain;
      run_expression[run_length] = midi.expression;
      ++run_length;
      continue;
    }
    OutputStage stage = output_stage();
    const auto [l, r] =
        run_output_stage(stage, sums.left, sums.right, frame, tick.mod.routes, sums.sources, midi.expression, coeffs);
    if (left != nullptr) left[i] = l;
    if (right != nullptr) right[i] = r;
  }
  if (run_length > 0) flush_run(left, right, coeffs);
  // Events at or past the block's end (all of them in a block of 0 samples) still take effect, so
  // a note-off there is not lost; the block does not end at rest then.
  const bool no_late_events = !next;
  while (next) {
    VoiceEvents events = midi.handle_event(*next);
    while (const std::optional<VoiceEvent> e = events.next()) apply_voice_event(*e);
    next = context.next_note_event();
  }

  const bool rest = no_late_events && at_rest(coeffs);
  publish_block(kept);
  refresh->store(true, std::memory_order_release);
  return rest ? host::ProcessStatus::Sleep : host::ProcessStatus::KeepAlive;
}

}  // namespace tolvar
