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

}  // namespace dravik
