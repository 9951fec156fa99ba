// The routing list: what a row shows (colours, codes, texts, hints), the pickers' option lists,
// what each part of a row sends, the two columns of the Mod page, and pictures with 0, 5 and 8
// routes and with the destination menu open and scrolled to its end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrel/src/modulation/routing_list.hpp"
#include "ostrel/src/modulation/source_views.hpp"
#include "tests/ostrel/modulation_views/mod_fixture.hpp"
#include "ui/widgets.hpp"

using namespace ostrel;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using mod_test::ModFixture;
using mod_test::Route;
using namespace mod_test;
using M = ModulationMessage;

namespace {


// Knows just the two scales used here: anything but 1 is named "1.75", so a further scale needs
// its own name or it would be compared with the wrong pictures.
std::string scale_name(float scale) { return scale == 1.0f ? "1" : "1.75"; }

// The routing columns of the Mod page in a window as wide as the page's content.
struct List {
  List(ModFixture& f, float scale, ui::Size size = {1060, 150}) : f(f) {
    h = std::make_unique<ViewHarness<M>>(
        [&f] {
          // The test id sits inside the padding, so the bounds of "list" measure the columns
          // alone.
          return ui::Element<M>(
              ui::container(ui::test_id("list", routing_columns(f.state, f.slots()))).padding(ui::Padding(10)));
        },
        ViewOptions(size, scale, scale, SURFACE), [&f](const M& m) {
          if (const auto* p = std::get_if<M::Param>(&m.v)) f.fx.gui.apply(p->message);
          // Keeps the hovered row in the state so that the next build can show it. Leaving a row
          // and removing a route are not acted on, so a row whose remove button was clicked stays
          // in the list.
          if (const auto* r = std::get_if<M::HoverRow>(&m.v)) f.state.hovered_row = r->row;
        });
  }
  ModFixture& f;
  std::unique_ptr<ViewHarness<M>> h;
};

}  // namespace

// --- What a row shows ------------------------------------------------------------------------------

TEST(RoutingRow, LookFollowsSourceFlipBypassAndDestination) {
  struct Row {
    const char* what;
    Route route;
    const char* polarity;
    const char* amount;
    bool bypassed;
  };
  // The sign follows the source, reversed by flip: LFO 1, Pitch Bend and Random swing both ways,
  // Velocity one way. A via does not change it here, although the ring's span does become
  // two-sided with a bipolar via, so the two must not be derived from one shared rule.
  const Row rows[] = {
      {"LFO 1 swings both ways", {kLfo1, kStrike, 0.5f}, "\u00B1", "+0.50", false},
      {"flipped, one way", {kLfo1, kStrike, 0.5f, 0, true}, "+", "+0.50", false},
      {"Velocity swings one way", {kVelocity, kForm, -0.25f}, "+", "-0.25", false},
      {"flipped, both ways", {kVelocity, kForm, -0.25f, 0, true}, "\u00B1", "-0.25", false},
      {"a bipolar via leaves the polarity to the source", {kVelocity, kForm, 0.1f, 1 + kLfo1}, "+", "+0.10", false},
      {"Pitch amounts in the pitch form", {kPitchBend, kPitch, 0.5f}, "\u00B1", "+6.0 st", false},
      {"bypassed", {kRandom, kLevel, 0.05f, 0, false, true}, "\u00B1", "+0.05", true},
  };
  for (const Row& r : rows) {
    ModFixture f;
    f.route(3, r.route);
    const RoutingRowLook look = routing_row_look(f.slots()[3]);
    EXPECT_EQ(look.polarity, r.polarity) << r.what;
    EXPECT_EQ(look.amount_text, r.amount) << r.what;
    EXPECT_EQ(look.code, dravik::mod_source_code(r.route.source)) << r.what;
    // The hint names the present state and then what a click would bring, so it must change
    // together with the sign.
    EXPECT_EQ(look.polarity_hint, look.polarity == std::string_view("+") ? "Swings one way: click for both"
                                                                          : "Swings both ways: click for one way")
        << r.what;
    // Bypassing replaces the three colours with greys but leaves the sign, code and amount text as
    // they are, so the row can still be read.
    if (r.bypassed) {
      EXPECT_EQ(look.colour, HINT_GREY) << r.what;
      EXPECT_EQ(look.code_colour, ui::Color::rgb8(0x5A, 0x60, 0x68)) << r.what;
      EXPECT_EQ(look.amount_colour, HINT_GREY) << r.what;
      EXPECT_EQ(look.bypass_hint, "Bypassed: click to turn on") << r.what;
    } else {
      EXPECT_EQ(look.colour, kSourceColours[r.route.source]) << r.what;
      EXPECT_EQ(look.code_colour, ui::Color::rgb8(0x9A, 0xA0, 0xA8)) << r.what;
      EXPECT_EQ(look.amount_colour, ui::Color::rgb8(0xE9, 0xEB, 0xEE)) << r.what;
      EXPECT_EQ(look.bypass_hint, "Click to bypass") << r.what;
    }
  }
}

