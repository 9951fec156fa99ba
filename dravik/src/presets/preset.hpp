#pragma once
// Factory presets: the 484-byte preset record, the table of 153 records compiled into the library,
// the preset names, identifiers and types, and load_preset, which adds the default modulation routes
// a record leaves free before anything uses it.
//
// The record's layout is its persisted byte layout (little-endian, no padding); the table stores the
// records back to back as bytes and every access copies one out.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "dravik/src/params/fx_types.hpp"
#include "dravik/src/presets/fx_values.hpp"

namespace dravik {

static_assert(std::endian::native == std::endian::little, "the preset table is stored little-endian");

inline constexpr std::size_t kPresetCount = 153;
inline constexpr std::size_t kPresetRecordSize = 484;
inline constexpr std::size_t kModSlotCount = 8;

struct Preset {
  float hardness = 0.5f;
  float colour = 0.0f;
  float strike = 0.15f;
  float level = 1.0f;
  int32_t mode_count = 8;
  float form = 0.0f;
  float damping = 0.5f;
  float hf_tilt = 0.0f;
  float stiffness = 0.0f;
  float tone = 0.0f;
  float attack = 0.0f;
  float attack_curve = 0.0f;
  float attack_stagger = 0.0f;
  float detune = 8.0f;
  float release_damp = 0.0f;
  float vel_hardness = 0.3f;
  float mallet_mass = 0.3f;
  float mallet_flam = 0.0f;
  float hf_loss = 0.0f;
  float key_track = 0.0f;
  float pickup = 0.3f;
  float pickup_mix = 0.0f;
  float spread = 0.4f;
  float gain_db = 0.0f;  // decibels; the "gain" parameter holds a linear factor
  std::array<float, 4> env1{0.005f, 0.2f, 0.0f, 0.2f};  // attack, decay, sustain, release
  std::array<float, 4> env2{0.005f, 0.2f, 0.0f, 0.2f};
  float lfo1_rate = 0.5f;
  float lfo2_rate = 2.0f;
  float lfo1_delay = 0.0f;
  float lfo2_delay = 0.0f;
  std::array<float, kModSlotCount> slot_amounts{};
  float crash = 0.0f;
  float crash_threshold = -24.0f;
  float loop_amount = 0.0f;
  float loop_lp = 1500.0f;
  float loop_hp = 20.0f;
  float loop_drive = 0.02f;
  float loop_delay = 5.0f;
  float loop_ratio = 1.0f;
  float shift = 0.0f;
  float shift_time = 30.0f;
  float shift_lower = 0.0f;
  float loop_comb = 0.0f;
  float glide = 0.0f;
  float glide_time = 0.05f;
  float body_amount = 0.5f;
  float body_size = 1.0f;
  float body_damp = 1.0f;
  float body_track = 0.0f;
  FxValues fx{};
  std::array<uint8_t, kModSlotCount> slot_destinations{};  // ModDestination, 0 = free slot
  uint8_t lfo1_sync = 0;                                    // SyncDivision
  uint8_t lfo2_sync = 0;
  std::array<uint8_t, kModSlotCount> slot_sources{0, 2, 4, 6, 1, 3, 8, 9};  // ModSource
  uint8_t shape = 1;          // ResonatorShape
  uint8_t exciter = 0;        // Exciter
  uint8_t material = 0;       // Material
  uint8_t lfo1_shape = 0;     // LfoShape
  uint8_t lfo2_shape = 0;
  uint8_t body = 0;           // BodyType
  uint8_t loop_polarity = 0;  // LoopPolarity
  uint8_t loop_mode = 1;      // LoopMode
  std::array<uint8_t, 2> reserved{};

  // The record as its 484 persisted bytes, and back.
  constexpr std::array<uint8_t, kPresetRecordSize> to_bytes() const {
    return std::bit_cast<std::array<uint8_t, kPresetRecordSize>>(*this);
  }
  static constexpr Preset from_bytes(std::span<const uint8_t, kPresetRecordSize> bytes) {
    std::array<uint8_t, kPresetRecordSize> copy{};
    for (std::size_t i = 0; i < kPresetRecordSize; ++i) copy[i] = bytes[i];
    return std::bit_cast<Preset>(copy);
  }

  friend bool operator==(const Preset&, const Preset&) = default;
};

static_assert(sizeof(Preset) == kPresetRecordSize);
static_assert(offsetof(Preset, mode_count) == 16);
static_assert(offsetof(Preset, gain_db) == 92);
static_assert(offsetof(Preset, env1) == 96);
static_assert(offsetof(Preset, env2) == 112);
static_assert(offsetof(Preset, lfo1_rate) == 128);
static_assert(offsetof(Preset, slot_amounts) == 144);
static_assert(offsetof(Preset, crash) == 176);
static_assert(offsetof(Preset, body_track) == 244);
static_assert(offsetof(Preset, fx) == 248);
static_assert(offsetof(Preset, slot_destinations) == 456);
static_assert(offsetof(Preset, lfo1_sync) == 464);
static_assert(offsetof(Preset, slot_sources) == 466);
static_assert(offsetof(Preset, shape) == 474);
static_assert(offsetof(Preset, loop_mode) == 481);
static_assert(offsetof(Preset, reserved) == 482);

// The Init preset (index 0): every field at its default.
inline constexpr Preset kInitPreset{};

enum class PresetType : uint8_t {
  Init = 0, Bass, Lead, Keys, Pluck, Bell, Percussion, Strings, Brass, Vocal, Pad, Drone, Fx
};
inline constexpr std::size_t kPresetTypeCount = 13;

// The factory records back to back, record n at byte 484 * n.
std::span<const uint8_t, kPresetCount * kPresetRecordSize> preset_table();

// Display names and persisted identifiers of the presets, in table order (the "preset" parameter's variants).
extern const std::array<EnumVariant, kPresetCount> kPresetVariants;

// A copy of record `index`; an index past the table is a programming error.
Preset preset_record(uint8_t index);
// The record with the default routes added; this is the form everything else uses.
Preset load_preset(uint8_t index);
// The default-route rules applied to any record.
Preset add_default_routes(Preset p);

std::string_view preset_name(uint8_t index);
std::string_view preset_id(uint8_t index);
// Type of any index; 153..255 give Init.
uint8_t preset_type(uint8_t index);
// Display name of a type; an index past the list gives an empty text.
std::string_view preset_type_name(uint8_t type);

}  // namespace dravik
