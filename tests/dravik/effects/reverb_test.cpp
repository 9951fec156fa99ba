#include "dravik/src/effects/reverb.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace dravik {
namespace {

std::size_t scaled(std::size_t len, double rate, double ref) {
  const long n = std::lround(static_cast<double>(len) * rate / ref);
  return n < 3 ? 2 : static_cast<std::size_t>(n);
}

bool is_prime(std::size_t n) {
  if (n < 2) return false;
  for (std::size_t d = 2; d * d <= n; ++d)
    if (n % d == 0) return false;
  return true;
}

std::size_t prime_from(std::size_t n) {
  while (!is_prime(n)) ++n;
  return n;
}

// Decay times from the tuning formulas, computed here independently.
double expected_t60(int type, double size) {
  if (type == 0) return -4134.0 / (44100.0 * std::log10(0.28 * size + 0.7));
  if (type == 1) return std::pow(12.0, size);
  return 0.8 * std::pow(10.0, size);
}

// ---------------------------------------------------------------------------------------------
// Network geometry

TEST(ReverbNetworks, LengthsAtReferenceRates) {
  const RoomReverb room(44100.0f);
  const std::size_t left[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(room.combs_l[i].delay, left[i]);
    EXPECT_EQ(room.combs_r[i].delay, left[i] + 23);
    EXPECT_EQ(room.combs_l[i].line.size(), left[i]);  // the comb recirculates its oldest sample
  }
  const std::size_t ap_left[] = {556, 441, 341, 225};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(room.allpass_l[i].delay, ap_left[i]);
    EXPECT_EQ(room.allpass_r[i].delay, ap_left[i] + 23);
  }

  const HallReverb hall(44100.0f);
  const std::size_t primes[] = {1201, 1361, 1559, 1693, 1873, 2027, 2251, 2399};
  for (std::size_t k = 0; k < 8; ++k) {
    EXPECT_EQ(hall.line_len[k], primes[k]);
    // ceil(0.00025 * 44100) = 12 samples of room for the modulation, plus the margin of 4.
    EXPECT_EQ(hall.lines[k].size(), primes[k] + 12 + 4);
  }
  EXPECT_FLOAT_EQ(hall.depth, 11.025f);

  const PlateReverb plate(29761.0f);
  EXPECT_EQ(plate.tank[0].mod_ap_len, 672u);
  EXPECT_EQ(plate.tank[0].delay_a_len, 4453u);
  EXPECT_EQ(plate.tank[0].decay_ap_len, 1800u);
  EXPECT_EQ(plate.tank[0].delay_b_len, 3720u);
  EXPECT_EQ(plate.tank[1].mod_ap_len, 908u);
  EXPECT_EQ(plate.tank[1].delay_a_len, 4217u);
  EXPECT_EQ(plate.tank[1].decay_ap_len, 2656u);
  EXPECT_EQ(plate.tank[1].delay_b_len, 3163u);
  // Modulation room ceil(16) + 2 and the margin of 4.
  EXPECT_EQ(plate.tank[0].mod_ap.size(), 672u + 18 + 4);
  const std::size_t ages[] = {266, 2974, 1913, 1996, 1990, 187, 1066, 353, 3627, 1228, 2673, 2111, 335, 121};
  for (std::size_t i = 0; i < 14; ++i) EXPECT_EQ(plate.taps[i].age, ages[i]);
  const std::size_t diff[] = {142, 107, 379, 277};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(plate.diffusers[i].delay, diff[i]);
  EXPECT_FLOAT_EQ(plate.depth, 16.0f);
}

