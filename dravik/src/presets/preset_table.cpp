// The factory preset table. Each preset is written as its differences from Init in the
// preset_design_*.hpp headers; the records are designed and packed into the byte table at compile
// time, so the library carries them as plain read-only data.
#include <array>

#include "dravik/src/check.hpp"
#include "dravik/src/presets/preset.hpp"
#include "dravik/src/presets/preset_design.hpp"
#include "dravik/src/presets/preset_design_held.hpp"
#include "dravik/src/presets/preset_design_melodic.hpp"
#include "dravik/src/presets/preset_design_struck.hpp"

namespace dravik {
namespace {

constexpr std::array<Preset, kPresetCount> design_presets() {
  design::PresetArray t{};
  for (Preset& p : t) p = kInitPreset;
  design::design_bass_lead_keys_pluck(t);  // 1-45
  design::design_bells(t);                 // 46-65
  design::design_percussion(t);            // 66-106
  design::design_held(t);                  // 107-140
  design::design_fx(t);                    // 141-152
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
