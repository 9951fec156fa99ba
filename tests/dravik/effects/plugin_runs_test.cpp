// The plug-in's process with effect runs against the same plug-in with every sample through the
// per-sample output stage: the same notes, controller events and parameter changes must give the
// same output samples, meters, oscilloscope and expression gain, to the bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/instance.hpp"
#include "src/engine/output_stage.hpp"
#include "src/lib/plugin.hpp"
#include "tests/common/alloc_counter.hpp"

namespace tolvar {
namespace {

constexpr float kRate = 48000.0f;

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
  host::SilentHostCallbacks callbacks;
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

// The output stage over a run against the stage per sample, on voice sums with non-finite and
// out-of-range values, the expression and gain moving within the run, effects off and on.
TEST(PluginEffectRuns, OutputStageRunMatchesTheStagePerSample) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Side {
    Side() : chain(kRate), fx_params(dravik::FxParams::make_default(dravik::FxValues{})) {}
    dravik::FxChain chain;
    dravik::FxParams fx_params;
    dravik::LevelMeters meters;
    dravik::OscBuffer osc;
    float output_gain = 1.0f;
    OutputStage stage() { return OutputStage{chain, fx_params, meters, osc, output_gain}; }
  };
  const BlockCoeffs coeffs = make_block_coeffs(kRate, 0.0f, 120.0f);
  for (const bool effects_on : {false, true}) {
    SCOPED_TRACE(effects_on);
    Side runs, plain;
    dravik::FxValues fx;
    fx.filter_mix = fx.dist_mix = fx.chorus_mix = fx.flanger_mix = fx.delay_mix = fx.reverb_mix = fx.rotary_mix = 0.5f;
    std::array<bool, dravik::kFxCount> on{};
    on.fill(effects_on);
    runs.chain.set_enabled(on, runs.chain.order);
    plain.chain.set_enabled(on, plain.chain.order);
    ParamFrame frame;
    frame.fx = fx;
    const MatrixRoutes routes;
    const ModSourceValues sources{};
    constexpr uint32_t kN = 700;
    std::vector<float> l(kN), r(kN), gain(kN), expression(kN);
    for (uint32_t j = 0; j < kN; ++j) {
      l[j] = 0.3f * std::sin(0.01f * static_cast<float>(j));
      r[j] = j % 97 == 5 ? nan : (j % 131 == 7 ? -inf : (j % 50 == 3 ? 90.0f : -0.2f * l[j]));
      if (j % 77 == 11) l[j] = nan;
      gain[j] = j < 300 ? 1.0f : 0.5f + 0.001f * static_cast<float>(j % 10);
      expression[j] = j < 200 ? 1.0f : (j < 400 ? 0.2f : 0.8f);
    }
    // Runs of 64 and 37 samples; the meters are compared after each, and some runs end on a
    // sample that is not a number.
    std::vector<float> bl(l), br(r);
    uint32_t at = 0;
    for (int run = 0; at < kN; ++run) {
      const uint32_t n = std::min<uint32_t>(kN - at, run % 2 == 0 ? 64 : 37);
      if (run % 3 == 1) bl[at + n - 1] = l[at + n - 1] = nan;
      OutputStage st = runs.stage();
      run_output_stage_block(st, &bl[at], &br[at], n, fx, &gain[at], &expression[at], coeffs);
      for (uint32_t j = at; j < at + n; ++j) {
        frame.gain = gain[j];
        OutputStage sp = plain.stage();
        const auto [el, er] = run_output_stage(sp, l[j], r[j], frame, routes, sources, expression[j], coeffs);
        ASSERT_TRUE(same_bits(bl[j], el) && same_bits(br[j], er))
            << j << ": " << bl[j] << " / " << el << ", " << br[j] << " / " << er;
      }
      ASSERT_TRUE(same_bits(runs.meters.pre_fx_peak.load(), plain.meters.pre_fx_peak.load())) << run;
      ASSERT_TRUE(same_bits(runs.meters.output_peak.load(), plain.meters.output_peak.load())) << run;
      at += n;
    }
    EXPECT_TRUE(same_bits(runs.meters.pre_fx_peak.load(), plain.meters.pre_fx_peak.load()));
    EXPECT_TRUE(same_bits(runs.meters.output_peak.load(), plain.meters.output_peak.load()));
    EXPECT_TRUE(same_bits(runs.output_gain, plain.output_gain));
    EXPECT_EQ(runs.osc.snapshot(), plain.osc.snapshot());
  }
}

// With no voice sounding the plug-in passes silence through effects resting on it without running
// them: from activation, after notes have died away (to the bit: the states reach exact zero under
// flush-to-zero), with the expression and the pedal moving in the silence, and on into new notes.
TEST(PluginEffectRuns, QuietStretchesGiveTheSamplesOfThePerSampleStage) {
  struct QuietRig {
    explicit QuietRig(bool runs) {
      auto p = std::make_unique<TolvarPlugin>();
      plugin = p.get();
      plugin->fx_runs = runs;
      dravik::FxParams& fx = plugin->param_set->fx_params;
      fx.filter.on.set_plain(true);
      fx.filter.mix.set_plain(0.5f, 0.0f);
      fx.filter.cutoff.set_plain(800.0f, 0.0f);
      instance = std::make_unique<host::Instance>(std::move(p), callbacks);
      instance->activate(host::AudioSetup{kRate, 1, 512});
      instance->start_processing();
    }
    host::SilentHostCallbacks callbacks;
    TolvarPlugin* plugin = nullptr;
    std::unique_ptr<host::Instance> instance;
  };
  auto note_off = [](uint8_t note) {
    host::NoteEvent e;
    e.kind = host::NoteEventKind::NoteOff;
    e.note = note;
    return e;
  };
  QuietRig runs(true), plain(false);
  bool slept = false;
  for (int b = 0; b < 2900; ++b) {
    const uint32_t n = b % 3 == 0 ? 512 : 431;
    std::vector<float> out[2][2];
    for (int w = 0; w < 2; ++w) {
      QuietRig& rig = w == 0 ? runs : plain;
      if (b == 20)
        for (uint8_t k : {48, 60, 64}) rig.instance->push_note(17, note_on(k));
      if (b == 40)
        for (uint8_t k : {48, 60, 64}) rig.instance->push_note(5, note_off(k));
      if (b == 2700) rig.instance->push_note(100, controller(11, 0.5f));
      if (b == 2750) rig.instance->push_note(3, controller(64, 1.0f));
      if (b == 2760) rig.instance->push_note(300, controller(64, 0.0f));
      if (b == 2800) rig.instance->push_note(211, note_on(72));
      out[w][0].assign(n, 0.0f);
      out[w][1].assign(n, 0.0f);
      float* channels[2] = {out[w][0].data(), out[w][1].data()};
      const host::ProcessStatus status = rig.instance->process(host::Buffer{channels, 2, n});
      if (w == 0 && status == host::ProcessStatus::Sleep) slept = true;
    }
    for (uint32_t j = 0; j < n; ++j)
      for (int c = 0; c < 2; ++c)
        ASSERT_TRUE(same_bits(out[0][c][j], out[1][c][j])) << "block " << b << " sample " << j << " channel " << c;
    ASSERT_TRUE(same_bits(runs.plugin->level_meters->output_peak.load(), plain.plugin->level_meters->output_peak.load()))
        << b;
    ASSERT_TRUE(same_bits(runs.plugin->level_meters->pre_fx_peak.load(), plain.plugin->level_meters->pre_fx_peak.load()))
        << b;
    ASSERT_TRUE(same_bits(runs.plugin->output_gain, plain.plugin->output_gain)) << b;
    ASSERT_EQ(runs.plugin->osc_buffer->write_pos(), plain.plugin->osc_buffer->write_pos()) << b;
  }
  EXPECT_EQ(runs.plugin->osc_buffer->snapshot(), plain.plugin->osc_buffer->snapshot());
  EXPECT_TRUE(slept) << "the silence reached rest, where the stretches skip the effects";
  EXPECT_GT(runs.plugin->level_meters->output_peak.load(), 1e-4f) << "the last note sounds";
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
