#pragma once
// Enumerations of the modulation system: sources, destinations, the second ("via") source and the
// LFO shapes, each with display names and persisted identifiers in index order.
#include <array>
#include <cstdint>
#include <string_view>

#include "dravik/src/params/fx_types.hpp"

namespace dravik {

enum class LfoShape : uint8_t { Sine = 0, Tri, Saw, Rsaw, Square, SampleHold };
inline constexpr std::array<EnumVariant, 6> kLfoShapeVariants{{
    {"Sine", "sine"}, {"Tri", "tri"}, {"Saw", "saw"}, {"Rsaw", "rsaw"}, {"Square", "sq"}, {"S&H", "sh"}}};

enum class ModSource : uint8_t {
  Env1 = 0, Env2, Lfo1, Lfo2, Velocity, KeyTrack, ModWheel, PitchBend, Aftertouch, Random, Breath, Pedal, PedalLatch
};
inline constexpr uint8_t kModSourceCount = 13;
inline constexpr std::array<EnumVariant, kModSourceCount> kModSourceVariants{{
    {"Env 1", "env1"}, {"Env 2", "env2"}, {"LFO 1", "lfo1"}, {"LFO 2", "lfo2"}, {"Velocity", "vel"},
    {"Key track", "key"}, {"Mod wheel", "mw"}, {"Pitch bend", "bend"}, {"Aftertouch", "at"},
    {"Random", "rnd"}, {"Breath", "breath"}, {"Pedal", "ped"}, {"Pedal latch", "ped_l"}}};
// The two-letter codes of the sources, on badges and chips.
inline constexpr std::array<std::string_view, kModSourceCount> kModSourceCodes{
    "E1", "E2", "L1", "L2", "VL", "KT", "MW", "PB", "AT", "RN", "BR", "PD", "PL"};
// The code of a source; an unknown index gives "".
inline std::string_view mod_source_code(uint8_t source) {
  return source < kModSourceCount ? kModSourceCodes[source] : std::string_view{};
}

// Index 0 is "no second source"; v >= 1 means source v - 1.
inline constexpr std::array<EnumVariant, kModSourceCount + 1> kModViaVariants = [] {
  std::array<EnumVariant, kModSourceCount + 1> t{};
  t[0] = {"\u2014", "none"};
  for (std::size_t i = 0; i < kModSourceCount; ++i) t[i + 1] = kModSourceVariants[i];
  return t;
}();

// 0 marks a free slot; 10..32 reach effect parameters (index - 10 is the effect modulation target).
enum class ModDestination : uint8_t {
  None = 0, Pitch, Strike, Level, Damping, Stiffness, FeedbackAmount, Form, Pan, Pickup,
  FxFilterCutoff, FxFilterResonance, FxFilterMix, FxDistDrive, FxDistTone, FxDistMix,
  FxChorusRate, FxChorusDepth, FxChorusMix, FxFlangerRate, FxFlangerDepth, FxFlangerFeedback, FxFlangerMix,
  FxDelayTime, FxDelayFeedback, FxDelayMix, FxReverbSize, FxReverbDamp, FxReverbMix,
  FxEqLowGain, FxEqMidFreq, FxEqMidGain, FxEqHighGain,
};
inline constexpr uint8_t kModDestinationCount = 33;
// The destination's number as routes and the editor's rings store it.
constexpr uint8_t destination_index(ModDestination d) { return static_cast<uint8_t>(d); }
inline constexpr uint8_t kFirstFxDestination = 10;
// The host shows the variant names themselves.
inline constexpr std::array<EnumVariant, kModDestinationCount> kModDestinationVariants{{
    {"None", "none"},
    {"Pitch", "pitch"},
    {"Strike", "strike"},
    {"Level", "level"},
    {"Damping", "damping"},
    {"Stiffness", "stiffness"},
    {"FeedbackAmount", "loop"},
    {"Form", "form"},
    {"Pan", "pan"},
    {"Pickup", "pickup"},
    {"FxFilterCutoff", "fx_filter_cutoff"},
    {"FxFilterResonance", "fx_filter_resonance"},
    {"FxFilterMix", "fx_filter_mix"},
    {"FxDistDrive", "fx_dist_drive"},
    {"FxDistTone", "fx_dist_tone"},
    {"FxDistMix", "fx_dist_mix"},
    {"FxChorusRate", "fx_chorus_rate"},
    {"FxChorusDepth", "fx_chorus_depth"},
    {"FxChorusMix", "fx_chorus_mix"},
    {"FxFlangerRate", "fx_flanger_rate"},
    {"FxFlangerDepth", "fx_flanger_depth"},
    {"FxFlangerFeedback", "fx_flanger_feedback"},
    {"FxFlangerMix", "fx_flanger_mix"},
    {"FxDelayTime", "fx_delay_time"},
    {"FxDelayFeedback", "fx_delay_feedback"},
    {"FxDelayMix", "fx_delay_mix"},
    {"FxReverbSize", "fx_reverb_size"},
    {"FxReverbDamp", "fx_reverb_damp"},
    {"FxReverbMix", "fx_reverb_mix"},
    {"FxEqLowGain", "fx_eq_low_gain"},
    {"FxEqMidFreq", "fx_eq_mid_freq"},
    {"FxEqMidGain", "fx_eq_mid_gain"},
    {"FxEqHighGain", "fx_eq_high_gain"},
}};

}  // namespace dravik