TEST(ReverbNetworks, LengthsScaleWithTheRate) {
  for (double rate : {44100.0, 48000.0, 96000.0, 22050.0}) {
    SCOPED_TRACE(rate);
    const RoomReverb room(static_cast<float>(rate));
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(room.combs_l[i].delay, scaled(RoomReverb::kCombLeft[i], rate, 44100.0));
      EXPECT_EQ(room.combs_r[i].delay, scaled(RoomReverb::kCombRight[i], rate, 44100.0));
    }
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(room.allpass_l[i].delay, scaled(RoomReverb::kAllpassLeft[i], rate, 44100.0));
      EXPECT_EQ(room.allpass_r[i].delay, scaled(RoomReverb::kAllpassRight[i], rate, 44100.0));
    }
    const HallReverb hall(static_cast<float>(rate));
    for (std::size_t k = 0; k < 8; ++k) {
      const std::size_t len = prime_from(scaled(HallReverb::kLineLength[k], rate, 44100.0));
      EXPECT_EQ(hall.line_len[k], len);
      EXPECT_TRUE(is_prime(hall.line_len[k]));
      EXPECT_EQ(hall.lines[k].size(), len + static_cast<std::size_t>(std::ceil(0.00025 * rate)) + 4);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(hall.diffusers_l[i].delay, scaled(HallReverb::kDiffuserLeft[i], rate, 44100.0));
      EXPECT_EQ(hall.diffusers_r[i].delay, scaled(HallReverb::kDiffuserRight[i], rate, 44100.0));
    }
    const PlateReverb plate(static_cast<float>(rate));
    EXPECT_EQ(plate.tank[0].delay_a_len, scaled(4453, rate, 29761.0));
    EXPECT_EQ(plate.tank[1].decay_ap_len, scaled(2656, rate, 29761.0));
    for (std::size_t i = 0; i < 14; ++i)
      EXPECT_EQ(plate.taps[i].age, scaled(PlateReverb::kTaps[i].age, rate, 29761.0));
    // Tap reads stay inside their lines, so no read ever clamps.
    for (const PlateTap& t : plate.taps) EXPECT_LT(t.age, plate.tap_line(t.source).size());
  }
  // Worked values: 1201 * 48000 / 44100 = 1307.2 gives 1307, itself prime; 1116 at 48000 is 1214.7.
  EXPECT_EQ(HallReverb(48000.0f).line_len[0], 1307u);
  EXPECT_EQ(RoomReverb(48000.0f).combs_l[0].delay, 1215u);
  EXPECT_EQ(RoomReverb(96000.0f).combs_l[0].delay, 2429u);
  // 1201 * 96000 / 44100 = 2614.4: 2614, 2615 and 2616 are composite, 2617 is prime.
  EXPECT_EQ(HallReverb(96000.0f).line_len[0], 2617u);
}

TEST(ReverbNetworks, RoundingAndPrimeHelpers) {
  // An even scaled length is raised to the next prime; half-way values round away from zero.
  EXPECT_EQ(next_prime_at_least(1300), 1301u);
  EXPECT_EQ(next_prime_at_least(1301), 1301u);
  EXPECT_EQ(next_prime_at_least(1302), 1303u);
  EXPECT_EQ(scale_reverb_length(3, 44100.0f, 88200.0), 2u);  // 1.5 rounds to 2
  EXPECT_EQ(scale_reverb_length(5, 44100.0f, 88200.0), 3u);  // 2.5 rounds to 3
  EXPECT_EQ(scale_reverb_length(1116, 1.0f, 44100.0), 2u);   // below 3 gives 2
}

TEST(ReverbNetworks, ZeroCoefficientsGiveSilence) {
  RoomReverb room(44100.0f);
  HallReverb hall(44100.0f);
  PlateReverb plate(44100.0f);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (int n = 0; n < 20000; ++n) {
    const float l = dist(rng), r = dist(rng);
    const auto a = room.process(l, r);
    const auto b = hall.process(l, r);
    const auto c = plate.process(l, r);
    ASSERT_EQ(a.first, 0.0f);
    ASSERT_EQ(a.second, 0.0f);
    ASSERT_EQ(b.first, 0.0f);
    ASSERT_EQ(b.second, 0.0f);
    ASSERT_EQ(c.first, 0.0f);
    ASSERT_EQ(c.second, 0.0f);
  }
}

TEST(ReverbNetworks, RoomImpulseArrivesAfterTheShortestComb) {
  Reverb rv(44100.0f);
  rv.update_network(0);
  ASSERT_GT(rv.room.out_gain, 0.0f);
  std::size_t first_l = 0, first_r = 0;
  for (std::size_t n = 0; n < 2000; ++n) {
    const float x = n == 0 ? 1.0f : 0.0f;
    const auto [l, r] = rv.room.process(x, x);
    if (first_l == 0 && l != 0.0f) first_l = n;
    if (first_r == 0 && r != 0.0f) first_r = n;
  }
  EXPECT_EQ(first_l, 1116u);
  EXPECT_EQ(first_r, 1139u);
}