TEST(RoutingRow, OptionLists) {
  std::vector<uint8_t> all_destinations;
  for (uint8_t d = 1; d <= 32; ++d) all_destinations.push_back(d);
  // The arguments are a first index and an end that is not included. Destination 0 means none and
  // is left out, because a listed route is removed by other means than its picker; the upper end
  // is cut at 32.
  EXPECT_EQ(target_choices(0, 33), all_destinations);
  EXPECT_EQ(target_choices(30, 40), (std::vector<uint8_t>{30, 31, 32}));
  // The range holds nothing but 0, so no choice is left.
  EXPECT_TRUE(target_choices(0, 1).empty());

  const uint8_t all_sources[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::vector<uint8_t> all_vias;
  // Value 0 is no via and v stands for source v - 1, so 13 sources give the 14 values 0 to 13.
  for (uint8_t v = 0; v < 14; ++v) all_vias.push_back(v);
  EXPECT_EQ(via_choices(all_sources, 0, 14), all_vias);
  const uint8_t two[] = {kLfo1, kVelocity};
  // Just the listed sources are offered: LFO 1 (2) becomes 3 and Velocity (4) becomes 5, after the
  // entry for none. Starting at 1, as in the next check, drops that entry.
  EXPECT_EQ(via_choices(two, 0, 14), (std::vector<uint8_t>{0, 1 + kLfo1, 1 + kVelocity}));
  EXPECT_EQ(via_choices(two, 1, 14), (std::vector<uint8_t>{1 + kLfo1, 1 + kVelocity}));
  EXPECT_EQ(dravik::via_short_name(0), "\u2014");
}

// --- What a row sends ------------------------------------------------------------------------------

TEST(RoutingRow, BadgeAndPolarityToggleByOneShotGestures) {
  struct Row {
    Route route;
    const char* part;
    std::vector<std::string> calls;
  };
  // Test ids of row parts count slots from 0 and parameter ids from 1, so part 2 belongs to
  // parameter 3. Each toggle is tried from both states, since the value sent must be the opposite
  // of the slot's current one.
  const Row rows[] = {
      {{kLfo1, kStrike, 0.5f, 0, false, true}, "routing_badge_2", {"Begin mod_byp_3", "Set mod_byp_3 0", "End mod_byp_3"}},
      {{kLfo1, kStrike, 0.5f}, "routing_badge_2", {"Begin mod_byp_3", "Set mod_byp_3 1", "End mod_byp_3"}},
      {{kLfo1, kStrike, 0.5f, 0, true}, "routing_polarity_2", {"Begin mod_flip_3", "Set mod_flip_3 0", "End mod_flip_3"}},
      {{kLfo1, kStrike, 0.5f}, "routing_polarity_2", {"Begin mod_flip_3", "Set mod_flip_3 1", "End mod_flip_3"}},
  };
  for (const Row& r : rows) {
    ModFixture f;
    f.route(2, r.route);
    List l(f, 1.0f);
    l.h->click(l.h->bounds(r.part).center());
    EXPECT_EQ(f.fx.gui.call_texts(), r.calls) << r.part;
  }
}

TEST(RoutingRow, PickersSetTheirParameterInOneGesture) {
  ModFixture f;
  f.route(1, {kEnv1, kStrike, 0.5f, 1 + kLfo2});
  // Taller than the default window, to give the opened menus room.
  List l(f, 1.0f, {1060, 400});
  // Via "× L2" up three entries to "—".
  l.h->click(l.h->bounds("routing_via_1").center());
  for (int i = 0; i < 4; ++i) l.h->key_press(ui::NamedKey::ArrowUp);
  l.h->key_press(ui::NamedKey::Enter);
  // Arrow keys just move the highlight and Enter commits it. If each step were sent, the host
  // would record a change for every entry passed on the way, and this list would hold more than
  // one gesture.
  EXPECT_EQ(f.fx.gui.call_texts(), (std::vector<std::string>{"Begin mod_via_2", "Set mod_via_2 0", "End mod_via_2"}));
  // The snapshot reports a via of 0 as kNoSource, not as the raw value 0, which as a source index
  // would mean Env 1.
  EXPECT_EQ(dravik::read_slot_snapshot(f.slots()[1]).via, dravik::kNoSource);
  // Source Env 1 down four entries to Velocity.
  f.fx.gui.clear();
  l.h->click(l.h->bounds("routing_source_1").center());
  for (int i = 0; i < 4; ++i) l.h->key_press(ui::NamedKey::ArrowDown);
  l.h->key_press(ui::NamedKey::Enter);
  EXPECT_EQ(dravik::read_slot_snapshot(f.slots()[1]).source, kVelocity);
  // Destination Strike down one to Level.
  f.fx.gui.clear();
  l.h->click(l.h->bounds("routing_destination_1").center());
  l.h->key_press(ui::NamedKey::ArrowDown);
  l.h->key_press(ui::NamedKey::Enter);
  EXPECT_EQ(dravik::read_slot_snapshot(f.slots()[1]).destination, kLevel);
  // One begin, one set and one end, counted since the recorder was last cleared.
  EXPECT_EQ(f.fx.gui.calls().size(), 3u);
  EXPECT_TRUE(f.fx.gui.gestures_balanced());
}

TEST(RoutingRow, AmountSliderDragsUnlessBypassed) {
  for (const bool bypassed : {false, true}) {
    ModFixture f;
    // Starting at zero puts the amount in the middle of its -1 to 1 range, so a drag to the right
    // must end positive.
    f.route(4, {kLfo1, kStrike, 0.0f, 0, false, bypassed});
    List l(f, 1.0f);
    const ui::Rect s = l.h->bounds("routing_amount_4");
    EXPECT_EQ(s.width, 52.0f);
    // Moves 18 of the 26 units between the centre and the right end, well over half, which is why
    // an amount above 0.5 is expected below.
    l.h->drag(s.center(), {s.right() - 8, s.center().y});
    if (bypassed) {
      // A bypassed row's slider must not even open a gesture; a begin without a change would
      // already be recorded here.
      EXPECT_TRUE(f.fx.gui.calls().empty());
    } else {
      ASSERT_GE(f.fx.gui.calls().size(), 3u);
      EXPECT_EQ(f.fx.gui.call_texts().front(), "Begin mod_amt_5");
      EXPECT_EQ(f.fx.gui.call_texts().back(), "End mod_amt_5");
      EXPECT_GT(f.slots()[4].amt.unmodulated_value(), 0.5f);
    }
    EXPECT_TRUE(f.fx.gui.gestures_balanced());
  }
}

TEST(RoutingRow, AmountDragWhoseRowGoesAwayEndsThroughTheSink) {
  ModFixture f;
  f.route(2, {kLfo1, kStrike, 0.0f});
  // Built without List because that helper passes no sink. The sink is a second way to the
  // recorder, for a message that a slider has to send while it is being removed and can no longer
  // publish through the view.
  ViewHarness<M> h(
      [&f] {
        return routing_columns(f.state, f.slots(), [&f](const dravik::ParamMessage& m) { f.fx.gui.apply(m); });
      },
      ViewOptions({1060, 150}), [&f](const M& m) {
        if (const auto* p = std::get_if<M::Param>(&m.v)) f.fx.gui.apply(p->message);
      });
  const ui::Rect s = h.bounds("routing_amount_2");
  // Pressing and moving without releasing leaves the amount's gesture open, which is the state the
  // removal has to cope with.
  h.press_at(s.center());
  h.move_to({s.center().x + 10, s.center().y});
  // Written straight to the parameter, past the view's messages, so the view learns of it only at
  // the rebuild.
  mod_test::set_enum(f.slots()[2].dst, 0);  // the host removes the route mid-drag
  h.rebuild();
  EXPECT_FALSE(h.bounds_of("routing_row_2"));
  // Checked before the button is released, so the closing call must come from the rebuild that
  // dropped the row. Without it the host would be left with an open gesture on the parameter.
  EXPECT_EQ(f.fx.gui.call_texts().back(), "End mod_amt_3");
  EXPECT_TRUE(f.fx.gui.gestures_balanced());
  h.release();
}

TEST(RoutingRow, RemoveAndHoverSendTheirSlot) {
  ModFixture f;
  f.route(0, {kEnv1, kStrike, 0.5f});
  f.route(5, {kEnv2, kForm, 0.5f});
  List l(f, 1.0f);
  l.h->move_to(l.h->bounds("routing_row_5").center());
  // Row 5 is still there after this click, because List does not act on the removal, so the
  // pointer can leave it afterwards and produce the unhover.
  l.h->click(l.h->bounds("routing_remove_5").center());
  l.h->move_to(l.h->bounds("routing_row_0").center());
  const auto ms = l.h->take_messages();
  std::vector<std::string> seen;
  // Collects just the three row messages; anything else the pointer causes on its way is ignored.
  for (const M& m : ms) {
    if (const auto* r = std::get_if<M::HoverRow>(&m.v)) seen.push_back("hover " + std::to_string(r->row));
    if (const auto* r = std::get_if<M::UnhoverRow>(&m.v)) seen.push_back("unhover " + std::to_string(r->row));
    if (const auto* r = std::get_if<M::RemoveRoute>(&m.v)) seen.push_back("remove " + std::to_string(r->slot));
  }
  // Leaving row 5 for row 0 sends both, in the order the rows stand in the tree; the update clears
  // a hovered row only when it is the one left, so the order does not matter.
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 2), (std::vector<std::string>{"hover 5", "remove 5"}));
  EXPECT_TRUE((seen[2] == "unhover 5" && seen[3] == "hover 0") || (seen[2] == "hover 0" && seen[3] == "unhover 5"));
}

