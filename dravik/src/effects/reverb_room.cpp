#include "dravik/src/effects/reverb_room.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "dravik/src/effects/reverb_stretch.hpp"

namespace dravik {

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

using namespace reverb_stretch;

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

using namespace reverb_stretch;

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

// One stretch of the room, len at most kMaxStretch and at most the shortest line, so that every read
// of the stretch comes from before it: the combs' and allpasses' reads are taken as runs.
template <typename V>
[[gnu::always_inline]] inline void room_chunk(RoomReverb& r, const float* xl, const float* xr, float* out_l,
                                              float* out_r, std::size_t len) {
  // Each comb's stretch is read and rewritten in its ring where it does not wrap, else in a copy.
  alignas(64) float copies[16][kMaxStretch];
  alignas(64) float m[kMaxStretch], sum_l[kMaxStretch], sum_r[kMaxStretch];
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

#define DRAVIK_ROOM_ARGS RoomReverb &r, const float *xl, const float *xr, float *out_l, float *out_r, std::size_t len
#if DRAVIK_AVX512_VECTORS
__attribute__((target("avx512f"))) void room_chunk_avx512(DRAVIK_ROOM_ARGS) {
  room_chunk<V16>(r, xl, xr, out_l, out_r, len);
}
#endif
__attribute__((target("avx2"))) void room_chunk_avx2(DRAVIK_ROOM_ARGS) { room_chunk<V8>(r, xl, xr, out_l, out_r, len); }
void room_chunk_plain(DRAVIK_ROOM_ARGS) { room_chunk<V4>(r, xl, xr, out_l, out_r, len); }
#undef DRAVIK_ROOM_ARGS

}  // namespace

void RoomReverb::process_block(const float* xl, const float* xr, float* out_l, float* out_r, uint32_t n) {
  const std::size_t chunk = std::min(kMaxStretch, shortest);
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

}  // namespace dravik
