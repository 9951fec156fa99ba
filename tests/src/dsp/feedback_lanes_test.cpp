// The loop reads of many voices side by side (read_loops) against each voice's own read, and the
// vector fast_tanh against the scalar one, bit for bit at every instruction-set level.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "src/dsp/fast_math.hpp"
#include "src/dsp/fast_tanh_lanes.hpp"
#include "src/dsp/feedback.hpp"
#include "src/dsp/modal_bank.hpp"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace tolvar {
namespace {

constexpr float kRate = 48000.0f;
constexpr uint32_t kLength = 4804;

uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }

// ---- fast_tanh_lanes ----

typedef float F4 __attribute__((vector_size(16)));
typedef float F8 __attribute__((vector_size(32)));
typedef float F16 __attribute__((vector_size(64)));
typedef double D4 __attribute__((vector_size(32)));
typedef double D8 __attribute__((vector_size(64)));
typedef double D16 __attribute__((vector_size(128)));

template <typename F, typename D>
[[gnu::always_inline]] inline void tanh_block(const float* in, float* out, std::size_t n) {
  constexpr std::size_t kN = sizeof(F) / sizeof(float);
  for (std::size_t i = 0; i + kN <= n; i += kN) vmath::store_as(out + i, fast_tanh_lanes<F, D>(vmath::load_as<F>(in + i)));
}
void tanh_generic(const float* in, float* out, std::size_t n) { tanh_block<F4, D4>(in, out, n); }
[[gnu::target("avx2")]] void tanh_avx2(const float* in, float* out, std::size_t n) { tanh_block<F8, D8>(in, out, n); }
#if !defined(__clang__) || defined(__AVX512F__)
[[gnu::target("avx512f")]] void tanh_avx512(const float* in, float* out, std::size_t n) {
  tanh_block<F16, D16>(in, out, n);
}
#endif

// Inputs: a dense sweep over both signs from subnormals to beyond saturation (every 997th float
// bit pattern), the seam at 0.75 and the clamp at 10 with their neighbours, zeros, infinities and
// NaN; padded to a multiple of 16.
std::vector<float> tanh_inputs() {
  std::vector<float> in;
  for (uint32_t b = 0; b < 0x41300000u; b += 997) {
    in.push_back(std::bit_cast<float>(b));
    in.push_back(-std::bit_cast<float>(b));
  }
  for (float seam : {0.75f, 10.0f, 9.011f, 1e-30f, 1.0f})
    for (float x = seam, n = 0; n < 8; ++n, x = std::nextafter(x, 0.0f)) {
      for (float y : {x, std::nextafter(seam, 100.0f) + (x - seam)}) {
        in.push_back(y);
        in.push_back(-y);
      }
    }
  for (float x : {0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                  std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f})
    in.push_back(x);
  while (in.size() % 16 != 0) in.push_back(0.5f);
  return in;
}

