// The LFO preview as a control of LFO 1's speed: free-rate drags (Begin, Sets, End; right lowers
// the rate), synced drags through the divisions (SetOnce only; right toward "1/32"), Shift, the
// double click, the wheel, the pointer and the cursor. Every test ends with every Begin matched
// by one End on the same parameter.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "ostrel/src/widgets/lfo_preview.hpp"
#include "tests/editor_support/editor_support.hpp"

using dravik::ParamGesture;
using dravik::ParamMessage;
using editor_support::EditorFixture;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using ostrel::LfoPreview;
using Texts = std::vector<std::string>;

namespace {

constexpr ui::Point kMiddle{100, 32};
constexpr ui::Modifiers kShift{true, false, false, false};

class LfoPreviewDrag : public ::testing::Test {
 protected:
  LfoPreviewDrag() { open(); }
  ~LfoPreviewDrag() override { EXPECT_TRUE(fx.gui.gestures_balanced()); }

  dravik::LfoParams& lfo() { return fx.params().lfo1; }
  LfoPreview preview() { return LfoPreview().rate_param(&lfo().rate).sync_param(&lfo().sync).rate(1); }
  void open() {
    h = std::make_unique<ViewHarness<ParamMessage>>([this] { return preview(); }, ViewOptions{{200, 64}},
                                                    fx.applier());
    h->pointer().place(ui::ScreenPoint{500, 500});
  }
  // Tracking drags: the motion since the last event, the pointer stays visible.
  void without_lock() { h->pointer().place(std::nullopt); }
  // A locked drag sees each move as an offset from the press; the server then reports the
  // pointer back at the press position.
  void locked_move(float dx, ui::Modifiers mods = {}) {
    h->move_to({kMiddle.x + dx, kMiddle.y}, mods);
    h->move_to(kMiddle, mods);
  }
  // A fresh press (no double click with the last one).
  void press() {
    h->advance(std::chrono::seconds(1));
    h->press_at(kMiddle);
  }

  float rate_norm() { return lfo().rate.unmodulated_normalized(); }
  void set_division(int32_t d) { lfo().sync.set_plain(d); }

  // "Begin rate", "Set rate 0.4", "End rate", "SetOnce sync 7" (the division for the sync).
  Texts taken() {
    Texts out;
    for (const ParamMessage& m : h->take_messages()) {
      static const char* const kNames[] = {"Begin", "Set", "End", "SetOnce"};
      std::string t = kNames[static_cast<int>(m.gesture)];
      const bool sync = m.param == host::ParamHandle(lfo().sync);
      t += sync ? " sync" : m.param == host::ParamHandle(lfo().rate) ? " rate" : " ?";
      if (m.gesture == ParamGesture::Set || m.gesture == ParamGesture::SetOnce) {
        char buf[32];
        if (sync) std::snprintf(buf, sizeof buf, " %d", static_cast<int>(std::lround(m.value * 12)));
        else std::snprintf(buf, sizeof buf, " %.4f", m.value);
        t += buf;
      }
      out.push_back(t);
    }
    return out;
  }
  static std::string set_rate(float normalized) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Set rate %.4f", normalized);
    return buf;
  }

  EditorFixture fx;
  std::unique_ptr<ViewHarness<ParamMessage>> h;
};

TEST_F(LfoPreviewDrag, AFreeRateDragMovesTheRateThreeHundredPixelsForTheRange) {
  without_lock();
  const float start = rate_norm();
  press();
  h->move_to({130, 32});  // right lowers the rate
  h->move_to({70, 40});   // only the horizontal motion counts
  h->move_to({70, 40});
  h->release();
  EXPECT_EQ(taken(), (Texts{"Begin rate", set_rate(start - 0.1f), set_rate(start + 0.1f), "End rate"}));
  EXPECT_EQ(h->pointer().display_count, 0);
  EXPECT_TRUE(h->pointer().warps.empty());

  // Shift: a fifth of the speed.
  const float now = rate_norm();
  press();
  h->move_to({130, 32}, kShift);
  h->release();
  EXPECT_EQ(taken(), (Texts{"Begin rate", set_rate(now - 0.02f), "End rate"}));
}

TEST_F(LfoPreviewDrag, AMouseDragHidesThePointerOnceAndPutsItBack) {
  const float start = rate_norm();
  press();
  EXPECT_TRUE(h->pointer().hidden);
  EXPECT_EQ(h->window().runtime().mouse_interaction(), ui::MouseInteraction::Hidden);
  locked_move(-15);
  locked_move(-15);
  h->release();
  EXPECT_EQ(taken(), (Texts{"Begin rate", set_rate(start + 0.05f), set_rate(start + 0.1f), "End rate"}));
  EXPECT_EQ(h->pointer().warps, (std::vector<ui::ScreenPoint>(2, ui::ScreenPoint{500, 500})));
  EXPECT_EQ(h->pointer().display_count, 0);
  EXPECT_FALSE(h->pointer().hidden);
}

