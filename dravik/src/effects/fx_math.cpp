/*
 * Applies the fx_math functions to whole rows: a kernel picked for the processor widens full
 * vectors of floats to doubles, runs the shared lane templates and returns how many values it
 * covered. The public function then finishes the remainder with the scalar form. Since both parts
 * run the same templates, a value's result doesn't depend on its position in the row. Nothing is
 * kept between calls.
 */
#include "dravik/src/effects/fx_math.hpp"

#include <cstring>

#include "dravik/src/cpu_features.hpp"
#include "dravik/src/effects/distortion.hpp"

namespace dravik {

namespace {

using namespace fx_math_detail;


// W floats and W doubles side by side, with the uint64 lanes matching the doubles.
template <int W>
struct Lanes;
// F has half the bytes of D so that both hold the same number of lanes, as __builtin_convertvector
// requires: here 2 floats in 8 bytes against 2 doubles in 16.
template <>
struct Lanes<2> {
  typedef float F __attribute__((vector_size(8)));
  typedef double D __attribute__((vector_size(16)));
  typedef uint64_t U __attribute__((vector_size(16)));
};
template <>
struct Lanes<4> {
  typedef float F __attribute__((vector_size(16)));
  typedef double D __attribute__((vector_size(32)));
  typedef uint64_t U __attribute__((vector_size(32)));
};
template <>
struct Lanes<8> {
  typedef float F __attribute__((vector_size(32)));
  typedef double D __attribute__((vector_size(64)));
  typedef uint64_t U __attribute__((vector_size(64)));
};

// What a row function does to each value.
enum class Op { Soft, Log, Exp, Sin };

// The operation is resolved at compile time, so the row loop carries no test of it.
template <Op kOp, typename D, typename U>
[[gnu::always_inline]] inline void apply(const D& x, D& y) {
  if constexpr (kOp == Op::Soft) {
    soft_antiderivative_lanes<D, U>(x, y);
  } else if constexpr (kOp == Op::Log) {
    log_lanes<D, U>(x, y);
  } else if constexpr (kOp == Op::Exp) {
    clamped_exp_lanes<D, U>(x, y);
  } else {
    // The cosine is dropped; fx_sin goes through the same template, which keeps the scalar tail in
    // step.
    D c;
    sin_cos_lanes<D, U>(x, y, c);
  }
}

// The whole vectors of a row through the operation, in doubles; returns how many values that
// covered. The caller finishes the rest with the scalar form.
template <Op kOp, int W>
[[gnu::always_inline]] inline uint32_t map_rows(const float* x, float* y, uint32_t n) {
  using L = Lanes<W>;
  uint32_t j = 0;
  // With n = 11 and W = 4 this runs at j = 0 and 4 and returns 8; a row shorter than W returns 0.
  for (; j + W <= n; j += W) {
    typename L::F v;
    // memcpy loads without any alignment demand on the row. The whole vector is read before its
    // store, so y may equal x, but not overlap it at an offset.
    std::memcpy(&v, x + j, sizeof v);
    const typename L::D d = __builtin_convertvector(v, typename L::D);
    typename L::D e;
    apply<kOp, typename L::D, typename L::U>(d, e);
    // The one rounding to float; for Exp, large results become infinity here (e^200 is about
    // 7e86).
    const typename L::F r = __builtin_convertvector(e, typename L::F);
    std::memcpy(y + j, &r, sizeof r);
  }
  return j;
}

// The kernel macro instantiates name<W> with the width alone, so these wrappers bind the
// operation.
template <int W>
[[gnu::always_inline]] inline uint32_t soft_rows(const float* x, float* y, uint32_t n) {
  return map_rows<Op::Soft, W>(x, y, n);
}
template <int W>
[[gnu::always_inline]] inline uint32_t log_rows(const float* x, float* y, uint32_t n) {
  return map_rows<Op::Log, W>(x, y, n);
}
template <int W>
[[gnu::always_inline]] inline uint32_t exp_rows(const float* x, float* y, uint32_t n) {
  return map_rows<Op::Exp, W>(x, y, n);
}
template <int W>
[[gnu::always_inline]] inline uint32_t sin_rows(const float* x, float* y, uint32_t n) {
  return map_rows<Op::Sin, W>(x, y, n);
}

// Both results are computed before either store, so one output may be x, but the two outputs must
// be distinct rows.
template <int W>
[[gnu::always_inline]] inline uint32_t sin_cos_rows(const float* x, float* s_out, float* c_out, uint32_t n) {
  using L = Lanes<W>;
  uint32_t j = 0;
  for (; j + W <= n; j += W) {
    typename L::F v;
    std::memcpy(&v, x + j, sizeof v);
    typename L::D s, c;
    sin_cos_lanes<typename L::D, typename L::U>(__builtin_convertvector(v, typename L::D), s, c);
    const typename L::F sf = __builtin_convertvector(s, typename L::F);
    const typename L::F cf = __builtin_convertvector(c, typename L::F);
    std::memcpy(s_out + j, &sf, sizeof sf);
    std::memcpy(c_out + j, &cf, sizeof cf);
  }
  return j;
}

// One kernel per level for each row function: plain SSE2 two lanes, AVX2 four, AVX-512 eight.
#define DRAVIK_ROW_KERNELS(name, ARGS, CALL)                                            \
  uint32_t name##_plain ARGS { return name<2> CALL; }                                  \
  __attribute__((target("avx2"))) uint32_t name##_avx2 ARGS { return name<4> CALL; }   \
  DRAVIK_ROW_KERNEL_AVX512(name, ARGS, CALL)
#if DRAVIK_AVX512_VECTORS
// The always_inline templates are compiled inside this function and so take on its target's
// instructions.
#define DRAVIK_ROW_KERNEL_AVX512(name, ARGS, CALL) \
  __attribute__((target("avx512f"))) uint32_t name##_avx512 ARGS { return name<8> CALL; }
#else
#define DRAVIK_ROW_KERNEL_AVX512(name, ARGS, CALL)
#endif

// The parentheses carry each list's commas through the macro as one argument.
DRAVIK_ROW_KERNELS(soft_rows, (const float* x, float* y, uint32_t n), (x, y, n))
DRAVIK_ROW_KERNELS(log_rows, (const float* x, float* y, uint32_t n), (x, y, n))
DRAVIK_ROW_KERNELS(exp_rows, (const float* x, float* y, uint32_t n), (x, y, n))
DRAVIK_ROW_KERNELS(sin_rows, (const float* x, float* y, uint32_t n), (x, y, n))
DRAVIK_ROW_KERNELS(sin_cos_rows, (const float* x, float* s, float* c, uint32_t n), (x, s, c, n))
#undef DRAVIK_ROW_KERNELS
#undef DRAVIK_ROW_KERNEL_AVX512

#define DRAVIK_PICK(name) fx_kernel<decltype(&name##_plain)>(name##_plain, name##_avx2, DRAVIK_AVX512_KERNEL(name##_avx512))

}  // namespace

// The kernel's return value is where the scalar loop starts: for n = 11, four lanes leave j = 8, 9
// and 10.
void fx_soft_antiderivative_rows(const float* x, float* y, uint32_t n) {
  for (uint32_t j = DRAVIK_PICK(soft_rows)(x, y, n); j < n; ++j) y[j] = fx_soft_antiderivative(x[j]);
}

// Each x[j] must meet fx_log's precondition; no element is tested here.
void fx_log_rows(const float* x, float* y, uint32_t n) {
  for (uint32_t j = DRAVIK_PICK(log_rows)(x, y, n); j < n; ++j) y[j] = fx_log(x[j]);
}

void fx_exp_rows(const float* x, float* y, uint32_t n) {
  for (uint32_t j = DRAVIK_PICK(exp_rows)(x, y, n); j < n; ++j) y[j] = fx_exp(x[j]);
}

void fx_sin_rows(const float* x, float* y, uint32_t n) {
  for (uint32_t j = DRAVIK_PICK(sin_rows)(x, y, n); j < n; ++j) y[j] = fx_sin(x[j]);
}

// x[j] is passed by value, so the tail also allows an output to be the input row.
void fx_sin_cos_rows(const float* x, float* s, float* c, uint32_t n) {
  for (uint32_t j = DRAVIK_PICK(sin_cos_rows)(x, s, c, n); j < n; ++j) fx_sin_cos(x[j], s[j], c[j]);
}

#undef DRAVIK_PICK

}  // namespace dravik
