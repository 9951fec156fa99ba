/*
 * Replaces the global allocation operators with malloc-based ones that count each request, once
 * for the whole process and once for the calling thread. The counters never go down, so a test
 * reads one before and after a stretch of code and compares.
 */
#include "tests/common/alloc_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

// GCC cannot see that the replaced operator new below is the malloc these frees match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
// Atomic because any thread may allocate; relaxed order is enough, since no other data is
// published through the count.
std::atomic<long> g_total{0};
// Each thread has its own copy starting at 0, so it needs no synchronisation and other threads'
// allocations do not disturb it.
thread_local long g_thread = 0;
}  // namespace

void* operator new(std::size_t n) {
  g_total.fetch_add(1, std::memory_order_relaxed);
  ++g_thread;
  // malloc(0) may return null, which would look like exhausted memory here, so an empty request
  // asks for 1 byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the scalar form, which does the counting; counting here as well would record each
// array twice.
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, std::align_val_t a) {
  g_total.fetch_add(1, std::memory_order_relaxed);
  ++g_thread;
  const std::size_t align = static_cast<std::size_t>(a);
  // The size is rounded up to a multiple of the alignment, as aligned_alloc traditionally
  // requires: 40 bytes at alignment 32 become 64.
  if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n, std::align_val_t a) { return ::operator new(n, a); }
// The non-throwing forms (std::stable_sort's buffer uses one) are allocations too, and must match
// the deletes above.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  g_total.fetch_add(1, std::memory_order_relaxed);
  ++g_thread;
  // Failure is returned as null, since this form must not throw.
  return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return ::operator new(n, t); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept {
  g_total.fetch_add(1, std::memory_order_relaxed);
  ++g_thread;
  const std::size_t align = static_cast<std::size_t>(a);
  return std::aligned_alloc(align, (n + align - 1) / align * align);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
  return ::operator new(n, a, t);
}
// free accepts memory from both malloc and aligned_alloc, so all the delete forms share one body
// and the size or alignment passed in is not needed.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace test_support {
long thread_allocations() { return g_thread; }
long total_allocations() { return g_total.load(std::memory_order_relaxed); }
}  // namespace test_support
