#pragma once
// What both formats of the product must show: the parameter identifiers in host order (the
// direct parameters and the modulation groups; the effect entries are checked by their rules)
// and the numeric id scheme.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/common/param_ids.hpp"

namespace product_test {

// The product's VST3 class id.
inline constexpr char kVst3ClassId[17] = "zirvomeld_tolvar";

inline constexpr uint32_t kParamCount = 210;
inline constexpr uint32_t kFirstFxIndex = 115;   // "fx_filter_on"
inline constexpr uint32_t kFirstSlotIndex = 185;  // "FX Slot 1" .. "FX Slot 8", then the pad axes
inline constexpr uint32_t kLastIndex = 209;       // "gain"

using test_support::expected_param_id;

struct ListEntry {
  std::string identifier;
  std::string group;
};

// Entries 0 .. kFirstFxIndex - 1 and the last one, built from the parameter set's declared order.
inline std::vector<ListEntry> expected_head() {
  std::vector<ListEntry> out;
  auto add = [&](std::string id, std::string group = "") { out.push_back({std::move(id), std::move(group)}); };
  for (const char* id : {"preset", "exciter", "hardness", "colour", "strike", "level", "vel_hardness",
                         "mallet_mass", "mallet_flam"}) {
    add(id);
  }
  for (int e = 1; e <= 2; ++e) {
    for (const char* id : {"atk", "dec", "sus", "rel"}) add("env" + std::to_string(e) + "_" + id, "Env " + std::to_string(e));
  }
  for (int l = 1; l <= 2; ++l) {
    for (const char* id : {"rate", "shape", "sync", "delay"}) add("lfo" + std::to_string(l) + "_" + id, "LFO " + std::to_string(l));
  }
  for (int s = 1; s <= 8; ++s) {
    for (const char* id : {"src", "dst", "amt", "via", "flip", "byp"}) {
      add(std::string("mod_") + id + "_" + std::to_string(s), "Mod matrix/Mod slot " + std::to_string(s));
    }
  }
  add("bend");
  add("vel_sens", "Velocity");
  add("vel_curve", "Velocity");
  for (const char* id : {"mode_count", "shape", "form", "material", "damping", "hf_tilt", "hf_loss", "key_track",
                         "stiffness", "tone", "attack", "attack_curve", "attack_stagger", "detune", "release_damp",
                         "crash", "crash_threshold", "loop_amount", "loop_lp", "loop_hp", "loop_drive",
                         "loop_polarity", "loop_delay", "loop_ratio", "loop_mode", "shift", "shift_time",
                         "shift_lower", "loop_comb", "glide", "glide_time", "body", "body_amount", "body_size",
                         "body_damp", "body_track", "spread", "pickup", "pickup_mix"}) {
    add(id);
  }
  return out;
}

}  // namespace product_test
