#include "src/dsp/modal_bank.hpp"

// The per-sample step: the vector kernels (baseline, AVX2, AVX-512; with and without the ramps the
// settled masks cover), the scalar reference they are tested against, and the dispatch on the CPU.

// The vector types here only live inside always-inlined functions, so the ABI note about passing
// AVX-sized vectors without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dravik/src/check.hpp"
#include "src/dsp/modal_bank_lanes.hpp"

namespace tolvar {

namespace {

using namespace modal_lanes;

bool use_avx2() { return cpu_level() >= 2; }
bool use_avx512() { return cpu_level() >= 3; }

static_assert(offsetof(BankOutput, left) == 0 && offsetof(BankOutput, right) == 4 &&
              offsetof(BankOutput, mono) == 8 && offsetof(BankOutput, displacement) == 12);

struct PartialSums {
  V8 left{}, right{}, mono{}, displacement{}, velocity{};
};

// The modes k .. k + width(V) - 1 of one sample (V is one group of 8 or two groups).
// kForce: the force term is taken; without it the force must be +0, whose term subtracts +0 from
// every mode (enabled is 0 or 1), which leaves every value as it is.
template <typename V, bool kContact, bool kPoleRamp, bool kGainRamp, bool kForce>
[[gnu::always_inline]] inline void step_modes(ModalBank& b, std::size_t k, float x, float force, PartialSums& s) {
  const V ig = load_as<V>(&b.input_gain[k]);
  const V qd = load_as<V>(&b.quadrature[k]);
  const V r0 = load_as<V>(&b.state_re[k]);
  const V i0 = load_as<V>(&b.state_im[k]);
  const V a = load_as<V>(&b.coef_re[k]);
  const V c = load_as<V>(&b.coef_im[k]);
  const V gl = load_as<V>(&b.gain_left[k]);
  const V gr = load_as<V>(&b.gain_right[k]);
  const V gm = load_as<V>(&b.gain_mono[k]);
  const V u = x * ig;
  const V r1 = r0 * a - i0 * c + u;
  V i1 = r0 * c + i0 * a - u * qd;
  if constexpr (kForce) i1 -= load_as<V>(&b.enabled[k]) * force;
  store_as(&b.state_re[k], r1);
  store_as(&b.state_im[k], i1);
  V a1 = a, c1 = c;
  if constexpr (kPoleRamp) {
    a1 = a + load_as<V>(&b.coef_re_step[k]);
    c1 = c + load_as<V>(&b.coef_im_step[k]);
    store_as(&b.coef_re[k], a1);
    store_as(&b.coef_im[k], c1);
  }
  accumulate(s.left, r1 * gl);
  accumulate(s.right, r1 * gr);
  accumulate(s.mono, r1 * gm);
  if constexpr (kContact) {
    const V ct = load_as<V>(&b.contact[k]);
    accumulate(s.displacement, (r1 * a1 - i1 * c1) * ct * load_as<V>(&b.inv_omega[k]));
    accumulate_negated(s.velocity, (a1 * i1 + c1 * r1) * ct);
  }
  if constexpr (kPoleRamp) {
    store_as(&b.input_gain[k], ig + load_as<V>(&b.input_gain_step[k]));
    store_as(&b.quadrature[k], qd + load_as<V>(&b.quadrature_step[k]));
  }
  if constexpr (kGainRamp) {
    store_as(&b.gain_left[k], gl + load_as<V>(&b.gain_left_step[k]));
    store_as(&b.gain_right[k], gr + load_as<V>(&b.gain_right_step[k]));
    store_as(&b.gain_mono[k], gm + load_as<V>(&b.gain_mono_step[k]));
  }
}

template <bool kContact, bool kPoleRamp, bool kGainRamp, bool kWide, bool kForce>
[[gnu::always_inline]] inline void step_groups(ModalBank& b, std::size_t count, float x, float force,
                                               PartialSums& s) {
  std::size_t k = 0;
  if constexpr (kWide) {
    for (; k + 2 * ModalBank::kLanes <= count; k += 2 * ModalBank::kLanes)
      step_modes<V16, kContact, kPoleRamp, kGainRamp, kForce>(b, k, x, force, s);
  }
  for (; k < count; k += ModalBank::kLanes) step_modes<V8, kContact, kPoleRamp, kGainRamp, kForce>(b, k, x, force, s);
}

// One sample of the bank. Lane l of every group feeds partial sum l; the partial sums are added
// at the end, lane 0 first. No branch depends on a mode.
// kPoleRamp / kGainRamp: add the steps of the pole and feed rows / of the gain rows; a kernel
// without them serves a bank whose ramps of that kind are all settled.
// kWide: two groups per vector (AVX-512), the odd last group on its own.
template <bool kContact, bool kPoleRamp = true, bool kGainRamp = true, bool kWide = false>
[[gnu::always_inline]] inline BankOutput step_kernel(ModalBank& b, float feed, float force) {
  const float x = take_feed(b, feed, force);
  const std::size_t count = stepped_modes(b);

  PartialSums s;
  if (std::bit_cast<uint32_t>(force) != 0)
    step_groups<kContact, kPoleRamp, kGainRamp, kWide, true>(b, count, x, force, s);
  else
    step_groups<kContact, kPoleRamp, kGainRamp, kWide, false>(b, count, x, force, s);

  BankOutput out;
  if constexpr (kContact) {
    const V8 sums = add_lanes_in_order(s.left, s.right, s.mono, s.displacement, s.velocity);
    // left, right, mono and displacement lie side by side, in the order of the first four lanes.
    const V4 first = __builtin_shufflevector(sums, sums, 0, 1, 2, 3);
    std::memcpy(static_cast<void*>(&out), &first, sizeof first);
    out.velocity = sums[4];
  } else {
    const V4 sums = add_lanes_in_order(s.left, s.right, s.mono, s.displacement);
    out.left = sums[0];
    out.right = sums[1];
    out.mono = sums[2];
    out.displacement = sums[3];
  }
  return out;
}

// The same step written mode by mode, as the reference the vector kernels are tested against.
template <bool kContact>
BankOutput step_scalar(ModalBank& b, float feed, float force) {
  constexpr std::size_t kLanes = ModalBank::kLanes;
  const float x = take_feed(b, feed, force);
  const std::size_t count = stepped_modes(b);
  float sl[kLanes] = {}, sr[kLanes] = {}, sm[kLanes] = {}, sd[kLanes] = {}, sv[kLanes] = {};
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t l = k % kLanes;
    const float u = x * b.input_gain[k];
    const float re = b.state_re[k];
    const float im = b.state_im[k];
    const float r1 = re * b.coef_re[k] - im * b.coef_im[k] + u;
    const float i1 = re * b.coef_im[k] + im * b.coef_re[k] - u * b.quadrature[k] - b.enabled[k] * force;
    b.state_re[k] = r1;
    b.state_im[k] = i1;
    b.coef_re[k] += b.coef_re_step[k];
    b.coef_im[k] += b.coef_im_step[k];
    sl[l] += r1 * b.gain_left[k];
    sr[l] += r1 * b.gain_right[k];
    sm[l] += r1 * b.gain_mono[k];
    if constexpr (kContact) {
      sd[l] += (r1 * b.coef_re[k] - i1 * b.coef_im[k]) * b.contact[k] * b.inv_omega[k];
      sv[l] -= (b.coef_re[k] * i1 + b.coef_im[k] * r1) * b.contact[k];
    }
    b.input_gain[k] += b.input_gain_step[k];
    b.quadrature[k] += b.quadrature_step[k];
    b.gain_left[k] += b.gain_left_step[k];
    b.gain_right[k] += b.gain_right_step[k];
    b.gain_mono[k] += b.gain_mono_step[k];
  }
  BankOutput out{sl[0], sr[0], sm[0], sd[0], sv[0]};
  for (std::size_t l = 1; l < kLanes; ++l) {
    out.left += sl[l];
    out.right += sr[l];
    out.mono += sm[l];
    out.displacement += sd[l];
    out.velocity += sv[l];
  }
  return out;
}

}  // namespace

