#include "dravik/src/effects/reverb.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <tuple>
#include <type_traits>
#include <utility>

#include "dravik/src/check.hpp"
#include "dravik/src/cpu_features.hpp"
#include "dravik/src/effects/block_runs.hpp"
#include "dravik/src/effects/distortion.hpp"
#include "dravik/src/numeric.hpp"

namespace dravik {

namespace {


// Plate lengths scaled to the rate: the room a modulated allpass needs beyond its nominal length.
std::size_t plate_mod_room(float rate) {
  return saturating_cast<std::size_t>(std::ceil(16.0 * static_cast<double>(rate) / kPlateReferenceRate)) + 2;
}

// Squared magnitude of the loop filter b + (1 - b)(1 - r) / (1 - r e^{-jw}).
double loop_filter_power(double b, double r, double w) {
  const std::complex<double> lp = (1.0 - r) / (1.0 - r * std::polar(1.0, -w));
  return std::norm(b + (1.0 - b) * lp);
}

}  // namespace

std::size_t scale_reverb_length(std::size_t length, float rate, double reference_rate) {
  const double scaled = std::round(static_cast<double>(length) * static_cast<double>(rate) / reference_rate);
  const std::size_t n = saturating_cast<std::size_t>(scaled);
  return n < 3 ? 2 : n;
}

std::size_t next_prime_at_least(std::size_t n) {
  if (n <= 2) return 2;
  for (std::size_t c = n;; ++c) {
    bool prime = (c % 2) != 0;
    for (std::size_t d = 3; prime && d * d <= c; d += 2) prime = (c % d) != 0;
    if (prime) return c;
  }
}

void LoopRing::clear() {
  std::fill(buf.begin(), buf.end(), 0.0f);
  pos = 0;
}

Diffuser::Diffuser(std::size_t delay_samples, float coefficient)
    : line(std::max<std::size_t>(delay_samples, 2)),
      delay(std::max<std::size_t>(delay_samples, 2)),
      coef(coefficient) {}

QuadOsc::QuadOsc(double freq_hz, float rate, float start_x, float start_y)
    : x(start_x), y(start_y) {
  const double step = freq_hz * kTwoPi / static_cast<double>(rate);
  step_sin = static_cast<float>(std::sin(step));
  step_cos = static_cast<float>(std::cos(step));
}

std::pair<float, float> QuadOsc::tick() {
  float nx = x * step_cos + y * step_sin;
  float ny = y * step_cos - x * step_sin;
  if (++count == 4096) {
    // Rounding makes the vector drift off the unit circle; pull it back now and then.
    count = 0;
    const float len = std::sqrt(nx * nx + ny * ny);
    nx /= len;
    ny /= len;
  }
  x = nx;
  y = ny;
  return {nx, ny};
}

// ---------------------------------------------------------------------------------------------
// Room

RoomReverb::RoomReverb(float rate) {
  for (std::size_t i = 0; i < 8; ++i) {
    combs_l[i].delay = scale_reverb_length(kCombLeft[i], rate, kRoomHallReferenceRate);
    combs_l[i].line = LoopRing(combs_l[i].delay);
    combs_r[i].delay = scale_reverb_length(kCombRight[i], rate, kRoomHallReferenceRate);
    combs_r[i].line = LoopRing(combs_r[i].delay);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    allpass_l[i].delay = scale_reverb_length(kAllpassLeft[i], rate, kRoomHallReferenceRate);
    allpass_l[i].line = LoopRing(allpass_l[i].delay);
    allpass_r[i].delay = scale_reverb_length(kAllpassRight[i], rate, kRoomHallReferenceRate);
    allpass_r[i].line = LoopRing(allpass_r[i].delay);
  }
  shortest = std::numeric_limits<std::size_t>::max();
  for (const auto* aps : {&allpass_l, &allpass_r})
    for (const RoomAllpass& a : *aps) shortest = std::min(shortest, a.line.size());
  for (const auto* combs : {&combs_l, &combs_r})
    for (const RoomComb& c : *combs) shortest = std::min(shortest, c.line.size());
  sync_coeffs();
}

namespace {

typedef float V4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));

V4 load4(const float* p) {
  V4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// flush_denormal on each lane: normal finite values pass, everything else becomes +0.
V4 flush4(V4 x) {
  const V4 a = x < 0.0f ? -x : x;
  const I4 normal = (a >= std::numeric_limits<float>::min()) & (a <= std::numeric_limits<float>::max());
  return normal ? x : V4{};
}

// Eight damped combs fed by m, four at a time; returns the sum of what they read back. Each lane
// does exactly the scalar comb's arithmetic: s = pole s + (1 - pole) v, then
// m + gain (bright v + (1 - bright) s) back into the line.
float run_combs(std::array<RoomComb, 8>& combs, RoomReverb& r, std::size_t first, float m) {
  float sum = 0.0f;
  for (std::size_t g = 0; g < 8; g += 4) {
    const std::size_t k = first + g;
    const V4 v{combs[g].line.oldest(), combs[g + 1].line.oldest(), combs[g + 2].line.oldest(),
               combs[g + 3].line.oldest()};
    const V4 d = flush4(load4(&r.pole[k]) * load4(&r.damp[k]) + load4(&r.pass[k]) * v);
    std::memcpy(&r.damp[k], &d, sizeof d);
    const V4 w = flush4(m + load4(&r.gain[k]) * (load4(&r.bright[k]) * v + load4(&r.dull[k]) * d));
    for (std::size_t j = 0; j < 4; ++j) {
      combs[g + j].line.push(w[j]);
      sum += v[j];
    }
  }
  return sum;
}

inline float run_allpasses(std::array<RoomAllpass, 4>& aps, float u) {
  for (RoomAllpass& a : aps) {
    const float v = a.line.oldest();
    a.line.push(flush_denormal(u + 0.5f * v));
    u = v - u;
  }
  return u;
}

}  // namespace

StereoOut RoomReverb::process(float xl, float xr) {
  const float m = (xl + xr) * 0.5f;
  const float sum_l = run_combs(combs_l, *this, 0, m);
  const float sum_r = run_combs(combs_r, *this, 8, m);
  const float ul = run_allpasses(allpass_l, sum_l);
  const float ur = run_allpasses(allpass_r, sum_r);
  return {ul * out_gain, ur * out_gain};
}