// --- Columns -----------------------------------------------------------------------------------------

TEST(RoutingList, FiveRoutesInTwoColumnsOfFourRowsHeight) {
  for (const float scale : {1.0f, 1.75f}) {
    ModFixture f;
    for (const std::size_t k : {0u, 1u, 3u, 5u, 7u}) f.route(k, {static_cast<uint8_t>(k), kStrike, 0.5f});
    List l(f, scale);
    // The gap is rounded to whole pixels and grows with the scale, while the rows measure 24 at
    // both scales. Each row counts with one gap, so a column is 4 × (24 + 4) = 112 high at scale 1
    // and 4 × (24 + 7) = 124 at 1.75.
    const float gap = std::round(4.0f * scale);
    const ui::Rect c0 = l.h->bounds("routing_column_0");
    const ui::Rect c1 = l.h->bounds("routing_column_1");
    EXPECT_EQ(c0.height, 4.0f * (24.0f + gap)) << scale;
    EXPECT_EQ(c1.height, 4.0f * (24.0f + gap)) << scale;
    EXPECT_NEAR(c0.width, c1.width, 1.0f) << "two equal columns";
    EXPECT_GT(c1.x, c0.right());
    // Rows are packed in slot order with no hole for free slots: the first four used ones fill the
    // left column, and the fifth, index 7, starts the right one.
    const std::size_t first[] = {0, 1, 3, 5};
    for (std::size_t i = 0; i < 4; ++i) {
      const ui::Rect row = l.h->bounds("routing_row_" + std::to_string(first[i]));
      EXPECT_EQ(row.x, c0.x);
      EXPECT_EQ(row.height, 24.0f);
      EXPECT_EQ(row.y, c0.y + static_cast<float>(i) * (24.0f + gap)) << scale;
    }
    const ui::Rect last = l.h->bounds("routing_row_7");
    EXPECT_EQ(last.x, c1.x);
    EXPECT_EQ(last.y, c1.y);
    // A free slot has no row at all, not an empty one.
    EXPECT_FALSE(l.h->bounds_of("routing_row_2"));
  }
}

