/*
 * Derives a preset's character tags as a bit mask by testing its record's values against fixed
 * thresholds. record_characters holds all the rules; the other two functions feed it stored
 * records and merge the masks. The tags are computed again on each call, so a changed record or
 * threshold needs no other update.
 */
#include "dravik/src/presets/preset_character.hpp"

#include <cmath>

#include "dravik/src/check.hpp"
#include "dravik/src/params/mod_types.hpp"
#include "dravik/src/params/sound_types.hpp"

namespace dravik {
namespace {

// How fast each material's modes die away, in Material order; a larger factor is a shorter ring.
constexpr std::array<float, 8> kMaterialDecayFactors{0.095135f,  0.061491955f, 0.16376601f, 0.86430544f,
                                                     0.4275131f, 1.6335154f,   0.57751316f, 3.3875656f};

constexpr uint16_t bit(PresetCharacter c) { return static_cast<uint16_t>(c); }

// Every exciter but Bow, Scrape, Reed and Air, which drive the resonator continuously.
bool impulsive(uint8_t exciter) {
  return exciter == static_cast<uint8_t>(Exciter::Impulse) || exciter == static_cast<uint8_t>(Exciter::Mallet) ||
         exciter == static_cast<uint8_t>(Exciter::Pluck) || exciter == static_cast<uint8_t>(Exciter::Noise);
}

}  // namespace

uint16_t record_characters(const Preset& p) {
  TOLVAR_CHECK(p.material < kMaterialDecayFactors.size(), "preset material out of range");
  const bool imp = impulsive(p.exciter);
  const bool decays = imp && p.loop_amount < 0.85f;

  uint16_t mask = 0;
  // The tone limits here and in the Dark rule keep the two tags from meeting. At tone 0 a struck
  // sound is Bright with hardness 0.8 and Dark with 0.2.
  if (p.tone >= 0.2f || (imp && p.tone > -0.2f && p.hardness >= 0.7f)) mask |= bit(PresetCharacter::Bright);
  if (p.tone <= -0.2f || (imp && p.hardness <= 0.3f && p.tone < 0.2f)) mask |= bit(PresetCharacter::Dark);

  // 4^(1 - 2 damping), the damping's decay scale, against the material's own.
  const float ring = std::exp((1.0f - 2.0f * p.damping) * 1.3862944f) / kMaterialDecayFactors[p.material];
  // Damping 0.5 gives a scale of 1, so a factor of 0.864 yields 1.16 and is Short, while 0.428
  // yields 2.34. Such a longer decaying ring gets neither Short nor Sustained.
  if (decays && ring < 1.2f) mask |= bit(PresetCharacter::Short);
  if (!decays) mask |= bit(PresetCharacter::Sustained);

  bool lfo_routed = false;
  for (std::size_t i = 0; i < kModSlotCount; ++i) {
    const uint8_t s = p.slot_sources[i];
    lfo_routed |= (s == static_cast<uint8_t>(ModSource::Lfo1) || s == static_cast<uint8_t>(ModSource::Lfo2)) &&
                  p.slot_destinations[i] != 0;
  }
  // The shift counts only while the loop is open, and in both directions: -1.5 passes as 1.5 does.
  if (lfo_routed || p.attack >= 0.3f || p.crash >= 0.3f || (p.loop_amount > 0.0f && std::fabs(p.shift) > 1.0f))
    mask |= bit(PresetCharacter::Evolving);

  if (p.spread >= 0.7f || p.fx.chorus_mix >= 0.2f || p.fx.reverb_mix >= 0.3f) mask |= bit(PresetCharacter::Wide);
  return mask;
}

uint16_t preset_characters(uint8_t index) { return record_characters(preset_record(index)); }

uint16_t characters_in_list(std::span<const uint8_t> presets, uint16_t start) {
  uint16_t mask = start;
  // Only the added tags are limited to the known bits; start passes through unchanged.
  for (const uint8_t p : presets) mask |= preset_characters(p) & kPresetCharacterBits;
  return mask;
}

}  // namespace dravik
