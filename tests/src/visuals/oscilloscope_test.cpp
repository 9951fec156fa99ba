#include "src/visuals/oscilloscope.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tolvar {
namespace {

ScopeSnapshot filled(float v) {
  ScopeSnapshot s;
  s.fill(v);
  return s;
}

TEST(ScopeColumns, SilenceIsAThinBarOnTheCentreInEveryColumn) {
  const ui::Rect header(50, 4, 112, 32);  // the header's scope: inner 96 x 16, centre 20
  const std::vector<ui::Rect> bars = scope_columns(filled(0.0f), header);
  ASSERT_EQ(bars.size(), 96u);
  EXPECT_EQ(scope_centre(header), 20.0f);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    EXPECT_EQ(bars[i], ui::Rect(58.0f + static_cast<float>(i), 20.0f, 1.0f, 1.5f)) << i;
  }
}

TEST(ScopeColumns, FullScaleSquareReachesFortyFivePercentWithContinuousEdges) {
  ScopeSnapshot s;
  for (std::size_t k = 0; k < s.size(); ++k) s[k] = (k / 256) % 2 == 0 ? 1.0f : -1.0f;
  const ui::Rect header(0, 4, 112, 32);  // centre 20
  const std::vector<ui::Rect> bars = scope_columns(s, header);
  ASSERT_EQ(bars.size(), 96u);
  const float top = 20.0f - 0.45f * 16.0f;  // 12.8
  const float bottom = 20.0f + 0.45f * 16.0f;
  // Column i covers samples i*1024/96 .. (i+1)*1024/96: column 24 covers 256..266 (all -1); the
  // column before, 245..255 (all +1). The first low column joins the previous high one.
  EXPECT_FLOAT_EQ(bars[0].y, top);
  EXPECT_FLOAT_EQ(bars[0].height, 1.5f);
  EXPECT_FLOAT_EQ(bars[23].y, top);
  EXPECT_FLOAT_EQ(bars[24].y, top);
  EXPECT_FLOAT_EQ(bars[24].y + bars[24].height, bottom);
  EXPECT_FLOAT_EQ(bars[25].y, bottom);
  EXPECT_FLOAT_EQ(bars[25].height, 1.5f);
  EXPECT_FLOAT_EQ(bars[48].y, top);  // samples 512..521 at +1 after 501..511 at -1: joined too
  EXPECT_FLOAT_EQ(bars[48].height, bottom - top);
  float highest = 100.0f, lowest_start = 0.0f;
  for (const ui::Rect& b : bars) {
    highest = std::min(highest, b.y);
    lowest_start = std::max(lowest_start, b.y);
  }
  EXPECT_FLOAT_EQ(highest, top);
  EXPECT_FLOAT_EQ(lowest_start, bottom);
}

TEST(ScopeColumns, SamplesBeyondFullScaleAreClamped) {
  const ui::Rect header(0, 4, 112, 32);
  EXPECT_EQ(scope_columns(filled(3.0f), header), scope_columns(filled(1.0f), header));
  EXPECT_EQ(scope_columns(filled(-40.0f), header), scope_columns(filled(-1.0f), header));
  EXPECT_FLOAT_EQ(scope_columns(filled(0.5f), header)[10].y, 20.0f - 0.5f * 7.2f);
}

TEST(ScopeColumns, NarrowScopeHasOneColumnOverAllSamplesWideOneEmptyColumns) {
  ScopeSnapshot s = filled(0.0f);
  s[1000] = 0.5f;
  s[3] = -1.0f;
  const std::vector<ui::Rect> one = scope_columns(s, ui::Rect(0, 4, 16, 32));
  ASSERT_EQ(one.size(), 1u);
  // Inner 1 x 16: the one bar from +0.5 to -1.
  EXPECT_FLOAT_EQ(one[0].y, 20.0f - 0.5f * 7.2f);
  EXPECT_FLOAT_EQ(one[0].height, 1.5f * 7.2f);
  EXPECT_EQ(scope_columns(s, ui::Rect(0, 4, 4, 32)).size(), 1u);

  // More columns than samples: every even column is empty and sits on the centre, joined to the
  // full-scale sample of the odd column beside it.
  const std::vector<ui::Rect> wide = scope_columns(filled(1.0f), ui::Rect(0, 4, 2064, 32));
  ASSERT_EQ(wide.size(), 2048u);
  EXPECT_EQ(wide[0], ui::Rect(8, 20, 1, 1.5f));    // samples 0 .. 0: none
  EXPECT_EQ(wide[1], ui::Rect(9, 12.8f, 1, 7.2f));  // sample 0, joined down to the centre
  EXPECT_EQ(wide[2], ui::Rect(10, 12.8f, 1, 7.2f)); // none, joined up to sample 0
}

}  // namespace
}  // namespace tolvar
