// The paths the audio thread takes (smoother steps, host value and modulation changes, id lookups,
// task pushes) must not allocate. Counts operator new calls on this thread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/param_registry.hpp"
#include "host/tasks.hpp"
#include "tests/host/test_params.hpp"

namespace {
thread_local long g_allocations = 0;
}

void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace host;

TEST(Realtime, AudioThreadPathsDoNotAllocate) {
  auto params = std::make_shared<host_test::TestParams>();
  ParamRegistry reg(params);
  MainThreadTaskQueue tasks;
  const uint32_t level_id = reg.find_by_identifier("level")->numeric_id;

  float sum = 0.0f;
  {
    // The counter sees allocations made here.
    const long b = g_allocations;
    auto* v = new std::vector<float>(64, 1.0f);
    sum += (*v)[3];
    delete v;
    ASSERT_GE(g_allocations - b, 1);
  }
  const long before = g_allocations;
  for (int i = 0; i < 1000; ++i) {
    const float n = static_cast<float>(i % 100) / 100.0f;
    for (const RegisteredParam& p : reg.entries()) {
      param_set_normalized(p.handle, n, 48000.0f);
      param_set_modulation(p.handle, 0.1f, 48000.0f);
    }
    const RegisteredParam* p = reg.find_by_id(level_id);
    sum += p ? param_plain(p->handle) : 0.0f;
    sum += params->level.smoother.next() + params->gain.smoother.next() + params->cutoff.smoother.next();
    sum += static_cast<float>(params->bend.value()) + (params->flip.value() ? 1.0f : 0.0f);
    tasks.push({MainThreadTaskKind::ParamValueChanged, static_cast<uint32_t>(i)});
  }
  reg.reset_smoothers();
  reg.clear_modulation(48000.0f);
  EXPECT_EQ(g_allocations - before, 0);
  EXPECT_TRUE(std::isfinite(sum));
}
