#pragma once
// TolvarPlugin: the object the host layer owns per instance.
//
//   construction / initialize / reset   defaults, sample-rate set-up (delay lines, effect chain),
//                                       silencing that keeps the controller values
//   process                             begin_block, latency report, on-screen notes, then per
//                                       sample: host events through the controller front end
//                                       and the voices; the output stage per sample, or per run
//                                       of samples sharing their effect values (flush_run);
//                                       after the block the editor's arrays and the refresh flag
//   note_on and the voice events        voice allocation and stealing, note-off, choke
//   editor_shared                       the handles the editor takes
//
// Everything after construction and initialize runs on the audio thread and allocates nothing.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "dravik/src/effects/chain.hpp"
#include "dravik/src/held_notes.hpp"
#include "dravik/src/level_meters.hpp"
#include "dravik/src/osc_buffer.hpp"
#include "dravik/src/params/velocity.hpp"
#include "dravik/src/shared_floats.hpp"
#include "host/editor.hpp"
#include "host/plugin.hpp"
#include "src/dsp/mode_table.hpp"
#include "src/engine/block_coeffs.hpp"
#include "src/engine/voice.hpp"
#include "src/engine/voice_mod.hpp"
#include "src/engine/voice_render.hpp"
#include "src/lib/editor_shared.hpp"
#include "src/lib/midi_input.hpp"
#include "src/lib/voice_alloc.hpp"
#include "src/params/params.hpp"

namespace tolvar {

struct OutputStage;

inline constexpr std::size_t kVoiceCount = 16;
inline constexpr std::size_t kModOffsetCount = 64;
inline constexpr uint8_t kNoPreset = 255;
// The editor's logical size at zoom 1.
inline constexpr float kEditorWidth = 1100.0f;
inline constexpr float kEditorHeight = 700.0f;

// ModSourceValues holds the modulation sources in ModSource order.
inline constexpr std::size_t kModSourceCount = dravik::kModSourceCount;

// One rendered sample: the stereo output and the 13 modulation-source values for the editor.
struct RenderedSample {
  float left = 0.0f;
  float right = 0.0f;
  ModSourceValues sources{};
};

class TolvarPlugin final : public host::Plugin {
 public:
  TolvarPlugin();

  // host::Plugin
  std::shared_ptr<host::Params> params() const override { return param_set; }
  std::shared_ptr<host::Editor> editor() override;
  std::shared_ptr<std::atomic<bool>> editor_refresh() const override { return refresh; }
  bool initialize(const host::AudioSetup& setup) override;
  uint32_t activation_latency() const override { return last_latency; }
  void reset() override;
  host::ProcessStatus process(host::Buffer& buffer, host::ProcessContext& context) override;

  // Block start: effect order and switches, the preset and reset check (silencing), the mode
  // table, the block's coefficients.
  BlockCoeffs begin_block(float tempo);
  // Replays the on-screen keyboard's queued notes (one try of the queue's lock).
  void drain_gui_notes();
  // Starts a note on a free voice, or steals one that restarts with it after its fade.
  void note_on(uint8_t note, float velocity);
  void apply_voice_event(const VoiceEvent& event);
  // Every voice silenced, the effects reset, the meters and the held-note mask cleared.
  void silence_all();
  // One output sample and the modulation-source values of this sample: the pedal smoothing, the
  // parameter frame of this sample, then render_frame. process does the same, with the frame from
  // its block's frame reader.
  RenderedSample render_sample(const BlockCoeffs& coeffs);
  // One step of the two smoothed pedal values.
  void step_pedals();
  // The voices and the output stage with this sample's frame and the tick made from it.
  RenderedSample render_frame(const ParamFrame& frame, const RenderTick& tick, const BlockCoeffs& coeffs);
  // After the block: mode levels, modulation-source values and modulation offsets.
  void publish_block(const ModSourceValues& sources);

  EditorShared editor_shared() const;
  // The latency last reported to the host.
  uint32_t reported_latency() const { return last_latency; }

  std::array<Voice, kVoiceCount> voices;
  std::shared_ptr<TolvarParams> param_set;        // the parameter set, shared with the editor
  std::shared_ptr<host::EditorWindowState> window_state;  // logical kEditorWidth x kEditorHeight, scale 1, closed
  std::shared_ptr<std::atomic<bool>> refresh;     // editor_refresh: rebuild the editor's views
  std::shared_ptr<dravik::HeldNotes> held_notes;
  std::shared_ptr<dravik::OscBuffer> osc_buffer;
  std::shared_ptr<dravik::SharedFloats> mode_levels;
  std::shared_ptr<dravik::LevelMeters> level_meters;
  std::shared_ptr<dravik::SharedFloats> mod_source_values;
  std::shared_ptr<dravik::SharedFloats> mod_offsets;
  ModeTable mode_table;
  std::unique_ptr<dravik::FxChain> fx_chain;  // replaced whole when the sample rate changes
  MidiInputState midi;
  dravik::PedalSmoother pedal_smoother;
  uint64_t trigger_serial = 0;
  float sample_rate = 44100.0f;
  float output_gain = 1.0f;
  // The per-sample values every voice shares, kept while their inputs stay the same.
  RenderTickCache tick_cache;
  // The frames of process's samples (see BlockFrameReader).
  BlockFrameReader frame_reader;
  uint8_t last_preset = kNoPreset;
  uint32_t last_latency = 0;
  // The shape code and the bits of the form the mode table was built from (none yet: 255).
  uint8_t table_shape = 255;
  uint32_t table_form_bits = 0;

  // Effect runs: process gathers the voice sums of consecutive samples whose effect values are the
  // same and whose routes reach no effect, with each sample's gain and expression, and puts them
  // through the output stage together (run_output_stage_block). Off: every sample through
  // run_output_stage, as render_frame does (the tests compare the two).
  bool fx_runs = true;
  static constexpr uint32_t kFxRun = dravik::FxChain::kMaxRun;
  std::array<float, kFxRun> run_left{}, run_right{}, run_gain{}, run_expression{};
  dravik::FxValues run_fx{};
  uint32_t run_start = 0;   // the block index of the run's first sample
  uint32_t run_length = 0;  // 0: no run gathered

 private:
  // Puts the gathered run through the output stage and writes it to the block's channels.
  void flush_run(float* left, float* right, const BlockCoeffs& coeffs);
  // Samples [start, end) of the block with no voice sounding: silence through the output stage with
  // the frame's values, in runs.
  void render_quiet(float* left, float* right, uint32_t start, uint32_t end, const ParamFrame& frame,
                    const BlockCoeffs& coeffs);
  bool any_voice_active() const;
  // Whether the block ended with nothing left to sound or to move (see process).
  bool at_rest(const BlockCoeffs& coeffs) const;
  bool quiet_end = false;                         // the block's last sample was in a quiet stretch
  const dravik::FxValues* last_fx = nullptr;      // the effect values of the block's last frame
  // The output stage over this plug-in's effects, meters, oscilloscope and output gain.
  OutputStage output_stage();
};

}  // namespace tolvar