TEST_F(LfoPreviewDrag, TheRateStaysWithinItsRange) {
  without_lock();
  press();
  h->move_to({-1000, 32});  // far left: the top of the range
  h->move_to({-1100, 32});  // no further
  h->move_to({-1010, 32});  // the accumulator was clamped: back down at once
  h->release();
  EXPECT_EQ(taken(), (Texts{"Begin rate", set_rate(1), set_rate(0.7f), "End rate"}));
}

TEST_F(LfoPreviewDrag, ASyncedDragStepsThroughTheDivisions) {
  without_lock();
  set_division(5);  // "1/4"
  press();
  struct Step {
    float dx;
    Texts want;
  };
  const Step steps[] = {
      {11, {}},              // 5.458 rounds to 5
      {1, {"SetOnce sync 6"}},  // 5.5 rounds away from zero
      {24, {"SetOnce sync 7"}},
      {240, {"SetOnce sync 12"}},  // 17 is kept as "1/32"
      {-24, {}},             // 16: still past "1/32"
      {-96, {}},             // 12
      {-1, {"SetOnce sync 11"}},
  };
  float x = kMiddle.x;
  for (const Step& s : steps) {
    x += s.dx;
    h->move_to({x, 32});
    EXPECT_EQ(taken(), s.want) << s.dx;
  }
  h->release();
  EXPECT_TRUE(taken().empty());  // no Begin or End for a synced drag

  // Shift: 120 px per division.
  press();
  h->move_to({160, 32}, kShift);
  h->move_to({159, 32}, kShift);
  h->release();
  EXPECT_EQ(taken(), (Texts{"SetOnce sync 12", "SetOnce sync 11"}));
}

TEST_F(LfoPreviewDrag, WhatADragMovesIsDecidedAtThePress) {
  without_lock();
  // Free at the press; the host switches to a division mid-drag, and later the view loses the
  // rate parameter: the drag still moves the rate and ends on it.
  const float start = rate_norm();
  press();
  h->move_to({115, 32});
  set_division(5);
  h->move_to({130, 32});
  h->set_view([] { return LfoPreview(); });
  h->move_to({145, 32});
  h->release();
  EXPECT_EQ(taken(), (Texts{"Begin rate", set_rate(start - 0.05f), set_rate(start - 0.1f), set_rate(start - 0.15f),
                            "End rate"}));
  EXPECT_EQ(lfo().sync.value(), 5);

  // Synced at the press; the host goes back to the free rate: still divisions, never a stray End.
  h->set_view([this] { return preview(); });
  press();
  set_division(0);
  h->move_to({112, 32});
  h->release();
  EXPECT_EQ(taken(), (Texts{"SetOnce sync 6"}));
}

TEST_F(LfoPreviewDrag, APressWithoutAReleaseEndsTheOpenDragFirst) {
  without_lock();
  const float start = rate_norm();
  press();
  h->move_to({130, 32});
  h->advance(std::chrono::seconds(1));
  h->press();  // the release never came
  h->release();
  EXPECT_EQ(taken(), (Texts{"Begin rate", set_rate(start - 0.1f), "End rate", "Begin rate", "End rate"}));
}

TEST_F(LfoPreviewDrag, ADoubleClickResetsTheRateAndStartsNoDrag) {
  for (int32_t division : {0, 5}) {
    set_division(division);
    lfo().rate.set_plain(7.0f, 0.0f);
    const float default_norm = host::float_range_normalize(lfo().rate.range(), lfo().rate.default_value());
    h->advance(std::chrono::seconds(1));
    h->double_click(kMiddle);
    Texts want{"Begin rate", set_rate(default_norm), "End rate"};  // the rate, even while synced
    if (division == 0) want.insert(want.begin(), {"Begin rate", "End rate"});  // the first click's drag
    EXPECT_EQ(taken(), want) << division;
    h->move_to({150, 32});  // no drag open
    EXPECT_TRUE(taken().empty());
    EXPECT_EQ(h->pointer().display_count, 0);
    EXPECT_EQ(lfo().sync.value(), division);
  }
}

