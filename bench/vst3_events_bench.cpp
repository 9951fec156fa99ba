// The VST3 wrapper turns each block's host events and mapped-controller points into the host
// layer's timed events. Figures per event, for a dense block.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "vst3/events.hpp"
#include "vst3/midi_mapping.hpp"

namespace {

using namespace host::vst3;

constexpr int kBlock = 512;

void BM_Vst3NoteEvents(benchmark::State& state) {
  std::vector<Event> events(256);
  for (size_t i = 0; i < events.size(); ++i) {
    Event& e = events[i];
    e = Event{};
    e.sampleOffset = static_cast<int32_t>(i * 2);
    e.type = (i % 2 == 0) ? Event::kNoteOnEvent : Event::kNoteOffEvent;
    e.noteOn.pitch = static_cast<int16_t>(i % 128);
    e.noteOn.velocity = (i % 4 == 0) ? 0.0f : 0.8f;
  }
  std::array<host::NoteEvent, 256> out{};
  for (auto _ : state) {
    size_t n = 0;
    for (const Event& e : events) {
      if (const auto note = note_event_from(e, kBlock)) out[n++] = *note;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(events.size()));
}
BENCHMARK(BM_Vst3NoteEvents);

void BM_Vst3MappedControllerPoints(benchmark::State& state) {
  // Eight mapped controllers on one channel, 32 points each.
  std::array<host::NoteEvent, 256> out{};
  for (auto _ : state) {
    size_t n = 0;
    for (uint32_t slot = 0; slot < kMidiSlotsPerChannel; ++slot) {
      const ParamID id = midi_param_id(slot);
      for (int32_t p = 0; p < 32; ++p) {
        const uint32_t at = clamp_offset(p * 16, kBlock);
        if (const auto e = midi_param_event(id, p / 32.0, at)) out[n++] = *e;
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 256);
}
BENCHMARK(BM_Vst3MappedControllerPoints);

}  // namespace
