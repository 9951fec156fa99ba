/*
 * Turns a resonator shape number and a Form value into a table of 64 modes, each with a frequency
 * ratio, a gain and one or two indices, and separately computes how strongly a mode responds at a
 * position. build_mode_table picks a builder, which fills the indices in the meaning that the
 * family from position_family expects. A caller then passes that family, an entry's indices and a
 * position to mode_shape_weight. Beam and membrane weights read tables shared by the whole
 * process, built on first use; the other weights are closed formulas.
 */
#include "src/dsp/mode_table.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "dravik/src/check.hpp"
#include "dravik/src/numeric.hpp"

namespace tolvar {

namespace {

constexpr float kPiF = 3.1415927f;

// Entry i is the ratio of mode i. build_tine continues past the last entry from a literal 62.5, so
// the two must change together; the steelpan table (24.5) and the bell table (39.8) are tied to
// their builders in the same way.
constexpr std::array<float, 16> kTineRatios = {1.0f,  2.01f, 3.92f, 5.85f, 8.2f,  10.75f, 13.9f, 17.4f,
                                               21.3f, 25.7f, 30.4f, 35.8f, 41.7f, 48.2f,  55.0f, 62.5f};
constexpr std::array<float, 16> kSteelpanRatios = {1.0f, 1.98f, 2.98f, 4.05f, 5.12f, 6.25f, 7.45f, 8.9f,
                                                   10.2f, 11.7f, 13.4f, 15.2f, 17.1f, 19.4f, 21.8f, 24.5f};
constexpr std::array<float, 16> kBellRatios = {1.0f, 2.0f,  2.4f,  3.0f,  4.0f,  5.3f,  6.8f,  8.2f,
                                               10.7f, 13.4f, 16.8f, 20.5f, 24.7f, 29.3f, 34.2f, 39.8f};
// Solutions of cosh(k)cos(k) = 1; the clamped table below solves cosh(k)cos(k) = -1. From the
// sixth root on, (a + 1.5)pi and (a + 0.5)pi are close enough to replace a table.
constexpr std::array<double, 5> kFreeBeamRoots = {4.730040745, 7.853204624, 10.995607838, 14.137165491,
                                                  17.278759657};
constexpr std::array<double, 5> kClampedBeamRoots = {1.875104069, 4.694091133, 7.854757438, 10.995540735,
                                                     14.137168391};

// Integer power by repeated squaring in single precision.
float powi(float base, int exponent) {
  const bool reciprocal = exponent < 0;
  // Negating in unsigned arithmetic keeps the most negative int well defined.
  unsigned e = reciprocal ? 0u - static_cast<unsigned>(exponent) : static_cast<unsigned>(exponent);
  float r = 1.0f;
  for (;;) {
    if (e & 1u) r *= base;
    e >>= 1;
    // Leaving before the next squaring avoids a needless multiply that could overflow. For
    // exponent 5 the set bits select base and base^4; exponent 0 leaves r at 1.
    if (e == 0) break;
    base *= base;
  }
  return reciprocal ? 1.0f / r : r;
}

// Stable merge sort on a fixed-size array, ascending by `key` under the IEEE total order. Uses a
// scratch array of the same size on the stack: mode tables are built on the audio thread, so no
// heap (std::stable_sort may allocate).
template <typename T, std::size_t N, typename Key>
void stable_sort_by(std::array<T, N>& items, std::size_t count, Key key) {
  // Left uninitialised on purpose: each pass writes all of the first `count` slots of the
  // destination before the next pass reads them.
  std::array<T, N> scratch;
  T* src = items.data();
  T* dst = scratch.data();
  for (std::size_t width = 1; width < count; width *= 2) {
    for (std::size_t lo = 0; lo < count; lo += 2 * width) {
      // Both bounds are clamped to count, so a short last run merges with a shorter or empty right
      // run and is still copied across.
      const std::size_t mid = std::min(lo + width, count);
      const std::size_t hi = std::min(lo + 2 * width, count);
      std::size_t i = lo, j = mid, o = lo;
      while (i < mid && j < hi) {
        // Take from the right run only when strictly smaller, so equal keys keep their order.
        if (dravik::total_less(key(src[j]), key(src[i])))
          dst[o++] = src[j++];
        else
          dst[o++] = src[i++];
      }
      while (i < mid) dst[o++] = src[i++];
      while (j < hi) dst[o++] = src[j++];
    }
    std::swap(src, dst);
  }
  // After an odd number of passes the sorted data sits in scratch and must be copied back. With 64
  // entries there are six passes, so the result is already in items.
  if (src != items.data()) std::copy(src, src + count, items.data());
}

// Whole entries move, so gain and indices stay with their ratio. Weights therefore still find the
// right mode shape after sorting, even though the slot number has changed.
void sort_by_ratio(ModeTable& table) {
  stable_sort_by(table, table.size(), [](const ModeEntry& e) { return e.ratio; });
}

void build_string(ModeTable& t, float x) {
  const float b = 0.0005f * x;
  for (std::size_t i = 0; i < kModeCount; ++i) {
    const float n = static_cast<float>(i + 1);
    // Stiffness stretches the upper partials, and dividing by 1 + b holds the first at exactly 1.
    // With x = 0 the ratios are whole numbers; with x = 1, mode 64 rises from 64 to about 111.7.
    t[i].ratio = n * std::sqrt((b * n * n + 1.0f) / (1.0f + b));
    t[i].gain = 1.0f / n;
    t[i].index_a = static_cast<uint8_t>(i);
  }
}

void build_bar(ModeTable& t, float x) {
  float d, c;
  // Two linear pieces that meet at x = 0.5: the second ratio goes 2.756, 3, 4 and the third goes
  // 5.404, 6, 10 as x goes 0, 0.5, 1.
  if (x < 0.5f) {
    const float s = 2.0f * x;
    d = 2.756f + 0.24399996f * s;
    c = 5.404f + 0.5960002f * s;
  } else {
    const float u = 2.0f * x - 1.0f;
    d = 3.0f + u;
    c = 6.0f + 4.0f * u;
  }
  t[0].ratio = 1.0f;
  t[1].ratio = d;
  t[2].ratio = c;
  // The fourth and later ratios are those of the x = 0 bar scaled by c / 5.404, so they follow the
  // third mode and the table stays ascending without a sort.
  t[3].ratio = 8.93295f * c / 5.404f;
  t[4].ratio = 13.344287f * c / 5.404f;
  for (std::size_t i = 5; i < kModeCount; ++i) {
    // Beam frequency grows with the square of the wavenumber, so the ratio is (k_i / k_0) squared.
    // For i = 5, 6.5 pi / 4.73 is about 4.317, giving about 18.64 before scaling.
    const double k = (static_cast<double>(i) + 1.5) * std::numbers::pi / 4.730040745;
    t[i].ratio = static_cast<float>(k * k) * c / 5.404f;
  }
  for (std::size_t i = 0; i < kModeCount; ++i) {
    t[i].gain = 1.0f / std::pow(static_cast<float>(i + 1), 0.85f);
    t[i].index_a = static_cast<uint8_t>(i);
  }
}

void build_tine(ModeTable& t, float x) {
  constexpr std::array<float, 5> kBeam = {1.0f, 6.266893f, 17.547482f, 34.386063f, 56.842625f};
  for (std::size_t i = 0; i < kModeCount; ++i) {
    float beam;
    if (i < 5) {
      beam = kBeam[i];
    } else {
      const double k = (static_cast<double>(i) + 0.5) * std::numbers::pi / 1.875104069;
      beam = static_cast<float>(k * k);
    }
    const float tine = i < 16 ? kTineRatios[i] : 62.5f * powi(1.14f, static_cast<int>(i) - 15);
    // Geometric blend: x = 0 gives the beam ratio, x = 1 the tine ratio, and the first mode stays
    // at 1 because both inputs are 1.
    t[i].ratio = std::pow(beam, 1.0f - x) * std::pow(tine, x);
    t[i].gain = 1.0f / std::pow(static_cast<float>(i + 1), 0.9f);
    t[i].index_a = static_cast<uint8_t>(i);
  }
  sort_by_ratio(t);
}

void build_membrane(ModeTable& t, float x) {
  // Marks the orders already met, so that only the first row of each nonzero order gets the evenly
  // spaced target. This relies on kMembraneModes listing an order's lowest mode first.
  bool order_seen[256] = {};
  for (std::size_t i = 0; i < kModeCount; ++i) {
    const auto [m, b] = kMembraneModes[i];
    float c;
    if (m == 0)
      c = 0.85f * b;
    else if (!order_seen[m])
      c = 1.5933f * (1.0f + 0.5f * static_cast<float>(m - 1));
    else
      c = b;
    order_seen[m] = true;
    // Blends from the ideal ratio b to the target c, then divides so that the first order-1 mode
    // ends at 1. At x = 1 orders 1, 2, 3 start at 1, 1.5, 2, while the first row drops to about
    // 0.53, so the lowest ratio is not always 1.
    t[i].ratio = (b + (c - b) * x) / (1.0f + 0.5933f * x);
    t[i].gain = 1.0f / std::pow(static_cast<float>(i + 1), 0.8f);
    // Stores the row in kMembraneModes, not the order m, because membrane_weight uses it to select
    // a shape row.
    t[i].index_a = static_cast<uint8_t>(i);
  }
  // Rows can cross as x grows: at x = 1 row 3 (0.85 * 2.2954 = 1.951) falls below row 2 (2.390),
  // both before the common division.
  sort_by_ratio(t);
}

// The plate and disc modes are the lowest of a grid of candidates (m, k) generated m-major. For
// each m the values rise with k, so the grid is 16 ascending runs; merging them, with ties going
// to the smaller m, gives exactly the stable ascending order of the whole grid, and only the
// first 64 candidates (plus one head per run) are ever computed.
struct Candidate {
  float value;
  uint8_t m;
  uint8_t k;
};

// `value` must rise with k for a fixed m, or the heads no longer give the smallest remaining
// candidate. The grid must also hold at least kModeCount candidates, since an exhausted run offers
// only infinity; the plate has 256 and the disc 158.
template <typename Value>
std::array<Candidate, kModeCount> lowest_candidates(int m_first, const std::array<int, 16>& k_first, int k_last,
                                                    Value value) {
  constexpr float kDone = std::numeric_limits<float>::infinity();
  std::array<int, 16> next_k = k_first;
  std::array<float, 16> head;
  for (int r = 0; r < 16; ++r) head[r] = next_k[r] <= k_last ? value(m_first + r, next_k[r]) : kDone;
  std::array<Candidate, kModeCount> out;
  for (std::size_t j = 0; j < kModeCount; ++j) {
    int best = 0;
    for (int r = 1; r < 16; ++r)
      if (dravik::total_less(head[r], head[best])) best = r;
    out[j] = {head[best], static_cast<uint8_t>(m_first + best), static_cast<uint8_t>(next_k[best])};
    ++next_k[best];
    head[best] = next_k[best] <= k_last ? value(m_first + best, next_k[best]) : kDone;
  }
  return out;
}

void build_plate(ModeTable& t, float x) {
  // Squared stretch factor, from 1 at x = 0 to 6.25 at x = 1. It raises the cost of k and lowers
  // that of m. At x = 0, (1, 2) and (2, 1) tie at 5, ratio 2.5, and the smaller m comes first.
  const float a = (1.0f + 1.5f * x) * (1.0f + 1.5f * x);
  std::array<int, 16> k_first;
  k_first.fill(1);
  const auto cand = lowest_candidates(1, k_first, 16, [a](int m, int k) {
    const float fm = static_cast<float>(m), fk = static_cast<float>(k);
    return a * fk * fk + fm * fm / a;
  });
  for (std::size_t j = 0; j < kModeCount; ++j) {
    t[j].ratio = cand[j].value / cand[0].value;
    t[j].gain = 1.0f / std::pow(static_cast<float>(j + 1), 0.7f);
    t[j].index_a = cand[j].m;
    t[j].index_b = cand[j].k;
  }
}

void build_disc(ModeTable& t, float x) {
  // Exponent from 2 down to 1.1, which draws the ratios together. The lowest mode is (2, 0), so
  // (0, 1) has ratio 1.3^p: 1.69 at x = 0 and about 1.33 at x = 1.
  const float p = 2.0f - 0.9f * x;
  auto base = [](int m, int k) { return static_cast<float>(m) + static_cast<float>(k) * 2.6f; };
  // Pairs with m + 2.6k below 2, (0, 0) and (1, 0), are not modes of the disc.
  std::array<int, 16> k_first;
  // The skipped pairs are at the low end of their runs, so moving the start of orders 0 and 1 to k
  // = 1 removes them without breaking the rising order.
  for (int m = 0; m < 16; ++m) {
    k_first[m] = 0;
    while (base(m, k_first[m]) < 2.0f) ++k_first[m];
  }
  const auto cand = lowest_candidates(0, k_first, 9, [&](int m, int k) { return std::pow(base(m, k), p); });
  for (std::size_t j = 0; j < kModeCount; ++j) {
    t[j].ratio = cand[j].value / cand[0].value;
    t[j].gain = 0.6f / std::pow(static_cast<float>(j + 1), 0.3f);
    t[j].index_a = cand[j].m;
    t[j].index_b = cand[j].k;
  }
}

void build_bowl(ModeTable& t, float x) {
  const float s = 1.0f + 0.01f * x;
  for (std::size_t i = 0; i < kModeCount; ++i) {
    // Modes come in twos with the same q and gain, and the odd one is raised by up to 1 percent.
    // The gap to the next pair is at least about 6 percent, so the table is already ascending.
    const std::size_t pair = i / 2;
    const float q = static_cast<float>(pair + 2);
    // 2.6832814 is the value of the formula at q = 2, which makes the first ratio 1; q = 3 gives
    // about 2.83.
    float ratio = q * (q * q - 1.0f) / std::sqrt(q * q + 1.0f) / 2.6832814f;
    if (i % 2 == 1) ratio *= s;
    t[i].ratio = ratio;
    t[i].gain = 1.0f / std::pow(static_cast<float>(pair + 1), 0.9f);
    t[i].index_a = static_cast<uint8_t>(pair + 2);
    t[i].index_b = static_cast<uint8_t>(i % 2);
  }
}

void build_bell(ModeTable& t, float x) {
  for (std::size_t i = 0; i < kModeCount; ++i) {
    float ratio;
    // The third mode alone depends on x, moving from 2.4 to about 2.5; it stays between its
    // neighbours at 2 and 3, so no sort is needed.
    if (i == 2)
      ratio = 2.4f + 0.0999999f * x;
    else if (i < 16)
      ratio = kBellRatios[i];
    else
      ratio = 39.8f * powi(1.16f, static_cast<int>(i) - 15);
    t[i].ratio = ratio;
    t[i].gain = 1.0f / std::pow(static_cast<float>(i + 1), 0.65f);
    t[i].index_a = static_cast<uint8_t>(i);
  }
}

void build_tube(ModeTable& t, float x) {
  for (std::size_t i = 0; i < kModeCount; ++i) {
    const float odd = static_cast<float>(2 * i + 1);
    const float all = static_cast<float>(i + 1);
    // Slides from odd harmonics 1, 3, 5 at x = 0 to the full series 1, 2, 3 at x = 1.
    // position_family switches the position curve at the midpoint, where the second ratio is 2.5.
    t[i].ratio = odd + (all - odd) * x;
    t[i].gain = 1.0f / std::pow(all, 0.9f);
    t[i].index_a = static_cast<uint8_t>(i);
  }
}

void build_steelpan(ModeTable& t, float x) {
  constexpr float kFixedGain[3] = {1.0f, 0.55f, 0.42f};
  for (std::size_t i = 0; i < kModeCount; ++i) {
    const float n = static_cast<float>(i + 1);
    // The first three modes ignore x, so the low partials keep ratios 1, 2, 3 and their own gains;
    // the others move from n towards the tabulated ratio.
    if (i < 3) {
      t[i].ratio = n;
      t[i].gain = kFixedGain[i];
    } else {
      const float b = i < 16 ? kSteelpanRatios[i] : 24.5f * powi(1.12f, static_cast<int>(i) - 15);
      t[i].ratio = n + (b - n) * x;
      t[i].gain = 0.25f / std::sqrt(n);
    }
    t[i].index_a = static_cast<uint8_t>(i);
  }
  sort_by_ratio(t);
}

// Maps NaN to 0 as well, because std::fmax returns the other operand when one is NaN. The order of
// the two calls matters for that.
float clamp01(float v) { return std::fmin(std::fmax(v, 0.0f), 1.0f); }

// Constants of one beam mode: wavenumber k, sigma and 1 - sigma. 1 - sigma is written so that
// no large exponentials cancel.
struct BeamMode {
  // Beyond k of about 37, 1 - sigma is smaller than a double can resolve next to 1. Subtracting
  // the stored sigma would lose it, yet the shape multiplies it by exp(x), which makes it count
  // near the far end.
  double k, sigma, one_minus_sigma;
};
BeamMode free_beam_mode(uint8_t a) {
  const double k = a < 5 ? kFreeBeamRoots[a] : (a + 1.5) * std::numbers::pi;
  const double den = std::sinh(k) - std::sin(k);
  return {k, (std::cosh(k) - std::cos(k)) / den, (std::cos(k) - std::sin(k) - std::exp(-k)) / den};
}
BeamMode clamped_beam_mode(uint8_t a) {
  const double k = a < 5 ? kClampedBeamRoots[a] : (a + 0.5) * std::numbers::pi;
  const double den = std::cosh(k) + std::cos(k);
  return {k, (std::sinh(k) - std::sin(k)) / den, (std::exp(-k) + std::cos(k) + std::sin(k)) / den};
}

// Process-wide constant tables: the membrane shapes and the beam constants of the 64 modes a
// table can name. Built together, once.
struct ShapeTables {
  MembraneShapes membrane;
  std::array<BeamMode, kModeCount> free_beam;
  std::array<BeamMode, kModeCount> clamped_beam;
  ShapeTables() {
    // Runs while the static in shape_tables is still being initialised, so build_membrane_shapes
    // must not call membrane_shapes or membrane_weight: re-entering that initialisation is
    // undefined.
    build_membrane_shapes(membrane);
    for (std::size_t a = 0; a < kModeCount; ++a) {
      free_beam[a] = free_beam_mode(static_cast<uint8_t>(a));
      clamped_beam[a] = clamped_beam_mode(static_cast<uint8_t>(a));
    }
  }
};

const ShapeTables& shape_tables() {
  // A function-local static is built exactly once; other threads wait for it, later reads are free.
  static const ShapeTables tables;
  return tables;
}

// Free-free and clamped-free beam shapes, normalised to 1 at a free end.
float free_beam_weight(uint8_t a, float position) {
  const BeamMode m = a < kModeCount ? shape_tables().free_beam[a] : free_beam_mode(a);
  const double x = m.k * position;
  // Equals cosh(x) + cos(x) - sigma (sinh(x) + sin(x)), regrouped by exponentials so that the
  // growing one meets the tiny 1 - sigma. It is 2 at x = 0, hence the halving; the fmin trims
  // rounding above 1.
  const double phi = std::cos(x) + 0.5 * (std::exp(x) * m.one_minus_sigma + std::exp(-x) * (1.0 + m.sigma)) -
                     m.sigma * std::sin(x);
  return std::fmin(static_cast<float>(std::abs(phi / 2.0)), 1.0f);
}

float clamped_beam_weight(uint8_t a, float position) {
  const BeamMode m = a < kModeCount ? shape_tables().clamped_beam[a] : clamped_beam_mode(a);
  const double x = m.k * position;
  // Same regrouping with the cosine and sine signs flipped, so the weight is 0 at position 0, the
  // clamped end, and reaches 1 at position 1.
  const double phi = 0.5 * (std::exp(x) * m.one_minus_sigma + std::exp(-x) * (1.0 + m.sigma)) - std::cos(x) +
                     m.sigma * std::sin(x);
  return std::fmin(static_cast<float>(std::abs(phi / 2.0)), 1.0f);
}

float membrane_weight(uint8_t a, float position) {
  const MembraneShapes& s = membrane_shapes();
  // Folds the position across a diameter into a radius: 0.5 is the centre (u = 0), while 0 and 1
  // are both the rim (u = 1).
  const float u = std::abs(2.0f * position - 1.0f);
  const std::size_t row = std::min<std::size_t>(a, kModeCount - 1);
  const float t = std::fmin(u, 1.0f) * 128.0f;
  // Capped at 127 so that j + 1 stays on the last sample. At the rim t = 128 gives j = 127 with
  // fraction 1, which returns sample 128.
  const std::size_t j = std::min<std::size_t>(static_cast<std::size_t>(std::floor(t)), 127);
  const float lo = s[row][j];
  const float hi = s[row][j + 1];
  // The absolute value comes after interpolation: samples keep their sign, so a nodal circle
  // between two of them still passes through zero.
  return std::abs(lo + (hi - lo) * (t - static_cast<float>(j)));
}

}  // namespace

// Each row holds an angular order and a ratio to the lowest mode, in ascending ratio. The row
// number is the mode's identity in index_a and in the shape table, so build_membrane and
// build_membrane_shapes must read the same order.
const std::array<MembraneMode, kModeCount> kMembraneModes = {{
    {0, 1.0000f},  {1, 1.5933f},  {2, 2.1355f},  {0, 2.2954f},  {3, 2.6531f},  {1, 2.9173f},  {4, 3.1555f},
    {2, 3.5001f},  {0, 3.5985f},  {5, 3.6475f},  {3, 4.0589f},  {6, 4.1317f},  {1, 4.2304f},  {4, 4.6010f},
    {7, 4.6101f},  {2, 4.8319f},  {0, 4.9033f},  {8, 5.0836f},  {5, 5.1308f},  {3, 5.4121f},  {1, 5.5404f},
    {9, 5.5531f},  {6, 5.6508f},  {4, 5.9765f},  {10, 6.0194f}, {2, 6.1526f},  {7, 6.1631f},  {0, 6.2087f},
    {11, 6.4827f}, {5, 6.5286f},  {8, 6.6690f},  {3, 6.7462f},  {1, 6.8490f},  {12, 6.9436f}, {6, 7.0707f},
    {9, 7.1694f},  {4, 7.3253f},  {13, 7.4024f}, {2, 7.4682f},  {0, 7.5145f},  {7, 7.6045f},  {10, 7.6652f},
    {14, 7.8592f}, {5, 7.8925f},  {3, 8.0710f},  {8, 8.1314f},  {1, 8.1569f},  {11, 8.1569f}, {15, 8.3143f},
    {6, 8.4500f},  {12, 8.6451f}, {9, 8.6522f},  {4, 8.6605f},  {16, 8.7678f}, {2, 8.7811f},  {0, 8.8204f},
    {7, 8.9992f},  {13, 9.1301f}, {10, 9.1678f}, {17, 9.2200f}, {5, 9.2388f},  {3, 9.3906f},  {1, 9.4643f},
    {8, 9.5413f},
}};

ModeTable build_mode_table(uint8_t shape, float form) {
  const float x = clamp01(form);
  ModeTable t{};  // ratio 1.0, everything else 0
  // Unknown shape numbers fall back to the string here and in position_family. A new shape needs a
  // case in both, or its indices will be read with the string's position curve.
  switch (static_cast<ResonatorShape>(shape)) {
    case ResonatorShape::Bar: build_bar(t, x); break;
    case ResonatorShape::Tine: build_tine(t, x); break;
    case ResonatorShape::Membrane: build_membrane(t, x); break;
    case ResonatorShape::Plate: build_plate(t, x); break;
    case ResonatorShape::Disc: build_disc(t, x); break;
    case ResonatorShape::Bowl: build_bowl(t, x); break;
    case ResonatorShape::Bell: build_bell(t, x); break;
    case ResonatorShape::Tube: build_tube(t, x); break;
    case ResonatorShape::Steelpan: build_steelpan(t, x); break;
    default: build_string(t, x); break;
  }
  return t;
}

PositionFamily position_family(uint8_t shape, float form) {
  switch (static_cast<ResonatorShape>(shape)) {
    case ResonatorShape::Bar: return PositionFamily::FreeBeam;
    case ResonatorShape::Tine: return PositionFamily::ClampedBeam;
    case ResonatorShape::Membrane: return PositionFamily::MembraneTable;
    case ResonatorShape::Plate: return PositionFamily::PlateLine;
    case ResonatorShape::Bowl: return PositionFamily::RingPair;
    case ResonatorShape::Disc:
    case ResonatorShape::Bell:
    case ResonatorShape::Steelpan: return PositionFamily::CentreFalloff;
    // Clamped like the table's Form, so a NaN Form weighs the odd-harmonic table it builds.
    case ResonatorShape::Tube: return clamp01(form) < 0.5f ? PositionFamily::QuarterWave : PositionFamily::StringSine;
    default: return PositionFamily::StringSine;
  }
}

// The indices must come from a table built for the same family: for example, index_a is zero-based
// for strings but starts at 1 for plates and 2 for bowls. Weights are magnitudes from 0 to 1, and
// a NaN position counts as 0.
float mode_shape_weight(PositionFamily family, uint8_t index_a, uint8_t index_b, float position) {
  const float p = clamp01(position);
  const float a = static_cast<float>(index_a);
  const float b = static_cast<float>(index_b);
  switch (family) {
    case PositionFamily::StringSine: return std::abs(std::sin((a + 1.0f) * kPiF * p));
    case PositionFamily::QuarterWave: return std::abs(std::cos((2.0f * a + 1.0f) * kPiF * p * 0.5f));
    case PositionFamily::ClampedBeam: return clamped_beam_weight(index_a, p);
    case PositionFamily::FreeBeam: return free_beam_weight(index_a, p);
    case PositionFamily::MembraneTable: return membrane_weight(index_a, p);
    case PositionFamily::PlateLine:
      // Position runs along a slanted line: the first coordinate covers 0 to 1 while the second
      // covers only 0.3 to 0.7, both reaching the middle at p = 0.5.
      return std::abs(std::sin(a * kPiF * p) * std::sin(b * kPiF * (0.4f * p + 0.3f)));
    case PositionFamily::RingPair: {
      // The two modes of a pair are a quarter wave apart, so where one vanishes the other peaks.
      // For a = 2 and p = 0.5, theta is pi / 2: the even one gives 0, the odd one 1.
      const float theta = p * a * kPiF / 2.0f;
      return index_b != 0 ? std::abs(std::sin(theta)) : std::abs(std::cos(theta));
    }
    case PositionFamily::CentreFalloff:
      // Full weight at the centre, falling linearly to 1 / (1 + 0.15a) at both edges. For a = 10
      // that is 0.4 at the edge and 0.7 at p = 0.25.
      return 1.0f - (1.0f - 1.0f / (1.0f + 0.15f * a)) * std::abs(2.0f * p - 1.0f);
  }
  TOLVAR_CHECK(false, "mode_shape_weight: unknown position family");
  return 0.0f;
}

// Trapezoid rule on Bessel's integral, the mean of cos(n tau - x sin tau) over 0 to pi. The
// integrand extends smoothly and periodically, so 96 intervals are ample for the orders up to 17
// and arguments below 23 needed by the membrane table.
double bessel_j(uint32_t order, double x) {
  constexpr int kIntervals = 96;
  const double h = std::numbers::pi / kIntervals;
  const double n = static_cast<double>(order);
  auto f = [&](double tau) { return std::cos(n * tau - x * std::sin(tau)); };
  double sum = 0.5 * (f(0.0) + f(std::numbers::pi));
  for (int i = 1; i < kIntervals; ++i) sum += f(i * h);
  return sum * h / std::numbers::pi;
}

void build_membrane_shapes(MembraneShapes& out) {
  constexpr double kFirstZeroJ0 = 2.404825557695773;
  for (std::size_t i = 0; i < kModeCount; ++i) {
    const auto [m, ratio] = kMembraneModes[i];
    // Multiplying by the first zero of J0 turns the ratio back into that mode's own Bessel zero,
    // so the shape falls to about 0 at the rim, sample 128. For ratio 1.5933 this gives about
    // 3.832, the first zero of J1.
    const double k = static_cast<double>(ratio) * kFirstZeroJ0;
    std::array<double, kMembranePoints> v;
    double peak = 0.0;
    for (std::size_t j = 0; j < kMembranePoints; ++j) {
      v[j] = bessel_j(m, static_cast<double>(j) * k / 128.0);
      peak = std::fmax(peak, std::abs(v[j]));
    }
    // Scales each row to a largest sampled magnitude of 1, so modes of different order compare
    // evenly; the floor prevents a division by zero.
    const double s = std::fmax(peak, 1e-12);
    for (std::size_t j = 0; j < kMembranePoints; ++j) out[i][j] = static_cast<float>(v[j] / s);
  }
}

const MembraneShapes& membrane_shapes() { return shape_tables().membrane; }

}  // namespace tolvar
