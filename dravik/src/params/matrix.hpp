#pragma once
// The modulation matrix: one slot's parameters (source, destination, amount, second source, flip,
// bypass), the compact snapshot of a slot that the engine and the editor read, and the small route
// helpers of the routing interface.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/src/params/mod_types.hpp"
#include "host/param.hpp"
#include "host/params.hpp"

namespace dravik {

struct ModSlotParams {
  // Slot number n counts from 1 and fills the "Mod {} Src" style names.
  ModSlotParams(unsigned n, uint8_t src_default, uint8_t dst_default, float amt_default);

  host::EnumParam src;   // ModSource
  host::EnumParam dst;   // ModDestination
  host::FloatParam amt;  // -1..1
  host::EnumParam via;   // ModVia: 0 none, v = source v - 1
  host::BoolParam flip;
  host::BoolParam byp;
};

// "src", "dst", "amt", "via", "flip", "byp".
std::vector<host::ParamListEntry> mod_slot_param_list(ModSlotParams& slot);

inline constexpr uint8_t kNoSource = 255;

// One slot, validated: destination 1..32 or 0 (none), via a source index or 255, source 0..12.
struct SlotSnapshot {
  float amount = 0.0f;
  uint8_t destination = 0;
  uint8_t via = kNoSource;
  uint8_t source = 0;
  bool flip = false;
  bool bypass = false;

  friend bool operator==(const SlotSnapshot&, const SlotSnapshot&) = default;
};
static_assert(sizeof(SlotSnapshot) == 12);

using SlotSnapshots = std::array<SlotSnapshot, 8>;

// Reads one slot's current plain values except the amount, which it leaves 0; allocates nothing,
// takes no lock. For the engine, which steps the amount's smoother itself every sample.
inline SlotSnapshot read_slot_routing(const ModSlotParams& slot) noexcept {
  SlotSnapshot s;
  const int32_t d = slot.dst.value();
  s.destination = d >= 1 && d <= 32 ? static_cast<uint8_t>(d) : 0;
  const int32_t v = slot.via.value();
  s.via = v >= 1 && v <= 13 ? static_cast<uint8_t>(v - 1) : kNoSource;
  const int32_t src = slot.src.value();
  s.source = src >= 1 && src <= 12 ? static_cast<uint8_t>(src) : 0;
  s.flip = slot.flip.value();
  s.bypass = slot.byp.value();
  return s;
}

// Reads one slot's current plain values; allocates nothing, takes no lock.
inline SlotSnapshot read_slot_snapshot(const ModSlotParams& slot) noexcept {
  SlotSnapshot s = read_slot_routing(slot);
  s.amount = slot.amt.value();
  return s;
}

struct SourceDestination {
  uint8_t source = kNoSource;  // 255: none
  uint8_t destination = 0;
};

// Walks the destinations of one source; the caller may keep it to continue the search.
struct UnroutedCursor {
  uint8_t next = 0;  // next destination to try
  uint8_t end = kModDestinationCount;
  uint8_t source = 0;
};

// The next destination of the cursor's source that no slot routes from that source, or none.
std::optional<SourceDestination> next_unrouted_destination(UnroutedCursor& cursor, const SlotSnapshots& slots);
// The first (source, destination) pair, sources in the given order and destinations ascending,
// that no slot routes; bypass and amount do not matter.
std::optional<SourceDestination> first_unrouted_pair(std::span<const uint8_t> sources, const SlotSnapshots& slots);

// "—" for 0, else "× " and the two-letter code of source v - 1; an unknown value gives "".
std::string via_short_name(uint8_t via);
// Display text of a source; an unknown index gives "".
std::string_view mod_source_name(uint8_t source);

}  // namespace dravik
