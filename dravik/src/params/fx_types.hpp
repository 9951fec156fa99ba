#pragma once
// Selector enumerations of the effects and the tempo-sync divisions shared by the LFOs and the
// tempo-synced effects. Each variant has a display name (what the host and the editor show) and a
// short stable identifier (what saved state stores); both tables are in index order.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace dravik {

// Effect index: the default chain order, the slot values (index + 1), the pads and the panels use it.
enum class FxKind : uint8_t { Filter = 0, Distortion, Chorus, Flanger, Delay, Reverb, Eq, Rotary };
inline constexpr std::size_t kFxCount = 8;

// A variant's index: the value its parameter stores, the position of its row in the variant tables.
template <typename E>
  requires std::is_enum_v<E>
constexpr std::underlying_type_t<E> enum_index(E e) {
  return static_cast<std::underlying_type_t<E>>(e);
}

struct EnumVariant {
  std::string_view name;  // display name
  std::string_view id;    // persisted identifier
};

enum class FilterMode : uint8_t { Lowpass = 0, Highpass = 1, Bandpass = 2, Notch = 3 };
inline constexpr std::array<EnumVariant, 4> kFilterModeVariants{{
    {"Lowpass", "lp"}, {"Highpass", "hp"}, {"Bandpass", "bp"}, {"Notch", "notch"}}};

enum class DistShape : uint8_t { Soft = 0, Hard = 1, Fold = 2 };
inline constexpr std::array<EnumVariant, 3> kDistShapeVariants{{
    {"Soft", "soft"}, {"Hard", "hard"}, {"Fold", "fold"}}};

// LFO shape of the chorus and the flanger.
enum class FxLfoShape : uint8_t { Sine = 0, Triangle = 1 };
inline constexpr std::array<EnumVariant, 2> kFxLfoShapeVariants{{
    {"Sine", "sine"}, {"Triangle", "tri"}}};

enum class DelayType : uint8_t { Digital = 0, PingPong = 1, Tape = 2, Bbd = 3 };
inline constexpr std::array<EnumVariant, 4> kDelayTypeVariants{{
    {"Digital", "digital"}, {"Ping-Pong", "pingpong"}, {"Tape", "tape"}, {"BBD", "bbd"}}};

enum class ReverbType : uint8_t { Room = 0, Hall = 1, Plate = 2 };
inline constexpr std::array<EnumVariant, 3> kReverbTypeVariants{{
    {"Room", "room"}, {"Hall", "hall"}, {"Plate", "plate"}}};

enum class RotarySpeed : uint8_t { Stop = 0, Slow = 1, Fast = 2 };
inline constexpr std::array<EnumVariant, 3> kRotarySpeedVariants{{
    {"Stop", "stop"}, {"Slow", "slow"}, {"Fast", "fast"}}};

// Index 0 ("Hz") means the free rate or time applies; the others lock to the tempo.
enum class SyncDivision : uint8_t {
  Hz = 0,
  D4_1 = 1,
  D2_1 = 2,
  D1_1 = 3,
  D1_2 = 4,
  D1_4 = 5,
  D1_4T = 6,
  D1_8D = 7,
  D1_8 = 8,
  D1_8T = 9,
  D1_16 = 10,
  D1_16T = 11,
  D1_32 = 12,
};
inline constexpr std::array<EnumVariant, 13> kSyncDivisionVariants{{
    {"Hz", "off"},
    {"4/1", "4"},
    {"2/1", "2"},
    {"1/1", "1"},
    {"1/2", "1_2"},
    {"1/4", "1_4"},
    {"1/4T", "1_4t"},
    {"1/8D", "1_8d"},
    {"1/8", "1_8"},
    {"1/8T", "1_8t"},
    {"1/16", "1_16"},
    {"1/16T", "1_16t"},
    {"1/32", "1_32"},
}};
// Length of one cycle in beats (quarter notes), by index; index 0 has none and holds 0.
inline constexpr std::array<float, 13> kSyncDivisionBeats{
    0.0f, 16.0f, 8.0f, 4.0f, 2.0f, 1.0f, 2.0f / 3.0f, 0.75f, 0.5f, 1.0f / 3.0f, 0.25f, 1.0f / 6.0f, 0.125f};

// Display name and identifier of a variant; an index past the table gives an empty text.
template <std::size_t N>
constexpr std::string_view variant_name(const std::array<EnumVariant, N>& table, std::size_t index) {
  return index < N ? table[index].name : std::string_view{};
}
template <std::size_t N>
constexpr std::string_view variant_id(const std::array<EnumVariant, N>& table, std::size_t index) {
  return index < N ? table[index].id : std::string_view{};
}

}  // namespace dravik
