// The Mod page: the count and "+ Add" for 0, 1, 5 and 8 routes, the routing list's columns in slot
// order and its constant height, what the source tiles' panels and the Play knobs send, the End
// of a drag whose page goes away, and pictures.
#include "src/editor/mod_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ostrel/src/modulation/routing.hpp"
#include "ostrel/src/widgets/adsr_editor.hpp"
#include "src/editor/app.hpp"
#include "src/params/params.hpp"
#include "tests/ostrel/modulation_views/mod_fixture.hpp"
#include "tests/src/body_mod_pages/page_fixture.hpp"

using namespace page_test;
using mod_test::set_enum;
using mod_test::set_normalized;
using mod_test::set_plain;
using ostrel::ModulationMessage;
using tolvar::mod_page;

namespace {

// The suffix of the reference picture names. Every scale other than 1 gives "1.75", so a third
// scale needs its own text here.
std::string scale_name(float scale) { return scale == 1.0f ? "1" : "1.75"; }

struct ModPage : Page {
  explicit ModPage(float scale = 1.0f) : Page(mod_page, scale, scale == 1.0f ? 397 : 916) {
    // Free, neutral slots, then the routes the test makes.
    for (dravik::ModSlotParams& slot : params().mod_slots) {
      // Source, destination and via all go to 0 in every slot, so that routes among the default
      // parameters cannot add to the counts and rows the tests expect.
      for (host::EnumParam* e : {&slot.dst, &slot.src, &slot.via}) set_enum(*e, 0);
      for (host::BoolParam* b : {&slot.flip, &slot.byp}) set_normalized(host::ParamHandle(*b), 0.0f);
      set_plain(slot.amt, 0.0f);
    }
    h->rebuild();
  }
  // Slot k routes source s to destination d.
  void route(size_t k, uint8_t s, uint8_t d, float amount = 0.5f) {
    // Writes the parameters only. The view shows the route after the next h->rebuild(), which is
    // left to the caller so that several routes can share one.
    set_enum(params().mod_slots[k].src, s);
    set_enum(params().mod_slots[k].dst, d);
    set_plain(params().mod_slots[k].amt, amount);
  }
  void routes(std::initializer_list<size_t> slots) {
    // Destinations count up from 1 in the order of the list, because 0 is the value of a cleared
    // slot. For {1, 4}, slot 1 goes to destination 1 and slot 4 to destination 2.
    uint8_t d = 1;
    for (const size_t k : slots) route(k, static_cast<uint8_t>(k % 13), d++);
    h->rebuild();
  }
  std::vector<ModulationMessage> modulation_messages() {
    // Takes all the pending messages and keeps the Modulation ones; the others are dropped and a
    // later call does not see them.
    std::vector<ModulationMessage> out;
    for (const G& m : take())
      if (const auto* mm = std::get_if<G::Modulation>(&m.v)) out.push_back(mm->message);
    return out;
  }
  bool count_in_accent() { return pixels_like(*h, h->bounds("route_count"), ostrel::ACCENT, 8) > 0; }
};

// The slot indices of the rows in a column, top to bottom.
std::vector<size_t> rows_in(ModPage& page, const std::string& column) {
  const ui::Rect c = page.h->bounds(column);
  std::vector<std::pair<float, size_t>> found;
  // A row belongs to the column that contains its centre. Slots without a row are skipped, and
  // sorting the (y, slot) pairs puts the rest in order from the top.
  for (size_t k = 0; k < 8; ++k)
    if (const auto r = page.h->bounds_of("routing_row_" + std::to_string(k)); r && c.contains(centre(*r)))
      found.push_back({r->y, k});
  std::sort(found.begin(), found.end());
  std::vector<size_t> out;
  for (const auto& f : found) out.push_back(f.second);
  return out;
}

}  // namespace

