// The routing model: route and unroute changes, assignment, highlight rules, slot views, swings.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "dravik/src/presets/preset_apply.hpp"
#include "ostrel/src/modulation/routing.hpp"
#include "src/params/params.hpp"

using namespace ostrel;
using dravik::ParamChange;
using std::chrono::milliseconds;

namespace {

// A route as route() writes it into a slot. Tests that name only source and destination get amount
// 0.5 without bypass.
struct Route {
  uint8_t source, destination;
  float amount = 0.5f;
  bool bypass = false;
};

// Gives each test its own parameters and UI state, plus a clock that stands still until advance()
// moves it, so instants can be compared exactly. A slot counts as free when its destination is 0,
// whatever its source is.
class Routing : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda captures this fixture, so TearDown has to put the previous source back before the
    // fixture is destroyed.
    previous_ = ui::clock::set_source([this] { return now_; });
    // Every slot free, with Pedal latch as its source: the Init sound's default routes away.
    for (auto& slot : slots()) {
      set(slot.dst, 0);
      set(slot.src, 12);
    }
  }
  void TearDown() override { ui::clock::set_source(previous_); }

  ModSlots& slots() { return params_->mod_slots; }
  // Goes through the normalised value because the host call takes no plain index.
  static void set(host::EnumParam& p, int32_t index) {
    const ParamChange c = dravik::enum_param_change(p, index);
    host::param_set_normalized(c.handle, c.normalized, 0);
  }
  void route(std::size_t slot, Route r) {
    for (const ParamChange& c : route_changes(slots()[slot], r.source, r.destination, r.amount))
      host::param_set_normalized(c.handle, c.normalized, 0);
    // route_changes covers only source, destination and amount, so bypass is written separately.
    host::param_set_normalized(host::ParamHandle(slots()[slot].byp), r.bypass ? 1.0f : 0.0f, 0);
  }
  void advance(milliseconds d) { now_ += d; }

  std::unique_ptr<tolvar::TolvarParams> params_ = std::make_unique<tolvar::TolvarParams>();
  ModulationUiState ui_;
  // Starting an hour in keeps now_ distinct from a default-constructed instant.
  ui::Instant now_ = ui::Instant{} + std::chrono::hours(1);
  std::function<ui::Instant()> previous_;
};

bool same_handle(const host::ParamHandle& a, const host::ParamHandle& b) { return a == b; }

}  // namespace

TEST_F(Routing, RouteChangesWriteSourceDestinationAmountInThatOrder) {
  const auto changes = route_changes(slots()[2], 4, 12, 0.5f);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_TRUE(same_handle(changes[0].handle, host::ParamHandle(slots()[2].src)));
  EXPECT_TRUE(same_handle(changes[1].handle, host::ParamHandle(slots()[2].dst)));
  EXPECT_TRUE(same_handle(changes[2].handle, host::ParamHandle(slots()[2].amt)));
  // Enum values are normalised as index over last index: sources run 0..12 and destinations 0..32.
  // The amount runs from -1 to 1, so 0.5 becomes (0.5 + 1) / 2 = 0.75.
  EXPECT_FLOAT_EQ(changes[0].normalized, 4.0f / 12.0f);
  EXPECT_FLOAT_EQ(changes[1].normalized, 12.0f / 32.0f);
  EXPECT_FLOAT_EQ(changes[2].normalized, 0.75f);
}

TEST_F(Routing, AssignToAnExistingRouteFlashesForThreeSeconds) {
  // The match is on source and destination alone: neither the bypass nor the different amount
  // makes assign_route treat this as a new route.
  route(2, {0, 1, 0.2f, true});  // slot 3: Env 1 → Pitch, bypassed
  ui_.status = StatusLine{"kept", now_, false, false};
  // No value means there is nothing to write to the parameters; the only effect is the flash, and
  // an existing status line stays.
  EXPECT_FALSE(assign_route(ui_, 0, 1, slots()).has_value());
  EXPECT_EQ(ui_.flash_control, 1);
  ASSERT_TRUE(ui_.flash_until.has_value());
  EXPECT_EQ(*ui_.flash_until, now_ + std::chrono::seconds(3));
  ASSERT_TRUE(ui_.status.has_value());
  EXPECT_EQ(ui_.status->text, "kept");

  EXPECT_TRUE(control_highlighted(ui_, 1, slots()));
  // The end instant is exclusive: still lit at 2999 ms, dark at exactly 3000 ms.
  advance(milliseconds(2999));
  EXPECT_TRUE(control_highlighted(ui_, 1, slots()));
  advance(milliseconds(1));
  EXPECT_FALSE(control_highlighted(ui_, 1, slots())) << "the flash ends at its instant";
}

