// Whole-table properties of the factory sound designs: the default routes they leave room for
// and receive, the one deliberate out-of-range value, the character tags the browser filters by,
// and design slips that would make a preset silent, undesigned or a copy of another.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "dravik/src/params/fx_types.hpp"
#include "dravik/src/params/mod_types.hpp"
#include "dravik/src/params/sound_types.hpp"
#include "dravik/src/presets/preset.hpp"
#include "dravik/src/presets/preset_character.hpp"

using namespace dravik;

namespace {

// Reads the factory presets as data and fails when a record breaks a rule meant for the whole
// table. preset_record gives the stored design and load_preset the design after default routes are
// added, so comparing the two shows which slots loading filled. The later tests look at stored
// records alone, partly through tables of predicates: name words with what they promise, and moved
// settings with what makes them audible. The checks are non-fatal, so one run can report several
// offending presets by name.
constexpr uint8_t kRandom = static_cast<uint8_t>(ModSource::Random);
constexpr uint8_t kModWheel = static_cast<uint8_t>(ModSource::ModWheel);
constexpr uint8_t kAftertouch = static_cast<uint8_t>(ModSource::Aftertouch);

// One route that loading may add, with the number of presets that should receive it. The amount is
// matched exactly, so changing a default amount in the loader means changing it here as well.
struct DefaultRoute {
  const char* name;
  uint8_t src;
  uint8_t dst;
  float amount;
  int presets;  // how many factory presets receive it
};

// Each route load_preset may add, and on how many of the 153 presets it lands.
const std::vector<DefaultRoute> kDefaultRoutes = {
    {"Random -> Pitch", kRandom, static_cast<uint8_t>(ModDestination::Pitch), 0.002f, 153},
    {"Random -> Strike", kRandom, static_cast<uint8_t>(ModDestination::Strike), 0.05f, 99},
    {"Mod wheel -> Damping", kModWheel, static_cast<uint8_t>(ModDestination::Damping), -0.3f, 148},
    {"Aftertouch -> Level", kAftertouch, static_cast<uint8_t>(ModDestination::Level), 0.3f, 42},
    {"Aftertouch -> FeedbackAmount", kAftertouch, static_cast<uint8_t>(ModDestination::FeedbackAmount), 0.5f, 33},
};

// Tests a numeric range, so the order of the Exciter enum is part of the rule: an exciter inserted
// between Bow and Air counts as continuous, and one added outside them does not.
bool continuous_exciter(uint8_t exciter) {
  return exciter >= static_cast<uint8_t>(Exciter::Bow) && exciter <= static_cast<uint8_t>(Exciter::Air);
}

// True when some slot carries src to a real destination. The destination test matters because a
// free slot still holds a source value, which must not count as a route. The amount is not looked
// at.
bool routes(const Preset& p, uint8_t src) {
  for (std::size_t s = 0; s < kModSlotCount; ++s)
    if (p.slot_sources[s] == src && p.slot_destinations[s] != 0) return true;
  return false;
}

// Slots that load_preset filled: free in the stored record, routed afterwards.
std::vector<std::size_t> added_slots(const Preset& stored, const Preset& loaded) {
  std::vector<std::size_t> added;
  // Only the change from free to routed is reported. A slot that was already routed in the stored
  // record is left out, even if loading were to alter it.
  for (std::size_t s = 0; s < kModSlotCount; ++s)
    if (stored.slot_destinations[s] == 0 && loaded.slot_destinations[s] != 0) added.push_back(s);
  return added;
}

// Takes the loop's size_t index and narrows it for preset_name; the table's 153 entries fit in a
// byte.
std::string name_of(std::size_t i) { return std::string(preset_name(static_cast<uint8_t>(i))); }

// Looks a preset up by its exact name, so tests need not depend on table positions. An unknown
// name is recorded as a failure and gives 0, because a fatal assertion cannot be used in a
// function that returns a value; the calling test then carries on with preset 0.
uint8_t index_of(std::string_view name) {
  for (std::size_t i = 0; i < kPresetCount; ++i)
    if (preset_name(static_cast<uint8_t>(i)) == name) return static_cast<uint8_t>(i);
  ADD_FAILURE() << "no preset named " << name;
  return 0;
}

// The effect an effect destination reaches, and that effect's mix in a record.
float mix_of_destination(const FxValues& fx, uint8_t dst) {
  // Each limit is the last destination of one effect, so the tests must stay in ascending order:
  // 14 fails the first, passes the second and gives the distortion mix. There is no lower bound,
  // so callers must pass effect destinations only; a smaller number would come back as the filter
  // mix.
  if (dst <= 12) return fx.filter_mix;
  if (dst <= 15) return fx.dist_mix;
  if (dst <= 18) return fx.chorus_mix;
  if (dst <= 22) return fx.flanger_mix;
  if (dst <= 25) return fx.delay_mix;
  if (dst <= 28) return fx.reverb_mix;
  return fx.eq_mix;
}

}  // namespace

