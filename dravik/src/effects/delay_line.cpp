#include "dravik/src/effects/delay_line.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "dravik/src/check.hpp"
#include "dravik/src/cpu_features.hpp"

namespace dravik {

namespace {

// read_cubic's clamp, floor and weights for a row of ages on a ring of n > 4 samples (hi = n - 3
// as a float, imax = n - 3), one age per lane, with its operations in its order, so that cubic_sum
// with them gives read_cubic's bits. age must be readable up to the last whole vector past count.
template <typename V, typename VI>
[[gnu::always_inline]] inline void cubic_rows(const float* age, uint32_t count, float hi, int32_t imax, int32_t* idx,
                                              float* w0, float* w1, float* w2, float* w3) {
  constexpr uint32_t kW = sizeof(V) / sizeof(float);
  const V one = V{} + 1.0f;
  for (uint32_t j = 0; j < count; j += kW) {
    V d;
    std::memcpy(&d, age + j, sizeof d);
    d = d > 1.0f ? d : one;  // NaN reads as 1
    d = d < hi ? d : V{} + hi;
    VI i = __builtin_convertvector(d, VI);
    i = i > imax ? VI{} + imax : i;
    const V x = d - __builtin_convertvector(i, V);
    const V a = -x * (x - 1.0f) * (x - 2.0f) / 6.0f;
    const V b = (x + 1.0f) * (x - 1.0f) * (x - 2.0f) / 2.0f;
    const V c = -x * (x + 1.0f) * (x - 2.0f) / 2.0f;
    const V e = x * (x + 1.0f) * (x - 1.0f) / 6.0f;
    std::memcpy(idx + j, &i, sizeof i);
    std::memcpy(w0 + j, &a, sizeof a);
    std::memcpy(w1 + j, &b, sizeof b);
    std::memcpy(w2 + j, &c, sizeof c);
    std::memcpy(w3 + j, &e, sizeof e);
  }
}

typedef float CubicV4 __attribute__((vector_size(16)));
typedef int32_t CubicI4 __attribute__((vector_size(16)));
typedef float CubicV8 __attribute__((vector_size(32)));
typedef int32_t CubicI8 __attribute__((vector_size(32)));
typedef float CubicV16 __attribute__((vector_size(64)));
typedef int32_t CubicI16 __attribute__((vector_size(64)));

#define DRAVIK_CUBIC_ROWS_ARGS \
  const float *age, uint32_t count, float hi, int32_t imax, int32_t *idx, float *w0, float *w1, float *w2, float *w3
#if DRAVIK_AVX512_VECTORS
__attribute__((target("avx512f"))) void cubic_rows_avx512(DRAVIK_CUBIC_ROWS_ARGS) {
  cubic_rows<CubicV16, CubicI16>(age, count, hi, imax, idx, w0, w1, w2, w3);
}
#endif
__attribute__((target("avx2"))) void cubic_rows_avx2(DRAVIK_CUBIC_ROWS_ARGS) {
  cubic_rows<CubicV8, CubicI8>(age, count, hi, imax, idx, w0, w1, w2, w3);
}
void cubic_rows_plain(DRAVIK_CUBIC_ROWS_ARGS) {
  cubic_rows<CubicV4, CubicI4>(age, count, hi, imax, idx, w0, w1, w2, w3);
}
#undef DRAVIK_CUBIC_ROWS_ARGS

}  // namespace

bool cubic_read_rows(const float* age, uint32_t count, std::size_t ring, int32_t* idx, float* w0, float* w1,
                     float* w2, float* w3) {
  if (!(ring > 4 && ring < (std::size_t{1} << 24))) return false;
  using Kernel = void (*)(const float*, uint32_t, float, int32_t, int32_t*, float*, float*, float*, float*);
  const Kernel kernel =
      kernel_for<Kernel>(kernel_level(), cubic_rows_plain, cubic_rows_avx2, DRAVIK_AVX512_KERNEL(cubic_rows_avx512));
  kernel(age, count, static_cast<float>(ring - 3), static_cast<int32_t>(ring - 3), idx, w0, w1, w2, w3);
  return true;
}

DelayLine::DelayLine() : buf_(2, 0.0f) {}

DelayLine::DelayLine(std::size_t n) : buf_(n, 0.0f) {
  TOLVAR_CHECK(n >= 2, "a delay line needs at least 2 samples");
}

void DelayLine::clear() {
  std::fill(buf_.begin(), buf_.end(), 0.0f);
  pos_ = 0;
}

std::size_t DelayLine::newest_zeros(std::size_t k) const {
  const std::size_t n = buf_.size();
  if (k > n) k = n;
  // The newest sample sits just before the write position; walk back over the two runs of the ring.
  std::size_t count = 0;
  std::size_t idx = pos_;
  while (count < k) {
    if (idx == 0) idx = n;
    --idx;
    if ((std::bit_cast<uint32_t>(buf_[idx]) & 0x7fffffffu) != 0) break;
    ++count;
  }
  return count;
}

}  // namespace dravik
