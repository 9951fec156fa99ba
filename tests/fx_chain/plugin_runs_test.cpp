// The plug-in's process with effect runs against the same plug-in with every sample through the
// per-sample output stage: the same notes, controller events and parameter changes must give the
// same output samples, meters, oscilloscope and expression gain, to the bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/instance.hpp"
#include "src/lib/plugin.hpp"
#include "tests/common/alloc_counter.hpp"

namespace tolvar {
namespace {

constexpr float kRate = 48000.0f;

struct QuietCallbacks final : host::HostCallbacks {
  host::PluginApi plugin_api() const override { return host::PluginApi::Clap; }
  void gesture_begin(uint32_t) override {}
  void gesture_value(uint32_t, double) override {}
  void gesture_end(uint32_t) override {}
  void request_flush() override {}
  void latency_changed(uint32_t) override {}
  void request_main_thread() override {}
};

// A plug-in inside a host instance, all eight effects on at half mix, the feedback loop and body
// on; `runs` says whether process gathers effect runs.
struct Rig {
  explicit Rig(bool runs) {
    auto p = std::make_unique<TolvarPlugin>();
    plugin = p.get();
    plugin->fx_runs = runs;
    TolvarParams& params = *plugin->param_set;
    params.exciter.set_plain(1);
    params.mode_count.set_plain(24);
    params.loop_amount.set_plain(0.3f, 0.0f);
    params.body.set_plain(1);
    params.body_amount.set_plain(0.5f, 0.0f);
    dravik::FxParams& fx = params.fx_params;
    for (int k = 0; k < 8; ++k) fx.on(static_cast<dravik::FxKind>(k)).set_plain(true);
    for (host::FloatParam* mix : {&fx.filter.mix, &fx.dist.mix, &fx.chorus.mix, &fx.flanger.mix, &fx.delay.mix,
                                  &fx.reverb.mix, &fx.eq.mix, &fx.rotary.mix})
      mix->set_plain(0.5f, 0.0f);
    instance = std::make_unique<host::Instance>(std::move(p), callbacks);
    instance->activate(host::AudioSetup{kRate, 1, 512});
    instance->start_processing();
  }
  QuietCallbacks callbacks;
  TolvarPlugin* plugin = nullptr;
  std::unique_ptr<host::Instance> instance;
};

host::NoteEvent note_on(uint8_t note) {
  host::NoteEvent e;
  e.kind = host::NoteEventKind::NoteOn;
  e.note = note;
  e.value = 0.8f;
  return e;
}

host::NoteEvent controller(uint8_t number, float value) {
  host::NoteEvent e;
  e.kind = host::NoteEventKind::Controller;
  e.controller = number;
  e.value = value;
  return e;
}

// One host block: what to do to the rig before it, and its length.
struct Block {
  uint32_t samples;
  std::function<void(Rig&)> before;
};

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(PluginEffectRuns, ProcessGivesTheSamplesOfThePerSampleStage) {
  // Route slot 1: LFO 1 to the filter cutoff (an effect destination), amount 0 until switched on.
  auto route = [](float amount) {
    return [amount](Rig& r) {
      dravik::ModSlotParams& slot = r.plugin->param_set->mod_slots[0];
      slot.src.set_plain(2);   // LFO 1
      slot.dst.set_plain(10);  // Filter Cutoff
      slot.amt.set_plain(amount, 0.0f);
    };
  };
  const std::vector<Block> blocks = {
      {256, [](Rig& r) { for (uint8_t n : {48, 55, 60, 64}) r.instance->push_note(3, note_on(n)); }},
      {256, {}},
      {512, {}},
      // Expression moves inside a block, so samples of one run carry different expressions.
      {300, [](Rig& r) { r.instance->push_note(37, controller(11, 0.4f)); r.instance->push_note(201, controller(11, 0.9f)); }},
      {256, [](Rig& r) { r.instance->push_note(100, note_on(67)); }},
      // An effect switched off and on again while the runs go on.
      {256, [](Rig& r) { r.plugin->param_set->fx_params.on(dravik::FxKind::Distortion).set_plain(false); }},
      {128, {}},
      {256, [](Rig& r) { r.plugin->param_set->fx_params.on(dravik::FxKind::Distortion).set_plain(true); }},
      // A mix that glides (its smoother moves every sample, so no two samples share their values),
      // then rests, then drops to 0 at once.
      {512, [](Rig& r) { r.plugin->param_set->fx_params.reverb.mix.set_plain(0.9f, kRate); }},
      {512, {}},
      {256, [](Rig& r) { r.plugin->param_set->fx_params.chorus.mix.set_plain(0.0f, 0.0f); }},
      // A modulated effect destination: every sample through the per-sample stage, then back.
      {512, route(0.6f)},
      {256, {}},
      {512, route(0.0f)},
      {256, [](Rig& r) { r.plugin->param_set->fx_params.dist.shape.set_plain(2); }},
      {333, {}},
  };

  Rig runs(true), plain(false);
  uint32_t at = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const Block& block = blocks[b];
    std::vector<float> out[2][2];
    for (int w = 0; w < 2; ++w) {
      Rig& rig = w == 0 ? runs : plain;
      if (block.before) block.before(rig);
      out[w][0].assign(block.samples, 0.0f);
      out[w][1].assign(block.samples, 0.0f);
      float* channels[2] = {out[w][0].data(), out[w][1].data()};
      rig.instance->process(host::Buffer{channels, 2, block.samples});
    }
    for (uint32_t j = 0; j < block.samples; ++j) {
      for (int c = 0; c < 2; ++c)
        ASSERT_TRUE(same_bits(out[0][c][j], out[1][c][j]))
            << "block " << b << " sample " << j << " channel " << c << ": " << out[0][c][j] << " / " << out[1][c][j];
    }
    EXPECT_TRUE(same_bits(runs.plugin->level_meters->pre_fx_peak.load(), plain.plugin->level_meters->pre_fx_peak.load()))
        << b;
    EXPECT_TRUE(same_bits(runs.plugin->level_meters->output_peak.load(), plain.plugin->level_meters->output_peak.load()))
        << b;
    EXPECT_TRUE(same_bits(runs.plugin->output_gain, plain.plugin->output_gain)) << b;
    EXPECT_EQ(runs.plugin->osc_buffer->write_pos(), plain.plugin->osc_buffer->write_pos()) << b;
    EXPECT_EQ(runs.plugin->osc_buffer->snapshot(), plain.plugin->osc_buffer->snapshot()) << b;
    at += block.samples;
  }
  // The render was not silent, so the comparison said something.
  EXPECT_GT(runs.plugin->level_meters->output_peak.load(), 1e-4f);
}

TEST(PluginEffectRuns, ProcessWithRunsAllocatesNothing) {
  Rig rig(true);
  rig.instance->push_note(0, note_on(60));
  std::vector<float> l(512), r(512);
  float* channels[2] = {l.data(), r.data()};
  rig.instance->process(host::Buffer{channels, 2, 512});
  const long before = test_support::thread_allocations();
  for (int i = 0; i < 8; ++i) rig.instance->process(host::Buffer{channels, 2, 512});
  EXPECT_EQ(test_support::thread_allocations(), before);
}

}  // namespace
}  // namespace tolvar