// Compares each stored record with its loaded form and sorts the added slots into the known
// routes. The counts fit the rules of the next test: each preset gets Random -> Pitch, while
// Random -> Strike goes to the 99 without a continuous exciter, which leaves 54 with one.
TEST(FactoryTable, DefaultRoutesLandOnTheirCountsOfPresets) {
  std::vector<int> counts(kDefaultRoutes.size(), 0);
  for (std::size_t i = 0; i < kPresetCount; ++i) {
    const Preset stored = preset_record(static_cast<uint8_t>(i));
    const Preset loaded = load_preset(static_cast<uint8_t>(i));
    for (const std::size_t s : added_slots(stored, loaded)) {
      // Stays false when no table row matches, so a new default route fails here until it gets a
      // row of its own.
      bool known = false;
      for (std::size_t r = 0; r < kDefaultRoutes.size(); ++r) {
        const DefaultRoute& route = kDefaultRoutes[r];
        // Source, destination and amount must all agree. The rows differ in source or destination,
        // so a slot can raise at most one count.
        if (loaded.slot_sources[s] == route.src && loaded.slot_destinations[s] == route.dst &&
            loaded.slot_amounts[s] == route.amount) {
          ++counts[r];
          known = true;
        }
      }
      // Slots are reported from 1, while the arrays count from 0.
      EXPECT_TRUE(known) << name_of(i) << ": slot " << s + 1 << " holds a route no rule adds";
    }
  }
  // Checked after the whole table has been read, since a count means nothing before the last
  // preset.
  for (std::size_t r = 0; r < kDefaultRoutes.size(); ++r)
    EXPECT_EQ(counts[r], kDefaultRoutes[r].presets) << kDefaultRoutes[r].name;
}

// Works out from the stored record alone how many routes loading should add, then compares that
// with the slots it filled. A preset with too few free slots falls short of the number, so this
// guards the room a design has to leave.
TEST(FactoryTable, EveryDefaultRouteFindsAFreeSlot) {
  for (std::size_t i = 0; i < kPresetCount; ++i) {
    SCOPED_TRACE(name_of(i));
    const Preset stored = preset_record(static_cast<uint8_t>(i));
    const bool continuous = continuous_exciter(stored.exciter);
    int wanted = 0;
    // Random brings pitch variation to any preset that does not route it, and strike variation
    // only where the exciter is not continuous. With no routes stored, a struck preset whose loop
    // is on wants 2 + 1 + 1 = 4 slots; with its loop off it wants 3.
    if (!routes(stored, kRandom)) wanted += continuous ? 1 : 2;
    if (!routes(stored, kModWheel)) wanted += 1;
    // Aftertouch adds one route at most, and only where there is a loop or a continuous exciter to
    // act on. The 42 and 33 in the route table are the two forms of it, together 75 presets.
    if (!routes(stored, kAftertouch) && (stored.loop_amount > 0.0f || continuous)) wanted += 1;
    EXPECT_EQ(static_cast<int>(added_slots(stored, load_preset(static_cast<uint8_t>(i))).size()), wanted);
  }
}

// Looks at stored records, before loading adds anything. This is what lets Random -> Pitch land on
// all 153 presets: a design with its own Random route would no longer receive the default.
TEST(FactoryTable, NoPresetRoutesRandom) {
  for (std::size_t i = 0; i < kPresetCount; ++i)
    EXPECT_FALSE(routes(preset_record(static_cast<uint8_t>(i)), kRandom)) << name_of(i);
}

