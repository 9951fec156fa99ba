// The paths the audio thread takes (smoother steps, host value and modulation changes, id lookups,
// task pushes) must not allocate. Counts operator new calls on this thread.
#include <gtest/gtest.h>

#include "tests/common/alloc_counter.hpp"

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/param_registry.hpp"
#include "host/tasks.hpp"
#include "tests/host/test_params.hpp"

using namespace host;

TEST(Realtime, AudioThreadPathsDoNotAllocate) {
  auto params = std::make_shared<host_test::TestParams>();
  ParamRegistry reg(params);
  MainThreadTaskQueue tasks;
  const uint32_t level_id = reg.find_by_identifier("level")->numeric_id;

  float sum = 0.0f;
  {
    // The counter sees allocations made here.
    const long b = test_support::thread_allocations();
    auto* v = new std::vector<float>(64, 1.0f);
    sum += (*v)[3];
    delete v;
    ASSERT_GE(test_support::thread_allocations() - b, 1);
  }
  const long before = test_support::thread_allocations();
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
  EXPECT_EQ(test_support::thread_allocations() - before, 0);
  EXPECT_TRUE(std::isfinite(sum));
}
