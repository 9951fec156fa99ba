/*
 * Reads the modulation slots into snapshots, answers questions about them, and turns routing edits
 * into lists of parameter changes. Slots are not written here: a caller applies the returned
 * changes, and a later read_slots sees the result. A slot with destination 0 is free, whatever its
 * other values hold. Assignment also records its outcome in the interaction state, as a flash or
 * status deadline, and control_highlighted checks the flash deadline against the clock when asked.
 */
#include "ostrel/src/modulation/routing.hpp"

#include <algorithm>
#include <chrono>

#include "dravik/src/check.hpp"
#include "dravik/src/presets/preset_apply.hpp"

namespace ostrel {

using dravik::ParamChange;
using dravik::SlotSnapshot;
using dravik::SlotSnapshots;

namespace {

constexpr auto kFlashTime = std::chrono::seconds(3);
constexpr auto kStatusTime = std::chrono::seconds(4);

}  // namespace

SlotSnapshots read_slots(const ModSlots& slots) {
  SlotSnapshots out{};
  for (std::size_t i = 0; i < kModSlots; ++i) out[i] = dravik::read_slot_snapshot(slots[i]);
  return out;
}

std::vector<ParamChange> route_changes(dravik::ModSlotParams& slot, uint8_t source, uint8_t destination,
                                       float amount) {
  const auto triplet = dravik::slot_change_triplet(slot, {source, destination, amount});
  return {triplet.begin(), triplet.end()};
}

std::vector<ParamChange> unroute_changes(ModSlots& slots, uint8_t source, uint8_t destination) {
  const SlotSnapshots snapshot = read_slots(slots);
  std::vector<ParamChange> out;
  // Clears all slots that hold the pair, duplicates included. Only the destination changes, so the
  // source and amount remain in the freed slot.
  for (std::size_t i = 0; i < kModSlots; ++i)
    if (snapshot[i].source == source && snapshot[i].destination == destination)
      out.push_back(dravik::enum_param_change(slots[i].dst, 0));
  return out;
}

std::optional<std::vector<ParamChange>> assign_route(ModulationUiState& state, uint8_t source, uint8_t control,
                                                    ModSlots& slots) {
  const SlotSnapshots snapshot = read_slots(slots);
  for (const SlotSnapshot& s : snapshot) {
    // Bypass is not looked at, so a bypassed route also counts as existing and is flashed rather
    // than added again.
    if (s.source == source && s.destination == control) {
      state.flash_control = control;
      state.flash_until = ui::clock::now() + kFlashTime;
      return std::nullopt;
    }
  }
  for (std::size_t i = 0; i < kModSlots; ++i) {
    // The loop runs upwards, so the lowest free slot wins. Its via, flip and bypass are not part
    // of the changes and carry over into the new route.
    if (snapshot[i].destination == 0) {
      state.status.reset();
      return route_changes(slots[i], source, control, 0.5f);
    }
  }
  state.status = StatusLine{"All " + std::to_string(kModSlots) + " slots are in use: clear one first",
                            ui::clock::now() + kStatusTime, true, true};
  return std::nullopt;
}

bool control_highlighted(const ModulationUiState& state, uint8_t control, const ModSlots& slots) {
  // A hovered row that does not match falls through to the remaining tests, so another reason can
  // still light the control.
  if (state.hovered_row) {
    TOLVAR_CHECK(*state.hovered_row < kModSlots, "hovered routing row out of range");
    const int32_t d = slots[*state.hovered_row].dst.value();
    if (d >= 1 && d <= 32 && d == control) return true;
  }
  // The expired flash is not cleared, only ignored once the deadline has passed.
  if (state.flash_until && state.flash_control == control && ui::clock::now() < *state.flash_until) return true;
  if (state.pressed_source != kNoSource && state.hovered_control != kNoControl && state.hovered_control == control)
    return true;
  if (state.hovered_source != kNoSource) {
    for (const SlotSnapshot& s : read_slots(slots))
      if (s.destination != 0 && s.destination == control && s.source == state.hovered_source) return true;
  }
  return false;
}

std::vector<std::size_t> active_slots(const SlotSnapshots& snapshot) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < snapshot.size(); ++i)
    if (snapshot[i].destination != 0) out.push_back(i);
  return out;
}

std::vector<TargetRoute> routes_to_targets(const SlotSnapshots& snapshot, std::span<const uint8_t> targets) {
  std::vector<TargetRoute> out;
  for (std::size_t i = 0; i < snapshot.size(); ++i) {
    const SlotSnapshot& s = snapshot[i];
    // Destination 0 is rejected on its own, so free slots stay out even if the targets contain 0.
    if (s.destination == 0 || std::find(targets.begin(), targets.end(), s.destination) == targets.end()) continue;
    out.push_back({i + 1, s.amount, s.destination, s.source});
  }
  return out;
}

std::vector<SlotSnapshot> routes_of_armed_source(const SlotSnapshots& snapshot, uint8_t armed) {
  std::vector<SlotSnapshot> out;
  for (const SlotSnapshot& s : snapshot)
    if (armed == kNoSource || s.source == armed) out.push_back(s);
  return out;
}

// The bound comes before the shift because an index such as 255 would shift past the integer's
// width, which is undefined. For source 2, 0x2AC >> 2 is 0xAB, whose low bit is 1, so it is
// bipolar.
bool source_is_bipolar(uint8_t source) { return source < 16 && ((kBipolarSources >> source) & 1u) != 0; }

// Comparing the two booleans with != is the exclusive or: flip makes a one-way source swing both
// ways and a bipolar one swing one way.
bool route_swings_both_ways(const SlotSnapshot& route) { return source_is_bipolar(route.source) != route.flip; }

std::pair<float, float> route_swing_interval(const SlotSnapshot& route) {
  if (route.bypass) return {0.0f, 0.0f};
  float lo = route_swings_both_ways(route) ? -1.0f : 0.0f;
  float hi = 1.0f;
  if (route.via != dravik::kNoSource) {
    const float vlo = source_is_bipolar(route.via) ? -1.0f : 0.0f;
    // The extremes of a product of two intervals lie at its corners. A one-way source [0, 1] with
    // a bipolar via [-1, 1] gives corners 0, 0, -1 and 1, so the span widens to [-1, 1].
    const float corners[] = {lo * vlo, lo * 1.0f, hi * vlo, hi * 1.0f};
    lo = *std::min_element(std::begin(corners), std::end(corners));
    hi = *std::max_element(std::begin(corners), std::end(corners));
  }
  const float a = lo * route.amount;
  const float b = hi * route.amount;
  // A negative amount reverses the ends: [0, 1] at -0.5 gives a = 0 and b = -0.5, returned as
  // [-0.5, 0]. fields_for depends on this order when it sums low and high ends.
  return {std::min(a, b), std::max(a, b)};
}

}  // namespace ostrel
