#pragma once
// The voice render: one sample of every active voice, in a fixed order per voice
//
//   modulation (envelopes, LFOs, matrix) -> form, pitch, level -> inline generator (Impulse,
//   Noise, Air) -> loop read -> release damping -> feed and force -> mode refresh every 16
//   samples -> contact exciter -> bank step -> voice gain, body, loop output, pan -> 3 ms fade ->
//   loop write -> restart or end of a fade -> loop tail control -> end of voice -> recovery from
//   a non-finite sample
//
// plus the values the editor shows: the largest envelope levels and the most recent voice's
// LFOs, velocity, key and random value. Nothing here allocates, locks or logs.
#include <cstdint>
#include <optional>
#include <span>

#include "src/dsp/feedback.hpp"
#include "src/engine/exciter.hpp"
#include "src/engine/param_frame.hpp"
#include "src/engine/voice.hpp"
#include "src/engine/voice_mod.hpp"

namespace tolvar {

class TolvarParams;

// What every voice shares in one sample.
struct RenderTick {
  ModTick mod;
  ColourTilt tilt;
  LoopConstants loop;
  // The start values of every voice's offsets in the sample (shared_offsets of mod's routes with
  // the frame's controller values), numbered (from 1 on) on every change of them or of mod, so
  // that a voice can tell them from others.
  VoiceOffsets start{};
  uint64_t start_serial = 0;
  // The bits of the frame's body type, size, damping, key tracking and sample rate, numbered (from
  // 1 on) on every change, so that a voice's body can tell them from others.
  std::array<uint32_t, 5> body_key{};
  uint64_t body_serial = 0;
};

// Once per sample, before the voices. Reads the LFO delays from the parameters.
RenderTick make_render_tick(const ParamFrame& frame, const TolvarParams& params) noexcept;

// The loop values of the frame.
LoopFrame loop_frame(const ParamFrame& frame) noexcept;

// make_render_tick with memory, for consecutive samples: each of the tick's three parts (voice
// modulation, Colour tilt, loop constants) is worked out again only when the values it is made
// from differ, bit for bit, from those of the previous call, so the tick is always the one
// make_render_tick gives. With the parameters at rest, a sample reuses all three.
class RenderTickCache {
 public:
  // Once per sample, before the voices. Reads the LFO delays from the parameters.
  const RenderTick& update(const ParamFrame& frame, const TolvarParams& params) noexcept;
  // The next update works everything out.
  void invalidate() noexcept { valid_ = 0; }
  // The tick of the last update.
  const RenderTick& current() const noexcept { return tick_; }

 private:
  // Bit patterns of the inputs: envelope times (8), LFO rates (2), sample rate, LFO delays (2),
  // and per slot its amount and its other fields packed in one word.
  using ModKey = std::array<uint32_t, 13 + 2 * 8>;
  using TiltKey = std::array<uint32_t, 2>;
  using LoopKey = std::array<uint32_t, 13>;
  using StartKey = std::array<uint32_t, dravik::kModSourceCount>;  // the controller values

  RenderTick tick_{};
  ModKey mod_key_{};
  TiltKey tilt_key_{};
  LoopKey loop_key_{};
  StartKey start_key_{};
  uint32_t valid_ = 0;  // bits: modulation, tilt, loop, start values, body
};

// exciter_busy for a voice whose kind the caller knows to be Mallet or Pluck (without the switch
// over every kind: the render asks twice per sample).
inline bool struck_busy(const Voice& v, ExciterKind kind) noexcept {
  return kind == ExciterKind::Mallet ? v.contact_pending || !v.mallet.done || v.flam_countdown != 0
                                     : v.contact_pending || !v.pluck.done;
}

// Whether the voice's exciter still puts energy in (the negation of "done").
inline bool exciter_busy(const Voice& v) noexcept {
  switch (v.exciter_kind) {
    case ExciterKind::Mallet:
    case ExciterKind::Pluck: return struck_busy(v, v.exciter_kind);
    case ExciterKind::Reed: return v.gate || v.reed_level > 0.0f;
    case ExciterKind::Bow:
    case ExciterKind::Scrape: return v.gate || v.friction_level > 0.0f;
    case ExciterKind::Impulse:
    case ExciterKind::Noise:
    case ExciterKind::Air:
    default: return v.gate && v.exciter.remaining != 0;
  }
}

struct VoiceSample {
  float left = 0.0f;
  float right = 0.0f;
  ModSourceValues sources{};  // this voice's 13 source values of the sample
};

// What a restart needs: the parameters and the plug-in's mode table of this block.
struct RestartContext {
  const TolvarParams& params;
  const ModeTable& table;
};

// One sample of one active voice. A voice that ends here is left inactive; one whose output was
// not finite is cleared and gives 0.
VoiceSample render_voice(Voice& voice, const ParamFrame& frame, const RenderTick& tick,
                         const RestartContext& restart) noexcept;

struct VoiceSums {
  float left = 0.0f;
  float right = 0.0f;
  ModSourceValues sources{};  // block-wide values for the editor and the effect destinations
};

// Whether a caller takes the block-wide source values from render_voices (with None, `sources`
// holds the controllers' values only). Gathering them costs every voice a little, and the most
// recent voice's LFO values a sine each at the Sine shape; the plug-in needs them only on the
// samples whose effect values they move and on the last sample of a block, which the editor shows.
enum class BlockSources : uint8_t { All, None };

// Every active voice in index order, summed. The voices are taken up to 16 at a time in phases
// (the fronts of their samples, their loop reads side by side, what goes into their banks, their
// contact exciters with the Bow and Scrape ones side by side, their bank steps, their bodies,
// their outputs);
// each voice's sample is the one render_voice gives it, and the sums add them in index order.
// float_mode: modal_bank_float_mode() as the caller read it under the control bits in force (a
// caller that renders many samples under the same bits reads them once); without it, read here.
VoiceSums render_voices(std::span<Voice> voices, const ParamFrame& frame, const RenderTick& tick,
                        const RestartContext& restart, BlockSources wanted = BlockSources::All,
                        std::optional<uint64_t> float_mode = std::nullopt) noexcept;
// render_voices runs the AVX2 build at kernel_level Avx2 and above, else the baseline.

}  // namespace tolvar
