#pragma once
// Counts heap calls and blocking mutex locks made on a thread while it is inside a marked scope
// (the plug-in's process call). malloc, calloc, realloc, free, the aligned allocators and
// pthread_mutex_lock are interposed by this executable, which exports them, so the loaded
// plug-in's calls land here too.
//
// Built with TOLVAR_RTSAN (clang's RealtimeSanitizer), the scope is a real-time context of the
// sanitizer instead: any unsafe call inside it (allocation, lock, system call) stops the test with
// a report, and the counters are not available.

#include <cstdint>

namespace rt {

struct Counts {
  uint64_t allocations = 0;  // malloc, calloc, realloc, memalign and friends
  uint64_t frees = 0;
  uint64_t mutex_locks = 0;  // pthread_mutex_lock (try-lock is allowed and not counted)
};

// False in sanitizer builds (RealtimeSanitizer checks instead; AddressSanitizer and
// ThreadSanitizer own malloc).
bool counting_available();

// Totals over every thread, counted only inside ProcessScope.
Counts counts();
void reset_counts();

class ProcessScope {
 public:
  ProcessScope();
  ~ProcessScope();
  ProcessScope(const ProcessScope&) = delete;
  ProcessScope& operator=(const ProcessScope&) = delete;
};

// Calls made on this thread so far while inside a scope (for tests that check the counting).
bool inside_process();

}  // namespace rt
