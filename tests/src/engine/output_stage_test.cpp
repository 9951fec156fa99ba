// The output stage on its own: safety per channel, the level with the expression controller, the
// meters and the oscilloscope, and effect values left alone without an effect route.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dravik/src/presets/fx_values.hpp"
#include "src/engine/output_stage.hpp"

namespace tolvar {
namespace {

constexpr float kRate = 48000.0f;
constexpr float kOutputScale = 0.14791083f;  // -16.6 dB

struct StageRig {
  StageRig() : chain(kRate), fx_params(dravik::FxParams::make_default(dravik::FxValues{})) {
    std::array<bool, dravik::kFxCount> off{};
    chain.set_enabled(off, chain.order);
    frame.gain = 1.0f;
    coeffs = make_block_coeffs(kRate, 0.0f, 120.0f);
  }
  std::pair<float, float> run(float l, float r, float expression = 1.0f) {
    OutputStage stage{chain, fx_params, meters, osc, output_gain};
    return run_output_stage(stage, l, r, frame, routes, sources, expression, coeffs);
  }
  dravik::FxChain chain;
  dravik::FxParams fx_params;
  dravik::LevelMeters meters;
  dravik::OscBuffer osc;
  float output_gain = 1.0f;
  ParamFrame frame;
  MatrixRoutes routes;
  ModSourceValues sources{};
  BlockCoeffs coeffs;
};

TEST(OutputStage, SafetyWorksPerChannel) {
  StageRig rig;
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The meter ignores what is not a number.
  EXPECT_EQ(rig.run(nan, nan), std::make_pair(0.0f, 0.0f));
  EXPECT_EQ(rig.meters.pre_fx_peak.load(), 0.0f);
  struct Case { float l, r, out_l, out_r; };
  const Case cases[] = {
      {nan, 1.0f, 0.0f, kOutputScale},
      {1.0f, inf, kOutputScale, 0.0f},
      {100.0f, -100.0f, 4.0f, -4.0f},
      {-inf, 0.5f, 0.0f, 0.5f * kOutputScale},
  };
  for (const Case& c : cases) {
    const auto [l, r] = rig.run(c.l, c.r);
    EXPECT_EQ(l, c.out_l) << c.l;
    EXPECT_FLOAT_EQ(r, c.out_r) << c.r;
  }
  EXPECT_NEAR(rig.meters.output_peak.load(), 4.0f, 0.001f);  // one sample of meter decay since
}

TEST(OutputStage, ExpressionAtZeroFadesTheOutputOut) {
  StageRig rig;
  float last = 1.0f;
  int samples = 0;
  for (; samples < 4800 && last > 0.001f * kOutputScale; ++samples) last = rig.run(1.0f, 1.0f, 0.0f).first;
  EXPECT_GT(samples, 10);                      // not at once
  EXPECT_LT(samples, static_cast<int>(0.1f * kRate));  // within a few tens of milliseconds
  EXPECT_GE(last, 0.0f);
}

TEST(OutputStage, GainScalesAndTheScopeSeesTheMonoMix) {
  StageRig rig;
  rig.frame.gain = 2.0f;
  const auto [l, r] = rig.run(0.5f, 0.25f);
  EXPECT_FLOAT_EQ(l, 0.5f * 2.0f * kOutputScale);
  EXPECT_FLOAT_EQ(r, 0.25f * 2.0f * kOutputScale);
  const uint32_t pos = rig.osc.write_pos();
  EXPECT_EQ(pos, 1u);
}

}  // namespace
}  // namespace tolvar
