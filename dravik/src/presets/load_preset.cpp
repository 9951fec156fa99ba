// Default modulation routes: every preset gets a little random pitch (and strike position for
// struck exciters), the mod wheel on damping and aftertouch on the loop or the level, unless the
// preset already routes that source itself.
#include "dravik/src/params/mod_types.hpp"
#include "dravik/src/params/sound_types.hpp"
#include "dravik/src/presets/preset.hpp"

namespace dravik {
namespace {

bool routed(const Preset& p, ModSource src) {
  for (std::size_t i = 0; i < kModSlotCount; ++i)
    if (p.slot_sources[i] == static_cast<uint8_t>(src) && p.slot_destinations[i] != 0) return true;
  return false;
}

// Into the first free slot; when none is free the route is dropped.
void add_route(Preset& p, ModSource src, ModDestination dst, float amount) {
  for (std::size_t i = 0; i < kModSlotCount; ++i) {
    if (p.slot_destinations[i] == 0) {
      p.slot_sources[i] = static_cast<uint8_t>(src);
      p.slot_destinations[i] = static_cast<uint8_t>(dst);
      p.slot_amounts[i] = amount;
      return;
    }
  }
}

// Bow, Scrape, Reed and Air excite continuously.
bool sustained_exciter(uint8_t exciter) {
  return exciter >= static_cast<uint8_t>(Exciter::Bow) && exciter <= static_cast<uint8_t>(Exciter::Air);
}

}  // namespace

Preset add_default_routes(Preset p) {
  // Decided on the record as read, before any rule adds a route.
  const bool random_routed = routed(p, ModSource::Random);
  const bool wheel_routed = routed(p, ModSource::ModWheel);
  const bool aftertouch_routed = routed(p, ModSource::Aftertouch);

  if (!random_routed) {
    add_route(p, ModSource::Random, ModDestination::Pitch, 0.002f);
    if (!sustained_exciter(p.exciter)) add_route(p, ModSource::Random, ModDestination::Strike, 0.05f);
  }
  if (!wheel_routed) add_route(p, ModSource::ModWheel, ModDestination::Damping, -0.3f);
  if (!aftertouch_routed) {
    if (p.loop_amount > 0.0f)
      add_route(p, ModSource::Aftertouch, ModDestination::FeedbackAmount, 0.5f);
    else if (sustained_exciter(p.exciter))
      add_route(p, ModSource::Aftertouch, ModDestination::Level, 0.3f);
  }
  return p;
}

Preset load_preset(uint8_t index) { return add_default_routes(preset_record(index)); }

}  // namespace dravik