TEST(ModPage, CountAddButtonAndColumnsByNumberOfRoutes) {
  struct Case {
    const char* what;
    std::vector<size_t> slots;
    std::vector<size_t> first, second;
  };
  // The first column takes four rows before the second gets one. Routes made in slots 7, 2, 0, 5,
  // 3 therefore show as 0, 2, 3, 5 and then 7.
  const Case cases[] = {
      {"none", {}, {}, {}},
      {"one in slot 6", {5}, {5}, {}},
      {"five, made out of order", {7, 2, 0, 5, 3}, {0, 2, 3, 5}, {7}},
      {"eight", {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3}, {4, 5, 6, 7}},
  };
  std::optional<ui::Rect> tile;
  for (const Case& c : cases) {
    ModPage page;
    for (const size_t k : c.slots) page.route(k, static_cast<uint8_t>(k % 13), static_cast<uint8_t>(k + 1));
    page.h->rebuild();
    const size_t n = c.slots.size();
    EXPECT_EQ(page.h->texts_in("route_count"), std::vector<std::string>{std::to_string(n) + " / 8 slots"});
    EXPECT_EQ(page.h->texts_in("add_route"), std::vector<std::string>{"+ Add"});
    EXPECT_EQ(page.count_in_accent(), n == 8) << c.what;
    // The list is four rows high whatever it holds, and so the tile never changes.
    EXPECT_EQ(page.h->bounds("routing_list").height, 112) << c.what;
    // Each case builds a new page, so the tile of the first case, the one without routes, is kept
    // outside the loop as the measure for the others.
    if (!tile) tile = page.h->bounds("routing_tile");
    EXPECT_EQ(page.h->bounds("routing_tile"), *tile) << c.what;
    if (n == 0) {
      // The placeholder is as high as the four rows it replaces, which keeps the tile the same
      // size when the first route appears.
      EXPECT_EQ(page.h->bounds("routing_empty").height, 112);
      EXPECT_EQ(page.h->texts_in("routing_empty"),
                std::vector<std::string>{"Nothing routed. Drag a source onto a control, click one to arm it, or Add."});
      EXPECT_FALSE(page.h->bounds_of("routing_column_0"));
    } else {
      EXPECT_FALSE(page.h->bounds_of("routing_empty"));
      EXPECT_EQ(rows_in(page, "routing_column_0"), c.first) << c.what;
      EXPECT_EQ(rows_in(page, "routing_column_1"), c.second) << c.what;
      // Two columns sharing the width, the second there even when empty.
      EXPECT_EQ(page.h->bounds("routing_column_0").width, page.h->bounds("routing_column_1").width) << c.what;
    }
    // "+ Add" sends AddRoute below 8 routes and nothing at 8 (disabled, still shown).
    page.take();
    page.h->click(centre(page.h->bounds("add_route")));
    const std::vector<ModulationMessage> sent = page.modulation_messages();
    if (n < 8) {
      ASSERT_EQ(sent.size(), 1u) << c.what;
      EXPECT_TRUE(std::holds_alternative<ModulationMessage::AddRoute>(sent[0].v)) << c.what;
      // Read from the parameters and not from the view: the harness has already passed AddRoute to
      // the application, so one more slot must be active, for example 6 after the case with five.
      EXPECT_EQ(ostrel::active_slots(ostrel::read_slots(page.params().mod_slots)).size(), n + 1) << c.what;
    } else {
      EXPECT_TRUE(sent.empty());
    }
    EXPECT_TRUE(page.gestures().gestures_balanced()) << c.what;
  }
}

TEST(ModPage, RoutingListHeightFollowsOnlyTheScale) {
  ModPage page(1.75f);
  // Four rows of 24 with 7 of spacing each make 124. At scale 1 the list is 112, or 4 * (24 + 4),
  // so the spacing grows with the scale and the row does not.
  EXPECT_EQ(page.h->bounds("routing_list").height, 4 * (24 + 7));
  page.routes({1, 4});
  EXPECT_EQ(page.h->bounds("routing_list").height, 4 * (24 + 7));
}