template <bool kContact>
BankOutput modal_bank_step_generic(ModalBank& bank, float feed, float force) {
  return step_kernel<kContact>(bank, feed, force);
}

namespace {
[[gnu::target("avx2")]] BankOutput step_avx2_plain(ModalBank& bank, float feed, float force) {
  return step_kernel<false>(bank, feed, force);
}
[[gnu::target("avx2")]] BankOutput step_avx2_contact(ModalBank& bank, float feed, float force) {
  return step_kernel<true>(bank, feed, force);
}
}  // namespace

template <bool kContact>
BankOutput modal_bank_step_avx2(ModalBank& bank, float feed, float force) {
  return kContact ? step_avx2_contact(bank, feed, force) : step_avx2_plain(bank, feed, force);
}

bool modal_bank_avx2_available() { return use_avx2(); }

template <bool kContact>
BankOutput modal_bank_step_scalar(ModalBank& bank, float feed, float force) {
  return step_scalar<kContact>(bank, feed, force);
}

namespace {
// One kernel per mix of running ramps, each a function of its own: the dispatch jumps straight to
// it, and the common kernel (all ramps settled) keeps a prologue as short as its own work allows.
template <bool kContact, bool kPoleRamp, bool kGainRamp>
[[gnu::target("avx2"), gnu::noinline]] BankOutput ramped_avx2(ModalBank& bank, float feed, float force) {
  return step_kernel<kContact, kPoleRamp, kGainRamp>(bank, feed, force);
}

template <bool kContact, bool kPoleRamp, bool kGainRamp>
[[gnu::noinline]] BankOutput ramped_generic(ModalBank& bank, float feed, float force) {
  return step_kernel<kContact, kPoleRamp, kGainRamp>(bank, feed, force);
}

template <bool kContact>
[[gnu::always_inline]] inline BankOutput step_settled_avx2(ModalBank& bank, float feed, float force,
                                                           uint64_t float_mode) {
  switch (ramps_running(bank, float_mode)) {
    case 0: return ramped_avx2<kContact, false, false>(bank, feed, force);
    case 1: return ramped_avx2<kContact, true, false>(bank, feed, force);
    case 2: return ramped_avx2<kContact, false, true>(bank, feed, force);
    default: return ramped_avx2<kContact, true, true>(bank, feed, force);
  }
}

template <bool kContact>
[[gnu::always_inline]] inline BankOutput step_settled_generic(ModalBank& bank, float feed, float force,
                                                              uint64_t float_mode) {
  switch (ramps_running(bank, float_mode)) {
    case 0: return ramped_generic<kContact, false, false>(bank, feed, force);
    case 1: return ramped_generic<kContact, true, false>(bank, feed, force);
    case 2: return ramped_generic<kContact, false, true>(bank, feed, force);
    default: return ramped_generic<kContact, true, true>(bank, feed, force);
  }
}
}  // namespace