TEST(FastTanhLanes, EveryLaneIsTheScalarResultAtEveryLevel) {
  const std::vector<float> in = tanh_inputs();
  struct Level {
    const char* name;
    void (*run)(const float*, float*, std::size_t);
    bool available;
  };
  const Level levels[] = {
      {"baseline", tanh_generic, true},
      {"avx2", tanh_avx2, modal_bank_avx2_available()},
#if !defined(__clang__) || defined(__AVX512F__)
      {"avx512", tanh_avx512, modal_bank_avx512_available()},
#endif
  };
  for (const Level& level : levels) {
    if (!level.available) continue;
    SCOPED_TRACE(level.name);
    std::vector<float> out(in.size(), 123.0f);
    level.run(in.data(), out.data(), in.size());
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const float want = fast_tanh(in[i]);
      const bool same = std::isnan(want) ? std::isnan(out[i]) : bits(out[i]) == bits(want);
      if (!same && ++wrong <= 5) ADD_FAILURE() << "x " << in[i] << " lanes " << out[i] << " scalar " << want;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// ---- read_loops ----

struct LoopCase {
  const char* name;
  bool locked;
  float loop_hp;
  float shift;
  bool jumps;       // the free delay jumps every 700 samples (tap fades)
  bool non_finite;  // voice 3's filter states are made infinite and NaN on the way
  // The loop amount is 0 over two stretches, with the constants kept from one sample to the next
  // while they stay (as the render keeps them), and voice 4's amount offset is NaN now and then
  // within the first (its gain is then NaN and its loop runs).
  bool amount_gaps = false;
};

bool in_amount_gap(int sample) { return (sample >= 400 && sample < 900) || (sample >= 1300 && sample < 1500); }

LoopFrame case_frame(const LoopCase& c, int sample) {
  LoopFrame f;
  f.sample_rate = kRate;
  f.loop_lp = 5000.0f;
  f.loop_hp = c.loop_hp;
  f.loop_drive = 6.0f;
  f.loop_gain = c.amount_gaps && in_amount_gap(sample) ? 0.0f : 0.8f;
  f.loop_delay = c.jumps && (sample / 700) % 2 == 1 ? 23.0f : 9.5f;
  f.loop_ratio = 1.0f;
  f.shift = c.shift;
  f.shift_glide_coef = 1.0f;
  f.loop_comb = 0.3f;
  f.loop_locked = c.locked;
  f.loop_on = true;
  return f;
}

// Voices side by side: n voices, of which voice 2 has an empty line, voice 5 a loop factor of 0
// and voice 7 a loop amount offset of -1 (both skip the read), the others notes of their own.
struct Voices {
  explicit Voices(std::size_t n) : paths(n), in(n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (i != 2) paths[i].prepare(kLength);
      paths[i].clear(0.0f);
      in[i].frequency = 110.0f * (1.0f + 0.37f * static_cast<float>(i));
      in[i].glide_ratio = 1.0f + 0.01f * static_cast<float>(i % 3);
      in[i].amount_offset = i == 7 ? -1.0f : 0.05f * static_cast<float>(i % 4);
      in[i].loop_factor = i == 5 ? 0.0f : 1.0f;
    }
  }
  std::vector<FeedbackPath> paths;
  std::vector<LoopInputs> in;
};

void expect_same_path(const FeedbackPath& a, const FeedbackPath& b, std::size_t voice, int sample) {
  SCOPED_TRACE(testing::Message() << "voice " << voice << " sample " << sample);
  ASSERT_EQ(bits(a.dc_state), bits(b.dc_state));
  ASSERT_EQ(bits(a.loop_hp_state), bits(b.loop_hp_state));
  ASSERT_EQ(bits(a.loop_lp_state), bits(b.loop_lp_state));
  ASSERT_EQ(bits(a.loop_delay_samples), bits(b.loop_delay_samples));
  ASSERT_EQ(bits(a.shift_phase), bits(b.shift_phase));
  ASSERT_EQ(std::memcmp(a.tap_fades.data(), b.tap_fades.data(), sizeof(a.tap_fades)), 0);
  ASSERT_EQ(a.loop_line, b.loop_line);
}

TEST(ReadLoops, EachVoiceReadsAsItWouldAlone) {
  const LoopCase cases[] = {
      {"free", false, 20.0f, 0.0f, false, false},
      {"locked", true, 20.0f, 0.0f, false, false},
      {"free with high pass", false, 150.0f, 0.0f, false, false},
      {"locked with high pass", true, 400.0f, 0.0f, false, false},
      {"delay jumps", false, 20.0f, 0.0f, true, false},
      {"shifter", false, 150.0f, 40.0f, true, false},
      {"non-finite states", false, 150.0f, 0.0f, false, true},
      {"amount off and on", true, 150.0f, 0.0f, false, false, true},
  };
  for (const LoopCase& c : cases) {
    for (int level = 1; level <= 3; ++level) {
      for (std::size_t n : {std::size_t{1}, std::size_t{6}, std::size_t{11}, kLoopLanes}) {
        SCOPED_TRACE(testing::Message() << c.name << " level " << level << " voices " << n);
        Voices lanes(n);
        Voices alone(n);
        std::vector<FeedbackPath*> paths(n);
        for (std::size_t i = 0; i < n; ++i) paths[i] = &lanes.paths[i];
        std::vector<LoopRead> out(n);
        LoopConstants k;
        for (int s = 0; s < 2000; ++s) {
          if (!c.amount_gaps || s == 0 || in_amount_gap(s) != in_amount_gap(s - 1))
            k = make_loop_constants(case_frame(c, s));
          if (c.amount_gaps && n > 4) {
            // NaN in stretches of 20 samples: a read after the skipped ones finds its last memo again.
            const bool nan = s >= 600 && s < 700 && (s / 20) % 2 == 0;
            const float offset = nan ? std::numeric_limits<float>::quiet_NaN() : 0.05f;
            lanes.in[4].amount_offset = offset;
            alone.in[4].amount_offset = offset;
          }
          if (c.non_finite && n > 3 && s % 500 == 250) {
            for (Voices* v : {&lanes, &alone}) {
              v->paths[3].dc_state = std::numeric_limits<float>::infinity();
              v->paths[3].loop_hp_state = std::numeric_limits<float>::quiet_NaN();
              v->paths[3].loop_lp_state = -std::numeric_limits<float>::infinity();
            }
          }
          read_loops_at(k, paths.data(), lanes.in.data(), out.data(), n, static_cast<dravik::KernelLevel>(level));
          for (std::size_t i = 0; i < n; ++i) {
            const LoopInputs& a = alone.in[i];
            const LoopRead want = alone.paths[i].read(k, a.amount_offset, a.frequency, a.glide_ratio, a.loop_factor);
            ASSERT_EQ(bits(out[i].y_loop), bits(want.y_loop)) << "voice " << i << " sample " << s;
            ASSERT_EQ(bits(out[i].feed), bits(want.feed)) << "voice " << i << " sample " << s;
            ASSERT_EQ(bits(out[i].gain), bits(want.gain)) << "voice " << i << " sample " << s;
            // The line carries a sine of the voice's own plus the loop's return (0 for a return that
            // is not a number, so that the lines compare).
            const float y = std::isfinite(want.y_loop) ? want.y_loop : 0.0f;
            const float x = 0.3f * std::sin(0.01f * static_cast<float>((i + 1) * s)) + y;
            lanes.paths[i].write(k, x, y, 1.0f);
            alone.paths[i].write(k, x, y, 1.0f);
          }
          if (s % 100 == 99)
            for (std::size_t i = 0; i < n; ++i) expect_same_path(lanes.paths[i], alone.paths[i], i, s);
        }
        // The case did what it names: the loop ran, the skipped voices stayed still.
        if (n > 7) {
          EXPECT_NE(lanes.paths[0].loop_lp_state, 0.0f);
          EXPECT_EQ(lanes.paths[5].loop_lp_state, 0.0f);
          EXPECT_EQ(lanes.paths[7].dc_state, 0.0f);
          if (c.loop_hp > 20.0f) {
            EXPECT_NE(lanes.paths[0].loop_hp_state, 0.0f);
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace tolvar
