#pragma once
// The effect rack's interface state, its messages and its update: a press on a chain chip selects
// its effect and picks it up, the chips under the pointer become the drop position, and the next
// button release moves the picked-up effect there, written as the eight "FX Slot" changes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "dravik/src/params/fx.hpp"
#include "dravik/src/params/param_change.hpp"
#include "ui/geometry.hpp"

namespace ostrel {

inline constexpr uint8_t kNoEffect = 255;

struct FxRackState {
  std::optional<std::size_t> hovered_slot;  // the chip under the pointer: the drop position
  ui::Color accent{1.0f, 0.5412f, 0.2392f, 1.0f};
  uint8_t selected_effect = static_cast<uint8_t>(dravik::FxKind::Distortion);  // whose panel is shown
  uint8_t grabbed_effect = kNoEffect;  // picked up by the last press on a chip
};

struct FxRackMessage {
  struct Param { dravik::ParamMessage message; };  // from a chip's pill or knob
  struct Grab { uint8_t effect = 0; };
  struct EnterSlot { std::size_t slot = 0; };
  struct LeaveSlot { std::size_t slot = 0; };
  struct Drop {};  // any left release in the window

  using Variant = std::variant<Param, Grab, EnterSlot, LeaveSlot, Drop>;
  Variant v;

  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  FxRackMessage(T&& m) : v(std::forward<T>(m)) {}
};

struct FxRackOutcome {
  struct Gesture { dravik::ParamMessage message; };  // apply as a plain parameter gesture
  struct Changes { std::vector<dravik::ParamChange> changes; };  // apply in order
  struct Nothing {};

  using Variant = std::variant<Gesture, Changes, Nothing>;
  Variant v;

  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  FxRackOutcome(T&& m) : v(std::forward<T>(m)) {}
};

// The order with `effect` taken out and put back at `slot` (the effects between shift towards
// the place it left); none when the effect is not in the order or already at that slot.
std::optional<dravik::FxOrder> move_effect(const dravik::FxOrder& order, uint8_t effect, std::size_t slot);

// One message; the chain order is read from the slot parameters when a drop happens.
FxRackOutcome fx_rack_update(FxRackState& state, const FxRackMessage& message, dravik::FxParams& fx);

}  // namespace ostrel
