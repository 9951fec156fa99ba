/*
 * Checks a fixed-size task queue, first on one thread for order, capacity and wrap-around, then
 * with three producers and one consumer. push() reports a full queue by returning false, so a
 * producer that must not lose a task retries; drain() hands the waiting tasks to a callback and
 * returns how many there were.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/tasks.hpp"

using host::MainThreadTask;
using host::MainThreadTaskKind;
using host::MainThreadTaskQueue;

TEST(TaskQueue, FifoAndCapacity) {
  MainThreadTaskQueue q;
  EXPECT_TRUE(q.empty());
  for (uint32_t i = 0; i < MainThreadTaskQueue::kCapacity; ++i) {
    ASSERT_TRUE(q.push({MainThreadTaskKind::ParamValueChanged, i}));
  }
  EXPECT_FALSE(q.push({MainThreadTaskKind::LatencyChanged, 99}));  // full: dropped, no wait
  uint32_t expected = 0;
  const size_t n = q.drain([&](const MainThreadTask& t) {
    EXPECT_EQ(t.kind, MainThreadTaskKind::ParamValueChanged);
    EXPECT_EQ(t.arg, expected++);
  });
  EXPECT_EQ(n, MainThreadTaskQueue::kCapacity);
  EXPECT_TRUE(q.empty());
  // Wraps around.
  for (uint32_t round = 0; round < 3 * MainThreadTaskQueue::kCapacity; ++round) {
    ASSERT_TRUE(q.push({MainThreadTaskKind::Custom, round}));
    MainThreadTask t;
    ASSERT_TRUE(q.pop(t));
    EXPECT_EQ(t.arg, round);
  }
  MainThreadTask t;
  EXPECT_FALSE(q.pop(t));
}

TEST(TaskQueue, ConcurrentProducersLoseNothing) {
  MainThreadTaskQueue q;
  constexpr uint32_t kProducers = 3;
  constexpr uint32_t kEach = 20000;
  std::atomic<bool> done{false};
  std::vector<uint32_t> next(kProducers, 0);
  uint32_t received = 0;
  std::thread consumer([&] {
    auto take = [&](const MainThreadTask& t) {
      // arg holds the producer in the top 8 bits and its sequence number in the low 24, so kEach
      // has to stay below 2^24.
      const uint32_t producer = t.arg >> 24;
      const uint32_t seq = t.arg & 0xFFFFFF;
      EXPECT_EQ(seq, next[producer]);  // per-producer order kept
      next[producer] = seq + 1;
      ++received;
    };
    while (!done.load()) q.drain(take);
    // Takes what was pushed between the last drain in the loop and done being set; without it
    // received could fall short.
    q.drain(take);
  });
  std::vector<std::thread> producers;
  for (uint32_t p = 0; p < kProducers; ++p) {
    producers.emplace_back([&q, p] {
      for (uint32_t i = 0; i < kEach; ++i) {
        while (!q.push({MainThreadTaskKind::Custom, (p << 24) | i})) std::this_thread::yield();
      }
    });
  }
  for (auto& t : producers) t.join();
  // Set after the joins, so no push can follow the consumer's last drain.
  done.store(true);
  consumer.join();
  EXPECT_EQ(received, kProducers * kEach);
}
