/*
 * Replaces the global operator new and delete with versions over malloc and free, and counts the
 * allocations made on a thread while an AllocProbe is alive there. The per-thread counter only
 * grows, and a probe reports the difference from its value at construction.
 */
#include "alloc_probe.hpp"

#include <cstdlib>
#include <new>

namespace {
thread_local bool t_counting = false;
thread_local uint64_t t_allocations = 0;

void* counted_alloc(std::size_t n) {
  if (t_counting) ++t_allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void* operator new(std::size_t n, std::align_val_t a) {
  if (t_counting) ++t_allocations;
  const std::size_t align = static_cast<std::size_t>(a);
  // aligned_alloc takes a size that is a multiple of the alignment, so 100 bytes at 64 become 128.
  if (void* p = std::aligned_alloc(align, (n + align - 1) / align * align)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace shell_test {

AllocProbe::AllocProbe() : start_(t_allocations) { t_counting = true; }
AllocProbe::~AllocProbe() { t_counting = false; }
uint64_t AllocProbe::count() const { return t_allocations - start_; }

}  // namespace shell_test
