#pragma once
// Which vector instruction sets this CPU runs, for the kernels that pick a code path at run time.
#include <atomic>

// Whether this compiler builds the AVX-512 kernels here. Clang refuses 64-byte vectors in
// always-inlined helpers and returns outside code compiled for AVX-512, which the shared vector
// helpers are; its builds without AVX-512 (the sanitizer runs) stop at the AVX2 kernels.
#if defined(__clang__) && !defined(__AVX512F__)
#define DRAVIK_AVX512_VECTORS 0
#else
#define DRAVIK_AVX512_VECTORS 1
#endif

// An AVX-512 kernel's name where this build has the AVX-512 kernels, else nullptr (for
// cpu_kernel, which then takes the AVX2 one).
#if DRAVIK_AVX512_VECTORS
#define DRAVIK_AVX512_KERNEL(name) name
#else
#define DRAVIK_AVX512_KERNEL(name) nullptr
#endif

namespace dravik {

struct CpuFeatures {
  bool avx2 = false;
  bool avx512f = false;
};

// Asked once per process, on first use. The answer never changes, so racing first calls agree and
// need no lock. The cache is an atomic with a constant initialiser on purpose: a function-local
// static built by a lambda has a guard, and a thread arriving while another builds it waits in a
// futex, which the audio thread must never do.
inline CpuFeatures cpu_features() noexcept {
  static std::atomic<int> known{0};  // 0: not asked yet; else 1 | 2 (AVX2) | 4 (AVX-512F)
  int bits = known.load(std::memory_order_relaxed);
  if (bits == 0) {
    __builtin_cpu_init();
    bits = 1 | (__builtin_cpu_supports("avx2") ? 2 : 0) | (__builtin_cpu_supports("avx512f") ? 4 : 0);
    known.store(bits, std::memory_order_relaxed);
  }
  return {(bits & 2) != 0, (bits & 4) != 0};
}

// The widest kernel level this CPU runs with this build's kernels: 1 baseline, 2 AVX2, 3 AVX2 and
// AVX-512 (DRAVIK_AVX512_VECTORS builds only).
inline int cpu_kernel_level() noexcept {
  const CpuFeatures cpu = cpu_features();
  return !cpu.avx2 ? 1 : (DRAVIK_AVX512_VECTORS && cpu.avx512f) ? 3 : 2;
}

// The kernel of a level among one per level (baseline, AVX2, AVX-512): the AVX-512 one may be null
// (DRAVIK_AVX512_KERNEL in a build without it), and then the AVX2 one serves level 3.
template <typename Fn>
Fn cpu_kernel(int level, Fn plain, Fn avx2, Fn avx512) noexcept {
  return level >= 3 && avx512 != nullptr ? avx512 : level >= 2 ? avx2 : plain;
}

}  // namespace dravik