template <bool kContact>
BankOutput modal_bank_step_settled_generic(ModalBank& bank, float feed, float force) {
  return step_settled_generic<kContact>(bank, feed, force, add_csr());
}

template <bool kContact>
BankOutput modal_bank_step_settled_avx2(ModalBank& bank, float feed, float force) {
  return step_settled_avx2<kContact>(bank, feed, force, add_csr());
}

#if DRAVIK_AVX512_VECTORS
namespace {
template <bool kContact, bool kPoleRamp, bool kGainRamp>
[[gnu::target("avx512f"), gnu::noinline]] BankOutput ramped_avx512(ModalBank& bank, float feed, float force) {
  return step_kernel<kContact, kPoleRamp, kGainRamp, true>(bank, feed, force);
}

template <bool kContact>
[[gnu::always_inline]] inline BankOutput step_settled_avx512(ModalBank& bank, float feed, float force,
                                                             uint64_t float_mode) {
  switch (ramps_running(bank, float_mode)) {
    case 0: return ramped_avx512<kContact, false, false>(bank, feed, force);
    case 1: return ramped_avx512<kContact, true, false>(bank, feed, force);
    case 2: return ramped_avx512<kContact, false, true>(bank, feed, force);
    default: return ramped_avx512<kContact, true, true>(bank, feed, force);
  }
}
[[gnu::target("avx512f")]] BankOutput step_avx512_plain(ModalBank& bank, float feed, float force) {
  return step_kernel<false, true, true, true>(bank, feed, force);
}
[[gnu::target("avx512f")]] BankOutput step_avx512_contact(ModalBank& bank, float feed, float force) {
  return step_kernel<true, true, true, true>(bank, feed, force);
}
}  // namespace

