// Preset names, identifiers and types. The identifiers are saved by hosts as the "preset"
// parameter's value: never rename or reuse one.
#include <array>

#include "dravik/src/check.hpp"
#include "dravik/src/presets/preset.hpp"

namespace dravik {

// Holds the factory presets as one table of display name and identifier, and answers lookups by
// preset index or by type number. An entry's position in the table is its preset index, and the
// category is not stored with the entry: it follows from the index ranges, which are expanded at
// compile time into a byte table covering every possible uint8_t. A caller wanting a category
// label goes in two steps, from index to type number and from type number to text. Inserting,
// removing or moving an entry therefore shifts the indices after it, and the range starts further
// down must be adjusted to match.
const std::array<EnumVariant, kPresetCount> kPresetVariants{{
    // Init
    {"Init", "init"},
    // Bass
    {"Bass Marimba", "bass_marimba"},
    {"Upright Pizz", "upright_pizz"},
    {"Bowed Bass", "bowed_bass"},
    {"Bass Clarinet", "bass_clarinet"},
    {"Seismic Stone", "seismic_stone"},
    {"Rubber Bass", "rubber_bass"},
    {"Drop Tank", "drop_tank"},
    {"Tube Throb", "tube_throb"},
    // Lead
    {"Clarinet", "clarinet"},
    {"Pan Flute", "pan_flute"},
    {"Musical Saw", "saw"},
    {"Flute", "flute"},
    {"Shawm", "shawm"},
    {"Glass Bottle", "bottle"},
    {"Siren Whistle", "siren_whistle"},
    {"Glass Theremin", "glass_theremin"},
    {"Whirl Oboe", "whirl_oboe"},
    {"Folded Flute", "folded_flute"},
    {"Clay Ocarina", "clay_ocarina"},
    // Keys
    {"Electric Tine", "tine"},
    {"Reed Organ", "reed_organ"},
    {"Celesta", "celesta"},
    {"Clavinet", "clavinet"},
    {"Harpsichord", "harpsichord"},
    {"Toy Piano", "toy_piano"},
    {"Tine Piano", "tine_piano"},
    {"Hammered String", "hammered"},
    {"Dulcimer", "dulcimer"},
    {"Jet Tine", "jet_tine"},
    {"Wah Clav", "wah_clav"},
    {"Autopan Tines", "autopan_tines"},
    {"Honky Tonk", "honky_tonk"},
    // Pluck
    {"Koto", "koto"},
    {"Plucked Wire", "pluck"},
    {"Ghost Pluck", "ghost"},
    {"Moving Pickup", "moving_pickup"},
    {"Harp", "harp"},
    {"Kalimba", "kalimba"},
    {"Nylon Guitar", "nylon_guitar"},
    {"Steel Guitar", "steel_guitar"},
    {"Banjo", "banjo"},
    {"Ping-Pong Harp", "ping_pong_harp"},
    {"Oud Gourd", "oud_gourd"},
    {"Tremolo Mandolin", "tremolo_mandolin"},
    {"Tolvar Lyre", "tolvar_lyre"},
    // Bell
    {"Singing Bowl", "bowl"},
    {"Junkyard Bell", "junkyard"},
    {"Glass Armonica", "armonica"},
    {"Tubular Bell", "tubular"},
    {"Glass Harp", "glass_harp"},
    {"Ice Chimes", "ice"},
    {"Tibetan Bowl", "tibetan"},
    {"Bell Tree", "bell_tree"},
    {"Bowed Glass Bowl", "bowed_glass"},
    {"Detuned Bell", "detuned"},
    {"Church Bell", "church"},
    {"Major-Third Bell", "major_bell"},
    {"Handbell", "handbell"},
    {"Crystal Glass", "crystal"},
    {"Temple Bell", "temple_bell"},
    {"Music Box", "music_box"},
    {"Tuning Sweep", "tuning_sweep"},
    {"Tumbling Chimes", "tumbling_chimes"},
    {"Frozen Carillon", "frozen_carillon"},
    {"Swell Bell", "swell_bell"},
    // Percussion
    {"Marimba", "marimba"},
    {"Wood Block", "wood_block"},
    {"Claves", "clave"},
    {"Hand Drum", "hand_drum"},
    {"Gamelan Gong", "gamelan"},
    {"Vibraphone", "vibraphone"},
    {"Steel Drum", "steel"},
    {"Snapped Twig", "twig"},
    {"Glockenspiel", "glock"},
    {"Resonant Tap", "tap"},
    {"Crash Cymbal", "crash"},
    {"Handpan", "handpan"},
    {"Steel Plate", "plate"},
    {"Talking Drum", "talking"},
    {"Damped Vibes", "damped_vibes"},
    {"Free Bar 64", "free_bar_64"},
    {"Membrane 64", "membrane_64"},
    {"Rosewood Bar", "rosewood_bar"},
    {"Steel Bar", "steel_bar"},
    {"Floor Tom", "floor_tom"},
    {"Timpani", "timpani"},
    {"Kick Drum", "kick"},
    {"Snare", "snare"},
    {"Conga", "conga"},
    {"Tabla", "tabla"},
    {"Temple Block", "temple_block"},
    {"Log Drum", "log_drum"},
    {"Xylophone", "xylophone"},
    {"Cowbell", "cowbell"},
    {"Triangle", "triangle"},
    {"Lithophone", "lithophone"},
    {"Flam Tom", "flam_tom"},
    {"Ride Cymbal", "ride"},
    {"China Gong", "china_gong"},
    {"Boomwhacker", "boomwhacker"},
    {"Guiro", "guiro"},
    {"Calypso Pan", "calypso_pan"},
    {"Slate Clack", "slate_clack"},
    {"Dub Tom", "dub_tom"},
    {"Rotor Vibes", "rotor_vibes"},
    {"Cardboard Drum", "cardboard_drum"},
    // Strings
    {"Bowed Cello", "cello"},
    {"Fiddle", "fiddle"},
    {"Bowed Vibes", "bowed_vibes"},
    {"Viola da Gamba", "viola_da_gamba"},
    {"Col Legno Section", "col_legno"},
    {"Hurdy Gurdy", "hurdy_gurdy"},
    {"Erhu", "erhu"},
    {"Bowed Psaltery", "psaltery"},
    {"String Ensemble", "string_ensemble"},
    // Brass
    {"Lip Horn", "lip_horn"},
    {"Muted Trumpet", "muted_trumpet"},
    {"Conch Shell", "conch_shell"},
    {"Alphorn", "alphorn"},
    {"Filter Brass", "filter_brass"},
    {"Growl Trombone", "growl_trombone"},
    // Pad
    {"Shimmer Pad", "shimmer_pad"},
    {"Glass Pad", "glass_pad"},
    {"Void Pad", "void_pad"},
    {"Sub-Octave Glass", "sub_octave_glass"},
    {"Octave Choir", "octave_choir"},
    {"Tidal Shift", "tidal_shift"},
    {"Leslie Glass", "leslie_glass"},
    {"Wheel Swell", "wheel_swell"},
    {"Cloud Chamber", "cloud_chamber"},
    // Drone
    {"Sitar Drone", "sitar"},
    {"Cathedral Drone", "cathedral"},
    {"Air Drone", "air_drone"},
    {"Didgeridoo", "didgeridoo"},
    {"Bowed Gong", "bowed_gong"},
    {"Feedback Bowl", "feedback_bowl"},
    {"Tanpura", "tanpura"},
    {"Overtone Singer", "overtone_singer"},
    {"Machine Hum", "machine_hum"},
    {"Fifth Drone", "fifth_drone"},
    // FX
    {"Spring Reverb", "spring"},
    {"Scrape Metal", "scrape_metal"},
    {"Bowed Cymbal", "bowed_cymbal"},
    {"Waterphone", "waterphone"},
    {"Scraped String", "scraped_string"},
    {"Comb Metal", "comb_metal"},
    {"Shift Bells", "shift_bells"},
    {"Plastic Rattle", "plastic_rattle"},
    {"Sample-Hold Rain", "sample_hold_rain"},
    {"Jet Cymbal", "jet_cymbal"},
    {"Siren Wheel", "siren_wheel"},
    {"Tape Smear", "tape_smear"},
}};

namespace {

// First index of each type; types follow the index ranges in ascending order (Vocal has no preset).
constexpr std::array<std::pair<uint8_t, PresetType>, 12> kTypeStarts{{
    {0, PresetType::Init}, {1, PresetType::Bass}, {9, PresetType::Lead}, {20, PresetType::Keys},
    {33, PresetType::Pluck}, {46, PresetType::Bell}, {66, PresetType::Percussion}, {107, PresetType::Strings},
    {116, PresetType::Brass}, {122, PresetType::Pad}, {131, PresetType::Drone}, {141, PresetType::Fx}}};

// Built by a lambda that runs at compile time, so a lookup costs one array read with no range
// search. The size of 256 matches the range of a uint8_t index. If the preset count ever exceeded
// 256, the write inside the loop would go out of bounds during constant evaluation and the build
// would stop.
constexpr std::array<uint8_t, 256> kPresetTypes = [] {
  std::array<uint8_t, 256> t{};  // 153..255 stay Init
  // Stops at the preset count, because the last range has no end marker: without this limit, every
  // index from 141 up to 255 would be typed Fx.
  for (std::size_t i = 0; i < kPresetCount; ++i) {
    PresetType type = PresetType::Init;
    // The last start not above i wins, so there is no early exit and the starts have to stay
    // ascending. For i = 40, the starts 0, 1, 9, 20 and 33 match in turn and 46 does not, which
    // leaves Pluck. For i = 46, the Bell start also matches and replaces it.
    for (const auto& [start, ty] : kTypeStarts)
      if (i >= start) type = ty;
    // Stores the enumerator's numeric value, the same number that later selects an entry in the
    // type name table.
    t[i] = static_cast<uint8_t>(type);
  }
  return t;
}();

// Indexed by the numeric value of PresetType, so the order here must follow the enum, not the
// order of the preset ranges. Vocal needs its slot although no preset uses it; dropping it would
// shift Pad, Drone and FX by one.
constexpr std::array<std::string_view, kPresetTypeCount> kPresetTypeNames{
    "Init", "Bass", "Lead", "Keys", "Pluck", "Bell", "Percussion", "Strings", "Brass", "Vocal", "Pad", "Drone", "FX"};

}  // namespace

// The index is checked before the table is read, since a uint8_t can hold values beyond the last
// preset, 152. The text comes from the table's string literals, which last for the whole program.
std::string_view preset_name(uint8_t index) {
  TOLVAR_CHECK(index < kPresetCount, "preset index past the factory table");
  return kPresetVariants[index].name;
}

// Same bound as for the display name, but returns the stable identifier. The two can differ in
// more than case and spacing: index 11 is shown as "Musical Saw" and identified as "saw".
std::string_view preset_id(uint8_t index) {
  TOLVAR_CHECK(index < kPresetCount, "preset index past the factory table");
  return kPresetVariants[index].id;
}

// Needs no range check because the table has an entry for each uint8_t value. An index past the
// presets, such as 200, yields Init instead of failing the check that the name and identifier
// lookups make.
uint8_t preset_type(uint8_t index) { return kPresetTypes[index]; }

// Takes a type number, not a preset index. A number outside the table gives an empty view, so
// callers can detect an unknown type by testing for empty text.
std::string_view preset_type_name(uint8_t type) {
  return type < kPresetTypeCount ? kPresetTypeNames[type] : std::string_view{};
}

}  // namespace dravik
