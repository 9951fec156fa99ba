// A preset applied through the host layer's own GUI context: what the host is told, in order.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/instance.hpp"
#include "dravik/src/presets/preset.hpp"
#include "dravik/src/presets/preset_apply.hpp"
#include "src/params/params.hpp"
#include "src/params/preset_changes.hpp"

namespace {

// Only the parameter set matters here.
struct ParamsOnlyPlugin final : host::Plugin {
  std::shared_ptr<tolvar::TolvarParams> p = std::make_shared<tolvar::TolvarParams>();
  std::shared_ptr<host::Params> params() const override { return p; }
  bool initialize(const host::AudioSetup&) override { return true; }
  void reset() override {}
  host::ProcessStatus process(host::Buffer&, host::ProcessContext&) override { return host::ProcessStatus::KeepAlive; }
};

// op is 'B' for begin, 'S' for set, 'E' for end and 'V' for a value told outside a gesture. Begin
// and end carry no value, so 0 is logged for them.
struct Gesture {
  char op;
  uint32_t id;
  double value;
};

struct HostLog final : host::HostCallbacks {
  std::vector<Gesture> gestures;
  host::PluginApi plugin_api() const override { return host::PluginApi::Clap; }
  void gesture_begin(uint32_t id) override { gestures.push_back({'B', id, 0.0}); }
  void gesture_value(uint32_t id, double v) override { gestures.push_back({'S', id, v}); }
  void gesture_end(uint32_t id) override { gestures.push_back({'E', id, 0.0}); }
  void plugin_set_value(uint32_t id, double v) override { gestures.push_back({'V', id, v}); }
  void request_flush() override {}
  void latency_changed(uint32_t) override {}
  void request_main_thread() override {}
};

}  // namespace

// Every entry is one Begin, Set, End, except "Preset", last: hosts may not write it, so it only
// tells its value, with no gesture around it.
TEST(PresetThroughHost, OneBeginSetEndPerEntryThePresetWithoutAGestureAndThenUnmodified) {
  auto owned = std::make_unique<ParamsOnlyPlugin>();
  // Taken before the plugin moves into the instance: moving the unique_ptr leaves the object where
  // it is, so the reference stays good.
  tolvar::TolvarParams& params = *owned->p;
  // Declared before the instance that is given it, so it is destroyed after it.
  HostLog log;
  host::Instance instance(std::move(owned), log);
  const uint32_t preset_id = instance.registry().find_by_identifier("preset")->numeric_id;

  // One instance takes all three in turn, so the second and third start from the values the one
  // before left.
  for (const uint8_t n : {uint8_t{133}, uint8_t{3}, uint8_t{0}}) {
    const auto changes = tolvar::preset_to_changes(params, dravik::load_preset(n), n);
    // Cleared for each preset, because the count and the indexes below start at this preset's
    // first call.
    log.gestures.clear();
    for (const dravik::ParamChange& c : changes)
      dravik::apply_param_change(instance.gui_context(), {dravik::ParamGesture::SetOnce, c.normalized, c.handle});

    // The last entry, "preset", makes one call instead of three: 191 entries give 3 * 190 + 1 =
    // 571 calls.
    const std::size_t gestured = changes.size() - 1;
    ASSERT_EQ(log.gestures.size(), 3 * gestured + 1) << int(n);
    for (std::size_t i = 0; i < gestured; ++i) {
      // The log holds numeric ids and the changes hold handles, so the registry translates between
      // them.
      const host::RegisteredParam* r = instance.registry().find_by_handle(changes[i].handle);
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(log.gestures[3 * i].op, 'B');
      EXPECT_EQ(log.gestures[3 * i + 1].op, 'S');
      EXPECT_EQ(log.gestures[3 * i + 2].op, 'E');
      for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(log.gestures[3 * i + k].id, r->numeric_id) << r->id;
      EXPECT_NEAR(log.gestures[3 * i + 1].value, changes[i].normalized, 1e-6) << r->id;
      EXPECT_NE(r->numeric_id, preset_id);
    }
    const Gesture& last = log.gestures.back();
    EXPECT_EQ(last.op, 'V');
    EXPECT_EQ(last.id, preset_id);
    EXPECT_NEAR(last.value, changes.back().normalized, 1e-6);
    // HostLog writes nothing to the parameters, so finding no difference here means the host layer
    // stored the values itself.
    EXPECT_FALSE(dravik::changes_differ(changes)) << int(n);
  }
}