template <bool kContact>
BankOutput modal_bank_step_avx512(ModalBank& bank, float feed, float force) {
  return kContact ? step_avx512_contact(bank, feed, force) : step_avx512_plain(bank, feed, force);
}

template <bool kContact>
BankOutput modal_bank_step_settled_avx512(ModalBank& bank, float feed, float force) {
  return step_settled_avx512<kContact>(bank, feed, force, add_csr());
}
#else
template <bool kContact>
BankOutput modal_bank_step_avx512(ModalBank& bank, float feed, float force) {
  return modal_bank_step_avx2<kContact>(bank, feed, force);
}

template <bool kContact>
BankOutput modal_bank_step_settled_avx512(ModalBank& bank, float feed, float force) {
  return modal_bank_step_settled_avx2<kContact>(bank, feed, force);
}
#endif

bool modal_bank_avx512_available() { return use_avx512(); }

namespace {
template <bool kContact>
[[gnu::noinline]] BankOutput step_at_cpu_level(ModalBank& bank, float feed, float force, uint64_t float_mode) {
  switch (cpu_level()) {
#if DRAVIK_AVX512_VECTORS
    case 3: return step_settled_avx512<kContact>(bank, feed, force, float_mode);
#endif
    case 2: return step_settled_avx2<kContact>(bank, feed, force, float_mode);
    default: return step_settled_generic<kContact>(bank, feed, force, float_mode);
  }
}
}  // namespace

template <bool kContact>
BankOutput ModalBank::step(float feed, float force, uint64_t float_mode) {
  // The level asked before, read straight: working it out the first time takes a call of its own,
  // kept out of the way of the kernel's jump.
  if (cached_cpu_level() == 2) return step_settled_avx2<kContact>(*this, feed, force, float_mode);
  return step_at_cpu_level<kContact>(*this, feed, force, float_mode);
}

template <bool kContact>
BankOutput ModalBank::step(float feed, float force) {
  return step<kContact>(feed, force, add_csr());
}
template BankOutput modal_bank_step_settled_generic<false>(ModalBank&, float, float);
template BankOutput modal_bank_step_settled_generic<true>(ModalBank&, float, float);
template BankOutput modal_bank_step_settled_avx2<false>(ModalBank&, float, float);
template BankOutput modal_bank_step_settled_avx2<true>(ModalBank&, float, float);

template BankOutput modal_bank_step_generic<false>(ModalBank&, float, float);
template BankOutput modal_bank_step_generic<true>(ModalBank&, float, float);
template BankOutput modal_bank_step_avx2<false>(ModalBank&, float, float);
template BankOutput modal_bank_step_avx512<false>(ModalBank&, float, float);
template BankOutput modal_bank_step_avx512<true>(ModalBank&, float, float);
template BankOutput modal_bank_step_settled_avx512<false>(ModalBank&, float, float);
template BankOutput modal_bank_step_settled_avx512<true>(ModalBank&, float, float);
template BankOutput modal_bank_step_avx2<true>(ModalBank&, float, float);
template BankOutput modal_bank_step_scalar<false>(ModalBank&, float, float);
template BankOutput modal_bank_step_scalar<true>(ModalBank&, float, float);
template BankOutput ModalBank::step<false>(float, float);
template BankOutput ModalBank::step<true>(float, float);
template BankOutput ModalBank::step<false>(float, float, uint64_t);
template BankOutput ModalBank::step<true>(float, float, uint64_t);

}  // namespace tolvar