// Pins the exception by name, index and exact value, then holds the other presets to 0.01 to 0.8.
// Moving Temple Bell in the table fails the index check even if its record is unchanged.
TEST(FactoryTable, OnlyTempleBellHoldsAGlideTimePastTheRange) {
  const uint8_t temple = index_of("Temple Bell");
  EXPECT_EQ(temple, 60);
  EXPECT_EQ(preset_record(temple).glide_time, 1.0f);
  for (std::size_t i = 0; i < kPresetCount; ++i) {
    if (i == temple) continue;
    const float g = preset_record(static_cast<uint8_t>(i)).glide_time;
    // Both bounds sit in one positive condition, so a glide time that is not a number fails too.
    EXPECT_TRUE(g >= 0.01f && g <= 0.8f) << name_of(i) << " glide_time " << g;
  }
}

// 56 is 8 + 16 + 32, three bits for the three tags in the test's name. Equality also rules out any
// further tag.
TEST(FactoryTable, AirDroneIsSustainedEvolvingAndWide) {
  EXPECT_EQ(preset_characters(index_of("Air Drone")), 56);
}

// Counts how many presets carry each tag bit. A tag needs enough presets to be useful as a filter,
// but not all of them, since it would then narrow nothing down.
TEST(FactoryTable, CharacterTagsAreSpreadOverTheTable) {
  struct Spread {
    PresetCharacter tag;
    int at_least;
  };
  // Every tag the rules can set is worth a chip in the browser; Inharmonic is set by no rule.
  const std::vector<Spread> spread = {
      {PresetCharacter::Bright, 10},    {PresetCharacter::Dark, 10}, {PresetCharacter::Short, 5},
      {PresetCharacter::Sustained, 40}, {PresetCharacter::Evolving, 20}, {PresetCharacter::Wide, 30},
  };
  std::map<uint16_t, int> carried;
  std::vector<uint8_t> all;
  for (std::size_t i = 0; i < kPresetCount; ++i) {
    const uint16_t mask = preset_characters(static_cast<uint8_t>(i));
    // Seven steps, from 1 to 64, so that the Inharmonic check below reads a real count instead of
    // a bit that was passed over.
    for (uint16_t bit = 1; bit <= 64; bit <<= 1)
      if (mask & bit) ++carried[bit];
    all.push_back(static_cast<uint8_t>(i));
  }
  for (const Spread& s : spread) {
    const auto bit = static_cast<uint16_t>(s.tag);
    // A tag is a single bit, and its position is the index of its name: bit 8 has three zeros
    // below it and reads entry 3. A tag that no preset carries is missing from the map, and
    // operator[] then supplies 0, which fails the minimum.
    EXPECT_GE(carried[bit], s.at_least) << kPresetCharacterNames[std::countr_zero(bit)];
    EXPECT_LT(carried[bit], 153) << kPresetCharacterNames[std::countr_zero(bit)] << " on every preset filters nothing";
  }
  EXPECT_EQ(carried[static_cast<uint16_t>(PresetCharacter::Inharmonic)], 0);
  // The tags of the whole list combined: 0x3F is 1 + 2 + 4 + 8 + 16 + 32, the six tags in the
  // table above, with bit 64 clear.
  EXPECT_EQ(characters_in_list(all), 0x3F);
}

TEST(FactoryTable, HeldTypesKeepSounding) {
  // Leads, strings, brass, pads and drones hold their note: a continuous exciter or a loop
  // strong enough to carry it, which is exactly the Sustained tag.
  const std::vector<std::string_view> held = {"Lead", "Strings", "Brass", "Pad", "Drone"};
  // Starts at 1, so preset 0 is not held to this rule; the other design checks that start at 1
  // leave it out in the same way.
  for (std::size_t i = 1; i < kPresetCount; ++i) {
    const auto type = preset_type_name(preset_type(static_cast<uint8_t>(i)));
    // Types outside the list are skipped, not required to lack the tag: a preset of another type
    // may be Sustained too.
    if (std::find(held.begin(), held.end(), type) == held.end()) continue;
    EXPECT_TRUE(preset_characters(static_cast<uint8_t>(i)) & static_cast<uint16_t>(PresetCharacter::Sustained))
        << name_of(i) << " (" << type << ")";
  }
}

