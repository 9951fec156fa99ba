// A change list applied through the host's GUI context.
#include <gtest/gtest.h>

#include "dravik/src/params/param_change.hpp"
#include "tests/editor_support/editor_support.hpp"

namespace {

// Applies a list of normalised parameter changes through a recording GUI context and checks that
// each entry becomes its own begin, set and end, even when a parameter repeats, and that an empty
// list makes no calls.
TEST(ApplyParamChanges, EachEntryIsOneWholeGestureInListOrder) {
  editor_support::EditorFixture fx;
  auto& p = fx.params();
  const std::vector<dravik::ParamChange> changes = {
      {p.hardness, 0.25f}, {p.lfo1.sync, 0.5f}, {p.mode_count, 1.0f}, {p.hardness, 0.75f}};
  dravik::apply_param_changes(fx.gui, changes);
  EXPECT_EQ(fx.gui.call_texts(),
            (std::vector<std::string>{"Begin hardness", "Set hardness 0.25", "End hardness", "Begin lfo1_sync",
                                      "Set lfo1_sync 0.5", "End lfo1_sync", "Begin mode_count", "Set mode_count 1",
                                      "End mode_count", "Begin hardness", "Set hardness 0.75", "End hardness"}));
  EXPECT_TRUE(fx.gui.gestures_balanced());
  EXPECT_EQ(p.hardness.unmodulated_value(), 0.75f);  // the later entry wins
  // Thirteen variants span the indices 0 to 12, so the normalised 0.5 lands on 0.5 * 12 = 6.
  EXPECT_EQ(p.lfo1.sync.unmodulated_value(), 6);
  EXPECT_EQ(p.mode_count.unmodulated_value(), 64);

  fx.gui.clear();
  dravik::apply_param_changes(fx.gui, {});
  EXPECT_TRUE(fx.gui.calls().empty());
}

}  // namespace
