#pragma once
// The block loop the effects share: a block of n samples cut into runs of at most max_run (the
// length of an effect's scratch rows, or of a stretch whose reads all come from before it).
#include <cstdint>

namespace dravik {

// Calls run(m) for each run of m samples in turn, then moves each of `pointers` on by m, so the
// body always sees the run's first sample at the pointers' positions.
template <class Run, class... Pointers>
inline void in_runs(uint32_t n, uint32_t max_run, Run&& run, Pointers*&... pointers) {
  while (n > 0) {
    const uint32_t m = n < max_run ? n : max_run;
    run(m);
    ((pointers += m), ...);
    n -= m;
  }
}

}  // namespace dravik
