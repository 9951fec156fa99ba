// The audio thread's rules, checked from outside: after one warm-up block, process allocates
// nothing, frees nothing and takes no blocking mutex lock, whatever the block carries.

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdlib>
#include <vector>

#include "clap_fixture.hpp"
#include "rt_counters.hpp"

namespace plugin_host {
namespace {

TEST(RtCounters, CountOnlyInsideTheProcessScope) {
  if (!rt::counting_available()) GTEST_SKIP() << "sanitizer build: nothing is counted";
  pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
  rt::reset_counts();
  void* volatile outside = std::malloc(32);
  std::free(outside);
  pthread_mutex_lock(&m);
  pthread_mutex_unlock(&m);
  EXPECT_EQ(rt::counts().allocations, 0u);
  {
    rt::ProcessScope scope;
    void* volatile p = std::malloc(32);
    p = std::realloc(p, 64);
    std::free(p);
    void* volatile q = std::calloc(4, 4);
    std::free(q);
    pthread_mutex_lock(&m);
    pthread_mutex_unlock(&m);
    EXPECT_EQ(pthread_mutex_trylock(&m), 0);  // try-lock is allowed
    pthread_mutex_unlock(&m);
  }
  const rt::Counts c = rt::counts();
  EXPECT_EQ(c.allocations, 3u);
  EXPECT_EQ(c.frees, 2u);
  EXPECT_EQ(c.mutex_locks, 1u);
}

using ClapRealtime = ClapFixture;

TEST_F(ClapRealtime, CountersSeeTheLoadedPluginsOwnHeapCalls) {
  if (!rt::counting_available()) GTEST_SKIP() << "sanitizer build: nothing is counted";
  // Saving builds its JSON inside the plug-in; the stream itself allocates nothing. If the
  // plug-in's malloc did not reach the interposer, every zero below would prove nothing.
  clap::OStream sink{};
  sink.write = [](const clap::OStream*, const void*, uint64_t size) { return static_cast<int64_t>(size); };
  rt::reset_counts();
  {
    rt::ProcessScope scope;
    inst->state->save(inst->plugin, &sink);
  }
  EXPECT_GT(rt::counts().allocations, 0u);
  EXPECT_GT(rt::counts().frees, 0u);
}

#ifdef TOLVAR_RTSAN
TEST_F(ClapRealtime, SanitizerSeesTheLoadedPluginsOwnCalls) {
  // The same control for the sanitizer: saving allocates inside the plug-in and is reported.
  clap::OStream sink{};
  sink.write = [](const clap::OStream*, const void*, uint64_t size) { return static_cast<int64_t>(size); };
  EXPECT_DEATH(
      {
        rt::ProcessScope scope;
        inst->state->save(inst->plugin, &sink);
      },
      "RealtimeSanitizer");
}
#endif

TEST_F(ClapRealtime, ProcessAllocatesNothingAndTakesNoBlockingLock) {
  start(48000);
  EventList warm;
  warm.note_on(0, 60, 1.0).param(3, gain, 0.4);
  inst->process(256, warm);

  // Every block's events are built before the counted call.
  std::vector<EventList> blocks(64);
  const uint32_t sizes[] = {1, 0, 4096, 333, 64, 7, 512, 0};
  for (size_t b = 0; b < blocks.size(); ++b) {
    EventList& e = blocks[b];
    const uint32_t n = sizes[b % std::size(sizes)];
    const uint32_t last = n == 0 ? 0 : n - 1;
    e.note_on(0, static_cast<int16_t>(40 + b % 40), 0.7)
        .param(last / 3, offset, (b % 10) / 10.0)
        .param_mod(last / 2, gain, 0.1)
        .midi(last / 2, 0xB0, 1, static_cast<uint8_t>(b % 128))
        .midi(last / 2, 0xE0, 0, static_cast<uint8_t>(b % 128))
        .midi(last, 0xD0, 100, 0)
        .transport(last / 4, 100.0 + b)
        .param(last, latency, b % 2)  // a latency change every block
        .note_off(last + 50, static_cast<int16_t>(40 + (b + 20) % 40))
        .choke(last, -1)
        .midi(last, 0x90, 64, 0);
  }
  clap::EventTransport transport{};
  transport.header = {sizeof(transport), 0, clap::kCoreEventSpace, clap::kEventTransport, 0};
  transport.flags = clap::kTransportHasTempo;
  transport.tempo = 128.0;

  rt::reset_counts();
  for (int round = 0; round < 4; ++round) {
    for (size_t b = 0; b < blocks.size(); ++b) {
      inst->process(sizes[b % std::size(sizes)], blocks[b], b % 3 == 0 ? &transport : nullptr);
    }
  }
  // (In a RealtimeSanitizer build an unsafe call has already stopped the test with a report.)
  const rt::Counts c = rt::counts();
  EXPECT_EQ(c.allocations, 0u);
  EXPECT_EQ(c.frees, 0u);
  EXPECT_EQ(c.mutex_locks, 0u);
  // The main thread may then allocate freely.
  inst->plugin->on_main_thread(inst->plugin);
}

}  // namespace
}  // namespace plugin_host
