// The render evaluates a voice's matrix in two steps: the routes every voice shares summed once per
// sample, then the voice's own routes added to them. The offsets must be the bits of the whole
// matrix evaluated for the voice at once, whatever the order of shared and own routes within a
// destination.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "src/engine/voice_mod.hpp"

namespace tolvar {
namespace {

using dravik::ModDestination;
using dravik::ModSource;

struct Slot {
  ModSource source;
  ModDestination destination;
  float amount;
  int via = -1;  // ModSource index, -1 none
  bool flip = false;
};

dravik::SlotSnapshots snapshots(const std::vector<Slot>& slots) {
  dravik::SlotSnapshots out{};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const Slot& s = slots[i];
    out[i].source = static_cast<uint8_t>(s.source);
    out[i].destination = static_cast<uint8_t>(s.destination);
    out[i].amount = s.amount;
    out[i].via = s.via < 0 ? dravik::kNoSource : static_cast<uint8_t>(s.via);
    out[i].flip = s.flip;
  }
  return out;
}

using dravik::enum_index;

TEST(VoiceMatrixSplit, SharedStartPlusOwnRoutesIsTheWholeMatrix) {
  using D = ModDestination;
  using S = ModSource;
  const struct {
    const char* name;
    std::vector<Slot> slots;
  } cases[] = {
      {"no routes", {}},
      {"controllers only", {{S::ModWheel, D::Pitch, 0.3f}, {S::Aftertouch, D::Pitch, -0.7f}, {S::Breath, D::Level, 0.9f}}},
      {"voice sources only", {{S::Env1, D::Pitch, 0.3f}, {S::Random, D::Strike, 0.05f}, {S::Lfo2, D::Pan, 1.0f}}},
      {"shared, own, shared to one destination",
       {{S::ModWheel, D::Pitch, 0.31f}, {S::Env2, D::Pitch, -0.77f}, {S::PitchBend, D::Pitch, 0.53f}}},
      {"own, then shared to one destination",
       {{S::Velocity, D::Damping, 0.4f}, {S::Pedal, D::Damping, 0.61f}, {S::PedalLatch, D::Damping, -0.2f}}},
      {"shared source through a voice's via",
       {{S::Aftertouch, D::Form, 0.6f}, {S::ModWheel, D::Form, 0.45f, enum_index(S::Env1)}, {S::Breath, D::Form, 0.2f}}},
      {"voice source through a shared via",
       {{S::Breath, D::Pickup, 0.6f}, {S::KeyTrack, D::Pickup, -0.45f, enum_index(S::ModWheel)},
        {S::Aftertouch, D::Pickup, 0.2f, enum_index(S::Pedal)}}},
      {"flipped sources",
       {{S::ModWheel, D::Stiffness, 0.5f, -1, true}, {S::PitchBend, D::Stiffness, 0.25f, -1, true},
        {S::Lfo1, D::Stiffness, 0.75f, -1, true}, {S::Aftertouch, D::Stiffness, -0.5f, -1, true}}},
      {"eight slots, destinations interleaved",
       {{S::ModWheel, D::Pitch, 0.11f}, {S::Env1, D::FeedbackAmount, 0.22f}, {S::Aftertouch, D::FeedbackAmount, 0.33f},
        {S::Breath, D::Pitch, 0.44f}, {S::Random, D::Pitch, 0.55f}, {S::Pedal, D::FeedbackAmount, 0.66f},
        {S::PitchBend, D::Pitch, 0.77f}, {S::ModWheel, D::Level, 0.88f}}},
      {"effect destinations beside sound ones",
       {{S::ModWheel, D::FxReverbMix, 0.5f}, {S::Env1, D::Pitch, 0.3f}, {S::ModWheel, D::Pitch, 0.2f},
        {S::Aftertouch, D::FxDelayMix, 0.4f}}},
  };
  std::mt19937 rng(7);
  // Values of very different sizes, so that sums taken in another order come out different.
  std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-12, 12);
  const float specials[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), 1e-40f};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const MatrixRoutes routes = sound_routes(matrix_routes(snapshots(c.slots)));
    const SplitRoutes split = split_routes(routes);
    EXPECT_EQ(split.shared.count + split.own.count, routes.count);
    for (int draw = 0; draw < 2000; ++draw) {
      ModSourceValues controllers{};
      for (const S s : {S::ModWheel, S::PitchBend, S::Aftertouch, S::Breath, S::Pedal, S::PedalLatch})
        controllers[static_cast<std::size_t>(s)] = std::ldexp(mantissa(rng), exponent(rng));
      if (draw % 50 == 0) controllers[static_cast<std::size_t>(S::ModWheel)] = specials[(draw / 50) % 5];
      VoiceOffsets start;
      shared_offsets(split, controllers, start);
      // Several voices over the same start values.
      for (int voice = 0; voice < 4; ++voice) {
        ModSourceValues sources = controllers;
        for (const S s : {S::Env1, S::Env2, S::Lfo1, S::Lfo2, S::Velocity, S::KeyTrack, S::Random})
          sources[static_cast<std::size_t>(s)] = std::ldexp(mantissa(rng), exponent(rng));
        if (draw % 70 == 1) sources[static_cast<std::size_t>(S::Env1)] = specials[(draw / 70 + voice) % 5];
        VoiceOffsets whole;
        evaluate_voice_matrix(routes, sources, whole);
        VoiceOffsets parts;
        evaluate_own_routes(split, start, sources, parts);
        for (std::size_t d = 0; d < whole.size(); ++d)
          ASSERT_EQ(std::bit_cast<uint32_t>(parts[d]), std::bit_cast<uint32_t>(whole[d]))
              << "draw " << draw << " voice " << voice << " destination " << d;
      }
    }
  }
}

