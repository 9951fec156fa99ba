#pragma once
// Enumerations of the sound parameters: each variant's display name and its persisted identifier,
// in index order. Standalone so the preset table can name variants without the parameter objects.
#include <array>
#include <cstdint>

#include "dravik/src/params/fx_types.hpp"

namespace dravik {

// The parameter's order; the engine maps it to its own exciter codes.
enum class Exciter : uint8_t { Impulse = 0, Mallet, Pluck, Bow, Scrape, Reed, Air, Noise };
inline constexpr std::array<EnumVariant, 8> kExciterVariants{{
    {"Impulse", "imp"}, {"Mallet", "mallet"}, {"Pluck", "pluck"}, {"Bow", "bow"},
    {"Scrape", "scrape"}, {"Reed", "reed"}, {"Air", "air"}, {"Noise", "noise"}}};

enum class ResonatorShape : uint8_t { String = 0, Bar, Tine, Membrane, Plate, Disc, Bowl, Bell, Tube, Steelpan };
inline constexpr std::array<EnumVariant, 10> kResonatorShapeVariants{{
    {"String", "string"}, {"Bar", "bar"}, {"Tine", "tine"}, {"Membrane", "membrane"}, {"Plate", "plate"},
    {"Disc", "disc"}, {"Bowl", "bowl"}, {"Bell", "bell"}, {"Tube", "tube"}, {"Steelpan", "steelpan"}}};

enum class Material : uint8_t { Steel = 0, Bronze, Glass, Wood, Nylon, Skin, Stone, Plastic };
inline constexpr std::array<EnumVariant, 8> kMaterialVariants{{
    {"Steel", "steel"}, {"Bronze", "bronze"}, {"Glass", "glass"}, {"Wood", "wood"},
    {"Nylon", "nylon"}, {"Skin", "skin"}, {"Stone", "stone"}, {"Plastic", "plastic"}}};

enum class LoopPolarity : uint8_t { Pos = 0, Neg = 1 };
inline constexpr std::array<EnumVariant, 2> kLoopPolarityVariants{{{"Pos", "pos"}, {"Neg", "neg"}}};

enum class LoopMode : uint8_t { Free = 0, Lock = 1 };
inline constexpr std::array<EnumVariant, 2> kLoopModeVariants{{{"Free", "free"}, {"Lock", "lock"}}};

enum class BodyType : uint8_t { Off = 0, Wood, Metal, Glass, Cardboard, Tube };
inline constexpr std::array<EnumVariant, 6> kBodyTypeVariants{{
    {"Off", "off"}, {"Wood", "wood"}, {"Metal", "metal"}, {"Glass", "glass"}, {"Cardboard", "card"}, {"Tube", "tube"}}};

}  // namespace dravik
