// The effect rack's update: selection, drop position and the reorder written as slot changes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ostrel/src/fx_rack/rack_state.hpp"
#include "src/params/params.hpp"

using namespace ostrel;
using dravik::FxOrder;
using M = FxRackMessage;

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with the boot state and the
// effects in order 0 to 7. Tests feed messages through send, and applied writes the changes it
// returned into the same parameters.
class Rack : public ::testing::Test {
 protected:
  dravik::FxParams& fx() { return params_->fx_params; }
  // Writes the slots directly, without a rack message, so a grab or drop position in state_ stays
  // as it was.
  void set_order(const FxOrder& order) {
    for (const auto& c : dravik::fx_order_changes(fx(), order)) host::param_set_normalized(c.handle, c.normalized, 0);
  }
  FxRackOutcome send(const FxRackMessage& m) { return fx_rack_update(state_, m, fx()); }
  // The order the changes of an outcome write, read back through the slot parameters.
  FxOrder applied(const FxRackOutcome& out) {
    const auto* changes = std::get_if<FxRackOutcome::Changes>(&out.v);
    EXPECT_NE(changes, nullptr);
    // EXPECT_NE records a failure but carries on, and ASSERT_NE can't be used in a function that
    // returns a value, so this return prevents a null dereference.
    if (!changes) return {};
    for (const auto& c : changes->changes) host::param_set_normalized(c.handle, c.normalized, 0);
    return fx().chain_order();
  }
  static bool nothing(const FxRackOutcome& out) { return std::holds_alternative<FxRackOutcome::Nothing>(out.v); }

  std::unique_ptr<tolvar::TolvarParams> params_ = std::make_unique<tolvar::TolvarParams>();
  FxRackState state_;
};

}  // namespace

TEST(FxReorder, MoveEffect) {
  struct Case {
    FxOrder order;
    uint8_t effect;
    // The slot is the index in the finished order. Moving 1 to slot 4 takes it out, leaving 0 2 3
    // 4 5 6 7, then inserts it at index 4, giving 0 2 3 4 1 5 6 7.
    std::size_t slot;
    // Empty when there is no move to make: effect 3 is already in slot 3, and effect 8 is not in
    // the order.
    std::optional<FxOrder> expected;
  };
  const FxOrder id{0, 1, 2, 3, 4, 5, 6, 7};
  const Case cases[] = {
      {id, 1, 4, FxOrder{0, 2, 3, 4, 1, 5, 6, 7}},
      {id, 5, 2, FxOrder{0, 1, 5, 2, 3, 4, 6, 7}},
      {id, 0, 7, FxOrder{1, 2, 3, 4, 5, 6, 7, 0}},
      {id, 7, 0, FxOrder{7, 0, 1, 2, 3, 4, 5, 6}},
      {id, 3, 4, FxOrder{0, 1, 2, 4, 3, 5, 6, 7}},
      {FxOrder{7, 6, 5, 4, 3, 2, 1, 0}, 6, 5, FxOrder{7, 5, 4, 3, 2, 6, 1, 0}},
      {id, 3, 3, std::nullopt},
      {id, 8, 3, std::nullopt},
  };
  // Without the int cast the uint8_t effect would print as a character.
  for (const Case& c : cases) EXPECT_EQ(move_effect(c.order, c.effect, c.slot), c.expected) << int(c.effect) << "→" << c.slot;
}

TEST_F(Rack, BootState) {
  EXPECT_FALSE(state_.hovered_slot.has_value());
  EXPECT_EQ(state_.selected_effect, 1);
  // 255 means nothing is grabbed; the effects are numbered 0 to 7.
  EXPECT_EQ(state_.grabbed_effect, 255);
  EXPECT_EQ(state_.accent, (ui::Color{1.0f, 0.5412f, 0.2392f, 1.0f}));
}

