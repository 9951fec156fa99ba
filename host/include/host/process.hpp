#pragma once
// What the host layer hands a plug-in for one block: the output buffer, the timed note and
// controller events, the transport tempo and the latency report.

#include <cstdint>
#include <optional>

namespace host {

enum class ProcessStatus : uint8_t {
  KeepAlive = 0,  // keep calling process, even while the output is silent
  // This block ended silent with nothing left to sound (no note, no tail, nothing pending): the
  // output stays silent until the next event, so the host may stop calling process until then.
  Sleep = 1,
};

// Output channels of one block: channel 0 left, 1 right; there are no inputs.
struct Buffer {
  float* const* channels = nullptr;
  uint32_t channel_count = 0;  // 0, 1 or 2
  uint32_t samples = 0;        // may be 0
};

enum class NoteEventKind : uint8_t {
  NoteOn,           // note, value = velocity 0..1 (> 0)
  NoteOff,          // note, or kNoNote for every note
  Choke,            // note, or kNoNote for every note
  ChannelPressure,  // value 0..1
  PitchBend,        // value 0..1, centre 0.5
  Controller,       // controller number, value 0..1
};

constexpr uint8_t kNoNote = 255;

struct NoteEvent {
  uint32_t offset = 0;  // sample offset inside the block handed to the plug-in
  NoteEventKind kind = NoteEventKind::NoteOn;
  uint8_t note = kNoNote;  // 0..127
  uint8_t controller = 0;  // 0..127, Controller only
  float value = 0.0f;
};

class Instance;

// Per call of Plugin::process. The events are in time order; channels are not distinguished.
class ProcessContext {
 public:
  // The host's tempo in beats per minute, when it gives one.
  std::optional<double> transport_tempo() const {
    if (!has_tempo_) return std::nullopt;
    return tempo_;
  }

  // The next timed event of the block, or none once all are taken.
  std::optional<NoteEvent> next_note_event() {
    if (next_ == end_) return std::nullopt;
    NoteEvent e = *next_++;
    e.offset -= offset_base_;
    return e;
  }

  // Reports the plug-in's latency; the host is told only when it differs from the last report.
  void set_latency_samples(uint32_t samples);

 private:
  friend class Instance;
  const NoteEvent* next_ = nullptr;
  const NoteEvent* end_ = nullptr;
  uint32_t offset_base_ = 0;
  bool has_tempo_ = false;
  double tempo_ = 0.0;
  Instance* instance_ = nullptr;
};

}  // namespace host
