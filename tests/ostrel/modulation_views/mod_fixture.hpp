#pragma once
// A parameter set whose eight modulation slots start free and neutral (source Env 1, amount 0, no
// via, flip and bypass off), routes written straight into the parameters, and the interaction
// state of the routing interface with the engine's offsets attached.
#include <cstdint>

#include "dravik/src/presets/preset_apply.hpp"
#include "ostrel/src/modulation/routing.hpp"
#include "tests/editor_support/editor_support.hpp"

namespace mod_test {

// Sources and destinations by index.
inline constexpr uint8_t kEnv1 = 0, kEnv2 = 1, kLfo1 = 2, kLfo2 = 3, kVelocity = 4, kKeyTrack = 5, kModWheel = 6,
                         kPitchBend = 7, kRandom = 9;
inline constexpr uint8_t kPitch = 1, kStrike = 2, kLevel = 3, kDamping = 4, kStiffness = 5, kLoop = 6, kForm = 7,
                         kPan = 8, kPickup = 9, kDelayTime = 23;

struct Route {
  uint8_t source = 0;
  uint8_t destination = 0;
  float amount = 0.5f;
  uint8_t via = 0;  // a ModVia value: 0 none, v source v - 1
  bool flip = false;
  bool bypass = false;
};

inline void set_normalized(host::ParamHandle h, float normalized) { host::param_set_normalized(h, normalized, 0); }
inline void set_enum(host::EnumParam& p, int32_t index) {
  const dravik::ParamChange c = dravik::enum_param_change(p, index);
  set_normalized(c.handle, c.normalized);
}
inline void set_plain(host::FloatParam& p, float plain) {
  set_normalized(host::ParamHandle(p), host::float_range_normalize(p.range(), plain));
}

struct ModFixture {
  ModFixture() {
    for (auto& slot : slots()) {
      set_enum(slot.dst, 0);
      set_enum(slot.src, 0);
      set_enum(slot.via, 0);
      set_plain(slot.amt, 0.0f);
      set_normalized(host::ParamHandle(slot.flip), 0.0f);
      set_normalized(host::ParamHandle(slot.byp), 0.0f);
    }
    state.mod_offsets = fx.shared.mod_offsets;
    state.source_values = fx.shared.mod_source_values;
  }

  ostrel::ModSlots& slots() { return fx.params().mod_slots; }
  tolvar::TolvarParams& params() { return fx.params(); }

  void route(std::size_t k, Route r) {
    auto& slot = slots()[k];
    set_enum(slot.src, r.source);
    set_enum(slot.dst, r.destination);
    set_plain(slot.amt, r.amount);
    set_enum(slot.via, r.via);
    set_normalized(host::ParamHandle(slot.flip), r.flip ? 1.0f : 0.0f);
    set_normalized(host::ParamHandle(slot.byp), r.bypass ? 1.0f : 0.0f);
  }
  void offset(uint8_t destination, float value) { fx.shared.mod_offsets->set(destination, value); }

  editor_support::EditorFixture fx;
  ostrel::ModulationUiState state;
};

}  // namespace mod_test