TEST_F(Routing, AssignTakesTheLowestFreeSlotAndKeepsItsOtherParameters) {
  route(0, {1, 2});
  route(1, {2, 3});
  // Flip and via are set on the slot about to be taken. The three changes checked below touch
  // neither, so both settings survive the assignment.
  host::param_set_normalized(host::ParamHandle(slots()[2].flip), 1.0f, 0);
  set(slots()[2].via, 5);
  ui_.status = StatusLine{"old", now_, true, true};

  const auto changes = assign_route(ui_, 0, 1, slots());
  ASSERT_TRUE(changes.has_value());
  ASSERT_EQ(changes->size(), 3u);
  EXPECT_TRUE(same_handle((*changes)[0].handle, host::ParamHandle(slots()[2].src)));
  EXPECT_TRUE(same_handle((*changes)[1].handle, host::ParamHandle(slots()[2].dst)));
  EXPECT_TRUE(same_handle((*changes)[2].handle, host::ParamHandle(slots()[2].amt)));
  EXPECT_FLOAT_EQ((*changes)[2].normalized, 0.75f);
  // Unlike the flash case, a successful assignment removes the old status line.
  EXPECT_FALSE(ui_.status.has_value());
  EXPECT_FALSE(ui_.flash_until.has_value());
}

TEST_F(Routing, AssignWithEverySlotInUseShowsTheStatusForFourSeconds) {
  // Sources 1 to 8 all go to destination 5, so no slot already holds 0 → 1. Otherwise assign_route
  // would flash the existing route instead of reporting that the slots are full.
  for (std::size_t k = 0; k < 8; ++k) route(k, {static_cast<uint8_t>(k + 1), 5});
  EXPECT_FALSE(assign_route(ui_, 0, 1, slots()).has_value());
  ASSERT_TRUE(ui_.status.has_value());
  EXPECT_EQ(ui_.status->text, "All 8 slots are in use: clear one first");
  EXPECT_EQ(ui_.status->until, now_ + std::chrono::seconds(4));
  EXPECT_TRUE(ui_.status->accent);
  EXPECT_TRUE(ui_.status->link);
  EXPECT_FALSE(ui_.flash_until.has_value());
}

TEST_F(Routing, UnrouteClearsTheDestinationOfEveryMatchingSlot) {
  // Slots 1 and 4 match on both source and destination, bypassed or not. Slot 5 shares only the
  // source and slot 6 only the destination, so they must stay.
  route(1, {3, 7, 0.1f, true});
  route(4, {3, 7});
  route(5, {3, 8});
  route(6, {4, 7});
  const auto changes = unroute_changes(slots(), 3, 7);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_TRUE(same_handle(changes[0].handle, host::ParamHandle(slots()[1].dst)));
  EXPECT_TRUE(same_handle(changes[1].handle, host::ParamHandle(slots()[4].dst)));
  // Normalised 0 is destination index 0, which frees the slot; its source and amount are not
  // written.
  EXPECT_EQ(changes[0].normalized, 0.0f);
  EXPECT_EQ(changes[1].normalized, 0.0f);
  EXPECT_TRUE(unroute_changes(slots(), 3, 9).empty());
}

TEST_F(Routing, HighlightRules) {
  route(3, {6, 4, 0.5f, true});  // slot 4: Mod wheel → 4, bypassed
  route(5, {2, 9});              // slot 6: LFO 1 → 9
  struct Case {
    const char* what;
    void (*set)(ModulationUiState&);
    // With 0 the comparison below is false for every t from 1 to 32, so the case demands that all
    // controls are dark.
    uint8_t lit;  // the one control among 1..32 lit, 0 for none
  };
  const Case cases[] = {
      {"nothing", [](ModulationUiState&) {}, 0},
      {"hovered row of a bypassed slot", [](ModulationUiState& s) { s.hovered_row = 3; }, 4},
      {"hovered row of a free slot", [](ModulationUiState& s) { s.hovered_row = 0; }, 0},
      {"pressed source over a control", [](ModulationUiState& s) { s.pressed_source = 0; s.hovered_control = 17; }, 17},
      {"hovered control without a press", [](ModulationUiState& s) { s.hovered_control = 17; }, 0},
      {"hovered source with a route", [](ModulationUiState& s) { s.hovered_source = 2; }, 9},
      {"hovered source of a bypassed route", [](ModulationUiState& s) { s.hovered_source = 6; }, 4},
      {"hovered source without a route", [](ModulationUiState& s) { s.hovered_source = 0; }, 0},
  };
  for (const Case& c : cases) {
    ModulationUiState s;
    c.set(s);
    // Checking all 32 controls also catches a rule that lights a second one.
    for (uint8_t t = 1; t <= 32; ++t) EXPECT_EQ(control_highlighted(s, t, slots()), t == c.lit) << c.what << " t=" << int(t);
  }
}