namespace {

// flush_denormal in a form the loops vectorise: the same test, as comparisons.
[[gnu::always_inline]] inline float flush_lane(float x) {
  const float a = std::fabs(x);
  return ((a >= std::numeric_limits<float>::min()) & (a <= std::numeric_limits<float>::max())) ? x : 0.0f;
}

// count samples of a ring from index `from` on, wrapping (count at most its length).
[[gnu::always_inline]] inline void ring_copy(const LoopRing& ring, std::size_t from, float* __restrict out,
                                             std::size_t count) {
  const float* b = ring.buf.data();
  const std::size_t first = std::min(count, ring.buf.size() - from);
  std::memcpy(out, b + from, first * sizeof(float));
  std::memcpy(out + first, b, (count - first) * sizeof(float));
}

// The next `count` oldest samples of a ring (count at most its length): what `count` steps of
// oldest() then push() read.
[[gnu::always_inline]] inline void ring_read(const LoopRing& ring, float* __restrict out, std::size_t count) {
  ring_copy(ring, ring.pos, out, count);
}

// The pushes of those `count` steps.
[[gnu::always_inline]] inline void ring_write(LoopRing& ring, const float* __restrict in, std::size_t count) {
  float* b = ring.buf.data();
  const std::size_t n = ring.buf.size();
  const std::size_t p = ring.pos;
  const std::size_t first = std::min(count, n - p);
  std::memcpy(b + p, in, first * sizeof(float));
  std::memcpy(b, in + first, (count - first) * sizeof(float));
  ring.pos = p + count >= n ? p + count - n : p + count;
}

// `count` steps of a room allpass (count at most its length) over u in place: every read of the
// stretch comes from before it, so each slot is read and rewritten in one pass.
[[gnu::always_inline]] inline void room_allpass_span(float* __restrict slot, float* __restrict x, std::size_t len) {
  for (std::size_t j = 0; j < len; ++j) {
    const float v = slot[j];
    slot[j] = flush_lane(x[j] + 0.5f * v);
    x[j] = v - x[j];
  }
}

[[gnu::always_inline]] inline void room_allpass_run(LoopRing& ring, float* __restrict u, std::size_t count) {
  float* b = ring.buf.data();
  const std::size_t n = ring.buf.size();
  const std::size_t p = ring.pos;
  const std::size_t first = std::min(count, n - p);
  room_allpass_span(b + p, u, first);
  room_allpass_span(b, u + first, count - first);
  ring.pos = p + count >= n ? p + count - n : p + count;
}

// Rows a..d (four lanes each) turned into columns: on return a holds the first lane of each.
inline void transpose4(V4& a, V4& b, V4& c, V4& d) {
  const V4 t0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
  const V4 t1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
  const V4 t2 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
  const V4 t3 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  b = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  c = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// The vector types below only live inside always-inlined functions, so the ABI note about passing
// them by value without AVX does not apply (it is given at the end of the file, hence no pop).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float V8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef float V16 __attribute__((vector_size(64)));
typedef int32_t I16 __attribute__((vector_size(64)));

template <typename V>
struct LaneMask;
template <>
struct LaneMask<V4> {
  using type = I4;
};
template <>
struct LaneMask<V8> {
  using type = I8;
};
template <>
struct LaneMask<V16> {
  using type = I16;
};

// flush_denormal on each lane of any width.
template <typename V>
[[gnu::always_inline]] inline V flush_v(V x) {
  // On the bits, without comparisons (whose lane masks some widths take apart lane by lane): a
  // float is normal when its exponent field e is 1..254, i.e. when e - 1 and 253 - (e - 1) are both
  // non-negative; other lanes are cleared to +0.
  using I = typename LaneMask<V>::type;
  I bits;
  std::memcpy(&bits, &x, sizeof bits);
  const I e1 = ((bits >> 23) & 0xff) - 1;
  bits &= ~((e1 | (253 - e1)) >> 31);
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// One stage of a W x W transpose: rows i and i + B (i & B == 0) swap their lanes p with p & B set.
template <int W, int B, typename V, int... P>
[[gnu::always_inline]] inline V stage_lo(V a, V b, std::integer_sequence<int, P...>) {
  return __builtin_shufflevector(a, b, ((P & B) == 0 ? P : W + P - B)...);
}
template <int W, int B, typename V, int... P>
[[gnu::always_inline]] inline V stage_hi(V a, V b, std::integer_sequence<int, P...>) {
  return __builtin_shufflevector(a, b, ((P & B) == 0 ? P + B : W + P)...);
}

template <typename V, int W, int B>
[[gnu::always_inline]] inline void transpose_stage(V* r) {
  for (int i = 0; i < W; ++i) {
    if ((i & B) != 0) continue;
    const V a = r[i];
    const V b = r[i + B];
    r[i] = stage_lo<W, B>(a, b, std::make_integer_sequence<int, W>{});
    r[i + B] = stage_hi<W, B>(a, b, std::make_integer_sequence<int, W>{});
  }
}

// Rows r[0..W) of W lanes turned into columns: lane p of row i goes to lane i of row p.
template <typename V>
[[gnu::always_inline]] inline void transpose(V* r) {
  constexpr int W = sizeof(V) / sizeof(float);
  if constexpr (W == 4) {
    transpose4(r[0], r[1], r[2], r[3]);
  } else {
    transpose_stage<V, W, 1>(r);
    transpose_stage<V, W, 2>(r);
    transpose_stage<V, W, 4>(r);
    if constexpr (W == 16) transpose_stage<V, W, 8>(r);
  }
}

constexpr std::size_t kRoomChunk = 64;

// Damped loop filters over a stretch, W lines per vector: rows[c] points at line c's reads (c below
// `lines`, a multiple of W) and gets its outputs back. Per lane, as the networks step them one sample
// at a time: s = flush(pole s + (1 - pole) v), then gain (bright v + (1 - bright) s), for the room
// added to the input m and flushed (what its combs push). W samples at a time are turned from rows
// into one vector per sample and back.
struct LoopLanes {
  const float *pole, *pass, *gain, *bright, *dull;
  float* state;
};

template <typename V, bool kRoom>
[[gnu::always_inline]] inline void loop_filters(const LoopLanes& c, std::size_t lines, float* const* rows,
                                                const float* m, std::size_t len) {
  constexpr std::size_t W = sizeof(V) / sizeof(float);
  for (std::size_t g = 0; g < lines; g += W) {
    V pl, ps, gn, br, du, d;
    std::memcpy(&pl, c.pole + g, sizeof pl);
    std::memcpy(&ps, c.pass + g, sizeof ps);
    std::memcpy(&gn, c.gain + g, sizeof gn);
    std::memcpy(&br, c.bright + g, sizeof br);
    std::memcpy(&du, c.dull + g, sizeof du);
    std::memcpy(&d, c.state + g, sizeof d);
    std::size_t j = 0;
    for (; j + W <= len; j += W) {
      V t[W];
      for (std::size_t i = 0; i < W; ++i) std::memcpy(&t[i], rows[g + i] + j, sizeof(V));
      transpose(t);
      for (std::size_t i = 0; i < W; ++i) {
        const V v = t[i];
        d = flush_v(pl * d + ps * v);
        if constexpr (kRoom)
          t[i] = flush_v(m[j + i] + gn * (br * v + du * d));
        else
          t[i] = gn * (br * v + du * d);
      }
      transpose(t);
      for (std::size_t i = 0; i < W; ++i) std::memcpy(rows[g + i] + j, &t[i], sizeof(V));
    }
    for (; j < len; ++j) {
      V v;
      for (std::size_t i = 0; i < W; ++i) v[i] = rows[g + i][j];
      d = flush_v(pl * d + ps * v);
      V w;
      if constexpr (kRoom)
        w = flush_v(m[j] + gn * (br * v + du * d));
      else
        w = gn * (br * v + du * d);
      for (std::size_t i = 0; i < W; ++i) rows[g + i][j] = w[i];
    }
    std::memcpy(c.state + g, &d, sizeof d);
  }
}

// One stretch of the room, len at most kRoomChunk and at most the shortest line, so that every read
// of the stretch comes from before it: the combs' and allpasses' reads are taken as runs.
template <typename V>
[[gnu::always_inline]] inline void room_chunk(RoomReverb& r, const float* xl, const float* xr, float* out_l,
                                              float* out_r, std::size_t len) {
  // Each comb's stretch is read and rewritten in its ring where it does not wrap, else in a copy.
  alignas(64) float copies[16][kRoomChunk];
  alignas(64) float m[kRoomChunk], sum_l[kRoomChunk], sum_r[kRoomChunk];
  float* rows[16];
  for (std::size_t c = 0; c < 16; ++c) {
    LoopRing& ring = c < 8 ? r.combs_l[c].line : r.combs_r[c - 8].line;
    if (ring.pos + len <= ring.buf.size()) {
      rows[c] = ring.buf.data() + ring.pos;
    } else {
      ring_read(ring, copies[c], len);
      rows[c] = copies[c];
    }
  }
  for (std::size_t j = 0; j < len; ++j) m[j] = (xl[j] + xr[j]) * 0.5f;
  // What each comb reads back, summed per channel in comb order.
  for (std::size_t j = 0; j < len; ++j) sum_l[j] = sum_r[j] = 0.0f;
  for (std::size_t c = 0; c < 8; ++c) {
    const float* __restrict a = rows[c];
    const float* __restrict b = rows[c + 8];
    for (std::size_t j = 0; j < len; ++j) {
      sum_l[j] += a[j];
      sum_r[j] += b[j];
    }
  }
  const LoopLanes lanes{r.pole.data(), r.pass.data(), r.gain.data(), r.bright.data(), r.dull.data(), r.damp.data()};
  loop_filters<V, true>(lanes, 16, rows, m, len);
  for (std::size_t c = 0; c < 16; ++c) {
    LoopRing& ring = c < 8 ? r.combs_l[c].line : r.combs_r[c - 8].line;
    if (rows[c] == copies[c]) {
      ring_write(ring, copies[c], len);
    } else {
      ring.pos = ring.pos + len == ring.buf.size() ? 0 : ring.pos + len;
    }
  }
  for (RoomAllpass& a : r.allpass_l) room_allpass_run(a.line, sum_l, len);
  for (RoomAllpass& a : r.allpass_r) room_allpass_run(a.line, sum_r, len);
  const float g = r.out_gain;
  for (std::size_t j = 0; j < len; ++j) {
    out_l[j] = sum_l[j] * g;
    out_r[j] = sum_r[j] * g;
  }
}

// A network's block in stretches of at most `chunk` samples, each through the chunk kernel of the
// CPU's level (plain, AVX2, AVX-512; a build without the AVX-512 kernels passes none).
template <typename Net>
using ChunkKernel = void (*)(Net&, const float*, const float*, float*, float*, std::size_t);
template <typename Net>
void run_chunks(Net& net, std::size_t chunk, const float* xl, const float* xr, float* out_l, float* out_r,
                uint32_t n, std::type_identity_t<ChunkKernel<Net>> plain, std::type_identity_t<ChunkKernel<Net>> avx2,
                std::type_identity_t<ChunkKernel<Net>> avx512) {
  const ChunkKernel<Net> kernel = fx_kernel(plain, avx2, avx512);
  in_runs(n, static_cast<uint32_t>(chunk), [&](const uint32_t len) { kernel(net, xl, xr, out_l, out_r, len); }, xl, xr,
          out_l, out_r);
}

#define DRAVIK_ROOM_ARGS RoomReverb &r, const float *xl, const float *xr, float *out_l, float *out_r, std::size_t len
#if DRAVIK_AVX512_VECTORS
__attribute__((target("avx512f"))) void room_chunk_avx512(DRAVIK_ROOM_ARGS) {
  room_chunk<V16>(r, xl, xr, out_l, out_r, len);
}
#endif
__attribute__((target("avx2"))) void room_chunk_avx2(DRAVIK_ROOM_ARGS) { room_chunk<V8>(r, xl, xr, out_l, out_r, len); }
void room_chunk_plain(DRAVIK_ROOM_ARGS) { room_chunk<V4>(r, xl, xr, out_l, out_r, len); }
#undef DRAVIK_ROOM_ARGS

// `count` steps of a diffuser (count at most its length) over u in place.
[[gnu::always_inline]] inline void diffuser_span(float* __restrict slot, float* __restrict u, float coef,
                                                 std::size_t len) {
  for (std::size_t j = 0; j < len; ++j) {
    const float v = slot[j];
    const float w = u[j] + coef * v;
    slot[j] = flush_lane(w);
    u[j] = v - coef * w;
  }
}

[[gnu::always_inline]] inline void diffuser_run(Diffuser& d, float* __restrict u, std::size_t count) {
  LoopRing& ring = d.line;
  float* b = ring.buf.data();
  const std::size_t n = ring.buf.size();
  const std::size_t p = ring.pos;
  const std::size_t first = std::min(count, n - p);
  diffuser_span(b + p, u, d.coef, first);
  diffuser_span(b, u + first, d.coef, count - first);
  ring.pos = p + count >= n ? p + count - n : p + count;
}

// The hall's eight oscillators over a stretch into xs (their sines), as tick does; all eight share
// one count when they were only ever ticked together, else they tick one by one.
[[gnu::always_inline]] inline void hall_oscillators(std::array<QuadOsc, 8>& osc, float (*xs)[kRoomChunk],
                                                    std::size_t len) {
  bool together = true;
  for (const QuadOsc& o : osc) together = together && o.count == osc[0].count;
  if (!together) {
    for (std::size_t j = 0; j < len; ++j)
      for (std::size_t k = 0; k < 8; ++k) xs[k][j] = osc[k].tick().first;
    return;
  }
  float x[8], y[8], c[8], s[8];
  for (std::size_t k = 0; k < 8; ++k) {
    x[k] = osc[k].x;
    y[k] = osc[k].y;
    c[k] = osc[k].step_cos;
    s[k] = osc[k].step_sin;
  }
  uint32_t count = osc[0].count;
  for (std::size_t j = 0; j < len; ++j) {
    float nx[8], ny[8];
    for (std::size_t k = 0; k < 8; ++k) {
      nx[k] = x[k] * c[k] + y[k] * s[k];
      ny[k] = y[k] * c[k] - x[k] * s[k];
    }
    if (++count == 4096) {
      count = 0;
      for (std::size_t k = 0; k < 8; ++k) {
        const float l = std::sqrt(nx[k] * nx[k] + ny[k] * ny[k]);
        nx[k] /= l;
        ny[k] /= l;
      }
    }
    for (std::size_t k = 0; k < 8; ++k) {
      x[k] = nx[k];
      y[k] = ny[k];
      xs[k][j] = nx[k];
    }
  }
  for (std::size_t k = 0; k < 8; ++k) {
    osc[k].x = x[k];
    osc[k].y = y[k];
    osc[k].count = count;
  }
}

// A hall line's cubic reads over a stretch at ages base + xs[j] depth, each as read_cubic reads it
// from the line as it stands after j more pushes (none of which the reads may reach: the caller
// keeps the stretch short enough). The read positions drift slowly, so over a stretch the whole
// parts of the ages take at most two neighbouring values: the four points of every read then come
// from one contiguous copy of the ring, at one of two offsets, and the reads run as a vector loop.
// Otherwise each is read on its own.
[[gnu::always_inline]] inline void hall_line_reads(LoopRing& line, float base, float depth, const float* xs,
                                                   float* out, std::size_t len) {
  const std::size_t n = line.buf.size();
  const float hi = static_cast<float>(n - 3);  // the lines are longer than 4
  const int32_t top = static_cast<int32_t>(n - 3);
  if (len == 0) return;
  alignas(64) float frac[kRoomChunk];
  alignas(64) int32_t whole[kRoomChunk];
  for (std::size_t j = 0; j < len; ++j) {
    float d = base + xs[j] * depth;
    d = d > 1.0f ? d : 1.0f;
    d = d < hi ? d : hi;
    int32_t i = static_cast<int32_t>(d);
    i = i > top ? top : i;
    whole[j] = i;
    frac[j] = d - static_cast<float>(i);
  }
  int32_t lo = whole[0], up = whole[0];
  for (std::size_t j = 1; j < len; ++j) {
    lo = whole[j] < lo ? whole[j] : lo;
    up = whole[j] > up ? whole[j] : up;
  }
  if (up - lo > 1 || static_cast<std::size_t>(lo) < len) {
    for (std::size_t j = 0; j < len; ++j) {
      const std::size_t p = line.pos + j < n ? line.pos + j : line.pos + j - n;
      out[j] = LineView(line.buf.data(), n, p).read_cubic(base + xs[j] * depth);
    }
    return;
  }
  // Read j's newest point sits at index pos + j + n - 3 - whole[j] of the ring; win starts at that of
  // read 0 with the largest whole part.
  alignas(64) float win[kRoomChunk + 8];
  std::size_t from = line.pos + n - 3 - static_cast<std::size_t>(up);
  from = from >= n ? from - n : from;
  ring_copy(line, from, win, len + 4);
  for (std::size_t j = 0; j < len; ++j) {
    const bool at_up = whole[j] == up;
    const float s2 = at_up ? win[j] : win[j + 1];
    const float s1 = at_up ? win[j + 1] : win[j + 2];
    const float s0 = at_up ? win[j + 2] : win[j + 3];
    const float sm1 = at_up ? win[j + 3] : win[j + 4];
    const auto [w0, w1, w2, w3] = LineView::cubic_weights(frac[j]);
    out[j] = ((w0 * sm1 + w1 * s0) + w2 * s1) + w3 * s2;
  }
}

// One stretch of the hall, len at most kRoomChunk, at most every diffuser's length and short enough
// that no line's read reaches a sample pushed within the stretch.
template <typename V>
[[gnu::always_inline]] inline void hall_chunk(HallReverb& h, const float* xl, const float* xr, float* out_l,
                                              float* out_r, std::size_t len) {
  alignas(64) float dl[kRoomChunk], dr[kRoomChunk], w[kRoomChunk];
  alignas(64) float rows[8][kRoomChunk];
  alignas(64) float xs[8][kRoomChunk];
  std::memcpy(dl, xl, len * sizeof(float));
  std::memcpy(dr, xr, len * sizeof(float));
  for (Diffuser& d : h.diffusers_l) diffuser_run(d, dl, len);
  for (Diffuser& d : h.diffusers_r) diffuser_run(d, dr, len);

  hall_oscillators(h.osc, xs, len);
  for (std::size_t k = 0; k < 8; ++k)
    hall_line_reads(h.lines[k], static_cast<float>(h.line_len[k] - 1), h.depth, xs[k], rows[k], len);

  float pole[8], pass[8], gain[8], bright[8], dull[8];
  for (std::size_t k = 0; k < 8; ++k) {
    pole[k] = h.coeffs[k].pole;
    pass[k] = 1.0f - h.coeffs[k].pole;
    gain[k] = h.coeffs[k].gain;
    bright[k] = h.coeffs[k].bright;
    dull[k] = 1.0f - h.coeffs[k].bright;
  }
  float* row_ptrs[8];
  for (std::size_t k = 0; k < 8; ++k) row_ptrs[k] = rows[k];
  const LoopLanes lanes{pole, pass, gain, bright, dull, h.damp_state.data()};
  loop_filters<V, false>(lanes, 8, row_ptrs, nullptr, len);

  // The Hadamard butterflies, each over the whole stretch.
  for (std::size_t span = 1; span < 8; span *= 2)
    for (std::size_t i = 0; i < 8; i += 2 * span)
      for (std::size_t k = i; k < i + span; ++k) {
        float* __restrict a = rows[k];
        float* __restrict b = rows[k + span];
        for (std::size_t j = 0; j < len; ++j) {
          const float s = a[j] + b[j];
          b[j] = a[j] - b[j];
          a[j] = s;
        }
      }
  constexpr float kNorm = 0.35355338f;
  for (std::size_t k = 0; k < 8; ++k) {
    const float* d = k < 4 ? dl : dr;
    for (std::size_t j = 0; j < len; ++j) w[j] = flush_lane(0.5f * d[j] + kNorm * rows[k][j]);
    ring_write(h.lines[k], w, len);
  }
  const float g = h.out_gain;
  for (std::size_t j = 0; j < len; ++j) {
    out_l[j] = kNorm * rows[1][j] * g;
    out_r[j] = kNorm * rows[2][j] * g;
  }
}

#define DRAVIK_HALL_ARGS HallReverb &h, const float *xl, const float *xr, float *out_l, float *out_r, std::size_t len
#if DRAVIK_AVX512_VECTORS
__attribute__((target("avx512f"))) void hall_chunk_avx512(DRAVIK_HALL_ARGS) {
  hall_chunk<V8>(h, xl, xr, out_l, out_r, len);
}
#endif
__attribute__((target("avx2"))) void hall_chunk_avx2(DRAVIK_HALL_ARGS) { hall_chunk<V8>(h, xl, xr, out_l, out_r, len); }
void hall_chunk_plain(DRAVIK_HALL_ARGS) { hall_chunk<V4>(h, xl, xr, out_l, out_r, len); }
#undef DRAVIK_HALL_ARGS

}  // namespace

void HallReverb::process_block(const float* xl, const float* xr, float* out_l, float* out_r, uint32_t n) {
  // The reads sit at least line_len - 1 - depth samples back (the oscillators stay on the unit
  // circle but for rounding); a stretch must not reach that far.
  std::size_t chunk = kRoomChunk;
  for (std::size_t k = 0; k < 8; ++k) {
    const std::size_t reach = saturating_cast<std::size_t>(std::ceil(1.01 * static_cast<double>(depth))) + 3;
    chunk = std::min(chunk, line_len[k] > reach ? line_len[k] - reach : 0);
  }
  for (const auto* ds : {&diffusers_l, &diffusers_r})
    for (const Diffuser& d : *ds) chunk = std::min(chunk, d.line.size());
  if (chunk == 0) {
    for (uint32_t j = 0; j < n; ++j) std::tie(out_l[j], out_r[j]) = process(xl[j], xr[j]);
    return;
  }
  run_chunks(*this, chunk, xl, xr, out_l, out_r, n, hall_chunk_plain, hall_chunk_avx2,
             DRAVIK_AVX512_KERNEL(hall_chunk_avx512));
}

namespace {

// A ring's reads at one age k (clamped as read clamps it) over a stretch, as they read after
// 0, 1, ... further pushes: a run of the ring, given that k reaches past every push of the stretch.
[[gnu::always_inline]] inline void ring_read_age(const LoopRing& ring, std::size_t k, float* __restrict out,
                                                 std::size_t len) {
  const std::size_t n = ring.buf.size();
  const std::size_t age = k < n ? k : n - 1;
  const std::size_t from = ring.pos + n - 1 - age;
  ring_copy(ring, from >= n ? from - n : from, out, len);
}

// One stretch of the plate, short enough that every read of it (taps, tank stages, diffusers)
// comes from before its pushes. Each stage runs over the whole stretch; the two tanks feed each
// other only through their outputs of the sample before, which the stretch's delay_b reads give.
[[gnu::always_inline]] inline void plate_chunk(PlateReverb& p, const float* xl, const float* xr, float* out_l,
                                               float* out_r, std::size_t len) {
  alignas(64) float d[kRoomChunk], left[kRoomChunk], right[kRoomChunk], w[kRoomChunk];
  alignas(64) float mod[2][kRoomChunk], out_b[2][kRoomChunk], a[2][kRoomChunk], t[2][kRoomChunk];
  alignas(64) float v[2][kRoomChunk], u[2][kRoomChunk];
  for (std::size_t j = 0; j < len; ++j) d[j] = (xl[j] + xr[j]) * 0.5f;
  for (Diffuser& df : p.diffusers) diffuser_run(df, d, len);

  // The taps, read before this stretch's pushes into the tanks.
  for (std::size_t j = 0; j < len; ++j) left[j] = right[j] = 0.0f;
  for (std::size_t i = 0; i < 14; ++i) {
    ring_read_age(p.tap_line(p.taps[i].source), p.taps[i].age, w, len);
    float* sum = i < 7 ? left : right;
    const float g = p.taps[i].gain;
    for (std::size_t j = 0; j < len; ++j) sum[j] += g * w[j];
  }

  for (std::size_t j = 0; j < len; ++j) {
    const auto [mx, my] = p.osc.tick();
    mod[0][j] = mx;
    mod[1][j] = my;
  }
  for (std::size_t s = 0; s < 2; ++s) {
    const TankStage& tk = p.tank[s];
    ring_read_age(tk.delay_b, tk.delay_b_len - 1, out_b[s], len);
    ring_read_age(tk.delay_a, tk.delay_a_len - 1, a[s], len);
    ring_read_age(tk.decay_ap, tk.decay_ap_len - 1, t[s], len);
  }
  // Each tank's input: the diffused signal and the other tank's output of the sample before.
  const float cross = p.cross_gain;
  for (std::size_t s = 0; s < 2; ++s) {
    const float* other = out_b[1 - s];
    u[s][0] = d[0] + cross * p.tank[1 - s].out;
    for (std::size_t j = 1; j < len; ++j) u[s][j] = d[j] + cross * other[j - 1];
  }
  for (std::size_t s = 0; s < 2; ++s) {
    TankStage& tk = p.tank[s];
    hall_line_reads(tk.mod_ap, static_cast<float>(tk.mod_ap_len - 1), p.depth, mod[s], v[s], len);
    const float c = tk.mod_ap_coef;
    for (std::size_t j = 0; j < len; ++j) {
      const float wj = u[s][j] + c * v[s][j];
      w[j] = flush_lane(wj);
      v[s][j] = v[s][j] - c * wj;  // y1, what delay_a takes
    }
    ring_write(tk.mod_ap, w, len);
    for (std::size_t j = 0; j < len; ++j) w[j] = flush_lane(v[s][j]);
    ring_write(tk.delay_a, w, len);
  }
  // The damping of both tanks side by side (z into a).
  const float r = p.pole, pass = 1.0f - r, g = p.decay, b = p.bright, dull = 1.0f - b;
  float s0 = p.tank[0].damp_state, s1 = p.tank[1].damp_state;
  for (std::size_t j = 0; j < len; ++j) {
    s0 = flush_lane(pass * a[0][j] + r * s0);
    s1 = flush_lane(pass * a[1][j] + r * s1);
    a[0][j] = g * (dull * s0 + b * a[0][j]);
    a[1][j] = g * (dull * s1 + b * a[1][j]);
  }
  p.tank[0].damp_state = s0;
  p.tank[1].damp_state = s1;
  for (std::size_t s = 0; s < 2; ++s) {
    TankStage& tk = p.tank[s];
    const float c = tk.decay_ap_coef;
    for (std::size_t j = 0; j < len; ++j) {
      const float h = a[s][j] + c * t[s][j];
      w[j] = flush_lane(h);
      t[s][j] = t[s][j] - c * h;  // what delay_b takes
    }
    ring_write(tk.decay_ap, w, len);
    for (std::size_t j = 0; j < len; ++j) w[j] = flush_lane(t[s][j]);
    ring_write(tk.delay_b, w, len);
    tk.out = out_b[s][len - 1];
  }
  const float og = p.out_gain;
  for (std::size_t j = 0; j < len; ++j) {
    out_l[j] = left[j] * 0.6f * og;
    out_r[j] = right[j] * 0.6f * og;
  }
}

#define DRAVIK_PLATE_ARGS PlateReverb &p, const float *xl, const float *xr, float *out_l, float *out_r, std::size_t len
#if DRAVIK_AVX512_VECTORS
__attribute__((target("avx512f"))) void plate_chunk_avx512(DRAVIK_PLATE_ARGS) { plate_chunk(p, xl, xr, out_l, out_r, len); }
#endif
__attribute__((target("avx2"))) void plate_chunk_avx2(DRAVIK_PLATE_ARGS) { plate_chunk(p, xl, xr, out_l, out_r, len); }
void plate_chunk_plain(DRAVIK_PLATE_ARGS) { plate_chunk(p, xl, xr, out_l, out_r, len); }
#undef DRAVIK_PLATE_ARGS

}  // namespace

void PlateReverb::process_block(const float* xl, const float* xr, float* out_l, float* out_r, uint32_t n) {
  std::size_t chunk = kRoomChunk;
  for (const Diffuser& df : diffusers) chunk = std::min(chunk, df.line.size());
  const std::size_t reach = saturating_cast<std::size_t>(std::ceil(1.01 * static_cast<double>(depth))) + 3;
  for (const TankStage& tk : tank) {
    chunk = std::min({chunk, tk.mod_ap_len > reach ? tk.mod_ap_len - reach : 0, tk.delay_a_len, tk.decay_ap_len,
                      tk.delay_b_len});
  }
  for (const PlateTap& tp : taps) chunk = std::min(chunk, std::min(tp.age, tap_line(tp.source).size() - 1) + 1);
  if (chunk == 0) {
    for (uint32_t j = 0; j < n; ++j) std::tie(out_l[j], out_r[j]) = process(xl[j], xr[j]);
    return;
  }
  run_chunks(*this, chunk, xl, xr, out_l, out_r, n, plate_chunk_plain, plate_chunk_avx2,
             DRAVIK_AVX512_KERNEL(plate_chunk_avx512));
}

void RoomReverb::process_block(const float* xl, const float* xr, float* out_l, float* out_r, uint32_t n) {
  const std::size_t chunk = std::min(kRoomChunk, shortest);
  run_chunks(*this, chunk, xl, xr, out_l, out_r, n, room_chunk_plain, room_chunk_avx2,
             DRAVIK_AVX512_KERNEL(room_chunk_avx512));
}

void RoomReverb::sync_coeffs() {
  for (std::size_t i = 0; i < 16; ++i) {
    gain[i] = coeffs[i].gain;
    bright[i] = coeffs[i].bright;
    dull[i] = 1.0f - coeffs[i].bright;
    pole[i] = coeffs[i].pole;
    pass[i] = 1.0f - coeffs[i].pole;
  }
}

void RoomReverb::clear() {
  damp.fill(0.0f);
  for (auto* combs : {&combs_l, &combs_r})
    for (RoomComb& c : *combs) c.line.clear();
  for (auto* aps : {&allpass_l, &allpass_r})
    for (RoomAllpass& a : *aps) a.line.clear();
}

// ---------------------------------------------------------------------------------------------
// Hall

HallReverb::HallReverb(float rate) {
  depth = 0.00025f * rate;
  const std::size_t mod_room = saturating_cast<std::size_t>(std::ceil(0.00025 * static_cast<double>(rate)));
  constexpr float kDiag = 0.70710677f;
  constexpr std::array<std::pair<float, float>, 8> kStart{{
      {0.0f, 1.0f}, {kDiag, kDiag}, {1.0f, 0.0f}, {kDiag, -kDiag},
      {0.0f, -1.0f}, {-kDiag, -kDiag}, {-1.0f, 0.0f}, {-kDiag, kDiag},
  }};
  for (std::size_t k = 0; k < 8; ++k) {
    line_len[k] = next_prime_at_least(scale_reverb_length(kLineLength[k], rate, kRoomHallReferenceRate));
    lines[k] = LoopRing(line_len[k] + mod_room + 4);
    osc[k] = QuadOsc(kModRate[k], rate, kStart[k].first, kStart[k].second);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    diffusers_l[i] = Diffuser(scale_reverb_length(kDiffuserLeft[i], rate, kRoomHallReferenceRate), kDiffuserCoef);
    diffusers_r[i] = Diffuser(scale_reverb_length(kDiffuserRight[i], rate, kRoomHallReferenceRate), kDiffuserCoef);
  }
}

StereoOut HallReverb::process(float xl, float xr) {
  float dl = xl;
  float dr = xr;
  for (Diffuser& d : diffusers_l) dl = d.process(dl);
  for (Diffuser& d : diffusers_r) dr = d.process(dr);

  std::array<float, 8> o;
  for (std::size_t k = 0; k < 8; ++k) {
    const float x = osc[k].tick().first;
    // Read before this sample's push: the delay swings by +-depth around line_len.
    const float v = lines[k].read_cubic(static_cast<float>(line_len[k] - 1) + x * depth);
    const LoopCoeffs& c = coeffs[k];
    damp_state[k] = flush_denormal(c.pole * damp_state[k] + (1.0f - c.pole) * v);
    o[k] = c.gain * (c.bright * v + (1.0f - c.bright) * damp_state[k]);
  }
  // 8 x 8 Hadamard matrix (Sylvester order) as three butterfly stages.
  for (std::size_t span = 1; span < 8; span *= 2) {
    for (std::size_t i = 0; i < 8; i += 2 * span) {
      for (std::size_t j = i; j < i + span; ++j) {
        const float a = o[j];
        const float b = o[j + span];
        o[j] = a + b;
        o[j + span] = a - b;
      }
    }
  }
  constexpr float kNorm = 0.35355338f;  // 1 / sqrt(8): energy-preserving mixing
  for (std::size_t k = 0; k < 4; ++k) lines[k].push(flush_denormal(0.5f * dl + kNorm * o[k]));
  for (std::size_t k = 4; k < 8; ++k) lines[k].push(flush_denormal(0.5f * dr + kNorm * o[k]));
  return {kNorm * o[1] * out_gain, kNorm * o[2] * out_gain};
}

void HallReverb::clear() {
  for (LoopRing& l : lines) l.clear();
  for (Diffuser& d : diffusers_l) d.clear();
  for (Diffuser& d : diffusers_r) d.clear();
  damp_state.fill(0.0f);
}

// ---------------------------------------------------------------------------------------------
// Plate

TankStage::TankStage(const std::array<std::size_t, 4>& lengths, float rate, std::size_t mod_room) {
  mod_ap_len = scale_reverb_length(lengths[0], rate, kPlateReferenceRate);
  mod_ap = LoopRing(mod_ap_len + mod_room + 4);
  delay_a_len = scale_reverb_length(lengths[1], rate, kPlateReferenceRate);
  delay_a = LoopRing(delay_a_len + 4);
  decay_ap_len = scale_reverb_length(lengths[2], rate, kPlateReferenceRate);
  decay_ap = LoopRing(decay_ap_len + 4);
  delay_b_len = scale_reverb_length(lengths[3], rate, kPlateReferenceRate);
  delay_b = LoopRing(delay_b_len + 4);
}

void TankStage::process(float u, float m, float g, float b, float r) {
  const float v = mod_ap.read_cubic(static_cast<float>(mod_ap_len - 1) + m);
  const float w = u + mod_ap_coef * v;
  mod_ap.push(flush_denormal(w));
  const float y1 = v - mod_ap_coef * w;

  const float a = delay_a.read(delay_a_len - 1);
  delay_a.push(flush_denormal(y1));

  damp_state = flush_denormal((1.0f - r) * a + r * damp_state);
  const float z = g * ((1.0f - b) * damp_state + b * a);

  const float t = decay_ap.read(decay_ap_len - 1);
  const float h = z + decay_ap_coef * t;
  decay_ap.push(flush_denormal(h));
  const float k = t - decay_ap_coef * h;

  out = delay_b.read(delay_b_len - 1);
  delay_b.push(flush_denormal(k));
}

void TankStage::clear() {
  mod_ap.clear();
  delay_a.clear();
  decay_ap.clear();
  delay_b.clear();
  damp_state = 0.0f;
  out = 0.0f;
}

PlateReverb::PlateReverb(float rate) {
  for (std::size_t i = 0; i < 4; ++i)
    diffusers[i] = Diffuser(scale_reverb_length(kDiffuserDelay[i], rate, kPlateReferenceRate), kDiffuserCoef[i]);
  const std::size_t mod_room = plate_mod_room(rate);
  tank[0] = TankStage(kTank1, rate, mod_room);
  tank[1] = TankStage(kTank2, rate, mod_room);
  for (std::size_t i = 0; i < taps.size(); ++i) {
    taps[i] = kTaps[i];
    taps[i].age = scale_reverb_length(kTaps[i].age, rate, kPlateReferenceRate);
  }
  osc = QuadOsc(1.0, rate, 0.0f, 1.0f);
  depth = static_cast<float>(16.0 * static_cast<double>(rate) / kPlateReferenceRate);
}

LoopRing& PlateReverb::tap_line(uint8_t source) {
  return const_cast<LoopRing&>(static_cast<const PlateReverb&>(*this).tap_line(source));
}

const LoopRing& PlateReverb::tap_line(uint8_t source) const {
  switch (source) {
    case 0: return tank[0].delay_a;
    case 1: return tank[0].decay_ap;
    case 2: return tank[0].delay_b;
    case 3: return tank[1].delay_a;
    case 4: return tank[1].decay_ap;
    default: return tank[1].delay_b;
  }
}

StereoOut PlateReverb::process(float xl, float xr) {
  float d = (xl + xr) * 0.5f;
  for (Diffuser& df : diffusers) d = df.process(d);

  float left = 0.0f;
  float right = 0.0f;
  for (std::size_t i = 0; i < 7; ++i) left += taps[i].gain * tap_line(taps[i].source).read(taps[i].age);
  for (std::size_t i = 7; i < 14; ++i) right += taps[i].gain * tap_line(taps[i].source).read(taps[i].age);

  const auto [mx, my] = osc.tick();
  // Each half is fed by the other's output of the previous sample.
  const float p1 = tank[0].out;
  tank[0].process(d + cross_gain * tank[1].out, mx * depth, decay, bright, pole);
  tank[1].process(d + cross_gain * p1, my * depth, decay, bright, pole);

  return {left * 0.6f * out_gain, right * 0.6f * out_gain};
}

void PlateReverb::clear() {
  for (Diffuser& d : diffusers) d.clear();
  tank[0].clear();
  tank[1].clear();
}

// ---------------------------------------------------------------------------------------------
// Reverb

Reverb::Reverb(float rate)
    : room(rate),
      hall(rate),
      plate(rate),
      pre_l(std::max<std::size_t>(saturating_cast<std::size_t>(0.25f * rate) + 8, 2)),
      pre_r(pre_l.size()),
      sample_rate(rate),
      smooth_coef(static_cast<float>(-std::expm1(-1.0 / (0.05 * static_cast<double>(rate))))),
      fade_step(1.0f / (0.02f * rate)),
      pre_xfade_step(1.0f / (0.02f * rate)),
      idle_limit(saturating_cast<uint32_t>(0.1f * rate)) {}

void Reverb::set_pre_delay(float seconds) {
  if (!std::isfinite(seconds)) return;
  const float samples = std::round(std::clamp(seconds, 0.0f, 0.25f) * sample_rate);
  pre_target = std::min(saturating_cast<std::size_t>(samples), pre_l.size() - 4);
}

double Reverb::decay_seconds(std::size_t k, float size) {
  const double s = size;
  switch (k) {
    // The decay the published comb feedback 0.28 * size + 0.7 gives over the left combs' mean
    // length of 1378 samples at 44100 Hz.
    case 0: return -4134.0 / (44100.0 * std::log10(0.28 * s + 0.7));
    case 1: return std::pow(12.0, s);
    default: return 0.8 * std::pow(10.0, s);
  }
}

void Reverb::update_network(std::size_t k) {
  TOLVAR_CHECK(k < kNetworks, "reverb network index out of range");
  const double rate = sample_rate;
  const double t60 = decay_seconds(k, size);
  const double fc = 20000.0 * std::pow(20.0, -static_cast<double>(damp));
  const double r = std::exp(-kTwoPi * fc / rate);

  if (k == 2) {
    const double g = std::pow(10.0, -0.60390586 / t60);
    const double g2 = g * g;
    const double g4 = g2 * g2;
    plate.decay = static_cast<float>(g);
    plate.bright = static_cast<float>(g4 * g4);
    plate.pole = static_cast<float>(r);
    plate.cross_gain = static_cast<float>(g);
    const float ap = static_cast<float>(std::clamp(g + 0.15, 0.25, 0.5));
    plate.tank[0].decay_ap_coef = ap;
    plate.tank[1].decay_ap_coef = ap;
    plate.out_gain = static_cast<float>(1.0 / std::sqrt(0.354 * t60 + 0.82));
    return;
  }

  auto loop = [&](std::size_t length) {
    const double g = std::pow(10.0, -3.0 * static_cast<double>(length) / (t60 * rate));
    const double g2 = g * g;
    return LoopCoeffs{static_cast<float>(g), static_cast<float>(g2 * g2), static_cast<float>(r)};
  };
  // Means over the lines of the output-gain estimate: the 8 left combs, or all 8 hall lines.
  double mg = 0.0, mb = 0.0, mr = 0.0;
  if (k == 0) {
    for (std::size_t i = 0; i < 8; ++i) {
      room.coeffs[i] = loop(room.combs_l[i].delay);
      room.coeffs[i + 8] = loop(room.combs_r[i].delay);
    }
    room.sync_coeffs();
    for (std::size_t i = 0; i < 8; ++i) {
      mg += room.coeffs[i].gain;
      mb += room.coeffs[i].bright;
      mr += room.coeffs[i].pole;
    }
  } else {
    for (std::size_t i = 0; i < 8; ++i) {
      hall.coeffs[i] = loop(hall.line_len[i]);
      mg += hall.coeffs[i].gain;
      mb += hall.coeffs[i].bright;
      mr += hall.coeffs[i].pole;
    }
  }
  mg /= 8.0;
  mb /= 8.0;
  mr /= 8.0;

  // Energy of the loop response averaged over octave points from 31.25 Hz up to 8 kHz.
  double energy = 0.0;
  int points = 0;
  for (double f = 31.25; f <= 8000.0 && f < 0.45 * rate; f *= 2.0) {
    const double m = loop_filter_power(mb, mr, kTwoPi * f / rate) * mg * mg;
    energy += (k == 0) ? 1.0 / (1.0 - m) : m / (1.0 - m);
    ++points;
  }
  energy /= std::max(points, 1);
  if (k == 0)
    room.out_gain = static_cast<float>(0.0637 / std::sqrt(energy));
  else
    hall.out_gain = static_cast<float>(1.95 / std::sqrt(energy));
}

void Reverb::clear_network(std::size_t k) {
  switch (k) {
    case 0: room.clear(); break;
    case 1: hall.clear(); break;
    default: plate.clear(); break;
  }
}

StereoOut Reverb::process_network(std::size_t k, float l, float r) {
  switch (k) {
    case 0: return room.process(l, r);
    case 1: return hall.process(l, r);
    default: return plate.process(l, r);
  }
}

void Reverb::reset() {
  room.clear();
  hall.clear();
  plate.clear();
  pre_l.clear();
  pre_r.clear();
  first_run = true;
}

Reverb::Controls Reverb::controls(float size_in, float damp_in, float width_in, uint8_t type) {
  Controls c;
  // Size and damp are checked against the smoothed values sample by sample (a value that is not
  // finite holds them where they are).
  c.size = size_in;
  c.damp = damp_in;
  c.width = std::isfinite(width_in) ? std::clamp(width_in, 0.0f, 1.0f) : 1.0f;
  // Selector bytes past the last type arrive as the first one.
  c.k = type < kNetworks ? type : 0;
  return c;
}

inline std::pair<float, float> Reverb::smoothing_targets(const Controls& c) const {
  return {std::isfinite(c.size) ? std::clamp(c.size, 0.0f, 1.0f) : size,
          std::isfinite(c.damp) ? std::clamp(c.damp, 0.0f, 1.0f) : damp};
}

inline bool Reverb::count_check() {
  if (++check_count > 31) {
    check_count = 0;
    return std::fabs(size - last_size) > 1e-4f || std::fabs(damp - last_damp) > 1e-4f;
  }
  return false;
}

inline bool Reverb::step_controls(const Controls& c) {
  const auto [target_size, target_damp] = smoothing_targets(c);
  const std::size_t k = c.k;

  if (first_run) {
    first_run = false;
    size = target_size;
    damp = target_damp;
    fade.fill(0.0f);
    fade[k] = 1.0f;
    active.fill(false);
    active[k] = true;
    idle.fill(0);
    pre_xfade = 1.0f;
    pre_old = pre_new = pre_target;
    for (std::size_t i = 0; i < kNetworks; ++i) update_network(i);
    last_size = size;
    last_damp = damp;
    check_count = 0;
  } else {
    size += smooth_coef * (target_size - size);
    damp += smooth_coef * (target_damp - damp);
  }

  for (std::size_t i = 0; i < kNetworks; ++i)
    fade[i] = (i == k) ? std::min(fade[i] + fade_step, 1.0f) : std::max(fade[i] - fade_step, 0.0f);

  if (!active[k]) {
    // A network still ringing out is not cleared when chosen again: its fade just turns around.
    clear_network(k);
    active[k] = true;
    idle[k] = 0;
    update_network(k);
  }
  return count_check();
}

inline bool Reverb::step_smoothing(const Controls& c) {
  const auto [target_size, target_damp] = smoothing_targets(c);
  size += smooth_coef * (target_size - size);
  damp += smooth_coef * (target_damp - damp);
  return count_check();
}

bool Reverb::smoothing_at_rest(const Controls& c) const {
  // One step of the smoothing that leaves both values with the same bits leaves them so for good
  // (the targets stay fixed over a block).
  const auto [target_size, target_damp] = smoothing_targets(c);
  const float next_size = size + smooth_coef * (target_size - size);
  const float next_damp = damp + smooth_coef * (target_damp - damp);
  return std::bit_cast<uint32_t>(next_size) == std::bit_cast<uint32_t>(size) &&
         std::bit_cast<uint32_t>(next_damp) == std::bit_cast<uint32_t>(damp);
}

void Reverb::update_active() {
  last_size = size;
  last_damp = damp;
  for (std::size_t i = 0; i < kNetworks; ++i)
    if (active[i]) update_network(i);
}

inline StereoOut Reverb::step_pre_delay(LineView& line_l, LineView& line_r, float sl, float sr) {
  // Reads follow the push, so 0 samples passes the input straight through.
  line_l.push(sl);
  line_r.push(sr);
  if (pre_xfade >= 1.0f && pre_target != pre_new) {
    pre_old = pre_new;
    pre_new = pre_target;
    pre_xfade = 0.0f;
  }
  if (pre_xfade < 1.0f) {
    pre_xfade = std::min(pre_xfade + pre_xfade_step, 1.0f);
    return {(1.0f - pre_xfade) * line_l.read(pre_old) + pre_xfade * line_l.read(pre_new),
            (1.0f - pre_xfade) * line_r.read(pre_old) + pre_xfade * line_r.read(pre_new)};
  }
  return {line_l.read(pre_new), line_r.read(pre_new)};
}

namespace {

// The stereo image: mid and side, the side scaled by the width, narrower images lifted a little.
inline StereoOut widen(float wet_l, float wet_r, float width) {
  const float mid = (wet_l + wet_r) * 0.5f;
  const float side = (wet_l - wet_r) * 0.5f * width;
  const float gain = 1.0f + 0.2f * (1.0f - width);
  return {(mid + side) * gain, (mid - side) * gain};
}

}  // namespace

StereoOut Reverb::process(float xl, float xr, float size_in, float damp_in, float width_in, uint8_t type) {
  const float sl = std::isfinite(xl) ? xl : 0.0f;
  const float sr = std::isfinite(xr) ? xr : 0.0f;
  const Controls c = controls(size_in, damp_in, width_in, type);
  const std::size_t k = c.k;
  if (step_controls(c)) update_active();

  LineView line_l = pre_l.view();
  LineView line_r = pre_r.view();
  const auto [pl, pr] = step_pre_delay(line_l, line_r, sl, sr);
  pre_l.sync(line_l);
  pre_r.sync(line_r);

  float wet_l = 0.0f;
  float wet_r = 0.0f;
  for (std::size_t i = 0; i < kNetworks; ++i) {
    if (!active[i]) continue;
    // The fade scales the input only, so a network faded out still rings out its tail.
    const auto [ol, orr] = process_network(i, pl * fade[i], pr * fade[i]);
    if (i != k && fade[i] == 0.0f && std::fabs(ol) + std::fabs(orr) < 1e-5f) {
      if (++idle[i] >= idle_limit) active[i] = false;
    } else {
      idle[i] = 0;
    }
    wet_l += ol;
    wet_r += orr;
  }
  return widen(wet_l, wet_r, c.width);
}

void Reverb::process_block(float* left, float* right, uint32_t n, const FxValues& v) {
  const Controls c = controls(v.reverb_size, v.reverb_damp, v.reverb_width, v.reverb_type);
  alignas(64) float pl[kRun], pr[kRun], wet_l[kRun], wet_r[kRun];
  alignas(64) float fades[kNetworks][kRun];
  in_runs(n, kRun, [&](const uint32_t m) {
    // The controls and pre-delay sample by sample; the networks catch up before any coefficient
    // update, so every sample runs with the coefficients it would have had alone.
    uint32_t from = 0;
    bool settled = !first_run && active[c.k];
    for (std::size_t i = 0; i < kNetworks; ++i) settled = settled && fade[i] == (i == c.k ? 1.0f : 0.0f);
    if (settled) {
      // The fade steps and the activation change nothing: the fades hold, and only the smoothing
      // and the checks run (the pre-delay does not depend on them, so it goes first).
      for (std::size_t i = 0; i < kNetworks; ++i) std::fill(fades[i], fades[i] + m, fade[i]);
      pre_delay_run(left, right, pl, pr, m);
      if (smoothing_at_rest(c)) {
        // Size and damp stay as they are: only the checks count on.
        for (uint32_t j = 0; j < m; ++j) {
          if (count_check()) {
            run_networks(from, j, pl, pr, fades, c.k, wet_l, wet_r);
            from = j;
            update_active();
          }
        }
      } else {
        for (uint32_t j = 0; j < m; ++j) {
          if (step_smoothing(c)) {
            run_networks(from, j, pl, pr, fades, c.k, wet_l, wet_r);
            from = j;
            update_active();
          }
        }
      }
    } else {
      LineView line_l = pre_l.view();
      LineView line_r = pre_r.view();
      for (uint32_t j = 0; j < m; ++j) {
        if (step_controls(c)) {
          run_networks(from, j, pl, pr, fades, c.k, wet_l, wet_r);
          from = j;
          update_active();
        }
        const float sl = std::isfinite(left[j]) ? left[j] : 0.0f;
        const float sr = std::isfinite(right[j]) ? right[j] : 0.0f;
        const auto [ql, qr] = step_pre_delay(line_l, line_r, sl, sr);
        pl[j] = ql;
        pr[j] = qr;
        for (std::size_t i = 0; i < kNetworks; ++i) fades[i][j] = fade[i];
      }
      pre_l.sync(line_l);
      pre_r.sync(line_r);
    }
    run_networks(from, m, pl, pr, fades, c.k, wet_l, wet_r);
    for (uint32_t j = 0; j < m; ++j) std::tie(left[j], right[j]) = widen(wet_l[j], wet_r[j], c.width);
  }, left, right);
}

void Reverb::pre_delay_run(const float* left, const float* right, float* pl, float* pr, uint32_t m) {
  const std::size_t len = pre_l.size();
  if (pre_xfade < 1.0f || pre_target != pre_new || pre_new + m > len) {
    LineView line_l = pre_l.view();
    LineView line_r = pre_r.view();
    for (uint32_t j = 0; j < m; ++j) {
      const float sl = std::isfinite(left[j]) ? left[j] : 0.0f;
      const float sr = std::isfinite(right[j]) ? right[j] : 0.0f;
      std::tie(pl[j], pr[j]) = step_pre_delay(line_l, line_r, sl, sr);
    }
    pre_l.sync(line_l);
    pre_r.sync(line_r);
    return;
  }
  // Steady at age pre_new: sample j reads the ring pre_new places behind its own push. With
  // pre_new + m within the ring, no push of the run overwrites a sample a later read wants, so the
  // run is pushed first and then read as one stretch.
  alignas(64) float sl[kRun], sr[kRun];
  for (uint32_t j = 0; j < m; ++j) {
    sl[j] = std::fabs(left[j]) <= std::numeric_limits<float>::max() ? left[j] : 0.0f;
    sr[j] = std::fabs(right[j]) <= std::numeric_limits<float>::max() ? right[j] : 0.0f;
  }
  const std::size_t start = pre_l.pos + len - pre_new;  // the read of sample 0, before the wrap
  ring_write(pre_l, sl, m);
  ring_write(pre_r, sr, m);
  ring_copy(pre_l, start >= len ? start - len : start, pl, m);
  ring_copy(pre_r, start >= len ? start - len : start, pr, m);
}

void Reverb::run_networks(uint32_t a, uint32_t b, const float* pl, const float* pr, const float (*fades)[kRun],
                          std::size_t k, float* wet_l, float* wet_r) {
  for (uint32_t t = a; t < b; ++t) wet_l[t] = wet_r[t] = 0.0f;
  alignas(64) float xl[kRun], xr[kRun], ol[kRun], orr[kRun];
  for (std::size_t i = 0; i < kNetworks; ++i) {
    uint32_t j = a;
    while (j < b && active[i]) {
      uint32_t len = b - j;
      // A network that is not the chosen one may go idle; its stretches end where the idle count
      // could first reach the limit, so it drops out at a stretch's end, as it would alone.
      if (i != k) {
        const uint32_t left_before_limit = idle_limit > idle[i] ? idle_limit - idle[i] : 1u;
        len = std::min(len, left_before_limit);
      }
      const float* f = fades[i] + j;
      for (uint32_t t = 0; t < len; ++t) {
        xl[t] = pl[j + t] * f[t];
        xr[t] = pr[j + t] * f[t];
      }
      process_network_block(i, xl, xr, ol, orr, len);
      for (uint32_t t = 0; t < len; ++t) {
        if (i != k && f[t] == 0.0f && std::fabs(ol[t]) + std::fabs(orr[t]) < 1e-5f) {
          if (++idle[i] >= idle_limit) active[i] = false;
        } else {
          idle[i] = 0;
        }
        wet_l[j + t] += ol[t];
        wet_r[j + t] += orr[t];
      }
      j += len;
    }
  }
}

void Reverb::process_network_block(std::size_t i, const float* xl, const float* xr, float* out_l, float* out_r,
                                   uint32_t n) {
  switch (i) {
    case 0: room.process_block(xl, xr, out_l, out_r, n); return;
    case 1: hall.process_block(xl, xr, out_l, out_r, n); return;
    default: plate.process_block(xl, xr, out_l, out_r, n); return;
  }
}

ReverbEchoResponse render_reverb_echo(float size, float damp, float width, float pre_delay_s, uint8_t type) {
  Reverb reverb(kReverbEchoRate);
  reverb.set_pre_delay(pre_delay_s);
  FxValues v;
  v.reverb_size = size;
  v.reverb_damp = damp;
  v.reverb_width = width;
  v.reverb_type = type;
  ReverbEchoResponse bins{};
  // One bin per block: process_block gives the samples process would.
  std::array<float, kReverbEchoBinSamples> l{}, r{};
  for (std::size_t b = 0; b < kReverbEchoBins; ++b) {
    l.fill(0.0f);
    r.fill(0.0f);
    if (b == 0) l[0] = r[0] = 1.0f;
    reverb.process_block(l.data(), r.data(), static_cast<uint32_t>(kReverbEchoBinSamples), v);
    auto& bin = bins[b];
    for (std::size_t j = 0; j < kReverbEchoBinSamples; ++j) {
      // A value that is not a number leaves the bin as it is.
      if (std::fabs(l[j]) > bin.first) bin.first = std::fabs(l[j]);
      if (std::fabs(r[j]) > bin.second) bin.second = std::fabs(r[j]);
    }
  }
  return bins;
}

}  // namespace dravik
