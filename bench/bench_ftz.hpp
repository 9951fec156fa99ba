#pragma once
// Flush-to-zero and denormals-are-zero for one benchmark's run, so that decaying states never
// measure the slow denormal path; the previous mode comes back afterwards.
#include <xmmintrin.h>

namespace bench_support {

struct FlushToZero {
  unsigned saved = _mm_getcsr();
  FlushToZero() { _mm_setcsr(saved | 0x8040); }
  ~FlushToZero() { _mm_setcsr(saved); }
};

}  // namespace bench_support
