// The UI scale: the factor for a window, the scaled sizes, and the thread-local cell around a
// view build.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <thread>

#include "ostrel/src/ui_scale.hpp"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(UiScaleForWindow, SmallerRatioClampedToOneAndThreeQuarters) {
  struct Case {
    float width, height, base_width, base_height, want;
  };
  const Case cases[] = {
      {1100, 700, 1100, 700, 1.0f},
      {1650, 1050, 1100, 700, 1.5f},
      {1650, 700, 1100, 700, 1.0f},  // the smaller ratio
      {2200, 1400, 1100, 700, 1.75f},
      {4400, 2800, 1100, 700, 1.75f},
      {800, 600, 1100, 700, 1.0f},  // never below 1
      {1650, 1050, 0, 700, 1.0f},   // a base side of 0
      {1650, 1050, 1100, 0, 1.0f},
      {1650, 1050, -1100, 700, 1.0f},
      {1375, 1050, 1100, 700, 1.25f},
      {kNaN, 1050, 1100, 700, 1.5f},  // a ratio that is not a number gives way to the other
      {1650, kNaN, 1100, 700, 1.5f},
      {kNaN, kNaN, 1100, 700, 1.0f},
      {kInf, kInf, 1100, 700, 1.0f},  // not finite
      {kInf, 1050, 1100, 700, 1.5f},
      {1650, 1050, kNaN, 700, 1.5f},  // a base that is not a number leaves the other ratio
  };
  for (const Case& c : cases)
    EXPECT_EQ(ostrel::ui_scale_for_window(c.width, c.height, c.base_width, c.base_height), c.want)
        << c.width << " x " << c.height << " on " << c.base_width << " x " << c.base_height;
}

TEST(UiPx, RoundsTheScaledSizeHalvesAwayFromZero) {
  struct Case {
    float scale;
    std::array<float, 6> want;  // 16, 12, 10, 8, 6, 4
  };
  const Case cases[] = {
      {1.0f, {16, 12, 10, 8, 6, 4}},
      {1.25f, {20, 15, 13, 10, 8, 5}},  // 12.5 and 7.5 round up
      {1.5f, {24, 18, 15, 12, 9, 6}},
      {1.75f, {28, 21, 18, 14, 11, 7}},  // 17.5 and 10.5 round up
  };
  for (const Case& c : cases) {
    ostrel::ScopedUiScale scope(c.scale);
    const std::array<float, 6> got{ostrel::ui_px_16(), ostrel::ui_px_12(), ostrel::ui_px_10(),
                                   ostrel::ui_px_8(),  ostrel::ui_px_6(),  ostrel::ui_px_4()};
    EXPECT_EQ(got, c.want) << c.scale;
  }
}

TEST(ScaledView, HoldsTheWindowsScaleOnlyWhileTheViewIsBuilt) {
  EXPECT_EQ(ostrel::ui_scale(), 1.0f);  // until set
  ostrel::ui_scale_cell() = 1.25f;      // a scale set by an outer build
  const float inner = ostrel::scaled_view(ui::Size{1650, 1050}, [] {
    // A nested build on the same thread sees its own scale and gives the outer one back.
    const float nested = ostrel::scaled_view(ui::Size{2200, 1400}, [] { return ostrel::ui_px_8(); });
    EXPECT_EQ(nested, 14.0f);
    return ostrel::ui_px_8();
  });
  EXPECT_EQ(inner, 12.0f);
  EXPECT_EQ(ostrel::ui_scale(), 1.25f);
  ostrel::ui_scale_cell() = 1.0f;
}

TEST(ScaledView, EachThreadHasItsOwnScale) {
  ostrel::ScopedUiScale scope(1.75f);
  float seen = 0, seen_inside = 0;
  std::thread t([&] {
    seen = ostrel::ui_scale();
    seen_inside = ostrel::scaled_view(ui::Size{1650, 1050}, [] { return ostrel::ui_scale(); });
  });
  t.join();
  EXPECT_EQ(seen, 1.0f);
  EXPECT_EQ(seen_inside, 1.5f);
  EXPECT_EQ(ostrel::ui_scale(), 1.75f);
}

}  // namespace