TEST(RoutingList, FourRowsHighWhateverTheRoutes) {
  for (const float scale : {1.0f, 1.75f}) {
    for (const std::vector<std::size_t>& used :
         {std::vector<std::size_t>{}, std::vector<std::size_t>{5}, std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}}) {
      ModFixture f;
      // The destination is k + 1 because 0 would leave slot 0 free and the full case would show
      // seven rows.
      for (const std::size_t k : used) f.route(k, {kEnv1, static_cast<uint8_t>(k + 1), 0.5f});
      List l(f, scale);
      // The height must not depend on the number of routes, or whatever is placed below the list
      // would move each time one is added or removed.
      EXPECT_EQ(l.h->bounds("list").height, 4.0f * (24.0f + std::round(4.0f * scale))) << used.size() << " at " << scale;
      // The placeholder appears exactly when there is no route.
      EXPECT_EQ(l.h->bounds_of("routing_empty").has_value(), used.empty());
      if (used.size() == 1) {
        EXPECT_EQ(l.h->bounds("routing_row_5").y, l.h->bounds("routing_column_0").y) << "slot 6 first";
        EXPECT_TRUE(l.h->bounds_of("routing_column_1")) << "the second column stays";
      }
    }
  }
}

TEST(RoutingList, Pictures) {
  struct Case {
    const char* name;
    std::vector<std::size_t> slots;
  };
  const Case cases[] = {{"routing_list_0", {}}, {"routing_list_5", {0, 1, 3, 5, 7}}, {"routing_list_8", {0, 1, 2, 3, 4, 5, 6, 7}}};
  // Indexed by slot, so a given slot shows the same route in each picture that uses it. Between
  // them they cover a bypassed row, flipped polarity, two vias, the full amount 1.0, the zero text
  // and destinations up to the last, 32.
  const Route routes[] = {{kEnv1, kStrike, 0.5f},
                          {kLfo1, kPitch, 0.05f, 0, false, true},
                          {kVelocity, 23, -0.25f, 1 + kModWheel},
                          {kLfo2, kForm, 0.3f, 0, true},
                          {kKeyTrack, 30, 1.0f},
                          {kEnv2, kLevel, -0.6f, 1 + kLfo1},
                          {kModWheel, 32, 0.0f},
                          {kRandom, kPitch, 0.5f}};
  for (const float scale : {1.0f, 1.75f}) {
    for (const Case& c : cases) {
      ModFixture f;
      for (const std::size_t k : c.slots) f.route(k, routes[k]);
      List l(f, scale);
      // Index 3 is in use in this case. The move goes through List's handler, which stores the row
      // as hovered before the picture is compared.
      if (c.slots.size() == 5) l.h->move_to(l.h->bounds("routing_row_3").center());  // a hovered row
      EXPECT_TRUE(l.h->matches_reference(TOLVAR_REFERENCES, std::string(c.name) + "_" + scale_name(scale)));
    }
  }
}

