/*
 * Defines the heap functions and pthread_mutex_lock in the executable itself, each adding to a
 * process-wide counter before it forwards to glibc. A call counts only if its own thread's depth
 * is above zero, and ProcessScope raises and lowers that depth, so other threads' calls are
 * ignored. Sanitizer builds take the first branch: the depth is still kept, but the counts stay
 * zero, and under RealtimeSanitizer the scope also enters and leaves its real-time context.
 */
#include "rt_counters.hpp"

#include <pthread.h>

#include <atomic>
#include <cstddef>

#if defined(TOLVAR_RTSAN) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)

// A sanitizer runtime owns malloc and the locks here, so nothing is interposed or counted.
#ifdef TOLVAR_RTSAN
extern "C" void __rtsan_realtime_enter();
extern "C" void __rtsan_realtime_exit();
static void realtime_enter() { __rtsan_realtime_enter(); }
static void realtime_exit() { __rtsan_realtime_exit(); }
#else
static void realtime_enter() {}
static void realtime_exit() {}
#endif

namespace rt {
namespace {
thread_local int tls_depth = 0;
}
bool counting_available() { return false; }
Counts counts() { return {}; }
void reset_counts() {}
ProcessScope::ProcessScope() {
  ++tls_depth;
  realtime_enter();
}
ProcessScope::~ProcessScope() {
  realtime_exit();
  --tls_depth;
}
bool inside_process() { return tls_depth > 0; }
}  // namespace rt

#else

extern "C" {
// The interposers forward to these names because calling plain malloc or free from inside them
// would land in the interposer again and recurse without end.
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* p);
// The versioned alias glibc keeps of the real lock, so the interposer can forward to it.
int real_pthread_mutex_lock(pthread_mutex_t* m) __asm__("__pthread_mutex_lock");
}
__asm__(".symver __pthread_mutex_lock,__pthread_mutex_lock@GLIBC_2.2.5");

namespace rt {
namespace {

thread_local int tls_depth = 0;
// Constant-initialized, so an allocation made before the static constructors run already finds
// valid counters.
std::atomic<uint64_t> g_allocations{0};
std::atomic<uint64_t> g_frees{0};
std::atomic<uint64_t> g_mutex_locks{0};

// Runs inside malloc and the mutex lock, so it must neither allocate nor lock. Relaxed order is
// enough for a bare total that publishes no other data.
inline void count(std::atomic<uint64_t>& counter) {
  if (tls_depth > 0) counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

bool counting_available() { return true; }

Counts counts() {
  return {g_allocations.load(), g_frees.load(), g_mutex_locks.load()};
}

void reset_counts() {
  g_allocations.store(0);
  g_frees.store(0);
  g_mutex_locks.store(0);
}

// A depth and not a flag: when an inner scope ends, 2 falls to 1 and the outer one still counts.
ProcessScope::ProcessScope() { ++tls_depth; }
ProcessScope::~ProcessScope() { --tls_depth; }
bool inside_process() { return tls_depth > 0; }

}  // namespace rt

extern "C" {

__attribute__((visibility("default"))) void* malloc(size_t size) {
  rt::count(rt::g_allocations);
  return __libc_malloc(size);
}

__attribute__((visibility("default"))) void* calloc(size_t n, size_t size) {
  rt::count(rt::g_allocations);
  return __libc_calloc(n, size);
}

__attribute__((visibility("default"))) void* realloc(void* p, size_t size) {
  // One allocation whatever it does: a block it moves or frees inside glibc never passes through
  // free below.
  rt::count(rt::g_allocations);
  return __libc_realloc(p, size);
}

__attribute__((visibility("default"))) void free(void* p) {
  if (p != nullptr) rt::count(rt::g_frees);
  __libc_free(p);
}

__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
  rt::count(rt::g_allocations);
  return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
  rt::count(rt::g_allocations);
  return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment,
                                                          size_t size) {
  rt::count(rt::g_allocations);
  // A power of two shares no bit with itself minus one: 64 & 63 is 0 and passes, 24 & 23 is 16 and
  // is refused. A refused call has already been counted, and *out stays untouched on failure.
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return 22;  // EINVAL
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}

__attribute__((visibility("default"))) void* valloc(size_t size) {
  rt::count(rt::g_allocations);
  return __libc_valloc(size);
}

__attribute__((visibility("default"))) void* pvalloc(size_t size) {
  rt::count(rt::g_allocations);
  return __libc_pvalloc(size);
}

__attribute__((visibility("default"))) int pthread_mutex_lock(pthread_mutex_t* m) {
  rt::count(rt::g_mutex_locks);
  return real_pthread_mutex_lock(m);
}

}  // extern "C"

#endif  // sanitizer builds
