// The chain's reading of the effect parameter set, once per block.
#include <array>
#include <cstdint>

#include "dravik/src/effects/chain.hpp"
#include "dravik/src/params/fx.hpp"

namespace dravik {
namespace {
// Both chain_order and update_from_params derive their order from these raw slot values, so the
// order reported matches the one handed to set_enabled.
std::array<int32_t, kFxCount> slot_values(const FxParams& fx) {
  std::array<int32_t, kFxCount> slots{};
  for (std::size_t i = 0; i < kFxCount; ++i) slots[i] = fx.slots[i].kind.value();
  return slots;
}
}  // namespace

FxOrder FxParams::chain_order() const {
  const FxKindOrder kinds = fx_order_from_slots(slot_values(*this));
  FxOrder out{};
  for (std::size_t i = 0; i < kFxCount; ++i) out[i] = static_cast<uint8_t>(kinds[i]);
  return out;
}

void FxChain::update_from_params(const FxParams& fx) {
  // Flags go by position, filter at 0 through rotary at 7: with a larger kFxCount the extra
  // entries would silently be false.
  const std::array<bool, kFxCount> flags{fx.filter.on.value(), fx.dist.on.value(),  fx.chorus.on.value(),
                                         fx.flanger.on.value(), fx.delay.on.value(), fx.reverb.on.value(),
                                         fx.eq.on.value(),      fx.rotary.on.value()};
  set_enabled(flags, fx_order_from_slots(slot_values(fx)));
  reverb.set_pre_delay(fx.reverb.pre.value());
  // The rotor phases are published only when the parameter set carries a buffer for them; entries
  // past the horn and drum are zeroed.
  if (SharedFloats* phases = fx.rotor_phases.get()) {
    phases->set(0, static_cast<float>(rotary.horn_phase()));
    phases->set(1, static_cast<float>(rotary.drum_phase()));
    for (std::size_t i = 2; i < phases->size(); ++i) phases->set(i, 0.0f);
  }
}

// Depends on the distortion switch alone, not on its slot or the chain's state.
uint32_t FxChain::latency_for(const FxParams& fx) { return fx.dist.on.value() ? kDistortionLatency : 0; }

}  // namespace dravik
