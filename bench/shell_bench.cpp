// The plug-in shell's per-block work: a block with note and controller events for 16 voices
// through the host layer's instance, the steal search over 16 ringing voices, and the
// after-block publishing of mode levels and modulation offsets.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/instance.hpp"
#include "src/lib/plugin.hpp"

namespace {

using host::NoteEvent;
using host::NoteEventKind;

// Every voice rings: 64 modes with non-zero state, as the steal search and the mode levels see them.
void ring_all(tolvar::TolvarPlugin& p) {
  for (std::size_t i = 0; i < tolvar::kVoiceCount; ++i) {
    tolvar::Voice& v = p.voices[i];
    v.active = true;
    v.gate = i % 2 == 0;
    v.trigger_serial = i + 1;
    v.bank.mode_count = 64;
    for (std::size_t k = 0; k < 64; ++k) {
      v.bank.gain_mono[k] = 0.01f * static_cast<float>(k + 1);
      v.bank.state_re[k] = 0.001f * static_cast<float>(i + k);
      v.bank.state_im[k] = -0.002f * static_cast<float>(k);
    }
  }
}

void BM_ShellBlockWithNotes(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  host::SilentHostCallbacks callbacks;
  auto owned = std::make_unique<tolvar::TolvarPlugin>();
  host::Instance inst(std::move(owned), callbacks);
  inst.activate(host::AudioSetup{48000.0f, 1, 4096});
  inst.start_processing();
  std::vector<float> left(n), right(n);
  float* ch[2] = {left.data(), right.data()};
  uint32_t block = 0;
  for (auto _ : state) {
    // 16 note-ons spread over the block (stealing once all voices are taken), pedal and wheel.
    for (uint32_t k = 0; k < 16; ++k) {
      const uint32_t at = k * n / 16;
      inst.push_note(at, NoteEvent{at, NoteEventKind::NoteOn, static_cast<uint8_t>(36 + (block * 16 + k) % 60), 0, 0.7f});
    }
    inst.push_note(n / 2, NoteEvent{n / 2, NoteEventKind::Controller, host::kNoNote, 64, block % 2 ? 1.0f : 0.0f});
    inst.push_note(n / 2, NoteEvent{n / 2, NoteEventKind::Controller, host::kNoNote, 1, 0.5f});
    inst.push_note(n - 1, NoteEvent{n - 1, NoteEventKind::NoteOff, static_cast<uint8_t>(36 + (block * 16) % 60), 0, 0.0f});
    inst.process(host::Buffer{ch, 2, n});
    benchmark::DoNotOptimize(left.data());
    ++block;
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_ShellBlockWithNotes)->Arg(64)->Arg(512);

void BM_StealQuietestVoice(benchmark::State& state) {
  auto p = std::make_unique<tolvar::TolvarPlugin>();
  ring_all(*p);
  for (auto _ : state) benchmark::DoNotOptimize(tolvar::steal_quietest_voice(p->voices));
}
BENCHMARK(BM_StealQuietestVoice);

void BM_PublishBlock(benchmark::State& state) {
  auto p = std::make_unique<tolvar::TolvarPlugin>();
  ring_all(*p);
  tolvar::ModSourceValues sources{};
  sources[dravik::enum_index(dravik::ModSource::Lfo1)] = 0.3f;
  for (auto _ : state) {
    p->publish_block(sources);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PublishBlock);

}  // namespace
