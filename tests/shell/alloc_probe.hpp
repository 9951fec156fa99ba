#pragma once
// Counts operator new calls made on the current thread while a probe is alive.
#include <cstdint>

namespace shell_test {

class AllocProbe {
 public:
  AllocProbe();
  ~AllocProbe();
  AllocProbe(const AllocProbe&) = delete;
  AllocProbe& operator=(const AllocProbe&) = delete;
  uint64_t count() const;

 private:
  uint64_t start_;
};

}  // namespace shell_test
