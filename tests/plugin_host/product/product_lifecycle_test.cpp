// The product binary's life in a host process: instances on two threads at different rates,
// re-activation at another rate, and unloading that leaves nothing mapped or running.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

#include "clap_host.hpp"
#include "tests/plugin_host/vst3_host.hpp"

namespace plugin_host {
namespace {

// Activates at a rate, plays a few blocks of notes and controllers; true when every sample was
// written and finite.
bool play(ClapInstance& inst, double rate, int seed) {
  // The `&&` keeps processing from starting on an instance that failed to activate, and either
  // failure ends the run before a block is played.
  if (!inst.activate(rate) || !inst.start_processing()) return false;
  bool ok = true;
  for (int b = 0; b < 20; ++b) {
    EventList e;
    // Keys stay within 40 to 79: with seed 1, block 0 strikes 41 and block 19 strikes 60.
    // Controller 64 is the sustain pedal, up in even blocks and down in odd ones. Events are added
    // in time order (0, 5, 100), as CLAP requires of an event list.
    e.note_on(0, static_cast<int16_t>(40 + (b + seed) % 40), 0.8).midi(5, 0xB0, 64, b % 2 ? 127 : 0);
    e.note_off(100, static_cast<int16_t>(40 + (b + seed + 3) % 40));
    inst.process(256, e);
    for (uint32_t i = 0; i < 256; ++i) {
      // `&=` records a bad sample without leaving the loop, so the remaining blocks and the
      // shutdown below still run. The limit of 4.0 is about 12 dB above full scale.
      ok &= std::isfinite(inst.left()[i]) && std::fabs(inst.left()[i]) <= 4.0f;
      ok &= std::isfinite(inst.right()[i]) && std::fabs(inst.right()[i]) <= 4.0f;
    }
  }
  // Processing stops before deactivation, as CLAP orders it. The instance ends inactive, so a
  // caller can play it again at another rate.
  inst.stop_processing();
  inst.deactivate();
  return ok;
}

TEST(ProductLifecycle, ReactivationAtAnotherRate) {
  ClapModule module(clap_path());
  ASSERT_TRUE(module.ok()) << module.library.error();
  ClapTestHost host;
  ClapInstance inst(module, host);
  ASSERT_TRUE(inst.ok());
  // One instance serves all four rates, going up, down and up again, so state prepared for one
  // rate meets both a higher and a lower one.
  for (const double rate : {44100.0, 96000.0, 22050.0, 48000.0}) EXPECT_TRUE(play(inst, rate, 1)) << rate;
}

TEST(ProductLifecycle, ClapLoadUseUnloadLeavesNothingBehind) {
  const int threads_before = thread_count();
  for (int cycle = 0; cycle < 3; ++cycle) {
    {
      // Locals are destroyed in reverse order, so both instances and the host go before the module
      // that holds their code. The inner braces end all of it before the mapping and thread
      // checks.
      ClapModule module(clap_path());
      ASSERT_TRUE(module.ok()) << module.library.error();
      ClapTestHost host;
      auto a = std::make_unique<ClapInstance>(module, host);
      auto b = std::make_unique<ClapInstance>(module, host);
      bool ok_a = false;
      // The lambda writes `ok_a` by reference; it may be read only after the join, which also
      // keeps `a` alive while the thread uses it.
      std::thread audio([&] { ok_a = play(*a, 48000, cycle); });
      const bool ok_b = play(*b, 44100, cycle);
      audio.join();
      EXPECT_TRUE(ok_a && ok_b);
    }
    EXPECT_FALSE(is_mapped(clap_path())) << "still mapped after dlclose, cycle " << cycle;
    EXPECT_EQ(thread_count(), threads_before) << "cycle " << cycle;
  }
}

TEST(ProductLifecycle, Vst3LoadUseUnloadLeavesNothingBehind) {
  const int threads_before = thread_count();
  for (int round = 0; round < 2; ++round) {
    {
      vst3_test::Module module;
      ASSERT_TRUE(module.ok()) << module.error();
      // The entry call comes before the factory is fetched, and the exit call below only after the
      // factory is released.
      ASSERT_TRUE(module.module_entry(nullptr));
      vst3_test::IPluginFactory* factory = module.get_factory();
      {
        // The host application points at the run loop and the plugin at the application, so this
        // order destroys the plugin first and the loop last.
        vst3_test::RunLoop loop;
        vst3_test::HostApp app(&loop);
        vst3_test::Plugin plugin(factory, "zirvomeld_tolvar", &app);
        ASSERT_TRUE(plugin.ok());
        ASSERT_TRUE(plugin.start(48000.0, 256));
        vst3_test::EventList events;
        events.note_on(0, 60, 1.0f);
        EXPECT_EQ(plugin.process(256, 2, &events), vst3_test::kResultOk);
        EXPECT_TRUE(std::isfinite(plugin.left[255]));
        plugin.stop();
      }
      // `release` returns the references left. Zero here shows that the plugin, gone with the
      // inner scope, kept none on the factory.
      EXPECT_EQ(factory->release(), 0u);
      ASSERT_TRUE(module.module_exit());
    }
    EXPECT_FALSE(is_mapped(vst3_binary_path())) << "still mapped after dlclose";
    EXPECT_EQ(thread_count(), threads_before);
  }
}

}  // namespace
}  // namespace plugin_host