// Compares whole records, so any single differing field is enough to pass. Names are looked up
// separately, which means that one design stored under two names is caught.
TEST(FactoryTable, EveryPresetIsItsOwnDesign) {
  // Records are fetched once up front, because the pair loop below visits each of them many times.
  std::array<Preset, kPresetCount> records{};
  for (std::size_t i = 0; i < kPresetCount; ++i) records[i] = preset_record(static_cast<uint8_t>(i));
  for (std::size_t a = 1; a < kPresetCount; ++a) {
    EXPECT_NE(records[a], kInitPreset) << name_of(a) << " is still Init";
    // Starting at a + 1 visits each pair once and never compares a record with itself: 152 presets
    // make 152 * 151 / 2 = 11476 comparisons.
    for (std::size_t b = a + 1; b < kPresetCount; ++b)
      EXPECT_NE(records[a], records[b]) << name_of(a) << " and " << name_of(b) << " are the same record";
  }
}

TEST(FactoryTable, RoutesToAnEffectReachAnAudibleEffect) {
  // The output stage passes by an effect whose mix is 0, so a route to it would do nothing.
  for (std::size_t i = 0; i < kPresetCount; ++i) {
    const Preset p = preset_record(static_cast<uint8_t>(i));
    for (std::size_t s = 0; s < kModSlotCount; ++s) {
      const uint8_t dst = p.slot_destinations[s];
      // Skips free slots, whose destination is 0, along with routes to the voice, and so meets the
      // precondition of mix_of_destination.
      if (dst < kFirstFxDestination) continue;
      EXPECT_GT(mix_of_destination(p.fx, dst), 0.0f) << name_of(i) << " slot " << s + 1;
    }
  }
}

// Looks for routes that have no effect in the stored records: those with amount 0, those to
// pickups that are not mixed in, and those to the amount of a loop that is off.
TEST(FactoryTable, RoutedSlotsMoveSomething) {
  // A routed slot with amount 0 is a forgotten value; a pickup route needs the pickups heard.
  for (std::size_t i = 0; i < kPresetCount; ++i) {
    const Preset p = preset_record(static_cast<uint8_t>(i));
    for (std::size_t s = 0; s < kModSlotCount; ++s) {
      // A free slot may hold amount 0, so it has to be passed over before the amount is checked.
      if (p.slot_destinations[s] == 0) continue;
      EXPECT_NE(p.slot_amounts[s], 0.0f) << name_of(i) << " slot " << s + 1;
      if (p.slot_destinations[s] == static_cast<uint8_t>(ModDestination::Pickup)) {
        EXPECT_GT(p.pickup_mix, 0.0f) << name_of(i) << " routes the pickup without hearing it";
      }
      if (p.slot_destinations[s] == static_cast<uint8_t>(ModDestination::FeedbackAmount)) {
        EXPECT_GT(p.loop_amount, 0.0f) << name_of(i) << " routes the loop amount of a loop that is off";
      }
    }
  }
}