TEST(ModPage, PanelsAndPlayKnobsSendTheirGesturesAsModulationParam) {
  ModPage page;
  tolvar::TolvarParams& p = page.params();
  // Env 2's editor: its release handle, dragged left.
  const std::vector<ui::Rect> editors = page.h->all_bounds_of("adsr_editor");
  ASSERT_EQ(editors.size(), 2u);
  const float before = p.env2.rel.unmodulated_normalized();
  // The handle positions are computed from the current parameter values, so this has to come
  // before the drag that changes the release.
  const ostrel::AdsrArea area = ostrel::adsr_area(editors[1]);
  const auto shape = ostrel::adsr_points(area, p.env2.atk.normalized(), p.env2.dec.normalized(),
                                         p.env2.sus.normalized(), p.env2.rel.normalized());
  // Point 4 is the release handle. It moves 20 along x at constant height, and a larger x must
  // give a larger release.
  page.h->drag(shape[4], {shape[4].x + 20, shape[4].y});
  EXPECT_GT(p.env2.rel.unmodulated_normalized(), before);
  // LFO 2's Sync toggle, then the Bend knob's wheel.
  page.h->click(centre(page.h->all_bounds_of("sync_toggle").at(1)));
  EXPECT_EQ(p.lfo2.sync.unmodulated_value(), 5);
  // LFO 1 must stay at 0, which shows that the click reached only the second of the two toggles.
  EXPECT_EQ(p.lfo1.sync.unmodulated_value(), 0);
  // The pointer goes over the knob first, so that the wheel has it as its target; one line then
  // raises the value by one step.
  page.h->move_to(centre(page.h->bounds("play_knob_0")));
  page.h->wheel_lines(0, 1);
  EXPECT_EQ(p.bend.unmodulated_value(), p.bend.default_value() + 1);

  std::vector<host::ParamHandle> params;
  // Nothing was taken earlier in this test, so the loop sees the messages of the drag, the click
  // and the wheel together, hover messages included.
  for (const G& m : page.take()) {
    const auto* mm = std::get_if<G::Modulation>(&m.v);
    ASSERT_NE(mm, nullptr) << "every message of the page is a Modulation message";
    if (const auto* pm = std::get_if<ModulationMessage::Param>(&mm->message.v)) params.push_back(pm->message.param);
  }
  // The three parameters are cast to their common base because the list needs a single element
  // type. The handles are then matched by address, so a message must name this very parameter, not
  // one with an equal value.
  for (const auto* want :
       {static_cast<const host::ParamBase*>(&p.env2.rel), static_cast<const host::ParamBase*>(&p.lfo2.sync),
        static_cast<const host::ParamBase*>(&p.bend)})
    EXPECT_TRUE(std::any_of(params.begin(), params.end(), [&](const host::ParamHandle& h) { return h.param == want; }));
  EXPECT_TRUE(page.gestures().gestures_balanced());
}

TEST(ModPage, DragOpenWhenThePageGoesAwayEnds) {
  ModPage page;
  tolvar::TolvarParams& p = page.params();
  const ui::Rect editor = page.h->all_bounds_of("adsr_editor").at(0);
  const auto shape = ostrel::adsr_points(ostrel::adsr_area(editor), p.env1.atk.normalized(), p.env1.dec.normalized(),
                                         p.env1.sus.normalized(), p.env1.rel.normalized());
  // The press on point 2 is deliberately left without a release, so the gesture is still open when
  // the view is replaced below.
  page.h->press_at(shape[2]);
  page.h->move_to({shape[2].x + 5, shape[2].y + 3});
  // Another page (the Body page stands in for it).
  page.h->set_view([] { return ui::Element<G>(ui::Space(ui::Length::fill(), ui::Length::fill())); });
  // By now the editor is no longer in the view, and the gesture still has to be closed exactly
  // once.
  page.h->release();
  EXPECT_TRUE(page.gestures().gestures_balanced());
  // The last recorded call must be the End of the sustain, so no parameter call may follow it.
  EXPECT_EQ(page.gestures().call_texts().back(), "End env1_sus");
}

TEST(ModPage, Pictures) {
  struct State {
    const char* name;
    std::vector<size_t> slots;
  };
  const State states[] = {{"mod_page_empty", {}},
                          {"mod_page_one_route", {5}},
                          {"mod_page_five_routes", {0, 2, 3, 5, 7}},
                          {"mod_page_full", {0, 1, 2, 3, 4, 5, 6, 7}}};
  for (const float scale : {1.0f, 1.75f}) {
    for (const State& s : states) {
      ModPage page(scale);
      uint8_t d = 1;
      // Odd slots get a negative amount and even slots a positive one, so the pictures with
      // several routes show both signs; the single route in slot 5 is negative.
      for (const size_t k : s.slots) page.route(k, static_cast<uint8_t>(k), d++, k % 2 ? -0.35f : 0.6f);
      page.h->rebuild();
      // The name joins state and scale, as in "mod_page_full_1.75", so each of the eight
      // combinations has its own reference.
      EXPECT_TRUE(page.h->matches_reference(TOLVAR_REFERENCES, std::string(s.name) + "_" + scale_name(scale)));
    }
  }
}
