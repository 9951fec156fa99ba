// Character tags derived from preset records, and the browser's search over names, types and tags.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dravik/src/params/mod_types.hpp"
#include "dravik/src/params/sound_types.hpp"
#include "dravik/src/presets/preset.hpp"
#include "dravik/src/presets/preset_character.hpp"
#include "dravik/src/presets/preset_search.hpp"

using namespace dravik;

namespace {

// The tests state the tag bits as literal numbers, so a tag moved to another bit in the headers
// shows up as a failing mask here.
constexpr uint16_t kBright = 1, kDark = 2, kShort = 4, kSustained = 8, kEvolving = 16, kWide = 32,
                   kInharmonic = 64;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

uint8_t u8(auto e) { return static_cast<uint8_t>(e); }

// Only the bytes A to Z change. Bytes of multi-byte UTF-8 sequences are outside that range and
// pass through intact.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

TEST(PresetCharacters, RulesOnRecords) {
  // The edit is a plain function pointer, so the lambdas in the table must not capture anything.
  struct Case {
    const char* what;
    void (*edit)(Preset&);
    uint16_t mask;
  };
  // Fields a row does not set keep their Init values, such as hardness 0.5, tone 0, damping 0.5
  // and spread 0.4. Neighbouring rows pin each threshold from both sides: tone 0.2 earns Bright,
  // 0.19 earns nothing. Other rows fix precedence. A tone of -0.2 gives Dark even when hardness
  // 0.7 alone would give Bright, and a loop of 0.85 turns Plastic from Short to Sustained. A NaN
  // tone also stops hardness from deciding, while a NaN loop amount counts as sustaining.
  const std::vector<Case> cases = {
      {"Init", [](Preset&) {}, 0},
      {"tone 0.2", [](Preset& p) { p.tone = 0.2f; }, kBright},
      {"tone 0.19", [](Preset& p) { p.tone = 0.19f; }, 0},
      {"tone -0.2", [](Preset& p) { p.tone = -0.2f; }, kDark},
      {"tone -0.19", [](Preset& p) { p.tone = -0.19f; }, 0},
      {"hard strike", [](Preset& p) { p.hardness = 0.7f; }, kBright},
      {"hard strike, dark tone", [](Preset& p) { p.hardness = 0.7f; p.tone = -0.2f; }, kDark},
      {"hard bow", [](Preset& p) { p.hardness = 0.9f; p.exciter = u8(Exciter::Bow); }, kSustained},
      {"soft strike", [](Preset& p) { p.hardness = 0.3f; }, kDark},
      {"soft strike, bright tone", [](Preset& p) { p.hardness = 0.3f; p.tone = 0.2f; }, kBright},
      {"soft air", [](Preset& p) { p.hardness = 0.1f; p.exciter = u8(Exciter::Air); }, kSustained},
      {"noise is struck", [](Preset& p) { p.exciter = u8(Exciter::Noise); p.hardness = 0.8f; }, kBright},
      {"scrape", [](Preset& p) { p.exciter = u8(Exciter::Scrape); }, kSustained},
      {"reed", [](Preset& p) { p.exciter = u8(Exciter::Reed); }, kSustained},
      {"loop 0.85 sustains", [](Preset& p) { p.loop_amount = 0.85f; }, kSustained},
      {"plastic rings short", [](Preset& p) { p.material = u8(Material::Plastic); }, kShort},
      {"plastic with loop 0.85", [](Preset& p) { p.material = u8(Material::Plastic); p.loop_amount = 0.85f; },
       kSustained},
      {"plastic bowed", [](Preset& p) { p.material = u8(Material::Plastic); p.exciter = u8(Exciter::Bow); },
       kSustained},
      {"LFO 1 routed", [](Preset& p) { p.slot_sources[4] = u8(ModSource::Lfo1); p.slot_destinations[4] = 3; },
       kEvolving},
      {"LFO 2 routed", [](Preset& p) { p.slot_sources[0] = u8(ModSource::Lfo2); p.slot_destinations[0] = 30; },
       kEvolving},
      {"LFO in a free slot", [](Preset& p) { p.slot_sources[0] = u8(ModSource::Lfo1); }, 0},
      {"envelope routed", [](Preset& p) { p.slot_sources[0] = u8(ModSource::Env1); p.slot_destinations[0] = 1; },
       0},
      {"attack 0.3", [](Preset& p) { p.attack = 0.3f; }, kEvolving},
      {"attack 0.29", [](Preset& p) { p.attack = 0.29f; }, 0},
      {"crash 0.3", [](Preset& p) { p.crash = 0.3f; }, kEvolving},
      {"shifted loop", [](Preset& p) { p.loop_amount = 0.1f; p.shift = 1.5f; }, kEvolving},
      {"shifted down", [](Preset& p) { p.loop_amount = 0.1f; p.shift = -1.5f; }, kEvolving},
      {"shift 1 is not enough", [](Preset& p) { p.loop_amount = 0.1f; p.shift = 1.0f; }, 0},
      {"shift without loop", [](Preset& p) { p.shift = 5.0f; }, 0},
      {"spread 0.7", [](Preset& p) { p.spread = 0.7f; }, kWide},
      {"spread 0.69", [](Preset& p) { p.spread = 0.69f; }, 0},
      {"chorus 0.2", [](Preset& p) { p.fx.chorus_mix = 0.2f; }, kWide},
      {"chorus 0.19", [](Preset& p) { p.fx.chorus_mix = 0.19f; }, 0},
      {"reverb 0.3", [](Preset& p) { p.fx.reverb_mix = 0.3f; }, kWide},
      {"reverb 0.29", [](Preset& p) { p.fx.reverb_mix = 0.29f; }, 0},
      {"NaN tone, hard", [](Preset& p) { p.tone = kNaN; p.hardness = 0.9f; }, 0},
      {"NaN hardness, soft tone", [](Preset& p) { p.hardness = kNaN; }, 0},
      {"NaN loop sustains", [](Preset& p) { p.loop_amount = kNaN; }, kSustained},
      {"NaN damping is not short", [](Preset& p) { p.damping = kNaN; p.material = u8(Material::Plastic); }, 0},
      {"NaN spread", [](Preset& p) { p.spread = kNaN; }, 0},
  };
  for (const Case& c : cases) {
    // Every row edits its own copy of Init, so no edit leaks into the next row.
    Preset p = kInitPreset;
    c.edit(p);
    EXPECT_EQ(record_characters(p), c.mask) << c.what;
  }
}

// Short against 4^(1 - 2 damping) / factor < 1.2, for every material across the damping range.
TEST(PresetCharacters, ShortFollowsMaterialAndDamping) {
  // The factors are indexed by material number. At damping 0.5 the power is 4^0 = 1, so ring is 1
  // / factor: material 3 gives 1 / 0.8643 = 1.157 and is Short, material 4 gives 1 / 0.4275 =
  // 2.339 and is not.
  const double factors[8] = {0.095135, 0.061491955, 0.16376601, 0.86430544, 0.4275131, 1.6335154, 0.57751316,
                             3.3875656};
  for (uint8_t m = 0; m < 8; ++m)
    for (int i = 0; i <= 20; ++i) {
      Preset p = kInitPreset;
      p.material = m;
      // Steps of 0.05 cover damping 0 to 1, which moves the power from 4 down to 0.25.
      p.damping = static_cast<float>(i) / 20.0f;
      const double ring = std::pow(4.0, 1.0 - 2.0 * p.damping) / factors[m];
      // A value this near 1.2 may fall on either side depending on rounding, so such a combination
      // is left out instead of failing at random.
      if (std::fabs(ring - 1.2) < 1e-4) continue;  // too close to the threshold to call
      // Only the Short bit is compared, so other tags a material might bring do not disturb this
      // test.
      EXPECT_EQ((record_characters(p) & kShort) != 0, ring < 1.2) << int(m) << " damping " << p.damping;
    }
}

TEST(PresetCharacters, FactoryPresets) {
  // Init must carry no tags at all, which the search test relies on when it expects the text to
  // end after the type name.
  EXPECT_EQ(preset_characters(0), 0);
  EXPECT_EQ(preset_characters(133), kSustained | kEvolving | kWide);  // Air Drone
  for (unsigned n = 0; n < kPresetCount; ++n) {
    const uint16_t m = preset_characters(static_cast<uint8_t>(n));
    // The bit has a number, but no factory record may produce it. The search tests use it as a
    // mask that excludes every preset.
    EXPECT_EQ(m & kInharmonic, 0) << n;
    EXPECT_EQ(m & ~kPresetCharacterBits, 0) << n;
    // Bright and Dark exclude each other. Having one or neither passes, having both fails.
    EXPECT_NE(m & (kBright | kDark), kBright | kDark) << n;
  }
  // The stored record decides, not the one with default routes: Init gains no LFO route either way,
  // and Air Drone's own LFO route is what makes it evolve.
  EXPECT_EQ(record_characters(preset_record(133)), preset_characters(133));
}

TEST(PresetCharacters, InList) {
  const std::vector<uint8_t> none;
  const std::vector<uint8_t> init{0};
  const std::vector<uint8_t> both{0, 133};
  EXPECT_EQ(characters_in_list(none), 0);
  EXPECT_EQ(characters_in_list(init), 0);
  EXPECT_EQ(characters_in_list(both), kSustained | kEvolving | kWide);
  // The second argument is the starting mask, and the tags of the list are ORed into it. An empty
  // list therefore returns it unchanged.
  EXPECT_EQ(characters_in_list(none, kBright), kBright);
  // 0x100 is not one of the tag bits above, yet it must survive: the function adds bits and never
  // filters the caller's mask.
  EXPECT_EQ(characters_in_list(both, kDark | 0x100), kDark | 0x100 | kSustained | kEvolving | kWide);
  // Over the whole table: the OR of every preset's tags.
  std::vector<uint8_t> all;
  uint16_t want = 0;
  for (unsigned n = 0; n < kPresetCount; ++n) {
    all.push_back(static_cast<uint8_t>(n));
    want |= preset_characters(static_cast<uint8_t>(n));
  }
  EXPECT_EQ(characters_in_list(all), want);
}

TEST(PresetSearch, SearchText) {
  // The text is the name, the type name and then the tag names in ascending bit order, joined by
  // single spaces. Here "Air Drone" is the name and the next "Drone" the type.
  EXPECT_EQ(preset_search_text(133), "Air Drone Drone Sustained Evolving Wide");
  EXPECT_EQ(preset_search_text(0), "Init Init");
  // Without tags the text stops at the type name, with no trailing space.
  EXPECT_EQ(preset_search_text(45), "Tolvar Lyre Pluck");
}

TEST(PresetSearch, MatchesTable) {
  constexpr uint8_t kAirDrone = 133, kKoto = 33, kMarimba = 66, kInit = 0;
  struct Case {
    const char* search;
    uint16_t mask;
    uint8_t preset;
    bool match;
  };
  // The search is split at white space, and each word must occur somewhere in the lower-cased
  // search text, in any order. Every bit of the mask must also be among the preset's tags. So
  // "drone" with kWide finds Air Drone, but "drone" with kShort does not, although the word
  // matches. A bit that is no tag, such as 0x80, can never be satisfied.
  const Case cases[] = {
      {"", 0, kAirDrone, true},
      {"   ", 0, kInit, true},
      {"\t\n\u00A0\u3000", 0, kMarimba, true},
      {"DRONE    air", 0, kAirDrone, true},
      {"drone sustained", 0, kAirDrone, true},
      {"wide evolving", 0, kAirDrone, true},
      {"  Air  ", 0, kAirDrone, true},
      {"drone drone", 0, kAirDrone, true},
      {"ne dr", 0, kAirDrone, true},  // pieces, not whole words
      {"airdrone", 0, kAirDrone, false},
      {"drone short", 0, kAirDrone, false},
      {"drone\u00A0air", 0, kAirDrone, true},   // no-break space separates
      {"drone\u3000AIR", 0, kAirDrone, true},   // ideographic space too
      {"air\u200Bdrone", 0, kAirDrone, false},  // zero width space does not
      {"\u212Aoto", 0, kKoto, true},            // Kelvin sign lower-cases to k
      {"KOTO PLUCK", 0, kKoto, true},
      {"\uFF2B\uFF2F\uFF34\uFF2F", 0, kKoto, false},  // full-width letters stay themselves
      {"A\u0130R", 0, kAirDrone, false},              // dotted I is not i
      {"perc", 0, kMarimba, true},
      {"drone", 0, kMarimba, false},
      {"", kSustained | kEvolving | kWide, kAirDrone, true},
      {"drone", kWide, kAirDrone, true},
      {"drone", kShort, kAirDrone, false},
      {"", kSustained, kInit, false},
      {"", kInharmonic, kAirDrone, false},
      {"", 0x80, kAirDrone, false},
      {"init", 0, kInit, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(preset_matches(c.search, c.mask, c.preset), c.match)
        << '"' << c.search << "\" mask " << c.mask << " preset " << int(c.preset);
}

TEST(PresetSearch, OverTheWholeTable) {
  for (unsigned n = 0; n < kPresetCount; ++n) {
    const auto p = static_cast<uint8_t>(n);
    const uint16_t tags = preset_characters(p);
    // std::string::find is case-sensitive, so the name is lowered before looking for "bright". The
    // query stays in capitals to exercise the case folding inside preset_matches.
    const std::string name = ascii_lower(std::string(preset_name(p)));
    // No words and no tags: everything.
    EXPECT_TRUE(preset_matches("", 0, p)) << n;
    // An empty search does not override the mask: a required tag that no preset has still rejects
    // all of them.
    EXPECT_FALSE(preset_matches("", kInharmonic, p)) << n;
    // The word bright finds the tag or the letters in the name.
    EXPECT_EQ(preset_matches("BRIGHT", 0, p), (tags & kBright) != 0 || name.find("bright") != std::string::npos)
        << n;
    // The type name is searchable whatever the browser's type filter.
    EXPECT_TRUE(preset_matches(std::string(preset_type_name(preset_type(p))), 0, p)) << n;
    // The full name in other case, words reversed.
    EXPECT_TRUE(preset_matches(std::string(preset_name(p)) + " " + ascii_lower(std::string(preset_name(p))), tags, p))
        << n;
  }
}
