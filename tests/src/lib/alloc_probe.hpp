#pragma once
// Counts operator new calls made on the current thread while a probe is alive (through the shared
// allocation counter).
#include <cstdint>

#include "tests/common/alloc_counter.hpp"

namespace shell_test {

class AllocProbe {
 public:
  AllocProbe() : start_(test_support::thread_allocations()) {}
  AllocProbe(const AllocProbe&) = delete;
  AllocProbe& operator=(const AllocProbe&) = delete;
  uint64_t count() const { return static_cast<uint64_t>(test_support::thread_allocations() - start_); }

 private:
  long start_;
};

}  // namespace shell_test
