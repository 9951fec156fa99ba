// The block methods of the delay, reverb, chorus, flanger, equaliser and filter against the same
// effect run one sample at a time: for a schedule of value changes cut into blocks of many lengths,
// the outputs must agree bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "dravik/src/effects/chorus.hpp"
#include "dravik/src/effects/delay.hpp"
#include "dravik/src/effects/eq.hpp"
#include "dravik/src/effects/filter.hpp"
#include "tests/common/noise.hpp"

namespace dravik {
namespace {

constexpr float kRate = 48000.0f;

// One stretch of the schedule: `len` samples with values `v`, given to the block method in one call.
struct Stretch {
  uint32_t len;
  FxValues v;
};

struct Case {
  std::string name;
  std::vector<Stretch> schedule;
};

// Noise at about -6 dB with a few large and non-finite samples in it.
std::vector<float> test_input(std::size_t n, uint32_t seed) {
  std::vector<float> x(n);
  test_support::Noise noise(seed);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = noise.next() * 0.5f;
    if (i % 1999 == 1000) x[i] = 40.0f;
  }
  if (n > 3000) {
    x[3000] = std::numeric_limits<float>::quiet_NaN();
    x[3001] = std::numeric_limits<float>::infinity();
  }
  return x;
}

// Runs the schedule through one effect per sample and through another by blocks; every output
// sample must have the same bits.
template <typename Effect>
void expect_blocks_match(const std::function<Effect()>& make, const Case& c) {
  Effect by_sample = make();
  Effect by_block = make();
  std::size_t total = 0;
  for (const Stretch& s : c.schedule) total += s.len;
  const std::vector<float> in_l = test_input(total, 1u);
  const std::vector<float> in_r = test_input(total, 7u);
  std::vector<float> bl = in_l, br = in_r;
  std::size_t at = 0;
  int mismatches = 0;
  for (const Stretch& s : c.schedule) {
    by_block.process_block(bl.data() + at, br.data() + at, s.len, s.v);
    for (uint32_t i = 0; i < s.len; ++i, ++at) {
      const auto [l, r] = by_sample.process(in_l[at], in_r[at], s.v);
      if (std::bit_cast<uint32_t>(l) != std::bit_cast<uint32_t>(bl[at]) ||
          std::bit_cast<uint32_t>(r) != std::bit_cast<uint32_t>(br[at])) {
        if (++mismatches <= 3)
          ADD_FAILURE() << c.name << ": sample " << at << " per sample (" << l << ", " << r << ") by block ("
                        << bl[at] << ", " << br[at] << ")";
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << c.name;
}

// The same values cut into stretches of these lengths in turn: single samples, odd lengths, the
// chain's 64, and runs longer than any internal block.
std::vector<Stretch> cut(const FxValues& v, std::initializer_list<uint32_t> lens) {
  std::vector<Stretch> out;
  for (uint32_t n : lens) out.push_back({n, v});
  return out;
}

std::vector<Stretch> operator+(std::vector<Stretch> a, const std::vector<Stretch>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

FxValues delay_values(uint8_t type, float time, float fb) {
  FxValues v;
  v.delay_type = type;
  v.delay_time = time;
  v.delay_fb = fb;
  v.delay_mix = 1.0f;
  v.delay_lcut = 120.0f;
  v.delay_hcut = 8000.0f;
  return v;
}

TEST(FxBlock, DelayMatchesPerSample) {
  const auto lens = {1u, 5u, 64u, 64u, 300u, 64u, 17u, 64u, 1000u, 64u};
  FxValues nan_time = delay_values(0, std::nanf(""), 0.5f);
  FxValues open_cuts = delay_values(1, 0.25f, 0.9f);
  open_cuts.delay_lcut = 20.0f;
  open_cuts.delay_hcut = 20000.0f;
  const std::vector<Case> cases = {
      {"digital", cut(delay_values(0, 0.4f, 0.6f), lens)},
      {"ping-pong", cut(delay_values(1, 0.4f, 0.6f), lens)},
      {"ping-pong open cuts", cut(open_cuts, lens)},
      {"tape", cut(delay_values(2, 0.4f, 0.6f), lens)},
      {"bbd", cut(delay_values(3, 0.05f, 0.6f), lens)},
      // 1 ms: shorter than most blocks, so the reads reach into the block itself.
      {"digital shortest time", cut(delay_values(0, 0.001f, 0.8f), lens)},
      {"digital longest time", cut(delay_values(0, 2.5f, 0.8f), lens)},
      {"time not a number", cut(nan_time, lens)},
      {"time glides", cut(delay_values(0, 0.01f, 0.5f), {300u}) + cut(delay_values(0, 0.02f, 0.5f), lens)},
      {"type changes", cut(delay_values(0, 0.02f, 0.7f), {500u}) + cut(delay_values(1, 0.02f, 0.7f), {64u, 700u}) +
                           cut(delay_values(2, 0.02f, 0.7f), {64u, 1000u}) +
                           cut(delay_values(3, 0.02f, 0.7f), {64u, 2000u}) + cut(delay_values(0, 0.02f, 0.7f), lens)},
      {"type byte out of range", cut(delay_values(9, 0.03f, 0.7f), lens)},
  };
  for (const Case& c : cases) expect_blocks_match<Delay>([] { return Delay(kRate, 2.5f); }, c);
}

FxValues flanger_values(float rate_hz, float depth, float delay, float fb, float damp, uint8_t shape) {
  FxValues v;
  v.flanger_rate = rate_hz;
  v.flanger_depth = depth;
  v.flanger_delay = delay;
  v.flanger_fb = fb;
  v.flanger_damp = damp;
  v.flanger_shape = shape;
  v.flanger_mix = 1.0f;
  return v;
}

TEST(FxBlock, FlangerMatchesPerSample) {
  const auto lens = {1u, 5u, 64u, 64u, 300u, 64u, 17u, 64u, 1000u, 64u};
  FxValues odd_phase = flanger_values(3.0f, 2.0f, 3.0f, 0.5f, 20000.0f, 0);
  odd_phase.flanger_phase = 37.0f;
  const std::vector<Case> cases = {
      {"defaults", cut(flanger_values(0.25f, 2.0f, 3.0f, 0.5f, 20000.0f, 0), lens)},
      {"damped", cut(flanger_values(0.25f, 2.0f, 3.0f, 0.7f, 5000.0f, 0), lens)},
      {"triangle", cut(flanger_values(1.0f, 2.0f, 3.0f, -0.9f, 20000.0f, 1), lens)},
      // The sweep reaches down to one sample, inside every block.
      {"deep and short", cut(flanger_values(10.0f, 7.0f, 1.0f, 0.95f, 800.0f, 0), lens)},
      {"longest", cut(flanger_values(0.05f, 7.0f, 15.0f, 0.9f, 20000.0f, 0), lens)},
      {"odd phase", cut(odd_phase, lens)},
      {"rate not a number", cut(flanger_values(std::nanf(""), 2.0f, 3.0f, 0.5f, 20000.0f, 0), lens)},
      {"values change", cut(flanger_values(0.25f, 2.0f, 3.0f, 0.5f, 20000.0f, 0), {100u, 64u}) +
                            cut(flanger_values(2.0f, 5.0f, 2.0f, 0.8f, 3000.0f, 1), {64u, 200u}) +
                            cut(flanger_values(0.5f, 1.0f, 8.0f, 0.3f, 20000.0f, 0), lens)},
  };
  for (const Case& c : cases) expect_blocks_match<Flanger>([] { return Flanger(kRate); }, c);
}

FxValues chorus_values(uint8_t voices, float drift, float tone, uint8_t shape) {
  FxValues v;
  v.chorus_voices = voices;
  v.chorus_drift = drift;
  v.chorus_tone = tone;
  v.chorus_shape = shape;
  v.chorus_mix = 1.0f;
  return v;
}

TEST(FxBlock, ChorusMatchesPerSample) {
  const auto lens = {1u, 5u, 64u, 64u, 300u, 64u, 17u, 64u, 1000u, 64u};
  FxValues deepest = chorus_values(3, 1.0f, 20000.0f, 0);
  deepest.chorus_delay = 25.0f;
  deepest.chorus_depth = 15.0f;
  FxValues fast = chorus_values(4, 0.0f, 3000.0f, 1);
  fast.chorus_rate = 10.0f;
  fast.chorus_phase = 180.0f;
  fast.chorus_spread = 0.3f;
  const std::vector<Case> cases = {
      {"defaults", cut(chorus_values(2, 0.0f, 20000.0f, 0), lens)},
      {"one voice, drift and tone", cut(chorus_values(1, 0.5f, 6000.0f, 0), lens)},
      {"four voices, triangle", cut(chorus_values(4, 0.5f, 6000.0f, 1), lens)},
      {"three voices at the longest delay", cut(deepest, lens)},
      {"fast", cut(fast, lens)},
      {"voices, shape and tone change",
       cut(chorus_values(2, 0.2f, 20000.0f, 0), {700u}) + cut(chorus_values(4, 0.2f, 20000.0f, 1), {64u, 1000u}) +
           cut(chorus_values(1, 0.2f, 5000.0f, 1), {64u, 900u}) + cut(chorus_values(3, 0.0f, 20000.0f, 0), lens)},
  };
  for (const Case& c : cases) expect_blocks_match<Chorus>([] { return Chorus(kRate); }, c);
}

// The oscillators' phase as the block paths step it over a run, against the per-sample step: runs
// long enough for the phase to wrap at the fastest rate the control allows, rates far above it
// (many wraps per block), a negative one, and one stepping more than half a cycle per sample.
TEST(FxBlock, OscillatorWrapsMatchPerSample) {
  std::vector<uint32_t> lens;
  for (int i = 0; i < 160; ++i) lens.push_back(i % 5 == 4 ? 37u : 64u);
  for (float rate : {10.0f, 700.0f, -3.0f, 30000.0f}) {
    SCOPED_TRACE(rate);
    FxValues f = flanger_values(rate, 2.0f, 3.0f, 0.5f, 20000.0f, 0);
    FxValues c = chorus_values(4, 0.3f, 20000.0f, 0);
    c.chorus_rate = rate;
    Case fc{"flanger", {}}, cc{"chorus", {}};
    for (uint32_t n : lens) {
      fc.schedule.push_back({n, f});
      cc.schedule.push_back({n, c});
    }
    expect_blocks_match<Flanger>([] { return Flanger(kRate); }, fc);
    expect_blocks_match<Chorus>([] { return Chorus(kRate); }, cc);
  }
}

FxValues eq_values(float lcut, float lgain, float mgain, float mq, float hgain, float hcut, float mix) {
  FxValues v;
  v.eq_lcut = lcut;
  v.eq_lgain = lgain;
  v.eq_mgain = mgain;
  v.eq_mq = mq;
  v.eq_hgain = hgain;
  v.eq_hcut = hcut;
  v.eq_mix = mix;
  return v;
}

TEST(FxBlock, EqMatchesPerSample) {
  const auto lens = {1u, 5u, 64u, 64u, 300u, 64u, 17u, 64u, 1000u, 64u};
  const std::vector<Case> cases = {
      {"five bands", cut(eq_values(60.0f, 3.0f, -4.0f, 1.0f, 2.0f, 15000.0f, 1.0f), lens)},
      {"half mix, steep peak", cut(eq_values(20.0f, -12.0f, 18.0f, 8.0f, 0.0f, 20000.0f, 0.5f), lens)},
      // Bands come in and fade out (10 ms) across block boundaries.
      {"bands switch", cut(eq_values(20.0f, 0.0f, 0.0f, 1.0f, 0.0f, 20000.0f, 1.0f), {100u}) +
                           cut(eq_values(200.0f, 6.0f, -6.0f, 2.0f, 6.0f, 5000.0f, 1.0f), {64u, 200u, 300u}) +
                           cut(eq_values(20.0f, 6.0f, 0.0f, 2.0f, 0.0f, 20000.0f, 1.0f), {7u, 64u, 64u, 64u, 64u, 900u})},
      {"mix not a number", cut(eq_values(60.0f, 3.0f, -4.0f, 1.0f, 2.0f, 15000.0f, std::nanf("")), lens)},
  };
  for (const Case& c : cases) expect_blocks_match<Eq>([] { return Eq(kRate); }, c);
}

// Both channels of the filter, as the chain drives them: wet outputs only.
struct FilterPair {
  Svf l, r;
  std::pair<float, float> process(float x, float y, const FxValues& v) {
    l.mode = r.mode = v.filter_mode;
    return {l.process(x, v.filter_cutoff, v.filter_res, kRate), r.process(y, v.filter_cutoff, v.filter_res, kRate)};
  }
  void process_block(float* x, float* y, uint32_t n, const FxValues& v) {
    l.mode = r.mode = v.filter_mode;
    l.process_block(x, n, v.filter_cutoff, v.filter_res, kRate);
    r.process_block(y, n, v.filter_cutoff, v.filter_res, kRate);
  }
};

// The same with both channels through the paired block method.
struct FilterLanes : FilterPair {
  void process_block(float* x, float* y, uint32_t n, const FxValues& v) {
    l.mode = r.mode = v.filter_mode;
    Svf::process_pair_block(l, r, x, y, n, v.filter_cutoff, v.filter_res, kRate);
  }
};

FxValues filter_values(uint8_t mode, float cutoff, float res) {
  FxValues v;
  v.filter_mode = mode;
  v.filter_cutoff = cutoff;
  v.filter_res = res;
  v.filter_mix = 1.0f;
  return v;
}

TEST(FxBlock, FilterMatchesPerSample) {
  const auto lens = {1u, 5u, 64u, 64u, 300u, 64u, 17u, 64u, 1000u, 64u, 3000u};
  std::vector<Case> cases;
  for (uint8_t mode = 0; mode < 5; ++mode) {
    cases.push_back({"mode " + std::to_string(mode), cut(filter_values(mode, 1500.0f, 0.4f), lens)});
  }
  cases.push_back({"cutoff clamps", cut(filter_values(0, 5.0f, 2.0f), lens) + cut(filter_values(1, 1e9f, -1.0f), lens)});
  cases.push_back({"cutoff not a number", cut(filter_values(2, std::nanf(""), std::nanf("")), lens)});
  cases.push_back({"cutoff moves", cut(filter_values(3, 200.0f, 0.9f), {64u, 64u}) + cut(filter_values(3, 8000.0f, 0.1f), lens)});
  for (const Case& c : cases) {
    expect_blocks_match<FilterPair>([] { return FilterPair{}; }, c);
    expect_blocks_match<FilterLanes>([] { return FilterLanes{}; }, c);
  }
}

}  // namespace
}  // namespace dravik
