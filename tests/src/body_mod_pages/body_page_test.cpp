// The Body page: which knobs are dimmed and inert (body Off; loop amount at 0.000001 or less, all
// but Amount), Delay in Free mode and Ratio in Lock mode in the same place, the 180-pixel row at
// both UI scales, the hover messages of the Body cell, the option texts, and pictures.
#include "src/editor/body_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "src/params/params.hpp"
#include "tests/ostrel/modulation_views/mod_fixture.hpp"
#include "tests/src/body_mod_pages/page_fixture.hpp"

using namespace page_test;
using mod_test::set_enum;
using tolvar::body_page;

namespace {

std::string scale_name(float scale) { return scale == 1.0f ? "1" : "1.75"; }

struct BodyPage : Page {
  explicit BodyPage(float scale = 1.0f) : Page(body_page, scale, 180) {}
  void set(int32_t body, float loop_amount, int32_t loop_mode) {
    set_enum(params().body, body);
    params().loop_amount.set_plain(loop_amount, 0.0f);  // exactly, not through the range
    set_enum(params().loop_mode, loop_mode);
    h->rebuild();
  }
  // Every knob's parameter but the loop amount halfway, so that an enabled knob shows an arc.
  void halfway() {
    tolvar::TolvarParams& p = params();
    for (host::FloatParam* f :
         {&p.body_amount, &p.body_size, &p.body_damp, &p.body_track, &p.loop_hp, &p.loop_lp, &p.loop_drive,
          &p.loop_delay, &p.loop_ratio, &p.loop_comb, &p.shift_time, &p.shift_lower})
      mod_test::set_normalized(host::ParamHandle(*f), 0.5f);
  }
  // The parameter messages (plain or through the modulation interface) published since the last call.
  std::vector<dravik::ParamMessage> param_messages() {
    std::vector<dravik::ParamMessage> out;
    for (const G& m : take()) {
      if (const auto* p = std::get_if<G::Param>(&m.v)) out.push_back(p->message);
      if (const auto* mm = std::get_if<G::Modulation>(&m.v))
        if (const auto* p = std::get_if<ostrel::ModulationMessage::Param>(&mm->message.v)) out.push_back(p->message);
    }
    return out;
  }
  // A drag up over a knob and the wheel on it: what it published.
  std::vector<dravik::ParamMessage> work(const std::string& knob) {
    take();
    const ui::Point c = centre(h->bounds(knob));
    h->drag({c.x, c.y - 10}, {c.x, c.y - 40});
    h->wheel_lines(0, 1);
    return param_messages();
  }
  bool lit(const std::string& knob) { return pixels_like(*h, h->bounds(knob), ostrel::ACCENT) > 0; }
};

const char* const kBodyKnobs[] = {"body_knob_0", "body_knob_1", "body_knob_2", "body_knob_3"};
const char* const kLoopKnobs[] = {"loop_knob_1", "loop_knob_2",  "loop_knob_3",  "loop_knob_4",
                                  "loop_knob_5", "shift_knob_0", "shift_knob_1", "shift_knob_2"};

}  // namespace

TEST(BodyPage, BodyKnobsDimmedAndInertWhileTheBodyIsOff) {
  BodyPage page;
  page.halfway();
  page.set(0, 0.5f, 0);
  for (const char* k : kBodyKnobs) {
    EXPECT_FALSE(page.lit(k)) << k;  // no accent value arc
    EXPECT_TRUE(page.work(k).empty()) << k;
  }
  // The type control still works: "Wood" enables them at the next rebuild.
  const ui::Rect type = page.h->bounds("body_type");
  page.h->click({type.x + type.width * 1.5f / 6, type.y + type.height / 2});
  EXPECT_EQ(page.params().body.value(), 1);
  for (const char* k : kBodyKnobs) {
    EXPECT_TRUE(page.lit(k)) << k;
    EXPECT_FALSE(page.work(k).empty()) << k;
  }
  EXPECT_TRUE(page.gestures().gestures_balanced());
}