// A route is shared only when neither its source nor its via is the voice's own, and once a
// destination has an own route, its later routes are the voice's too.
TEST(VoiceMatrixSplit, RoutesGoWhereTheirValuesAreTheSame) {
  using D = ModDestination;
  using S = ModSource;
  const SplitRoutes split = split_routes(sound_routes(matrix_routes(snapshots({
      {S::ModWheel, D::Pitch, 0.1f},                 // shared
      {S::ModWheel, D::Level, 0.2f, enum_index(S::Velocity)},  // own (via)
      {S::Lfo1, D::Pitch, 0.3f},                     // own
      {S::Aftertouch, D::Pitch, 0.4f},               // own: after Pitch's first own route
      {S::Aftertouch, D::Damping, 0.5f, enum_index(S::Breath)},  // shared
  }))));
  ASSERT_EQ(split.shared.count, 2);
  EXPECT_EQ(split.shared.routes[0].amount, 0.1f);
  EXPECT_EQ(split.shared.routes[1].amount, 0.5f);
  ASSERT_EQ(split.own.count, 3);
  EXPECT_EQ(split.own.routes[0].amount, 0.2f);
  EXPECT_EQ(split.own.routes[1].amount, 0.3f);
  EXPECT_EQ(split.own.routes[2].amount, 0.4f);
}

// The render takes a voice's own routes straight from the note's values when they read nothing
// else (as source or via); a controller or an envelope among them rules that out.
TEST(VoiceMatrixSplit, OwnRoutesReadingOnlyTheNotesValuesAreMarked) {
  using D = ModDestination;
  using S = ModSource;
  struct Case {
    const char* name;
    std::vector<Slot> slots;
    bool note_values;
  };
  const Case cases[] = {
      {"no routes", {}, true},
      {"controllers only (all shared)", {{S::ModWheel, D::Pitch, 0.1f}, {S::Breath, D::Level, 0.2f}}, true},
      {"velocity, key track and random, one through another",
       {{S::Random, D::Pitch, 0.1f}, {S::Velocity, D::Strike, 0.2f, enum_index(S::KeyTrack)}, {S::ModWheel, D::Damping, 0.3f}},
       true},
      {"a note value through a controller", {{S::Velocity, D::Level, 0.2f, enum_index(S::ModWheel)}}, false},
      {"a controller after a destination's first own route",
       {{S::Random, D::Pitch, 0.1f}, {S::Aftertouch, D::Pitch, 0.4f}},
       false},
      {"an envelope", {{S::Random, D::Pitch, 0.1f}, {S::Env1, D::Form, 0.3f}}, false},
      {"an LFO as via", {{S::KeyTrack, D::Pan, 0.5f, enum_index(S::Lfo2)}}, false},
  };
  for (const Case& c : cases) {
    const SplitRoutes split = split_routes(sound_routes(matrix_routes(snapshots(c.slots))));
    EXPECT_EQ(split.own_reads_note_values, c.note_values) << c.name;
  }
}

}  // namespace
}  // namespace tolvar
