#pragma once
// Flush-to-zero for the duration of a scope: denormal results of the SSE unit become 0, so
// decaying filters never fall into the slow denormal path. The previous mode is restored.

#include <xmmintrin.h>

namespace host {

class ScopedFtz {
 public:
  ScopedFtz() noexcept : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFtzBit); }
  ~ScopedFtz() { _mm_setcsr(saved_); }
  ScopedFtz(const ScopedFtz&) = delete;
  ScopedFtz& operator=(const ScopedFtz&) = delete;

  static constexpr unsigned kFtzBit = 1u << 15;

 private:
  unsigned saved_;
};

}  // namespace host
