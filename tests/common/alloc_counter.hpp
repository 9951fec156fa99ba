#pragma once
// Counts the calls of the global operator new in a test binary that links tolvar_alloc_counter,
// so a test can prove that a stretch of code allocates nothing.

namespace test_support {

// Allocations made by the calling thread since it started.
long thread_allocations();
// Allocations made by every thread of the process.
long total_allocations();

}  // namespace test_support
