// The host layer's per-block work around the plug-in: event ordering and cutting a host block at
// parameter events, with a plug-in that does nothing but take its notes.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/block_splitter.hpp"
#include "core/instance.hpp"
#include "host/param_builders.hpp"
#include "host/params.hpp"

namespace {

using namespace host;

// Only A has a smoother, so parameter changes that alternate between the two entries exercise a
// smoothed and an unsmoothed parameter.
struct BenchParams final : Params {
  FloatParam a{param_with_smoother(float_param_new("A", 0.5f, FloatParamRange::linear(0, 1)),
                                   SmoothStyle::linear(20))};
  FloatParam b{float_param_new("B", 0.5f, FloatParamRange::linear(0, 1))};
  std::vector<ParamListEntry> params_list() override { return {{"a", a, ""}, {"b", b, ""}}; }
};

class NullPlugin final : public Plugin {
 public:
  std::shared_ptr<Params> params() const override { return p_; }
  bool initialize(const AudioSetup&) override { return true; }
  void reset() override {}
  ProcessStatus process(Buffer& buffer, ProcessContext& context) override {
    while (auto e = context.next_note_event()) benchmark::DoNotOptimize(e->offset);
    // These writes cost the same 2 × 512 floats however many events arrive, so the {0, 0} case
    // gives the floor to compare the others with.
    for (uint32_t c = 0; c < buffer.channel_count; ++c) {
      for (uint32_t i = 0; i < buffer.samples; ++i) buffer.channels[c][i] = 0.0f;
    }
    return ProcessStatus::KeepAlive;
  }

 private:
  std::shared_ptr<BenchParams> p_ = std::make_shared<BenchParams>();
};

// A 512-sample stereo block with range(0) notes and range(1) parameter changes spread over it.
void BM_InstanceProcess(benchmark::State& state) {
  SilentHostCallbacks callbacks;
  // The callbacks are declared before the instance, so they are destroyed after it.
  Instance instance(std::make_unique<NullPlugin>(), callbacks);
  instance.activate(AudioSetup{48000.0f, 1, 512});
  instance.start_processing();
  const auto notes = static_cast<uint32_t>(state.range(0));
  const auto params = static_cast<uint32_t>(state.range(1));
  std::vector<float> left(512), right(512);
  float* channels[2] = {left.data(), right.data()};
  NoteEvent on;
  on.kind = NoteEventKind::NoteOn;
  on.note = 60;
  on.value = 1.0f;
  for (auto _ : state) {
    // Integer division keeps every offset below 512: 16 notes land at 0, 30, 60 and so on up to
    // 451.
    for (uint32_t i = 0; i < notes; ++i) instance.push_note(i * 512 / (notes + 1), on);
    for (uint32_t i = 0; i < params; ++i) {
      // The added 1 keeps the first change off sample 0, so 8 changes land at 1, 57, 114 and so on
      // up to 399. They are pushed after all the notes, so the pushes as a whole are not in time
      // order. With 64 of each, every note has a change one sample behind it.
      instance.push_param_value(i * 512 / (params + 1) + 1, i % 2, (i % 10) / 10.0);
    }
    instance.process(Buffer{channels, 2, 512});
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_InstanceProcess)->Args({0, 0})->Args({16, 0})->Args({16, 8})->Args({64, 64});

// Ordering a block's events: already in time order (the usual case) and reversed.
void BM_OrderBlockEvents(benchmark::State& state) {
  const auto n = static_cast<uint32_t>(state.range(0));
  const bool reversed = state.range(1) != 0;
  std::vector<HostEvent> source(n), events(n), scratch(n);
  // Reversed, 64 events get offsets 64 down to 1. The largest n here is 1024, so the modulo
  // changes nothing and no two offsets are equal.
  for (uint32_t i = 0; i < n; ++i) source[i].offset = reversed ? (n - i) % 4096 : i % 4096;
  for (auto _ : state) {
    // Ordering leaves its result in events, so each iteration must start from a fresh copy or the
    // reversed case would be reversed only once. The copy is part of the measured time.
    events = source;
    order_block_events(events, scratch, 4096);
    benchmark::DoNotOptimize(events.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_OrderBlockEvents)->Args({64, 0})->Args({64, 1})->Args({1024, 0})->Args({1024, 1});

}  // namespace