TEST(BodyPage, LoopKnobsDimmedWhileTheLoopAmountIsOffExceptAmount) {
  struct Case {
    float amount;
    bool off;
  };
  const Case cases[] = {{0.0f, true}, {0.000001f, true}, {0.0000012f, false}, {0.3f, false}};
  for (const Case& c : cases) {
    for (const int32_t mode : {0, 1}) {
      BodyPage page;
      page.halfway();
      page.set(1, c.amount, mode);
      ASSERT_EQ(page.params().loop_amount.value(), c.amount);
      EXPECT_EQ(tolvar::loop_is_off(page.params()), c.off) << c.amount;
      for (const char* k : kLoopKnobs) {
        // Shift halfway has no value arc to light (bipolar, from the middle).
        if (std::string(k) != "shift_knob_0") {
          EXPECT_EQ(page.lit(k), !c.off) << k << " at " << c.amount;
        }
        EXPECT_EQ(page.work(k).empty(), c.off) << k << " at " << c.amount;
      }
      EXPECT_FALSE(page.work("loop_knob_0").empty()) << "Amount is never disabled";
      // The two segmented controls stay active.
      const ui::Rect pol = page.h->bounds("loop_polarity");
      page.h->click({pol.x + pol.width * 0.75f, pol.y + pol.height / 2});
      const ui::Rect m = page.h->bounds("loop_mode");
      page.h->click({m.x + m.width * (mode == 0 ? 0.75f : 0.25f), m.y + m.height / 2});
      EXPECT_EQ(page.param_messages().size(), 6u) << "two whole gestures";
      EXPECT_EQ(page.params().loop_polarity.value(), 1);
      EXPECT_EQ(page.params().loop_mode.value(), 1 - mode);
      EXPECT_TRUE(page.gestures().gestures_balanced());
    }
  }
}

TEST(BodyPage, DelayInFreeModeRatioInLockModeAtTheSamePlace) {
  BodyPage page;
  std::vector<ui::Rect> places;
  for (const int32_t mode : {0, 1, 0}) {
    page.set(1, 0.3f, mode);
    places.push_back(page.h->bounds("loop_knob_4"));
    const std::vector<dravik::ParamMessage> sent = page.work("loop_knob_4");
    ASSERT_FALSE(sent.empty());
    host::FloatParam& want = mode == 0 ? page.params().loop_delay : page.params().loop_ratio;
    for (const dravik::ParamMessage& m : sent) EXPECT_TRUE(m.param == host::ParamHandle(want)) << mode;
  }
  EXPECT_EQ(places[0], places[1]);
  EXPECT_EQ(places[0], places[2]);
  for (const char* k : {"loop_knob_3", "loop_knob_5"}) {
    page.set(1, 0.3f, 0);
    const ui::Rect free = page.h->bounds(k);
    page.set(1, 0.3f, 1);
    EXPECT_EQ(page.h->bounds(k), free) << k;
  }
}

TEST(BodyPage, RowIs180HighAtEveryScale) {
  for (const float scale : {1.0f, 1.75f}) {
    BodyPage page(scale);
    const ui::Rect row = page.h->bounds("page");
    EXPECT_EQ(row.height, 180) << scale;
    EXPECT_EQ(row.width, page_window(scale, 0).width - 6) << scale;
    const ui::Rect body = page.h->bounds("body_cell"), loop = page.h->bounds("loop_cell");
    EXPECT_EQ(loop.x - (body.x + body.width), 3) << scale;
    EXPECT_NEAR(body.width / loop.width, 100.0f / 190.0f, 0.01f) << scale;
    EXPECT_EQ(body.y, row.y);
    EXPECT_LE(body.height, 180);
    EXPECT_LE(loop.height, 180);
    // The knobs keep their size; the spacings grow with the scale.
    EXPECT_EQ(page.h->bounds("body_knob_0").width, 56) << scale;
    EXPECT_EQ(page.h->bounds("body_knob_0").y - (page.h->bounds("body_type").y + 28), std::round(12 * scale));
  }
}