TEST(RoutingList, DestinationMenuScrolledToItsEnd) {
  for (const float scale : {1.0f, 1.75f}) {
    ModFixture f;
    f.route(0, {kEnv1, kStrike, 0.5f});
    f.route(1, {kLfo1, 23, 0.5f});
    List l(f, scale, {1060, 360});
    l.h->click(l.h->bounds("routing_destination_1").center());
    // From destination 23, nine steps reach 32, so the remaining presses must stop there. Wrapping
    // round the 32 entries would end on 31 instead, which the last check would catch.
    for (int i = 0; i < 40; ++i) l.h->key_press(ui::NamedKey::ArrowDown);
    // Compared before Enter, which picks the entry and closes the menu.
    EXPECT_TRUE(l.h->matches_reference(TOLVAR_REFERENCES, "routing_menu_end_" + scale_name(scale)));
    l.h->key_press(ui::NamedKey::Enter);
    EXPECT_EQ(dravik::read_slot_snapshot(f.slots()[1]).destination, 32) << "the last entry, FX EQ High Gain";
  }
}

TEST(RoutingList, BadgeTooltipShowsItsHint) {
  for (const float scale : {1.0f, 1.75f}) {
    ModFixture f;
    f.route(0, {kEnv1, kStrike, 0.5f});
    // Bypassed, so the tooltip should carry the text for turning the route on again, not the one
    // for an active route.
    f.route(1, {kLfo1, kPitch, 0.05f, 0, false, true});
    List l(f, scale);
    // The pointer is left resting on the badge, as the tooltip is shown just while it is there.
    l.h->move_to(l.h->bounds("routing_badge_1").center());
    EXPECT_TRUE(l.h->matches_reference(TOLVAR_REFERENCES, "routing_badge_hint_" + scale_name(scale)));
  }
}
