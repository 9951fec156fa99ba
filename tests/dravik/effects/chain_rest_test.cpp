// Effects resting on silence: a chain that skips an effect while its input and its state are exactly
// silent must give, to the bit, what a chain that runs it at every sample gives, through a burst, a
// silence long enough to reach rest, and a second burst that finds the oscillators, drift, tape
// phases and rotors where running all along would have left them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <tuple>
#include <vector>

#include "dravik/src/effects/chain.hpp"
#include "host/src/core/ftz.hpp"
#include "tests/common/noise.hpp"

namespace dravik {
namespace {

constexpr float kRate = 48000.0f;

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

FxValues half_mix() {
  FxValues v;
  v.filter_mix = v.dist_mix = v.chorus_mix = v.flanger_mix = v.delay_mix = v.reverb_mix = v.rotary_mix = 0.5f;
  v.eq_mix = 0.5f;
  return v;
}

// A chain with only the effects in `on` switched on.
void switch_on(FxChain& chain, const std::vector<FxKind>& on) {
  std::array<bool, kFxCount> flags{};
  for (const FxKind k : on) flags[fx_index(k)] = true;
  chain.set_enabled(flags, chain.order);
}

struct RestCase {
  const char* name;
  std::vector<FxKind> kinds;
  std::function<void(FxValues&)> values;
};

// Feeds both chains a burst, silence until the resting one has rested for half a second, a second
// burst and its tail, in blocks of uneven lengths; the resting chain passes whole silent blocks with
// pass_silence when it can (every other block, the rest going through process_block, whose own runs
// skip the resting effect), the other one walks every sample. Returns the samples the resting
// chain passed without running its effect.
uint64_t expect_rest_matches_running(const RestCase& c) {
  // As the host layer runs the plug-in: decaying states reach exact zero instead of lingering as
  // denormals.
  host::ScopedFtz ftz;
  FxChain resting(kRate), running(kRate);
  switch_on(resting, c.kinds);
  switch_on(running, c.kinds);
  FxValues v = half_mix();
  if (c.values) c.values(v);
  const std::vector<float> burst_l = test_support::noise(6000, 11u, 0.7f);
  const std::vector<float> burst_r = test_support::noise(6000, 12u, 0.7f);
  constexpr uint32_t kBlocks[] = {97, 256, 13, 512, 64};
  constexpr uint64_t kRestedEnough = 24000;
  constexpr uint64_t kLongest = 40 * 48000;  // the slowest tail must fall silent within this
  uint64_t at = 0, rested = 0, silent_from = 0, resumed_at = 0;
  std::vector<float> l, r;
  for (int b = 0; resumed_at == 0 || at < resumed_at + 20000; ++b) {
    const uint32_t n = kBlocks[b % 5];
    // Phase: first burst, silence, second burst once rested long enough, then silence again.
    if (silent_from == 0 && at >= burst_l.size()) silent_from = at;
    if (resumed_at == 0 && silent_from != 0 && rested >= kRestedEnough) resumed_at = at;
    l.assign(n, 0.0f);
    r.assign(n, 0.0f);
    for (uint32_t j = 0; j < n; ++j) {
      const uint64_t t = at + j;
      const uint64_t k = t < burst_l.size() ? t : (resumed_at != 0 && t - resumed_at < 3000 ? t - resumed_at : ~0ull);
      if (k != ~0ull) {
        l[j] = burst_l[k];
        r[j] = burst_r[k];
      }
    }
    std::vector<float> expect_l(n), expect_r(n);
    for (uint32_t j = 0; j < n; ++j) std::tie(expect_l[j], expect_r[j]) = running.process_sample(l[j], r[j], v);
    bool all_zero = true;
    for (uint32_t j = 0; j < n; ++j) all_zero = all_zero && l[j] == 0.0f && r[j] == 0.0f;
    if (all_zero && resting.rests_silent(v)) rested += n;
    if (all_zero && b % 2 == 0 && resting.pass_silence(v, n)) {
      std::fill(l.begin(), l.end(), 0.0f);
      std::fill(r.begin(), r.end(), 0.0f);
    } else {
      resting.process_block(l.data(), r.data(), n, v);
    }
    for (uint32_t j = 0; j < n; ++j) {
      if (!same_bits(l[j], expect_l[j]) || !same_bits(r[j], expect_r[j])) {
        ADD_FAILURE() << "sample " << at + j << " (silence from " << silent_from << ", resumed at " << resumed_at
                      << "): " << l[j] << " / " << expect_l[j] << ", " << r[j] << " / " << expect_r[j];
        return rested;
      }
    }
    at += n;
    if (resumed_at == 0 && at > kLongest) {
      ADD_FAILURE() << "never rested within " << kLongest << " samples of silence";
      return rested;
    }
  }
  return rested;
}

TEST(FxChainRest, ResumingFromRestGivesTheSamplesOfRunningAllAlong) {
  const std::vector<RestCase> cases = {
      {"filter", {FxKind::Filter}, {}},
      {"filter, resonant high-pass", {FxKind::Filter}, [](FxValues& v) { v.filter_mode = 1; v.filter_res = 0.9f; v.filter_cutoff = 300.0f; }},
      {"eq", {FxKind::Eq}, [](FxValues& v) { v.eq_lgain = 4.0f; }},
      {"distortion, soft", {FxKind::Distortion}, [](FxValues& v) { v.dist_drive = 6.0f; }},
      // A biased fold rests on the shaped bias; presence and kept lows add states of their own.
      {"distortion, fold with bias",
       {FxKind::Distortion},
       [](FxValues& v) {
         v.dist_shape = 2;
         v.dist_bias = 0.4f;
         v.dist_drive = 9.0f;
         v.dist_pres = 6.0f;
         v.dist_keep = 0.5f;
         v.dist_lcut = 120.0f;
       }},
      {"distortion, hard, mix 0", {FxKind::Distortion}, [](FxValues& v) { v.dist_shape = 1; v.dist_mix = 0.0f; }},
      {"chorus", {FxKind::Chorus}, [](FxValues& v) { v.chorus_rate = 2.3f; }},
      // Four voices on the triangle, and the drift drawing its random targets (every half second)
      // through the silence.
      {"chorus, drifting four voices",
       {FxKind::Chorus},
       [](FxValues& v) {
         v.chorus_voices = 4;
         v.chorus_shape = 1;
         v.chorus_drift = 0.8f;
         v.chorus_rate = 0.37f;
       }},
      // Fed silence, the tone filter's states must reach 0 rather than hold near 3e-38.
      {"chorus, tone", {FxKind::Chorus}, [](FxValues& v) { v.chorus_tone = 3000.0f; }},
      {"flanger", {FxKind::Flanger}, [](FxValues& v) { v.flanger_rate = 3.7f; }},
      {"flanger, damped triangle with negative feedback",
       {FxKind::Flanger},
       [](FxValues& v) {
         v.flanger_shape = 1;
         v.flanger_damp = 2500.0f;
         v.flanger_fb = -0.8f;
         v.flanger_rate = 0.61f;
       }},
      {"delay, digital", {FxKind::Delay}, [](FxValues& v) { v.delay_time = 0.11f; v.delay_fb = 0.2f; }},
      {"delay, ping-pong", {FxKind::Delay}, [](FxValues& v) { v.delay_type = 1; v.delay_time = 0.07f; v.delay_fb = 0.3f; }},
      // Both cuts on: the loop filter's states must reach 0 rather than hold near 1e-38.
      {"delay, low and high cut", {FxKind::Delay},
       [](FxValues& v) { v.delay_time = 0.05f; v.delay_fb = 0.6f; v.delay_lcut = 300.0f; v.delay_hcut = 2500.0f; }},
      {"delay, ping-pong, high cut", {FxKind::Delay},
       [](FxValues& v) { v.delay_type = 1; v.delay_time = 0.03f; v.delay_fb = 0.5f; v.delay_hcut = 800.0f; }},
      // The tape's wow and flutter move the reads while the lines are silent.
      {"delay, tape", {FxKind::Delay}, [](FxValues& v) { v.delay_type = 2; v.delay_time = 0.09f; v.delay_fb = 0.25f; }},
      {"rotary, slow", {FxKind::Rotary}, {}},
      // Fast, off-centre balance: the rotors still turn on through the silence, at their own speeds.
      {"rotary, fast", {FxKind::Rotary}, [](FxValues& v) { v.rotary_speed = 2; v.rotary_bal = 0.4f; }},
      {"reverb, room", {FxKind::Reverb}, [](FxValues& v) { v.reverb_size = 0.3f; }},
      // The hall's eight oscillators and the plate's one turn on through the silence.
      {"reverb, hall", {FxKind::Reverb}, [](FxValues& v) { v.reverb_type = 1; v.reverb_size = 0.2f; v.reverb_damp = 0.7f; }},
      {"reverb, plate", {FxKind::Reverb}, [](FxValues& v) { v.reverb_type = 2; v.reverb_size = 0.25f; }},
      // The whole chain comes to rest once every tail has died away (the plug-in then sleeps).
      {"all eight at half mix",
       {FxKind::Filter, FxKind::Distortion, FxKind::Chorus, FxKind::Flanger, FxKind::Delay, FxKind::Reverb,
        FxKind::Eq, FxKind::Rotary},
       [](FxValues& v) { v.eq_lgain = 4.0f; }},
  };
  for (const RestCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_GE(expect_rest_matches_running(c), 24000u) << "the effect rested";
  }
}

}  // namespace
}  // namespace dravik
