// The factory preset table. Each preset is written as its differences from Init; the records are
// packed into the byte table at compile time. Presets without an entry below still sound as Init.
#include <array>

#include "dravik/src/check.hpp"
#include "dravik/src/params/mod_types.hpp"
#include "dravik/src/params/sound_types.hpp"
#include "dravik/src/presets/preset.hpp"

namespace dravik {
namespace {

constexpr uint8_t u8(auto e) { return static_cast<uint8_t>(e); }

// Puts one route into slot `n` (1..8).
constexpr void route(Preset& p, int n, ModSource src, ModDestination dst, float amount) {
  p.slot_sources[n - 1] = u8(src);
  p.slot_destinations[n - 1] = u8(dst);
  p.slot_amounts[n - 1] = amount;
}

constexpr std::array<Preset, kPresetCount> design_presets() {
  std::array<Preset, kPresetCount> t{};
  for (Preset& p : t) p = kInitPreset;

  {  // 3 "Bowed Bass"
    Preset& p = t[3];
    p.hardness = 0.6f;
    p.mode_count = 16;
    p.form = 0.1f;
    p.damping = 0.45f;
    p.attack = 0.08f;
    p.attack_curve = 0.3f;
    p.release_damp = 0.7f;
    p.spread = 0.2f;
    p.gain_db = 7.3f;
    p.body_size = 1.9f;
    p.fx.eq_lcut = 25.0f;
    p.shape = u8(ResonatorShape::String);
    p.exciter = u8(Exciter::Bow);
    p.material = u8(Material::Nylon);
    p.body = u8(BodyType::Wood);
  }

  {  // 133 "Air Drone"
    Preset& p = t[133];
    p.exciter = u8(Exciter::Air);
    p.shape = u8(ResonatorShape::Bowl);
    p.material = u8(Material::Bronze);
    p.loop_mode = u8(LoopMode::Free);
    p.gain_db = 24.0f;
    p.level = 1.6f;
    p.loop_amount = 0.518f;
    p.loop_delay = 30.0f;
    p.glide = 0.2f;
    p.glide_time = 0.4f;
    p.fx.chorus_mix = 0.25f;
    p.fx.reverb_mix = 0.25f;
    route(p, 1, ModSource::Lfo1, ModDestination::Strike, 0.1f);
  }

  return t;
}

constexpr std::array<uint8_t, kPresetCount * kPresetRecordSize> pack(const std::array<Preset, kPresetCount>& presets) {
  std::array<uint8_t, kPresetCount * kPresetRecordSize> bytes{};
  for (std::size_t i = 0; i < kPresetCount; ++i) {
    const auto record = presets[i].to_bytes();
    for (std::size_t b = 0; b < kPresetRecordSize; ++b) bytes[i * kPresetRecordSize + b] = record[b];
  }
  return bytes;
}

constexpr std::array<uint8_t, kPresetCount * kPresetRecordSize> kPresetTable = pack(design_presets());

}  // namespace

std::span<const uint8_t, kPresetCount * kPresetRecordSize> preset_table() { return kPresetTable; }

Preset preset_record(uint8_t index) {
  TOLVAR_CHECK(index < kPresetCount, "preset index past the factory table");
  return Preset::from_bytes(
      std::span<const uint8_t, kPresetRecordSize>(kPresetTable.data() + std::size_t{index} * kPresetRecordSize,
                                                  kPresetRecordSize));
}

}  // namespace dravik