namespace {

// Ties a word in a preset's name to a condition on its record. The word is found as a substring,
// so "string" also catches "Strings", and a short word can match inside a longer one. It must be
// written in lower case, since only the name is converted. The condition is a plain function
// pointer, so its lambda cannot capture anything.
struct NameIntent {
  const char* word;  // found in a preset's name (any case)
  const char* what;  // what every preset so named must have
  bool (*holds)(const Preset&);
};

// Turns an enumerator of any enum into the byte type the records store, so the two can be
// compared; a scoped enum does not convert by itself.
constexpr uint8_t u8(auto e) { return static_cast<uint8_t>(e); }

// Source and destination must meet in the same slot. A preset with LFO 2 on pitch and an envelope
// on pan does not count as LFO 2 on pan.
bool routes_to(const Preset& p, ModSource src, ModDestination dst) {
  for (std::size_t s = 0; s < kModSlotCount; ++s)
    if (p.slot_sources[s] == u8(src) && p.slot_destinations[s] == u8(dst)) return true;
  return false;
}

// Accepts either LFO on any destination, since the words that use it promise movement without
// saying of what.
bool lfo_routed(const Preset& p) {
  for (std::size_t s = 0; s < kModSlotCount; ++s)
    if ((p.slot_sources[s] == u8(ModSource::Lfo1) || p.slot_sources[s] == u8(ModSource::Lfo2)) &&
        p.slot_destinations[s] != 0)
      return true;
  return false;
}

// A preset should sound like its name: the words that promise something the record must deliver.
const std::vector<NameIntent> kNameIntents = {
    {"bowed", "a bow", [](const Preset& p) { return p.exciter == u8(Exciter::Bow); }},
    {"scrape", "a scraping exciter", [](const Preset& p) { return p.exciter == u8(Exciter::Scrape); }},
    {"flute", "an air jet", [](const Preset& p) { return p.exciter == u8(Exciter::Air); }},
    {"air", "an air jet", [](const Preset& p) { return p.exciter == u8(Exciter::Air); }},
    {"reed", "a reed", [](const Preset& p) { return p.exciter == u8(Exciter::Reed); }},
    {"pluck", "a pluck", [](const Preset& p) { return p.exciter == u8(Exciter::Pluck); }},
    {"glass", "glass", [](const Preset& p) { return p.material == u8(Material::Glass); }},
    {"steel", "steel", [](const Preset& p) { return p.material == u8(Material::Steel); }},
    {"stone", "stone", [](const Preset& p) { return p.material == u8(Material::Stone); }},
    {"wood", "wood", [](const Preset& p) { return p.material == u8(Material::Wood); }},
    {"plastic", "plastic", [](const Preset& p) { return p.material == u8(Material::Plastic); }},
    {"marimba", "wooden bars", [](const Preset& p) { return p.shape == u8(ResonatorShape::Bar) && p.material == u8(Material::Wood); }},
    {"vibes", "tuned metal bars",
     [](const Preset& p) { return p.shape == u8(ResonatorShape::Bar) && p.material == u8(Material::Steel) && p.form == 1.0f; }},
    {"tine", "a tine", [](const Preset& p) { return p.shape == u8(ResonatorShape::Tine); }},
    {"bowl", "a bowl", [](const Preset& p) { return p.shape == u8(ResonatorShape::Bowl); }},
    {"cymbal", "a disc", [](const Preset& p) { return p.shape == u8(ResonatorShape::Disc); }},
    {"gong", "a disc", [](const Preset& p) { return p.shape == u8(ResonatorShape::Disc); }},
    {"string", "a string", [](const Preset& p) { return p.shape == u8(ResonatorShape::String); }},
    {"64", "all 64 modes", [](const Preset& p) { return p.mode_count == 64; }},
    {"cardboard", "a cardboard body", [](const Preset& p) { return p.body == u8(BodyType::Cardboard); }},
    {"feedback", "a loop", [](const Preset& p) { return p.loop_amount > 0.0f; }},
    {"shift", "a shifted loop", [](const Preset& p) { return p.loop_amount > 0.0f && p.shift != 0.0f; }},
    {"sub-octave", "a loop two periods long",
     [](const Preset& p) { return p.loop_amount > 0.0f && p.loop_mode == u8(LoopMode::Lock) && p.loop_ratio == 2.0f; }},
    {"octave choir", "a loop half a period long",
     [](const Preset& p) { return p.loop_amount > 0.0f && p.loop_mode == u8(LoopMode::Lock) && p.loop_ratio == 0.5f; }},
    {"fifth", "a loop one and a half periods long",
     [](const Preset& p) { return p.loop_amount > 0.0f && p.loop_mode == u8(LoopMode::Lock) && p.loop_ratio == 1.5f; }},
    {"crash", "the crash cascade", [](const Preset& p) { return p.crash > 0.0f; }},
    {"flam", "a flammed mallet", [](const Preset& p) { return p.exciter == u8(Exciter::Mallet) && p.mallet_flam > 0.0f; }},
    {"detuned", "partials out of tune", [](const Preset& p) { return p.detune > 8.0f; }},
    {"leslie", "the rotary speaker", [](const Preset& p) { return p.fx.rotary_mix > 0.0f; }},
    {"rotor", "the rotary speaker", [](const Preset& p) { return p.fx.rotary_mix > 0.0f; }},
    {"whirl", "the rotary speaker", [](const Preset& p) { return p.fx.rotary_mix > 0.0f; }},
    {"ping-pong", "a ping-pong delay",
     [](const Preset& p) { return p.fx.delay_mix > 0.0f && p.fx.delay_type == u8(DelayType::PingPong); }},
    {"tape", "a tape delay", [](const Preset& p) { return p.fx.delay_mix > 0.0f && p.fx.delay_type == u8(DelayType::Tape); }},
    {"jet", "a flanger or a shifted loop",
     [](const Preset& p) { return p.fx.flanger_mix > 0.0f || (p.loop_amount > 0.0f && p.shift != 0.0f); }},
    {"spring", "a loop", [](const Preset& p) { return p.loop_amount > 0.0f; }},
    {"wah", "a band-pass filter",
     [](const Preset& p) { return p.fx.filter_mix > 0.0f && p.fx.filter_mode == u8(FilterMode::Bandpass); }},
    {"wheel", "the mod wheel routed", [](const Preset& p) { return routes(p, u8(ModSource::ModWheel)); }},
    {"autopan", "an LFO on the pan", [](const Preset& p) { return routes_to(p, ModSource::Lfo2, ModDestination::Pan) || routes_to(p, ModSource::Lfo1, ModDestination::Pan); }},
    {"moving pickup", "the pickups moving",
     [](const Preset& p) { return p.pickup_mix > 0.0f && (routes_to(p, ModSource::Lfo1, ModDestination::Pickup) || routes_to(p, ModSource::Lfo2, ModDestination::Pickup)); }},
    {"tremolo", "an LFO", [](const Preset& p) { return lfo_routed(p); }},
    {"sample-hold", "a sample-and-hold LFO",
     [](const Preset& p) { return lfo_routed(p) && (p.lfo1_shape == u8(LfoShape::SampleHold) || p.lfo2_shape == u8(LfoShape::SampleHold)); }},
    {"swell", "a slow rise or a swell control",
     [](const Preset& p) { return p.attack >= 0.3f || routes_to(p, ModSource::ModWheel, ModDestination::Level); }},
    {"electric", "a pickup", [](const Preset& p) { return p.pickup_mix > 0.0f; }},
};

// Makes the name search independent of case. The step through unsigned char is needed because
// std::tolower is undefined for negative values, which a plain char can hold for bytes outside
// ASCII.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Takes each word in turn and checks the presets whose names hold it. A name with several of the
// words has to satisfy all of their conditions: one with both "bowed" and "glass" needs the bow
// and the glass.
TEST(FactoryTable, PresetsDeliverWhatTheirNamesPromise) {
  for (const NameIntent& intent : kNameIntents) {
    // Counts matches so that a word no longer found in any name fails below; otherwise its
    // condition would pass without having been tested once.
    int named = 0;
    for (std::size_t i = 1; i < kPresetCount; ++i) {
      if (lower(preset_name(static_cast<uint8_t>(i))).find(intent.word) == std::string::npos) continue;
      ++named;
      EXPECT_TRUE(intent.holds(preset_record(static_cast<uint8_t>(i))))
          << name_of(i) << " should have " << intent.what;
    }
    EXPECT_GT(named, 0) << "no preset name holds \"" << intent.word << "\"";
  }
}

namespace {

// One implication: if moved holds for a record, heard must hold as well. The reverse is not
// required, so a preset may switch a stage on and leave its settings at Init. The two texts only
// build the failure message.
struct Dependency {
  const char* what;                      // a setting moved away from Init ...
  bool (*moved)(const Preset&);
  const char* needs;                     // ... is only heard when this holds
  bool (*heard)(const Preset&);
};

// Lets the table below name a source by its enumerator. As with routes, one slot with a
// destination is enough, whatever its amount.
bool uses_source(const Preset& p, ModSource src) { return routes(p, u8(src)); }

// The baseline for effect settings, taken from the default values of FxValues, while the voice
// settings are compared with kInitPreset. It has static storage, so the lambdas below can read it
// without a capture.
const FxValues kFxInit{};

// Rows add up, so one setting can answer to several. A moved loop_delay needs both a loop amount
// above 0 and Free mode, and a moved loop_ratio needs the amount and Lock mode. A record therefore
// cannot move delay and ratio together, because it has a single loop_mode.
const std::vector<Dependency> kDependencies = {
    {"pickup position", [](const Preset& p) { return p.pickup != kInitPreset.pickup; },
     "the pickups in the mix", [](const Preset& p) { return p.pickup_mix > 0.0f; }},
    {"body amount, size, damp or track",
     [](const Preset& p) {
       // One moved value out of the four is enough to require a body. The floats are compared
       // exactly, which suits values that are stored and read back without arithmetic.
       return p.body_amount != kInitPreset.body_amount || p.body_size != kInitPreset.body_size ||
              p.body_damp != kInitPreset.body_damp || p.body_track != kInitPreset.body_track;
     },
     "a body", [](const Preset& p) { return p.body != u8(BodyType::Off); }},
    {"loop filters, drive, delay, ratio, polarity or comb",
     [](const Preset& p) {
       // Delay and ratio appear here for the loop amount and again in rows of their own for the
       // loop mode.
       return p.loop_lp != kInitPreset.loop_lp || p.loop_hp != kInitPreset.loop_hp ||
              p.loop_drive != kInitPreset.loop_drive || p.loop_ratio != kInitPreset.loop_ratio ||
              p.loop_polarity != kInitPreset.loop_polarity || p.loop_comb != kInitPreset.loop_comb ||
              p.loop_delay != kInitPreset.loop_delay;
     },
     "a loop", [](const Preset& p) { return p.loop_amount > 0.0f; }},
    {"loop delay", [](const Preset& p) { return p.loop_delay != kInitPreset.loop_delay; },
     "a free loop", [](const Preset& p) { return p.loop_mode == u8(LoopMode::Free); }},
    {"loop ratio", [](const Preset& p) { return p.loop_ratio != kInitPreset.loop_ratio; },
     "a locked loop", [](const Preset& p) { return p.loop_mode == u8(LoopMode::Lock); }},
    {"frequency shift", [](const Preset& p) { return p.shift != 0.0f || p.shift_time != kInitPreset.shift_time || p.shift_lower != 0.0f; },
     "a loop", [](const Preset& p) { return p.loop_amount > 0.0f; }},
    {"glide time", [](const Preset& p) { return p.glide_time != kInitPreset.glide_time; },
     "glide", [](const Preset& p) { return p.glide > 0.0f; }},
    {"crash threshold", [](const Preset& p) { return p.crash_threshold != kInitPreset.crash_threshold; },
     "crash", [](const Preset& p) { return p.crash > 0.0f; }},
    {"mallet mass or flam", [](const Preset& p) { return p.mallet_mass != kInitPreset.mallet_mass || p.mallet_flam != 0.0f; },
     "a mallet", [](const Preset& p) { return p.exciter == u8(Exciter::Mallet); }},
    {"attack curve or stagger", [](const Preset& p) { return p.attack_curve != 0.0f || p.attack_stagger != 0.0f; },
     "an attack", [](const Preset& p) { return p.attack > 0.0f; }},
    {"Env 1", [](const Preset& p) { return p.env1 != kInitPreset.env1; },
     "Env 1 routed", [](const Preset& p) { return uses_source(p, ModSource::Env1); }},
    {"Env 2", [](const Preset& p) { return p.env2 != kInitPreset.env2; },
     "Env 2 routed", [](const Preset& p) { return uses_source(p, ModSource::Env2); }},
    {"LFO 1 rate, shape, delay or sync",
     [](const Preset& p) {
       // The rate is compared with Init, the other three with 0. Choosing another shape is
       // therefore enough to require a slot fed by LFO 1, even with the rate untouched.
       return p.lfo1_rate != kInitPreset.lfo1_rate || p.lfo1_shape != 0 || p.lfo1_delay != 0.0f || p.lfo1_sync != 0;
     },
     "LFO 1 routed", [](const Preset& p) { return uses_source(p, ModSource::Lfo1); }},
    {"LFO 2 rate, shape, delay or sync",
     [](const Preset& p) {
       // Follows the LFO 1 row but asks for LFO 2 itself: a slot fed by LFO 1 does not satisfy it.
       return p.lfo2_rate != kInitPreset.lfo2_rate || p.lfo2_shape != 0 || p.lfo2_delay != 0.0f || p.lfo2_sync != 0;
     },
     "LFO 2 routed", [](const Preset& p) { return uses_source(p, ModSource::Lfo2); }},
    {"delay settings",
     [](const Preset& p) {
       // The mix is left out of the comparison, here and in the other effect rows, because it is
       // the condition: raising the mix alone is never a slip.
       return p.fx.delay_time != kFxInit.delay_time || p.fx.delay_fb != kFxInit.delay_fb ||
              p.fx.delay_type != kFxInit.delay_type || p.fx.delay_lcut != kFxInit.delay_lcut ||
              p.fx.delay_hcut != kFxInit.delay_hcut;
     },
     "the delay in the mix", [](const Preset& p) { return p.fx.delay_mix > 0.0f; }},
    {"reverb settings",
     [](const Preset& p) {
       return p.fx.reverb_size != kFxInit.reverb_size || p.fx.reverb_damp != kFxInit.reverb_damp ||
              p.fx.reverb_type != kFxInit.reverb_type || p.fx.reverb_width != kFxInit.reverb_width;
     },
     "the reverb in the mix", [](const Preset& p) { return p.fx.reverb_mix > 0.0f; }},
    {"chorus settings",
     [](const Preset& p) {
       // A new chorus setting has to be added to this comparison by hand; until then, moving it
       // with the mix at 0 goes unnoticed. The same holds for the other rows.
       return p.fx.chorus_rate != kFxInit.chorus_rate || p.fx.chorus_depth != kFxInit.chorus_depth ||
              p.fx.chorus_drift != kFxInit.chorus_drift || p.fx.chorus_voices != kFxInit.chorus_voices;
     },
     "the chorus in the mix", [](const Preset& p) { return p.fx.chorus_mix > 0.0f; }},
    {"flanger settings",
     [](const Preset& p) {
       return p.fx.flanger_rate != kFxInit.flanger_rate || p.fx.flanger_depth != kFxInit.flanger_depth ||
              p.fx.flanger_fb != kFxInit.flanger_fb || p.fx.flanger_delay != kFxInit.flanger_delay;
     },
     "the flanger in the mix", [](const Preset& p) { return p.fx.flanger_mix > 0.0f; }},
    {"filter settings",
     [](const Preset& p) {
       return p.fx.filter_cutoff != kFxInit.filter_cutoff || p.fx.filter_res != kFxInit.filter_res ||
              p.fx.filter_mode != kFxInit.filter_mode;
     },
     "the filter in the mix", [](const Preset& p) { return p.fx.filter_mix > 0.0f; }},
    {"distortion settings",
     [](const Preset& p) {
       return p.fx.dist_drive != kFxInit.dist_drive || p.fx.dist_shape != kFxInit.dist_shape ||
              p.fx.dist_tone != kFxInit.dist_tone;
     },
     "the distortion in the mix", [](const Preset& p) { return p.fx.dist_mix > 0.0f; }},
    {"rotary speed or brake",
     [](const Preset& p) { return p.fx.rotary_speed != kFxInit.rotary_speed || p.fx.rotary_brake != 0; },
     "the rotary in the mix", [](const Preset& p) { return p.fx.rotary_mix > 0.0f; }},
};

}  // namespace

// Applies each row to each stored record from preset 1 on. The message joins the two texts, for
// example "moves its glide time without glide".
TEST(FactoryTable, NoSettingIsMovedWhereItCannotBeHeard) {
  for (std::size_t i = 1; i < kPresetCount; ++i) {
    const Preset p = preset_record(static_cast<uint8_t>(i));
    for (const Dependency& d : kDependencies) {
      // The condition is asked for only when the setting was moved, so a preset that leaves a
      // stage at Init passes whether the stage is on or off.
      if (d.moved(p)) {
        EXPECT_TRUE(d.heard(p)) << name_of(i) << " moves its " << d.what << " without " << d.needs;
      }
    }
  }
}
