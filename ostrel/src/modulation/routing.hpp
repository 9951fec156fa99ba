#pragma once
// The modulation routing model: routes are the eight matrix slots of the parameter set, and every
// change to a route is a list of parameter changes for the editor to apply. The interaction state
// of the routing interface (pressed, armed and hovered sources, hovered control and row, the
// flash after a repeated assignment, the status line) lives in ModulationUiState.
//
// Map:
//   ModulationUiState, StatusLine    interaction state, held by the editor application
//   ModulationMessage                what every modulation view and the modulation filter send
//   route_changes / unroute_changes  one route in, one pair out
//   assign_route                     a source dropped or clicked onto a control
//   control_highlighted              whether a control is lit
//   active_slots, routes_to_targets, routes_of_armed_source   views of a slot snapshot
//   route_swing_interval             the span one route moves its control by (for the rings)
//   kSourceColours                   one colour per modulation source
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "dravik/src/params/matrix.hpp"
#include "dravik/src/params/param_change.hpp"
#include "dravik/src/shared_floats.hpp"
#include "ui/clock.hpp"
#include "ui/geometry.hpp"

namespace ostrel {

inline constexpr std::size_t kModSlots = 8;
inline constexpr uint8_t kNoSource = 255;
inline constexpr uint8_t kNoControl = 255;

using ModSlots = std::array<dravik::ModSlotParams, kModSlots>;

// Source colours by ModSource index; Env 1's is the accent.
inline constexpr std::array<ui::Color, 13> kSourceColours{
    ui::Color::rgb8(0xFF, 0x8A, 0x3D), ui::Color::rgb8(0x22, 0xC9, 0xDC), ui::Color::rgb8(0xCB, 0x63, 0xB6),
    ui::Color::rgb8(0x5E, 0xCE, 0x6D), ui::Color::rgb8(0x6A, 0x9D, 0xEA), ui::Color::rgb8(0x4D, 0xBB, 0xBB),
    ui::Color::rgb8(0xE6, 0xC4, 0x4A), ui::Color::rgb8(0xA9, 0x8B, 0xE8), ui::Color::rgb8(0xE8, 0x69, 0x7A),
    ui::Color::rgb8(0xB0, 0xB6, 0xBE), ui::Color::rgb8(0xC7, 0xD2, 0x6B), ui::Color::rgb8(0x7F, 0xD6, 0xB0),
    ui::Color::rgb8(0x3F, 0xA8, 0x86)};
inline constexpr ui::Color kModAccent{1.0f, 0.5412f, 0.2392f, 1.0f};

// "All {} slots are in use: clear one first" and the like: shown until `until`.
struct StatusLine {
  std::string text;
  ui::Instant until{};
  bool accent = false;  // drawn in the accent colour, else grey
  bool link = false;    // followed by the "Mod page" link
};

struct ModulationUiState {
  std::optional<std::size_t> hovered_row;  // routing row (slot index) under the pointer
  std::optional<StatusLine> status;
  uint8_t flash_control = kNoControl;      // read only while flash_until is set
  std::optional<ui::Instant> flash_until;
  ui::Point press_pos{};                   // cursor when a source was pressed
  ui::Point cursor_pos{};                  // last cursor position, logical window pixels
  ui::Color accent = kModAccent;
  std::shared_ptr<dravik::SharedFloats> source_values;  // 13, live source values
  std::shared_ptr<dravik::SharedFloats> mod_offsets;    // 64, live offset per destination
  uint8_t pressed_source = kNoSource;
  uint8_t armed_source = kNoSource;
  uint8_t hovered_source = kNoSource;
  uint8_t hovered_control = kNoControl;  // destination 1..32 under the pointer
};

struct ModulationMessage {
  struct Param { dravik::ParamMessage message; };
  struct CursorMoved { float x = 0, y = 0; };
  struct LeftReleased {};
  struct CancelPress {};
  struct EscapePressed {};
  struct PressSource { uint8_t source = 0; };
  struct HoverSource { uint8_t source = 0; };
  struct UnhoverSource { uint8_t source = 0; };
  struct HoverControl { uint8_t control = 0; };
  struct UnhoverControl { uint8_t control = 0; };
  struct ClickControl { uint8_t control = 0; };
  struct HoverRow { std::size_t row = 0; };
  struct UnhoverRow { std::size_t row = 0; };
  struct AddRoute {};
  struct RemoveRoute { std::size_t slot = 0; };
  struct OpenRouting {};

  using Variant = std::variant<Param, CursorMoved, LeftReleased, CancelPress, EscapePressed, PressSource, HoverSource,
                               UnhoverSource, HoverControl, UnhoverControl, ClickControl, HoverRow, UnhoverRow,
                               AddRoute, RemoveRoute, OpenRouting>;
  Variant v;

  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  ModulationMessage(T&& m) : v(std::forward<T>(m)) {}
};

// One route as a control's caption and tooltip list it.
struct TargetRoute {
  uint64_t slot = 0;  // slot index + 1
  float amount = 0.0f;
  uint8_t destination = 0;
  uint8_t source = 0;
  friend bool operator==(const TargetRoute&, const TargetRoute&) = default;
};

// The eight slots as they are now.
dravik::SlotSnapshots read_slots(const ModSlots& slots);

// Source, destination and amount of slot k, in that order; via, flip and bypass stay.
std::vector<dravik::ParamChange> route_changes(dravik::ModSlotParams& slot, uint8_t source, uint8_t destination,
                                               float amount);
// The destination of every slot routing source to destination set to none, in slot order.
std::vector<dravik::ParamChange> unroute_changes(ModSlots& slots, uint8_t source, uint8_t destination);

// Source s dropped on, or clicked onto, control t: an existing route flashes t for 3 s; else the
// lowest free slot takes the route at amount 0.5 and the status clears; with every slot in use the
// status says so for 4 s. Returns the changes to apply, none when nothing is to change.
std::optional<std::vector<dravik::ParamChange>> assign_route(ModulationUiState& state, uint8_t source,
                                                            uint8_t control, ModSlots& slots);

// Control t is lit by the hovered routing row, by its flash, as the drop target of a pressed
// source, or as a destination of the hovered source.
bool control_highlighted(const ModulationUiState& state, uint8_t control, const ModSlots& slots);

// Slot indices whose destination is not none, ascending.
std::vector<std::size_t> active_slots(const dravik::SlotSnapshots& snapshot);
// The routes (bypassed ones too) whose destination is among the targets, in slot order.
std::vector<TargetRoute> routes_to_targets(const dravik::SlotSnapshots& snapshot, std::span<const uint8_t> targets);
// The slots whose source is the armed one (free slots included), all eight when none is armed.
std::vector<dravik::SlotSnapshot> routes_of_armed_source(const dravik::SlotSnapshots& snapshot, uint8_t armed);

// LFO 1, LFO 2, Key track, Pitch bend and Random swing both ways by themselves.
inline constexpr uint16_t kBipolarSources = 0x2AC;
bool source_is_bipolar(uint8_t source);
// (bipolar source) XOR flip; the via source plays no part.
bool route_swings_both_ways(const dravik::SlotSnapshot& route);
// [low, high] a route moves its control by, amount applied, smaller end first; [0, 0] when bypassed.
std::pair<float, float> route_swing_interval(const dravik::SlotSnapshot& route);

}  // namespace ostrel