TEST(BodyPage, BodyCellSendsOneHoverEnterAndOneHoverLeave) {
  BodyPage page;
  page.set(1, 0.3f, 0);
  std::vector<ui::Point> inside;
  for (const char* part : {"body_type", "body_knob_0", "body_knob_3"}) inside.push_back(centre(page.h->bounds(part)));
  const ui::Rect body = page.h->bounds("body_cell");
  inside.push_back({body.x + body.width - 20, body.y + 11});  // the caption in the title strip
  page.h->move_to(centre(page.h->bounds("loop_knob_2")));
  for (const ui::Point p : inside) page.h->move_to(p);
  EXPECT_EQ(page.app.gui.hovered_section, tolvar::highlight::kBody);
  page.h->move_to(centre(page.h->bounds("loop_knob_1")));
  page.h->move_to(centre(page.h->bounds("shift_knob_2")));
  std::vector<std::string> hovers;
  for (const G& m : page.take()) {
    if (const auto* e = std::get_if<G::HoverEnter>(&m.v)) hovers.push_back("enter " + std::to_string(e->section));
    if (const auto* l = std::get_if<G::HoverLeave>(&m.v)) hovers.push_back("leave " + std::to_string(l->section));
  }
  EXPECT_EQ(hovers, (std::vector<std::string>{"enter 10", "leave 10"}));
  EXPECT_EQ(page.app.gui.hovered_section, tolvar::highlight::kNone);
}

TEST(BodyPage, TitlesCaptionsAndOptionTextsAsWritten) {
  BodyPage page;
  EXPECT_EQ(page.h->texts_in("body_cell"), (std::vector<std::string>{"BODY", "box it radiates through"}));
  const std::vector<std::string> loop = page.h->texts_in("loop_cell");
  for (const char* t : {"LOOP", "output back into the exciter", "SHIFT", "frequency shifter"})
    EXPECT_NE(std::find(loop.begin(), loop.end(), t), loop.end()) << t;
  // The segmented controls draw their own labels.
  using V = std::vector<std::string_view>;
  EXPECT_EQ(V(tolvar::kBodyTypeOptions.begin(), tolvar::kBodyTypeOptions.end()),
            (V{"Off", "Wood", "Metal", "Glass", "Card", "Tube"}));
  EXPECT_EQ(V(tolvar::kLoopPolarityOptions.begin(), tolvar::kLoopPolarityOptions.end()), (V{"+", "\xE2\x88\x92"}));
  EXPECT_EQ(V(tolvar::kLoopModeOptions.begin(), tolvar::kLoopModeOptions.end()), (V{"Free", "Lock to pitch"}));
}

TEST(BodyPage, AmountKnobCarriesTheLoopRouteRing) {
  BodyPage page;
  page.set(1, 0.3f, 0);
  page.h->move_to(centre(page.h->bounds("loop_knob_0")));
  bool hovered = false;
  for (const G& m : page.take())
    if (const auto* mm = std::get_if<G::Modulation>(&m.v))
      if (const auto* c = std::get_if<ostrel::ModulationMessage::HoverControl>(&mm->message.v))
        hovered = c->control == 6;
  EXPECT_TRUE(hovered);
  EXPECT_EQ(page.app.gui.modulation.hovered_control, 6);
}

TEST(BodyPage, Pictures) {
  struct State {
    const char* name;
    int32_t body;
    float loop;
    int32_t mode;
  };
  // Defaults (body Off, loop 0, Lock): every knob but Amount dimmed; then all active in Free mode.
  const State states[] = {{"body_page_defaults", 0, 0.0f, 1}, {"body_page_active", 2, 0.4f, 0}};
  for (const float scale : {1.0f, 1.75f}) {
    for (const State& s : states) {
      BodyPage page(scale);
      page.set(s.body, s.loop, s.mode);
      EXPECT_TRUE(page.h->matches_reference(TOLVAR_REFERENCES, std::string(s.name) + "_" + scale_name(scale)));
    }
  }
}