TEST(ReverbNetworks, PlateClearSilencesButKeepsTheOscillator) {
  Reverb rv(48000.0f);
  rv.update_network(2);
  for (int n = 0; n < 5000; ++n) rv.plate.process(n == 0 ? 1.0f : 0.0f, 0.0f);
  const QuadOsc before = rv.plate.osc;
  rv.plate.clear();
  EXPECT_EQ(rv.plate.osc.x, before.x);
  EXPECT_EQ(rv.plate.osc.y, before.y);
  for (int n = 0; n < 20000; ++n) {
    const auto [l, r] = rv.plate.process(0.0f, 0.0f);
    ASSERT_EQ(l, 0.0f);
    ASSERT_EQ(r, 0.0f);
  }
}

TEST(ReverbNetworks, QuadOscStaysOnTheUnitCircle) {
  QuadOsc osc(0.79, 44100.0f, -0.70710677f, 0.70710677f);
  // Phase after n ticks is 315 degrees + n steps; compare against the closed form.
  const double step = 0.79 * 2.0 * 3.141592653589793 / 44100.0;
  for (int n = 1; n <= 200000; ++n) {
    const auto [x, y] = osc.tick();
    if (n % 4096 == 0 || n == 200000) {
      const double phase = 7.0 * 3.141592653589793 / 4.0 + n * step;
      EXPECT_NEAR(x, std::sin(phase), 2e-3) << n;
      EXPECT_NEAR(y, std::cos(phase), 2e-3) << n;
      EXPECT_NEAR(x * x + y * y, 1.0, 1e-4) << n;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Coefficients and decay

TEST(ReverbCoefficients, DecayTimesOfTheTuning) {
  EXPECT_NEAR(Reverb::decay_seconds(0, 0.0f), 0.61, 0.005);
  EXPECT_NEAR(Reverb::decay_seconds(0, 0.5f), 1.24, 0.005);
  EXPECT_NEAR(Reverb::decay_seconds(0, 1.0f), 10.7, 0.05);
  EXPECT_DOUBLE_EQ(Reverb::decay_seconds(1, 0.0f), 1.0);
  EXPECT_DOUBLE_EQ(Reverb::decay_seconds(1, 1.0f), 12.0);
  EXPECT_DOUBLE_EQ(Reverb::decay_seconds(2, 0.0f), 0.8);
  EXPECT_NEAR(Reverb::decay_seconds(2, 1.0f), 8.0, 1e-12);
}

TEST(ReverbCoefficients, LoopGainsFollowTheDecayTime) {
  Reverb rv(48000.0f);
  rv.size = 0.5f;
  rv.damp = 0.5f;
  for (std::size_t k = 0; k < 3; ++k) rv.update_network(k);
  const double r = std::exp(-2.0 * 3.141592653589793 * 20000.0 * std::pow(20.0, -0.5) / 48000.0);
  // Room: every comb loses 60 dB over T at its own length.
  const double t_room = expected_t60(0, 0.5);
  for (std::size_t i = 0; i < 8; ++i) {
    const double g = std::pow(10.0, -3.0 * rv.room.combs_r[i].delay / (t_room * 48000.0));
    EXPECT_NEAR(rv.room.coeffs[i + 8].gain, g, 1e-6);
    EXPECT_NEAR(rv.room.coeffs[i + 8].bright, std::pow(g, 4), 1e-6);
    EXPECT_NEAR(rv.room.coeffs[i + 8].pole, r, 1e-6);
  }
  const double g_hall = std::pow(10.0, -3.0 * rv.hall.line_len[7] / (std::pow(12.0, 0.5) * 48000.0));
  EXPECT_NEAR(rv.hall.coeffs[7].gain, g_hall, 1e-6);
  const double g_plate = std::pow(10.0, -0.60390586 / expected_t60(2, 0.5));
  EXPECT_NEAR(rv.plate.decay, g_plate, 1e-6);
  EXPECT_NEAR(rv.plate.cross_gain, g_plate, 1e-6);
  EXPECT_NEAR(rv.plate.bright, std::pow(g_plate, 8), 1e-6);
  EXPECT_NEAR(rv.plate.tank[0].decay_ap_coef, std::clamp(g_plate + 0.15, 0.25, 0.5), 1e-6);
  EXPECT_NEAR(rv.plate.out_gain, 1.0 / std::sqrt(0.354 * expected_t60(2, 0.5) + 0.82), 1e-6);
  EXPECT_GT(rv.room.out_gain, 0.0f);
  EXPECT_GT(rv.hall.out_gain, 0.0f);
}

TEST(ReverbCoefficientsDeathTest, NetworkIndexAboveTwoStops) {
  Reverb rv(44100.0f);
  EXPECT_DEATH(rv.update_network(3), "reverb network");
}

// Measured T60 of the impulse response: a line fitted to the level of 20 ms blocks between
// -10 dB and -40 dB below the peak block. The loops are tuned at low frequencies (above, the
// damping shortens the decay on purpose), so the response is low-passed at 300 Hz first.
double measure_t60(int type, float size, float rate) {
  Reverb rv(rate);
  const double t = expected_t60(type, size);
  const std::size_t total = static_cast<std::size_t>((0.75 * t + 0.4) * rate);
  const std::size_t block = static_cast<std::size_t>(0.02 * rate);
  const double a = std::exp(-2.0 * 3.141592653589793 * 300.0 / rate);
  double lp_l = 0.0, lp_r = 0.0;
  std::vector<double> level;
  double acc = 0.0;
  for (std::size_t n = 0; n < total; ++n) {
    const float x = n == 0 ? 1.0f : 0.0f;
    const auto [l, r] = rv.process(x, x, size, 0.0f, 1.0f, static_cast<uint8_t>(type));
    lp_l = a * lp_l + (1.0 - a) * l;
    lp_r = a * lp_r + (1.0 - a) * r;
    acc += lp_l * lp_l + lp_r * lp_r;
    if ((n + 1) % block == 0) {
      level.push_back(10.0 * std::log10(acc + 1e-300));
      acc = 0.0;
    }
  }
  const double peak = *std::max_element(level.begin(), level.end());
  const std::size_t peak_at = std::max_element(level.begin(), level.end()) - level.begin();
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int count = 0;
  for (std::size_t i = peak_at; i < level.size(); ++i) {
    const double rel = level[i] - peak;
    if (rel > -10.0 || rel < -40.0) continue;
    const double x = (i + 0.5) * 0.02;
    sx += x;
    sy += level[i];
    sxx += x * x;
    sxy += x * level[i];
    ++count;
  }
  const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);  // dB per second
  return -60.0 / slope;
}

TEST(ReverbCoefficients, MeasuredDecayFollowsSize) {
  struct Case {
    int type;
    float size;
    float rate;
    double tolerance;  // relative
  };
  // Room and hall lines each decay at exactly T; the plate's tank is tuned to T less directly.
  const Case cases[] = {
      {0, 0.0f, 44100.0f, 0.05}, {0, 0.5f, 44100.0f, 0.05}, {0, 0.8f, 48000.0f, 0.05},
      {1, 0.0f, 44100.0f, 0.05}, {1, 0.5f, 48000.0f, 0.05}, {1, 1.0f, 24000.0f, 0.05},
      {2, 0.0f, 44100.0f, 0.08}, {2, 0.5f, 48000.0f, 0.08}, {2, 1.0f, 24000.0f, 0.08},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size << " rate " << c.rate);
    const double want = expected_t60(c.type, c.size);
    const double got = measure_t60(c.type, c.size, c.rate);
    EXPECT_NEAR(got, want, want * c.tolerance);
  }
}

// ---------------------------------------------------------------------------------------------
// Reverb control logic

TEST(Reverb, FirstRunChoosesOneNetworkAtFullLevel) {
  Reverb rv(44100.0f);
  EXPECT_EQ(rv.pre_l.size(), 11025u + 8);
  EXPECT_EQ(rv.idle_limit, 4410u);
  EXPECT_FLOAT_EQ(rv.fade_step, 1.0f / 882.0f);
  EXPECT_NEAR(rv.smooth_coef, 1.0 - std::exp(-1.0 / 2205.0), 1e-9);
  rv.process(0.0f, 0.0f, 0.3f, 0.7f, 1.0f, ReverbType::Hall);
  EXPECT_EQ(rv.active, (std::array<bool, 3>{false, true, false}));
  EXPECT_EQ(rv.fade, (std::array<float, 3>{0.0f, 1.0f, 0.0f}));
  EXPECT_FLOAT_EQ(rv.size, 0.3f);  // jumps to its target, no smoothing on the first sample
  EXPECT_FLOAT_EQ(rv.damp, 0.7f);
  // All three networks got coefficients.
  EXPECT_GT(rv.room.out_gain, 0.0f);
  EXPECT_GT(rv.hall.out_gain, 0.0f);
  EXPECT_GT(rv.plate.out_gain, 0.0f);
}

TEST(Reverb, ResetLeavesOnlyTheChosenNetworkWithoutAFade) {
  Reverb rv(44100.0f);
  for (int n = 0; n < 3000; ++n) rv.process(n == 0 ? 1.0f : 0.0f, 0.0f, 0.5f, 0.5f, 1.0f, n < 1000 ? 0 : 2);
  ASSERT_TRUE(rv.active[0]);
  ASSERT_TRUE(rv.active[2]);
  rv.reset();
  const auto [l, r] = rv.process(0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1);
  EXPECT_EQ(rv.active, (std::array<bool, 3>{false, true, false}));
  EXPECT_EQ(rv.fade[1], 1.0f);
  EXPECT_EQ(l, 0.0f);  // every line was cleared
  EXPECT_EQ(r, 0.0f);
}

TEST(Reverb, TypeChangeCrossfadesWithoutAClickAndDropsTheOldTail) {
  const float rate = 48000.0f;
  Reverb rv(rate);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
  const std::size_t switch_at = 24000;
  float max_step_before = 0.0f, max_step_after = 0.0f, prev = 0.0f;
  const std::size_t fade_len = static_cast<std::size_t>(0.02 * rate);  // 960
  for (std::size_t n = 0; n < 48000; ++n) {
    const uint8_t type = n < switch_at ? 0 : 2;
    const auto [l, r] = rv.process(dist(rng), dist(rng), 0.5f, 0.3f, 1.0f, type);
    const float step = std::fabs(l - prev);
    prev = l;
    if (n > 4000 && n < switch_at) max_step_before = std::max(max_step_before, step);
    if (n >= switch_at && n < switch_at + 4800) max_step_after = std::max(max_step_after, step);
    if (n == switch_at) {
      // The plate was inactive: cleared and its input fading in; the room fading out.
      EXPECT_TRUE(rv.active[2]);
      EXPECT_FLOAT_EQ(rv.fade[2], rv.fade_step);
      EXPECT_FLOAT_EQ(rv.fade[0], 1.0f - rv.fade_step);
    }
    if (n == switch_at + fade_len - 1) {
      EXPECT_NEAR(rv.fade[2], 1.0f, 1e-4f);
      EXPECT_NEAR(rv.fade[0], 0.0f, 1e-4f);
    }
  }
  EXPECT_EQ(rv.fade[0], 0.0f);
  EXPECT_EQ(rv.fade[2], 1.0f);
  EXPECT_GT(max_step_before, 0.0f);
  // A hard cut of the room's output would jump by the whole output level.
  EXPECT_LT(max_step_after, 1.5f * max_step_before);

  // Silence: the room's tail dies away; it is dropped once it stayed below 1e-5 for 0.1 s.
  EXPECT_TRUE(rv.active[0]);
  std::size_t dropped_at = 0, quiet_since = 0;
  for (std::size_t n = 0; n < 10 * 48000 && dropped_at == 0; ++n) {
    rv.process(0.0f, 0.0f, 0.5f, 0.3f, 1.0f, 2);
    if (rv.idle[0] == 1) quiet_since = n;
    if (!rv.active[0]) dropped_at = n;
  }
  ASSERT_NE(dropped_at, 0u) << "the faded room was never dropped";
  EXPECT_EQ(dropped_at - quiet_since + 1, rv.idle_limit);
  EXPECT_TRUE(rv.active[2]);  // the chosen network is never dropped
  EXPECT_FALSE(rv.active[1]);
}

TEST(Reverb, ChoosingARingingNetworkAgainDoesNotClearIt) {
  Reverb rv(44100.0f);
  for (int n = 0; n < 5000; ++n) rv.process(n < 100 ? 0.5f : 0.0f, 0.0f, 0.8f, 0.2f, 1.0f, 0);
  for (int n = 0; n < 300; ++n) rv.process(0.0f, 0.0f, 0.8f, 0.2f, 1.0f, 1);
  const float room_fade = rv.fade[0];
  EXPECT_NEAR(room_fade, 1.0f - 300 * rv.fade_step, 1e-4f);
  ASSERT_TRUE(rv.active[0]);
  const auto [l, r] = rv.process(0.0f, 0.0f, 0.8f, 0.2f, 1.0f, 0);
  EXPECT_NEAR(rv.fade[0], room_fade + rv.fade_step, 1e-6f);
  // The hall only ever heard silence, so what sounds is the room's tail: it was not cleared.
  EXPECT_NE(l, 0.0f);
  EXPECT_NE(r, 0.0f);
}

TEST(Reverb, SizeSmoothingAndCoefficientChecks) {
  const float rate = 44100.0f;
  Reverb rv(rate);
  rv.process(0.0f, 0.0f, 0.2f, 0.5f, 1.0f, 1);
  ASSERT_FLOAT_EQ(rv.size, 0.2f);
  const std::size_t tau = static_cast<std::size_t>(0.05 * rate);
  std::vector<std::size_t> updates;
  float last = rv.last_size;
  for (std::size_t n = 1; n <= 20 * tau; ++n) {
    rv.process(0.0f, 0.0f, 0.8f, 0.5f, 1.0f, 1);
    if (n == tau) {
      EXPECT_NEAR(rv.size, 0.2 + 0.6 * (1.0 - std::exp(-1.0)), 2e-3);
    }
    if (rv.last_size != last) {
      updates.push_back(n);
      // Each update catches up with the smoothed value and resets the distance.
      EXPECT_EQ(rv.last_size, rv.size);
      EXPECT_GT(std::fabs(last - rv.size), 1e-4f);
      last = rv.last_size;
    }
  }
  ASSERT_GT(updates.size(), 20u);
  // The first sample counts as the first of 32.
  for (std::size_t n : updates) EXPECT_EQ((n + 1) % 32, 0u) << n;
  // The hall's coefficients follow the last update, for the size then in force.
  const double g = std::pow(10.0, -3.0 * rv.hall.line_len[0] / (std::pow(12.0, double(rv.last_size)) * rate));
  EXPECT_NEAR(rv.hall.coeffs[0].gain, g, 1e-6);
  // Once the size rests within 1e-4 of the last update, no more updates.
  EXPECT_LT(std::fabs(rv.size - 0.8f), 1e-4f);
  const std::size_t last_update = updates.back();
  EXPECT_LT(last_update, 20 * tau - 64);
}

TEST(Reverb, PreDelayTargetsAndCrossfade) {
  Reverb rv(48000.0f);
  rv.set_pre_delay(0.1f);
  EXPECT_EQ(rv.pre_target, 4800u);
  rv.set_pre_delay(0.3f);
  EXPECT_EQ(rv.pre_target, 12000u);  // counts as 0.25 s
  rv.set_pre_delay(-1.0f);
  EXPECT_EQ(rv.pre_target, 0u);
  rv.set_pre_delay(0.1f);
  rv.set_pre_delay(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(rv.pre_target, 4800u);  // not finite: ignored
  rv.set_pre_delay(std::numeric_limits<float>::infinity());
  EXPECT_EQ(rv.pre_target, 4800u);

  rv.process(0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 0);
  EXPECT_EQ(rv.pre_new, 4800u);  // the first sample jumps to the target
  EXPECT_EQ(rv.pre_xfade, 1.0f);
  rv.set_pre_delay(0.2f);
  rv.process(0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 0);
  EXPECT_EQ(rv.pre_old, 4800u);
  EXPECT_EQ(rv.pre_new, 9600u);
  EXPECT_FLOAT_EQ(rv.pre_xfade, 1.0f / 960.0f);
  rv.set_pre_delay(0.05f);  // arrives during the crossfade: waits for it to finish
  for (int n = 1; n < 960; ++n) rv.process(0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 0);
  EXPECT_EQ(rv.pre_new, 9600u);
  EXPECT_NEAR(rv.pre_xfade, 1.0f, 1e-4f);
  for (int n = 0; n < 2; ++n) rv.process(0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 0);
  EXPECT_EQ(rv.pre_old, 9600u);
  EXPECT_EQ(rv.pre_new, 2400u);

  // The reverb display's instance at 24000 Hz.
  Reverb display(kReverbEchoRate);
  display.set_pre_delay(0.25f);
  EXPECT_EQ(display.pre_target, 6000u);
}

// The room has no modulation, so a pre-delay shifts its whole response by exactly that many samples.
TEST(Reverb, PreDelayShiftsTheResponseExactly) {
  const std::size_t shift = 4800;
  Reverb plain(48000.0f), delayed(48000.0f);
  delayed.set_pre_delay(0.1f);
  std::vector<float> a, b;
  for (std::size_t n = 0; n < 20000; ++n) {
    const float x = n == 0 ? 1.0f : 0.0f;
    a.push_back(plain.process(x, 0.3f * x, 0.5f, 0.5f, 0.7f, 0).first);
    b.push_back(delayed.process(x, 0.3f * x, 0.5f, 0.5f, 0.7f, 0).first);
  }
  for (std::size_t n = 0; n < shift; ++n) ASSERT_EQ(b[n], 0.0f) << n;
  for (std::size_t n = shift; n < b.size(); ++n) ASSERT_EQ(b[n], a[n - shift]) << n;

  // A change from 4800 to 9600 samples that completes before the click reaches either read
  // leaves exactly the response of a fixed 9600-sample pre-delay.
  Reverb moved(48000.0f), fixed(48000.0f);
  moved.set_pre_delay(0.1f);
  fixed.set_pre_delay(0.2f);
  for (std::size_t n = 0; n < 20000; ++n) {
    if (n == 100) moved.set_pre_delay(0.2f);
    const float x = n == 0 ? 1.0f : 0.0f;
    const auto m = moved.process(x, x, 0.5f, 0.5f, 1.0f, 0);
    const auto f = fixed.process(x, x, 0.5f, 0.5f, 1.0f, 0);
    ASSERT_EQ(m.first, f.first) << n;
    ASSERT_EQ(m.second, f.second) << n;
  }
}

TEST(Reverb, WidthShapesTheStereoImage) {
  Reverb wide(44100.0f), narrow(44100.0f);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  float max_side = 0.0f;
  for (int n = 0; n < 20000; ++n) {
    const float l = dist(rng), r = dist(rng);
    const auto w = wide.process(l, r, 0.5f, 0.5f, 1.0f, 1);
    const auto m = narrow.process(l, r, 0.5f, 0.5f, 0.0f, 1);
    ASSERT_EQ(m.first, m.second);
    ASSERT_NEAR(m.first, 1.2f * (w.first + w.second) * 0.5f, 1e-5f);
    max_side = std::max(max_side, std::fabs(w.first - w.second));
  }
  EXPECT_GT(max_side, 0.01f);  // the full width keeps the networks' two different outputs
}

TEST(Reverb, InvalidInputsAndControls) {
  Reverb rv(44100.0f), ref(44100.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  rv.process(0.0f, 0.0f, 0.4f, 0.6f, 1.0f, 0);
  ref.process(0.0f, 0.0f, 0.4f, 0.6f, 1.0f, 0);
  for (int n = 0; n < 3000; ++n) {
    const float x = n == 0 ? 1.0f : 0.0f;
    // Non-finite inputs enter as 0; a non-finite size or damp keeps the current value;
    // a non-finite width counts as 1.
    const auto a = rv.process(n == 5 ? nan : x, n == 6 ? inf : 0.0f, n > 10 ? nan : 0.4f, nan, nan, 0);
    const auto b = ref.process(x, 0.0f, 0.4f, 0.6f, 1.0f, 0);
    ASSERT_EQ(a.first, b.first) << n;
    ASSERT_EQ(a.second, b.second) << n;
  }
  // A type byte past the last network is taken as the room.
  Reverb odd(44100.0f);
  odd.process(0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 9);
  EXPECT_EQ(odd.active, (std::array<bool, 3>{true, false, false}));
}

TEST(Reverb, LongRendersStayFiniteAndBounded) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (uint8_t type = 0; type < 3; ++type) {
    SCOPED_TRACE(int(type));
    Reverb rv(48000.0f);
    // Full-scale noise at the longest size and no damping for 20 s. The output gains normalise
    // the loops' energy, so the level settles near the input's (within 12 dB of its peak); a loop
    // gain at or above 1 would keep growing instead.
    float peak = 0.0f;
    double early = 0.0, late = 0.0;
    const int second = 48000;
    for (int n = 0; n < 20 * second; ++n) {
      const auto [l, r] = rv.process(dist(rng), dist(rng), 1.0f, 0.0f, 1.0f, type);
      ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << n;
      peak = std::max({peak, std::fabs(l), std::fabs(r)});
      const double e = double(l) * l + double(r) * r;
      if (n >= 4 * second && n < 5 * second) early += e;
      if (n >= 19 * second) late += e;
    }
    EXPECT_LT(peak, 4.0f);
    EXPECT_GT(early, 0.0);
    EXPECT_LT(late, 1.5 * early);

    // A huge sample rings out without overflowing, and silence brings the networks back to 0.
    for (int n = 0; n < 30 * second; ++n) {
      const float x = n == 0 ? 1e30f : 0.0f;
      const auto [l, r] = rv.process(x, 0.5f * x, 0.0f, 1.0f, 1.0f, type);
      ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << n;
    }
    const auto [l, r] = rv.process(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, type);
    EXPECT_LT(std::fabs(l) + std::fabs(r), 1e-6f);
  }
}

// ---------------------------------------------------------------------------------------------
// The display's offline render

TEST(ReverbEcho, RenderCoversTwoSecondsWithPreDelay) {
  EXPECT_EQ(kReverbEchoSamples / static_cast<std::size_t>(kReverbEchoRate), 2u);
  EXPECT_EQ(kReverbEchoBins, 480u);
  const ReverbEchoResponse resp = render_reverb_echo(0.5f, 0.5f, 1.0f, 0.1f, 1);
  // 0.1 s at 24000 Hz is 2400 samples: the first 24 bins stay empty.
  for (std::size_t b = 0; b < 24; ++b) {
    EXPECT_EQ(resp[b].first, 0.0f) << b;
    EXPECT_EQ(resp[b].second, 0.0f) << b;
  }
  float peak = 0.0f;
  for (const auto& [l, r] : resp) peak = std::max({peak, l, r});
  EXPECT_GT(peak, 0.0f);
  EXPECT_GT(resp[100].first, 0.0f);  // still ringing at 1 s

  // The bins are the peaks of the same processing run sample by sample.
  Reverb rv(kReverbEchoRate);
  rv.set_pre_delay(0.1f);
  ReverbEchoResponse own{};
  for (std::size_t n = 0; n < kReverbEchoSamples; ++n) {
    const float x = n == 0 ? 1.0f : 0.0f;
    const auto [l, r] = rv.process(x, x, 0.5f, 0.5f, 1.0f, 1);
    own[n / 100].first = std::max(own[n / 100].first, std::fabs(l));
    own[n / 100].second = std::max(own[n / 100].second, std::fabs(r));
  }
  EXPECT_EQ(own, resp);

  // Width 0: both channels equal.
  const ReverbEchoResponse mono = render_reverb_echo(0.5f, 0.5f, 0.0f, 0.0f, 2);
  for (const auto& [l, r] : mono) EXPECT_EQ(l, r);
}

}  // namespace
}  // namespace dravik
