/*
 * Builds the parameters of a modulation slot, searches for source and destination pairs that no
 * slot holds yet, and gives sources their display texts. The search state lives in the caller's
 * cursor, so repeated calls to next_unrouted_destination walk onward, while first_unrouted_pair
 * starts a new cursor for each source, in the order given.
 */
#include "dravik/src/params/matrix.hpp"

#include "dravik/src/params/param_util.hpp"

namespace dravik {

ModSlotParams::ModSlotParams(unsigned n, uint8_t src_default, uint8_t dst_default, float amt_default)
    : src(enum_def(fill_template("Mod {} Src", std::to_string(n)), src_default, kModSourceVariants)),
      dst(enum_def(fill_template("Mod {} Dst", std::to_string(n)), dst_default, kModDestinationVariants)),
      amt(float_def(fill_template("Mod {} Amt", std::to_string(n)), amt_default,
                    host::FloatParamRange::linear(-1.0f, 1.0f), host::SmoothStyle::linear(20), "",
                    host::fmt_rounded(2))),
      via(enum_def(fill_template("Mod {} Via", std::to_string(n)), 0, kModViaVariants)),
      flip(host::bool_param_new(fill_template("Mod {} Flip", std::to_string(n)), false)),
      byp(host::bool_param_new(fill_template("Mod {} Bypass", std::to_string(n)), false)) {}

std::vector<host::ParamListEntry> mod_slot_param_list(ModSlotParams& slot) {
  return {{"src", slot.src, ""},   {"dst", slot.dst, ""},   {"amt", slot.amt, ""},
          {"via", slot.via, ""},   {"flip", slot.flip, ""}, {"byp", slot.byp, ""}};
}

std::optional<SourceDestination> next_unrouted_destination(UnroutedCursor& cursor, const SlotSnapshots& slots) {
  while (cursor.next < cursor.end) {
    // The cursor moves on before any test, so a returned destination is not offered again. With
    // next at 0 and destinations 1 and 2 taken, the call returns 3 and leaves next at 4.
    const uint8_t d = cursor.next++;
    if (d < 1 || d > 32) continue;
    bool routed = false;
    // Only the source and destination count; whatever else a slot holds, the pair is taken.
    for (const SlotSnapshot& s : slots) routed |= s.source == cursor.source && s.destination == d;
    if (!routed) return SourceDestination{cursor.source, d};
  }
  return std::nullopt;
}

std::optional<SourceDestination> first_unrouted_pair(std::span<const uint8_t> sources, const SlotSnapshots& slots) {
  for (const uint8_t source : sources) {
    UnroutedCursor cursor{0, kModDestinationCount, source};
    if (auto pair = next_unrouted_destination(cursor, slots)) return pair;
  }
  return std::nullopt;
}

std::string via_short_name(uint8_t via) {
  if (via == 0) return "\u2014";
  // A via is one-based because 0 means none, so kModSourceCount itself is still valid and reads
  // the last code.
  if (via > kModSourceCount) return {};
  return "\u00d7 " + std::string(kModSourceCodes[via - 1]);
}

std::string_view mod_source_name(uint8_t source) {
  return source < kModSourceCount ? kModSourceVariants[source].name : std::string_view{};
}

}  // namespace dravik
