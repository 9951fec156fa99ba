// The pace of a redraw recipe: the same view is drawn again at the tick nearest to an interval
// after the last frame drawn, whatever drew that frame, and a frame for anything else is never put
// off.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "probe.hpp"

using namespace ui;
using namespace std::chrono_literals;
using probe::Scripted;

namespace {

TEST(AnimationPace, TheSameViewAgainAtItsPaceAndNoOtherFrameLater) {
  int value = 0;
  auto view = [&value](Size) { return Element<int>(text(std::to_string(value)).size(12)); };
  auto update = [&value](int m) {
    value = m;
    return Task<int>::none();
  };
  auto subscription = [] {
    return Subscription<int>::batch(
        {Subscription<int>::redraw_when([](bool refresh) { return refresh; }, 25ms),
         Subscription<int>::events_with([](const Event& e, EventStatus) -> std::optional<int> {
           if (event_as<mouse::ButtonPressed>(e)) return 7;
           return std::nullopt;
         })});
  };
  probe::Harness<int> h(Scripted<int>(view, update, subscription), {120, 40});
  h.window.render_damaged();

  // A host timer of 15 ms; `block` as the refresh flag; a click just before the tick. Whether the
  // tick leaves a frame to draw (then drawn), and whether it is the same view again.
  struct Tick {
    bool drawn, same_view;
  };
  auto tick = [&h](bool block, bool click = false, std::chrono::milliseconds spacing = 15ms) {
    h.window.advance(spacing);
    if (click) h.window.click({10, 10});
    h.window.set_refresh(block);
    h.window.tick();
    const Tick t{h.runtime->needs_redraw(), h.runtime->same_view_again()};
    if (t.drawn) h.window.render_damaged();
    return t;
  };
  std::vector<bool> drawn;
  for (int i = 0; i < 6; ++i) drawn.push_back(tick(true).drawn);
  EXPECT_EQ(drawn, (std::vector<bool>{false, true, false, true, false, true})) << "every second tick";
  EXPECT_FALSE(tick(false).drawn);
  EXPECT_TRUE(tick(false, true).drawn) << "a change is drawn at once, 15 ms after the last frame";
  EXPECT_FALSE(tick(true).drawn) << "and the pace counts from it";
  const Tick again = tick(true);
  EXPECT_TRUE(again.drawn);
  EXPECT_TRUE(again.same_view);
  const Tick click = tick(true, true);
  EXPECT_TRUE(click.drawn) << "a change at a tick the pace would skip";
  EXPECT_FALSE(click.same_view) << "a frame for a change is recorded in full";
  EXPECT_EQ(value, 7);

  // Ticks 20 ms apart: the one at 20 ms is nearer to the 25 ms than the next at 40 ms.
  drawn.clear();
  for (int i = 0; i < 3; ++i) drawn.push_back(tick(true, false, 20ms).drawn);
  EXPECT_EQ(drawn, (std::vector<bool>{true, true, true})) << "every tick of a slower timer";
}

}  // namespace
