/*
 * Filters samples through two allpass chains and sets up their coefficients. design_hilbert runs
 * first: it clears history, then installs the built-in set or computes twelve values and deals
 * them out between the chains. After that, process is called once per sample and chain, each chain
 * keeping its own history, so the two can run in either order.
 */
#include "src/dsp/hilbert.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dravik/src/check.hpp"
#include "dravik/src/numeric.hpp"

namespace tolvar {

float HilbertPair::process(Chain chain, float x) {
  TOLVAR_CHECK(stage_count <= kMaxStages, "hilbert: stage count out of range");
  ChainState& st = chain == Chain::A ? state_a : state_b;
  const Stages& coef = chain == Chain::A ? coef_a : coef_b;
  for (uint32_t s = 0; s < stage_count; ++s) {
    // Transfer function (c - z^-2) / (1 - c z^-2): unit gain at every frequency, only the phase
    // moves. It must read the two-samples-old values before the shifts below overwrite them.
    const float y = coef[s] * (x + st.y2[s]) - st.x2[s];
    st.x2[s] = st.x1[s];
    st.x1[s] = x;
    st.y2[s] = st.y1[s];
    st.y1[s] = y;
    x = y;
  }
  return x;
}

void HilbertPair::reset() {
  state_a = {};
  state_b = {};
  delayed_a = 0.0f;
}

namespace {

constexpr double kSeriesFloor = 1e-100;

// Coefficients of the polyphase elliptic half-band allpass pair (order 25, transition t).
std::array<double, 12> design_coefficients(double transition) {
  // An odd order N gives (N - 1) / 2 = 12 coefficients, six per chain.
  constexpr int kOrder = 25;
  const double pi = std::numbers::pi;
  const double tk = std::tan((1.0 - 2.0 * transition) * pi / 4.0);
  const double k = tk * tk;
  const double h = std::pow(1.0 - k * k, 0.25);
  const double e = 0.5 * (1.0 - h) / (1.0 + h);
  const double e4 = (e * e) * (e * e);
  const double q = e * (1.0 + e4 * (2.0 + e4 * (15.0 + 150.0 * e4)));

  std::array<double, 12> coef{};
  for (int j = 1; j <= 12; ++j) {
    double num = 0.0;
    for (int i = 0;; ++i) {
      const double sign = (i % 2 == 0) ? 1.0 : -1.0;
      const double term = sign * std::pow(q, static_cast<double>(i * (i + 1))) *
                          std::sin((2 * i + 1) * j * pi / kOrder);
      num += term;
      // The exponent i(i + 1) grows quadratically, so with q below 1 few terms are needed.
      if (std::abs(term) < kSeriesFloor) break;
    }
    double den = 0.5;
    for (int i = 1;; ++i) {
      const double sign = (i % 2 == 0) ? 1.0 : -1.0;
      const double term = sign * std::pow(q, static_cast<double>(i * i)) * std::cos(2 * i * j * pi / kOrder);
      den += term;
      if (std::abs(term) < kSeriesFloor) break;
    }
    const double w = num * std::pow(q, 0.25) / den;
    const double w2 = w * w;
    const double x = std::sqrt((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
    coef[j - 1] = (1.0 - x) / (1.0 + x);
  }
  return coef;
}

}  // namespace

void design_hilbert(HilbertPair& pair, float sample_rate) {
  pair.reset();
  // An earlier call at a high rate may have left six-stage values here.
  pair.coef_a = HilbertPair{}.coef_a;
  pair.coef_b = HilbertPair{}.coef_b;
  pair.stage_count = 4;
  // Written negated so that a NaN rate also keeps the built-in set.
  if (!(sample_rate > 50000.0f)) return;

  std::array<double, 12> c = design_coefficients(40.0 / static_cast<double>(sample_rate));
  std::stable_sort(c.begin(), c.end(), [](double a, double b) { return dravik::total_less(a, b); });
  for (uint32_t s = 0; s < HilbertPair::kMaxStages; ++s) {
    // Ascending values alternate: c[0], c[2] to c[10] go to B, c[1], c[3] to c[11] to A.
    pair.coef_a[s] = static_cast<float>(c[2 * s + 1]);
    pair.coef_b[s] = static_cast<float>(c[2 * s]);
  }
  pair.stage_count = 6;
}

}  // namespace tolvar