TEST_F(Rack, DragWritesAllEightSlotsInOrder) {
  EXPECT_TRUE(nothing(send(M::Grab{1})));
  EXPECT_EQ(state_.selected_effect, 1);
  EXPECT_EQ(state_.grabbed_effect, 1);
  send(M::EnterSlot{1});
  send(M::LeaveSlot{1});
  send(M::EnterSlot{4});
  const FxRackOutcome out = send(M::Drop{});
  const auto* changes = std::get_if<FxRackOutcome::Changes>(&out.v);
  ASSERT_NE(changes, nullptr);
  // Slots 0, 5, 6 and 7 keep their effects here, yet they are written too. The loop below relies
  // on this count.
  ASSERT_EQ(changes->changes.size(), 8u);
  const FxOrder expected{0, 2, 3, 4, 1, 5, 6, 7};
  for (std::size_t n = 0; n < 8; ++n) {
    EXPECT_EQ(changes->changes[n].handle, host::ParamHandle(fx().slots[n].kind)) << n;
    // A slot's plain value is the effect number plus one, so slot 4, which receives effect 1, is
    // set to 2.
    EXPECT_FLOAT_EQ(changes->changes[n].normalized,
                    host::param_preview_normalized(host::ParamHandle(fx().slots[n].kind), expected[n] + 1.0f));
  }
  EXPECT_EQ(applied(out), expected);
  EXPECT_EQ(state_.grabbed_effect, 255);
  EXPECT_EQ(state_.hovered_slot, 4u) << "a drop leaves the drop position";
  EXPECT_EQ(state_.selected_effect, 1) << "the dropped effect stays selected";
}

TEST_F(Rack, MoveAppliesToTheOrderAtTheDrop) {
  send(M::Grab{5});
  send(M::EnterSlot{2});
  // Applied to the order at the grab, this drop would have moved effect 5 from slot 5 to slot 2.
  set_order({7, 6, 5, 4, 3, 2, 1, 0});  // automation changes the order mid-drag
  EXPECT_TRUE(nothing(send(M::Drop{}))) << "effect 5 already sits in slot 2 of the new order";
  send(M::Grab{0});
  send(M::EnterSlot{0});
  EXPECT_EQ(applied(send(M::Drop{})), (FxOrder{0, 7, 6, 5, 4, 3, 2, 1}));
}

TEST_F(Rack, DropsThatChangeNothing) {
  // A click on a chip: grab and drop on its own slot.
  send(M::EnterSlot{3});
  send(M::Grab{3});
  EXPECT_TRUE(nothing(send(M::Drop{})));
  EXPECT_EQ(state_.selected_effect, 3);
  EXPECT_EQ(state_.grabbed_effect, 255);

  // Released away from every chip.
  send(M::Grab{6});
  // Clears the position left by the first drop; otherwise effect 6 would land in slot 3.
  send(M::LeaveSlot{3});
  EXPECT_TRUE(nothing(send(M::Drop{})));
  EXPECT_EQ(state_.selected_effect, 6);
  EXPECT_EQ(state_.grabbed_effect, 255);

  // Nothing grabbed.
  send(M::EnterSlot{5});
  EXPECT_TRUE(nothing(send(M::Drop{})));
  EXPECT_EQ(fx().chain_order(), (FxOrder{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(Rack, ALateLeaveKeepsTheNewerDropPosition) {
  send(M::EnterSlot{3});
  send(M::EnterSlot{4});
  // A leave clears the position only if it names the slot currently hovered.
  send(M::LeaveSlot{3});
  EXPECT_EQ(state_.hovered_slot, 4u);
  send(M::LeaveSlot{4});
  EXPECT_FALSE(state_.hovered_slot.has_value());
}

TEST_F(Rack, ParamPassesThrough) {
  const dravik::ParamMessage m{dravik::ParamGesture::Begin, 0.0f, host::ParamHandle(fx().dist.mix)};
  const FxRackOutcome out = send(M::Param{m});
  const auto* g = std::get_if<FxRackOutcome::Gesture>(&out.v);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->message.gesture, dravik::ParamGesture::Begin);
  EXPECT_EQ(g->message.param, host::ParamHandle(fx().dist.mix));
  EXPECT_EQ(state_.grabbed_effect, 255);
  EXPECT_EQ(state_.selected_effect, 1);
}
