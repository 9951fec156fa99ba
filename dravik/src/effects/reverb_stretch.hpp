#pragma once
// What the networks' block paths share: the denormal flush as lane arithmetic, runs of a ring read
// and written as copies, row/column transposes of any vector width, the damped loop filters W lines
// per vector (room combs, hall lines), modulated cubic reads over a stretch (hall lines, plate
// allpasses), diffuser runs, and the stretch loop with its kernel-level dispatch. Included only by
// the reverb's own sources.

// The vector types here only live inside always-inlined functions, so the ABI note about passing
// them by value without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "dravik/src/cpu_features.hpp"
#include "dravik/src/effects/block_runs.hpp"
#include "dravik/src/effects/distortion.hpp"
#include "dravik/src/effects/reverb_parts.hpp"

namespace dravik::reverb_stretch {

typedef float V4 __attribute__((vector_size(16)));
typedef int32_t I4 __attribute__((vector_size(16)));
typedef float V8 __attribute__((vector_size(32)));
typedef int32_t I8 __attribute__((vector_size(32)));
typedef float V16 __attribute__((vector_size(64)));
typedef int32_t I16 __attribute__((vector_size(64)));

// flush_denormal in a form the loops vectorise: the same test, as comparisons.
[[gnu::always_inline]] inline float flush_lane(float x) {
  const float a = std::fabs(x);
  return (int(a >= std::numeric_limits<float>::min()) & int(a <= std::numeric_limits<float>::max())) ? x : 0.0f;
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

constexpr std::size_t kMaxStretch = 64;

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

// A hall line's cubic reads over a stretch at ages base + xs[j] depth, each as read_cubic reads it
// from the line as it stands after j more pushes (none of which the reads may reach: the caller
// keeps the stretch short enough). The read positions drift slowly, so over a stretch the whole
// parts of the ages take at most two neighbouring values: the four points of every read then come
// from one contiguous copy of the ring, at one of two offsets, and the reads run as a vector loop.
// Otherwise each is read on its own.
[[gnu::always_inline]] inline void modulated_reads(LoopRing& line, float base, float depth, const float* xs,
                                                   float* out, std::size_t len) {
  const std::size_t n = line.buf.size();
  const float hi = static_cast<float>(n - 3);  // the lines are longer than 4
  const int32_t top = static_cast<int32_t>(n - 3);
  if (len == 0) return;
  alignas(64) float frac[kMaxStretch];
  alignas(64) int32_t whole[kMaxStretch];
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
  alignas(64) float win[kMaxStretch + 8];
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

}  // namespace dravik::reverb_stretch