TEST_F(Routing, SlotViews) {
  route(1, {0, 5, -0.25f, true});
  route(4, {3, 5, 0.5f});
  route(6, {3, 6, 1.0f});
  set(slots()[7].src, 3);  // free slot with LFO 2 as its source
  const auto snap = read_slots(slots());

  // These are zero-based slot indices, and the bypassed slot 1 still counts as active.
  EXPECT_EQ(active_slots(snap), (std::vector<std::size_t>{1, 4, 6}));

  const uint8_t five[] = {5};
  // The first field is the slot number counted from one, so index 1 appears as 2 and index 4 as 5.
  // The rest are amount, destination and source.
  EXPECT_EQ(routes_to_targets(snap, five), (std::vector<TargetRoute>{{2, -0.25f, 5, 0}, {5, 0.5f, 5, 3}}));
  const uint8_t none[] = {0, 30};
  EXPECT_TRUE(routes_to_targets(snap, none).empty()) << "free slots are no routes, even to 'none'";

  const auto armed = routes_of_armed_source(snap, 3);
  // Slots 4, 6 and 7 in slot order; slot 7 has the source but no destination.
  ASSERT_EQ(armed.size(), 3u);
  EXPECT_EQ(armed[0].destination, 5);
  EXPECT_EQ(armed[1].destination, 6);
  EXPECT_EQ(armed[2].destination, 0) << "a free slot with the armed source is listed";
  // With no source armed the list is not filtered and holds all eight slots.
  EXPECT_EQ(routes_of_armed_source(snap, kNoSource).size(), 8u);
}

TEST(RouteSwing, PolarityAndInterval) {
  struct Case {
    const char* what;
    dravik::SlotSnapshot route;  // amount, destination, via, source, flip, bypass
    bool both_ways;
    float lo, hi;
  };
  // The two results can differ. Velocity via LFO 1 is not two-way by its source, yet the via
  // widens its interval to -0.5..0.5. A bypassed LFO stays two-way while its interval shrinks to
  // 0..0. Flip makes Velocity two-way and Pitch bend one-way.
  const Case cases[] = {
      {"Env 1", {0.5f, 1, 255, 0, false, false}, false, 0.0f, 0.5f},
      {"LFO 1", {0.5f, 1, 255, 2, false, false}, true, -0.5f, 0.5f},
      {"Pitch bend flipped", {0.5f, 1, 255, 7, true, false}, false, 0.0f, 0.5f},
      {"Velocity flipped", {0.5f, 1, 255, 4, true, false}, true, -0.5f, 0.5f},
      {"Velocity via LFO 1", {0.5f, 1, 2, 4, false, false}, false, -0.5f, 0.5f},
      {"Velocity via Mod wheel", {0.5f, 1, 6, 4, false, false}, false, 0.0f, 0.5f},
      {"negative amount", {-0.4f, 1, 255, 0, false, false}, false, -0.4f, 0.0f},
      {"bypassed", {0.5f, 1, 255, 2, false, true}, true, 0.0f, 0.0f},
      {"Pedal latch", {1.0f, 1, 255, 12, false, false}, false, 0.0f, 1.0f},
      {"Random", {1.0f, 1, 255, 9, false, false}, true, -1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(route_swings_both_ways(c.route), c.both_ways) << c.what;
    // The interval comes back in ascending order, so amount -0.4 gives -0.4..0 rather than
    // 0..-0.4.
    const auto [lo, hi] = route_swing_interval(c.route);
    EXPECT_FLOAT_EQ(lo, c.lo) << c.what;
    EXPECT_FLOAT_EQ(hi, c.hi) << c.what;
  }
  // 13 is the first index past the last source, 12; values outside the list count as not bipolar.
  EXPECT_FALSE(source_is_bipolar(13));
  EXPECT_FALSE(source_is_bipolar(255));
}
