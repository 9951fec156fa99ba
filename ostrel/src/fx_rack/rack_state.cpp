/*
 * Applies rack messages to the interface state and turns a finished drag into parameter changes. A
 * Grab stores the effect, EnterSlot and LeaveSlot track the target, and Drop combines the two
 * through move_effect. The parameters are not written here: the caller applies the returned
 * outcome.
 */
#include "ostrel/src/fx_rack/rack_state.hpp"

#include <algorithm>

#include "dravik/src/overload.hpp"

namespace ostrel {

std::optional<dravik::FxOrder> move_effect(const dravik::FxOrder& order, uint8_t effect, std::size_t slot) {
  const auto it = std::find(order.begin(), order.end(), effect);
  if (it == order.end() || slot >= order.size()) return std::nullopt;
  const std::size_t from = static_cast<std::size_t>(it - order.begin());
  if (from == slot) return std::nullopt;
  dravik::FxOrder out = order;
  // Rotating just the span between the two places keeps the rest in order. Starting from 0, 1, 2,
  // 3, moving effect 1 to slot 3 gives 0, 2, 3, 1, and moving effect 3 to slot 1 gives 0, 3, 1, 2.
  if (from < slot)
    std::rotate(out.begin() + from, out.begin() + from + 1, out.begin() + slot + 1);
  else
    std::rotate(out.begin() + slot, out.begin() + from, out.begin() + from + 1);
  return out;
}

FxRackOutcome fx_rack_update(FxRackState& state, const FxRackMessage& message, dravik::FxParams& fx) {
  using M = FxRackMessage;
  return std::visit(
      dravik::Overload{
          [&](const M::Param& m) -> FxRackOutcome { return FxRackOutcome::Gesture{m.message}; },
          [&](const M::Grab& m) -> FxRackOutcome {
            state.selected_effect = m.effect;
            state.grabbed_effect = m.effect;
            return FxRackOutcome::Nothing{};
          },
          [&](const M::EnterSlot& m) -> FxRackOutcome {
            state.hovered_slot = m.slot;
            return FxRackOutcome::Nothing{};
          },
          [&](const M::LeaveSlot& m) -> FxRackOutcome {
            // A leave that arrives after the next chip's enter keeps the newer drop position.
            if (state.hovered_slot == m.slot) state.hovered_slot.reset();
            return FxRackOutcome::Nothing{};
          },
          [&](const M::Drop&) -> FxRackOutcome {
            // The grab is cleared before any early return, so a release outside the chips ends the
            // drag too.
            const uint8_t grabbed = state.grabbed_effect;
            state.grabbed_effect = kNoEffect;
            if (grabbed == kNoEffect || !state.hovered_slot) return FxRackOutcome::Nothing{};
            const auto order = move_effect(fx.chain_order(), grabbed, *state.hovered_slot);
            if (!order) return FxRackOutcome::Nothing{};
            const auto changes = dravik::fx_order_changes(fx, *order);
            return FxRackOutcome::Changes{{changes.begin(), changes.end()}};
          },
      },
      message.v);
}

}  // namespace ostrel