TEST_F(LfoPreviewDrag, TheWheel) {
  struct Case {
    int32_t division;
    ui::ScrollDelta delta;
    Texts want;  // for the free rate: the change of the normalised rate in place of a value
  };
  using U = ui::ScrollDelta::Unit;
  const Case cases[] = {
      {0, {U::Lines, 0, 1}, {"Begin rate", "+0.02", "End rate"}},  // up raises the rate
      {0, {U::Pixels, 0, -40}, {"Begin rate", "-0.04", "End rate"}},  // 20 px per line
      {0, {U::Lines, 3, 0}, {"Begin rate", "End rate"}},
      {5, {U::Lines, 0, 1}, {"SetOnce sync 4"}},   // up toward "4/1"
      {5, {U::Lines, 0, -2}, {"SetOnce sync 6"}},  // one division whatever the amount
      {5, {U::Pixels, 0, 5}, {"SetOnce sync 4"}},
      {5, {U::Lines, 0.5f, 0}, {}},                // no vertical motion
      {1, {U::Lines, 0, 1}, {}},                   // "4/1" stays: never "Hz"
      {12, {U::Lines, 0, -1}, {}},
  };
  for (const Case& c : cases) {
    set_division(c.division);
    lfo().rate.set_plain(2.0f, 0.0f);
    const float before = rate_norm();
    h->move_to(kMiddle);
    h->window().inject(ui::mouse::WheelScrolled{c.delta});
    Texts got = taken();
    if (c.division == 0 && got.size() == 3) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%+.2f", rate_norm() - before);
      got[1] = buf;
    }
    EXPECT_EQ(got, c.want) << c.division << " " << c.delta.x << "," << c.delta.y;
  }
  // Ignored outside the bounds and while a drag is open.
  set_division(0);
  h->move_to({100, 70});
  h->wheel_lines(0, 1);
  without_lock();
  press();
  h->wheel_lines(0, 1);
  h->release();
  EXPECT_EQ(taken(), (Texts{"Begin rate", "End rate"}));
}

TEST_F(LfoPreviewDrag, WithoutARateParameterItOnlyDraws) {
  h->set_view([] { return LfoPreview().rate(3).shape(2); });
  press();
  h->move_to({150, 32});
  h->release();
  h->double_click(kMiddle);
  h->wheel_lines(0, 1);
  EXPECT_TRUE(taken().empty());
  EXPECT_FALSE(h->pointer().hidden);
  EXPECT_EQ(h->window().runtime().mouse_interaction(), ui::MouseInteraction::Inherit);
}

TEST_F(LfoPreviewDrag, TheCursor) {
  auto cursor = [&] { return h->window().runtime().mouse_interaction(); };
  h->move_to(kMiddle);
  EXPECT_EQ(cursor(), ui::MouseInteraction::ResizingHorizontally);
  h->move_to({100, 70});
  EXPECT_EQ(cursor(), ui::MouseInteraction::Inherit);
  without_lock();
  press();
  h->move_to({100, 70});  // a drag open in tracking mode keeps the arrow off the bounds
  EXPECT_EQ(cursor(), ui::MouseInteraction::ResizingHorizontally);
  h->release();
  taken();
}

TEST(LfoPreviewGone, APreviewGoneMidDragEndsItsGestureAndShowsThePointer) {
  struct Case {
    const char* what;
    int32_t division;
    bool released;
    bool close_window;  // else the page is rebuilt without it
    Texts want;  // what the GUI context saw
  };
  const Case cases[] = {
      {"free drag", 0, false, false, {"Begin lfo1_rate", "End lfo1_rate"}},
      {"window closed", 0, false, true, {"Begin lfo1_rate", "End lfo1_rate"}},
      {"synced drag", 5, false, false, {}},
      {"after the release", 0, true, false, {"Begin lfo1_rate", "End lfo1_rate"}},
  };
  for (const Case& c : cases) {
    EditorFixture fx;
    dravik::LfoParams& lfo = fx.params().lfo1;
    lfo.sync.set_plain(c.division);
    auto h = std::make_unique<ViewHarness<ParamMessage>>(
        [&] {
          return LfoPreview().rate_param(&lfo.rate).sync_param(&lfo.sync).end_when_gone(
              [&](const ParamMessage& m) { fx.gui.apply(m); });
        },
        ViewOptions{{200, 64}}, fx.applier());
    h->pointer().place(ui::ScreenPoint{500, 500});
    h->press_at(kMiddle);
    ASSERT_TRUE(h->pointer().hidden);
    if (c.released) h->release();
    if (!c.close_window) {
      h->set_view([] { return ui::Element<ParamMessage>(ui::Space::with_width(ui::Length::fixed(10))); });
      EXPECT_FALSE(h->pointer().hidden) << c.what;
      EXPECT_EQ(h->pointer().display_count, 0) << c.what;
    }
    h.reset();
    EXPECT_EQ(fx.gui.call_texts(), c.want) << c.what;
    EXPECT_TRUE(fx.gui.gestures_balanced()) << c.what;
  }
}

}  // namespace
