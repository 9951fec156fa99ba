// Reverb::process_block against Reverb::process sample by sample: for schedules of types, sizes,
// damps, widths, pre-delays and block lengths, every output must have the same bits, and the
// controls (fades, active networks, idle counts, smoothed size and damp) must agree after every block.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "dravik/src/effects/distortion.hpp"
#include "dravik/src/effects/reverb.hpp"
#include "tests/common/noise.hpp"

namespace dravik {
namespace {

// One block: its length, the values it runs with, and a pre-delay set on both reverbs before it
// (a negative one sets nothing; a pre-delay change starts the crossfade between read ages).
struct Block {
  uint32_t len;
  FxValues v;
  float pre_delay = -1.0f;
  bool reset = false;
};

struct Case {
  std::string name;
  float rate;
  std::vector<Block> schedule;
  // Samples from this one on are silent (apart from the odd non-finite value), so faded networks
  // ring out and drop idle.
  std::size_t silent_from = std::numeric_limits<std::size_t>::max();
  // The schedule is meant to take a network through idle to inactive; checked so the case tests
  // what it says.
  bool expects_idle_drop = false;
  // The input's scale: a tiny one takes the lines and loop filters through subnormal values.
  float scale = 1.0f;
  // Samples at the largest finite magnitude in the input. They leave the loops near overflow for
  // seconds, where every later difference of ordinary size is lost in rounding, so only the cases
  // about extreme values have them.
  bool extreme = false;
};

FxValues reverb_values(uint8_t type, float size, float damp, float width) {
  FxValues v;
  v.reverb_type = type;
  v.reverb_size = size;
  v.reverb_damp = damp;
  v.reverb_width = width;
  v.reverb_mix = 1.0f;
  return v;
}

// Noise at about -6 dB with loud and non-finite samples in it (and extreme ones if asked), silent
// from `silent_from` on except for the non-finite ones.
std::vector<float> test_input(std::size_t n, uint32_t seed, std::size_t silent_from, float scale, bool extreme) {
  std::vector<float> x(n);
  test_support::Noise noise(seed);
  for (std::size_t i = 0; i < n; ++i) {
    const float r = noise.next();
    x[i] = i >= silent_from ? 0.0f : r * 0.5f * scale;
    if (i % 1999 == 1000) x[i] = i >= silent_from ? std::numeric_limits<float>::quiet_NaN() : 3.0e4f * scale;
    if (i % 4001 == 77) x[i] = std::numeric_limits<float>::infinity();
    if (extreme && i % 5003 == 99) x[i] = -std::numeric_limits<float>::max() * (seed == 1u ? 1.0f : 0.25f);
  }
  return x;
}

// Lengths cycled through the schedule: single samples, lengths either side of the 32-sample control
// check and of the block path's 64-sample stretches, and long blocks.
constexpr uint32_t kLens[] = {1, 1000, 31, 32, 33, 2, 64, 65, 3, 127, 500, 7, 256, 63, 1, 129, 5};

std::vector<Block> cycle(const FxValues& v, std::size_t total, std::size_t phase = 0) {
  std::vector<Block> out;
  std::size_t at = 0;
  for (std::size_t i = phase; at < total; ++i) {
    const uint32_t len = kLens[i % std::size(kLens)];
    out.push_back({len, v});
    at += len;
  }
  return out;
}

std::vector<Block> operator+(std::vector<Block> a, const std::vector<Block>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

void expect_blocks_match(const Case& c) {
  Reverb by_sample(c.rate);
  Reverb by_block(c.rate);
  by_sample.set_pre_delay(0.01f);
  by_block.set_pre_delay(0.01f);
  std::size_t total = 0;
  for (const Block& b : c.schedule) total += b.len;
  const std::vector<float> in_l = test_input(total, 1u, c.silent_from, c.scale, c.extreme);
  const std::vector<float> in_r = test_input(total, 7u, c.silent_from, c.scale, c.extreme);
  std::vector<float> bl = in_l, br = in_r;
  std::size_t at = 0;
  int mismatches = 0;
  bool dropped = false;
  for (std::size_t b = 0; b < c.schedule.size(); ++b) {
    const Block& s = c.schedule[b];
    if (s.pre_delay >= 0.0f) {
      by_sample.set_pre_delay(s.pre_delay);
      by_block.set_pre_delay(s.pre_delay);
    }
    if (s.reset) {
      by_sample.reset();
      by_block.reset();
    }
    by_block.process_block(bl.data() + at, br.data() + at, s.len, s.v);
    for (uint32_t i = 0; i < s.len; ++i, ++at) {
      const auto [l, r] = by_sample.process(in_l[at], in_r[at], s.v);
      if (!same_bits(l, bl[at]) || !same_bits(r, br[at])) {
        if (++mismatches <= 3) {
          ADD_FAILURE() << c.name << ": sample " << at << " per sample (" << l << ", " << r << ") by block ("
                        << bl[at] << ", " << br[at] << ")";
        }
      }
    }
    for (std::size_t k = 0; k < Reverb::kNetworks; ++k) {
      ASSERT_EQ(by_sample.active[k], by_block.active[k]) << c.name << " block " << b << " network " << k;
      ASSERT_EQ(by_sample.idle[k], by_block.idle[k]) << c.name << " block " << b << " network " << k;
      ASSERT_TRUE(same_bits(by_sample.fade[k], by_block.fade[k])) << c.name << " block " << b;
      if (!by_sample.active[k]) dropped = true;
    }
    ASSERT_TRUE(same_bits(by_sample.size, by_block.size)) << c.name << " block " << b;
    ASSERT_TRUE(same_bits(by_sample.damp, by_block.damp)) << c.name << " block " << b;
  }
  EXPECT_EQ(mismatches, 0) << c.name;
  if (c.expects_idle_drop) {
    EXPECT_TRUE(dropped) << c.name << ": no network went idle";
  }
}

std::vector<Case> cases() {
  std::vector<Case> out;
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  for (uint8_t type = 0; type < 3; ++type) {
    const std::string t = std::to_string(type);
    out.push_back({"steady type " + t, 48000.0f, cycle(reverb_values(type, 0.7f, 0.4f, 0.8f), 12000)});
    // Size and damp moving: coefficient updates fall at every offset within blocks.
    out.push_back({"moving type " + t, 48000.0f,
                   cycle(reverb_values(type, 0.0f, 1.0f, 0.3f), 6000) +
                       cycle(reverb_values(type, 1.0f, 0.0f, 1.0f), 6000, 3) +
                       cycle(reverb_values(type, 0.5f, 0.5f, 0.0f), 3000, 5)});
    // A glide of size and damp held midway by values that are not finite: the smoothing rests at
    // once, while the next check still finds them moved since the last.
    out.push_back({"held mid-glide type " + t, 48000.0f,
                   cycle(reverb_values(type, 0.0f, 1.0f, 0.5f), 3000) +
                       cycle(reverb_values(type, 1.0f, 0.0f, 0.5f), 700, 2) +
                       cycle(reverb_values(type, kNaN, kNaN, 0.5f), 3000, 6)});
    // Values out of range or not finite (the width falls back to full), and extreme input.
    Case odd{"odd values type " + t, 48000.0f,
             cycle(reverb_values(type, 2.0f, -1.0f, kNaN), 3000) +
                 cycle(reverb_values(type, kNaN, kInf, -3.0f), 3000, 2) +
                 cycle(reverb_values(type, -kInf, kNaN, 7.0f), 3000, 4)};
    odd.extreme = true;
    out.push_back(odd);
  }
  {
    // The type changes every few blocks, faster than the fades: all three networks run together;
    // a byte past the last type counts as the first.
    std::vector<Block> s;
    const uint8_t types[] = {0, 1, 2, 1, 7, 2, 0, 0, 2};
    for (std::size_t i = 0; i < 90; ++i)
      s.push_back({kLens[i % std::size(kLens)], reverb_values(types[i / 3 % std::size(types)], 0.3f + 0.005f * i,
                                                              0.2f, 0.6f)});
    out.push_back({"type changes", 48000.0f, s});
  }
  {
    // A short room, then a hall, and silence: the room rings out, goes idle and is dropped; then
    // the room again, started afresh.
    Case c{"idle drop", 48000.0f,
           cycle(reverb_values(0, 0.0f, 0.9f, 1.0f), 4000) + cycle(reverb_values(1, 0.0f, 0.9f, 1.0f), 70000, 1) +
               cycle(reverb_values(0, 0.0f, 0.9f, 1.0f), 3000, 2)};
    c.silent_from = 4000;
    c.expects_idle_drop = true;
    out.push_back(c);
  }
  {
    // Pre-delay changes (some inside a running crossfade) and a reset.
    std::vector<Block> s = cycle(reverb_values(2, 0.6f, 0.5f, 0.9f), 2000);
    s.push_back({100, reverb_values(2, 0.6f, 0.5f, 0.9f), 0.25f});
    s.push_back({37, reverb_values(2, 0.6f, 0.5f, 0.9f), 0.0f});
    s.push_back({1000, reverb_values(0, 0.6f, 0.5f, 0.9f), 0.1f});
    s.push_back({300, reverb_values(0, 0.6f, 0.5f, 0.9f), 0.0f, true});
    s.push_back({64, reverb_values(1, 0.6f, 0.5f, 0.9f), kNaN});
    s = s + cycle(reverb_values(1, 0.6f, 0.5f, 0.9f), 3000);
    // The longest pre-delay held past its crossfade: its reads reach back nearly the whole line.
    s.push_back({5, reverb_values(0, 0.6f, 0.5f, 0.9f), 0.25f});
    out.push_back({"pre-delay and reset", 48000.0f, s + cycle(reverb_values(0, 0.6f, 0.5f, 0.9f), 14000)});
  }
  for (uint8_t type = 0; type < 3; ++type) {
    Case c{"tiny input type " + std::to_string(type), 48000.0f, cycle(reverb_values(type, 0.9f, 0.7f, 0.7f), 6000)};
    c.scale = 1.0e-36f;
    out.push_back(c);
  }
  // Low rates: lines shorter than the block path's stretches (a room allpass of 20 samples at 4 kHz).
  for (const float rate : {4000.0f, 1000.0f, 24000.0f}) {
    std::vector<Block> s;
    for (uint8_t type = 0; type < 3; ++type) s = s + cycle(reverb_values(type, 0.5f, 0.5f, 0.5f), 2500, type);
    out.push_back({"rate " + std::to_string(static_cast<int>(rate)), rate, s});
  }
  return out;
}

// At every kernel level this CPU runs (AVX-512, AVX2, SSE): the same bits at each.
TEST(FxReverbBlock, MatchesPerSample) {
  const int top = static_cast<int>(kernel_level());
  for (int level = top; level >= 1; --level) {
    SCOPED_TRACE("kernel level " + std::to_string(level));
    limit_kernel_level(static_cast<KernelLevel>(level));
    ASSERT_EQ(static_cast<int>(kernel_level()), level);
    for (const Case& c : cases()) expect_blocks_match(c);
  }
  limit_kernel_level(KernelLevel::Avx512);
}

}  // namespace
}  // namespace dravik
