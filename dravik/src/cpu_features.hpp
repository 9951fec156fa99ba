#pragma once
// Which vector instruction sets this CPU runs, for the kernels that pick a code path at run time.
#include <atomic>
#include <cstdint>

// Whether this compiler builds the AVX-512 kernels here. Clang refuses 64-byte vectors in
// always-inlined helpers and returns outside code compiled for AVX-512, which the shared vector
// helpers are; its builds without AVX-512 (the sanitizer runs) stop at the AVX2 kernels.
#if defined(__clang__) && !defined(__AVX512F__)
#define DRAVIK_AVX512_VECTORS 0
#else
#define DRAVIK_AVX512_VECTORS 1
#endif

// An AVX-512 kernel's name where this build has the AVX-512 kernels, else nullptr (for
// kernel_for, which then takes the AVX2 one).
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

// The instruction-set level every dispatched kernel (bank, feedback loop, mode refresh, voice
// render, effects) runs at. Every level gives the same bits.
enum class KernelLevel : uint8_t { Baseline = 1, Avx2 = 2, Avx512 = 3 };

// The process-wide cap on the level: Avx512 (none) unless a test lowers it to compare the levels.
inline std::atomic<uint8_t>& kernel_level_cap() noexcept {
  static std::atomic<uint8_t> cap{static_cast<uint8_t>(KernelLevel::Avx512)};  // constant initialiser: no guard
  return cap;
}

// The level kernel_level answers, the CPU's lowered to the cap; 0 until first asked and again after
// the cap moves. The kernels' dispatch asks per sample, so it reads one value instead of working
// the level out each time.
inline std::atomic<uint8_t>& kernel_level_cache() noexcept {
  static std::atomic<uint8_t> level{0};  // constant initialiser: no guard
  return level;
}

// Lowers every later kernel_level to `cap` (a test's setting; set it while no kernel runs).
inline void limit_kernel_level(KernelLevel cap) noexcept {
  kernel_level_cap().store(static_cast<uint8_t>(cap), std::memory_order_relaxed);
  kernel_level_cache().store(0, std::memory_order_relaxed);
}

// The widest level this CPU runs with this build's kernels (AVX-512 in DRAVIK_AVX512_VECTORS builds
// only), lowered to the cap; with `at_most`, lowered to that as well.
inline KernelLevel kernel_level(KernelLevel at_most = KernelLevel::Avx512) noexcept {
  uint8_t level = kernel_level_cache().load(std::memory_order_relaxed);
  if (level == 0) {
    const CpuFeatures cpu = cpu_features();
    level = !cpu.avx2 ? 1 : (DRAVIK_AVX512_VECTORS && cpu.avx512f) ? 3 : 2;
    const uint8_t cap = kernel_level_cap().load(std::memory_order_relaxed);
    if (cap < level) level = cap;
    if (level < 1) level = 1;
    kernel_level_cache().store(level, std::memory_order_relaxed);
  }
  if (static_cast<uint8_t>(at_most) < level) level = static_cast<uint8_t>(at_most);
  return static_cast<KernelLevel>(level < 1 ? 1 : level);
}

// The kernel of a level among one per level (baseline, AVX2, AVX-512): the AVX-512 one may be null
// (DRAVIK_AVX512_KERNEL in a build without it), and then the AVX2 one serves Avx512.
template <typename Fn>
Fn kernel_for(KernelLevel level, Fn plain, Fn avx2, Fn avx512) noexcept {
  return level >= KernelLevel::Avx512 && avx512 != nullptr ? avx512 : level >= KernelLevel::Avx2 ? avx2 : plain;
}

}  // namespace dravik
