#include "src/visuals/ring_graph.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "src/params/params.hpp"

namespace tolvar {
namespace {

// The level in dB that a curve point's height stands for (clamped to 0 .. -48).
float db_at(const ui::Point& p, const ui::Rect& plot) { return -48.0f * (p.y - plot.y) / plot.height; }

TEST(RingGraph, PlotAreaAndTimeLabels) {
  const ui::Rect bounds(10, 20, 316, 100);
  const ui::Rect plot = ring_plot_area(bounds);
  EXPECT_EQ(plot, ui::Rect(18, 28, 300, 78));
  const float expected[] = {21, 121, 221, 307};  // "3 s" stops 19 px inside the right edge
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(ring_time_label_x(bounds, k), expected[k]) << k;
  // A narrow widget keeps the last label inside; the plot does not collapse below 1 x 1.
  const ui::Rect narrow(0, 0, 40, 30);
  EXPECT_FLOAT_EQ(narrow.right() - ring_time_label_x(narrow, 3), 19.0f);
  EXPECT_FLOAT_EQ(ring_time_label_x(narrow, 2), 40 - 22 + 3);  // 8 + 16 is past the limit too
  EXPECT_FLOAT_EQ(ring_time_label_x(narrow, 1), 8 + 8 + 3);
  EXPECT_EQ(ring_plot_area(ui::Rect(0, 0, 10, 10)), ui::Rect(8, 8, 1, 1));
}

TEST(RingCurve, InstantAttackEndsAtTheFirstStepBelowTheFloor) {
  const ui::Rect plot(0, 0, 298, 100);  // 149 steps of 3/149 s
  const RingPoint mode{1.0f, 0.0f, 1.0f, 1.0f};  // rings 1 s for 60 dB: -48 dB at 0.8 s
  const std::vector<ui::Point> curve = ring_curve(mode, 1.0f, 0.0f, plot);
  // 0.8 s falls between steps 39 and 40: step 40 is the first below -48 dB and the last point.
  ASSERT_EQ(curve.size(), 41u);
  EXPECT_EQ(curve.front().y, 0.0f);  // full level at once
  EXPECT_EQ(curve.front().x, 0.0f);
  for (std::size_t j = 0; j < curve.size(); ++j) {
    const float t = 3.0f * static_cast<float>(j) / 149.0f;
    EXPECT_NEAR(curve[j].x, 298.0f * t / 3.0f, 1e-3f);
    if (j < 40) {
      EXPECT_NEAR(db_at(curve[j], plot), -60.0f * t, 1e-3f) << j;
    }
  }
  EXPECT_EQ(curve.back().y, 100.0f);

  // Half the loudest amplitude starts 6 dB down.
  EXPECT_NEAR(db_at(ring_curve(mode, 0.5f, 0.0f, plot).front(), plot), -6.0206f, 1e-3f);
}

TEST(RingCurve, QuietModeRunsAlongTheBottomToTheEnd) {
  const ui::Rect plot(0, 0, 100, 50);
  const std::vector<ui::Point> curve = ring_curve({1e-3f, 0.0f, 1.0f, 5.0f}, 1e-3f, 0.0f, plot);
  ASSERT_EQ(curve.size(), 51u);
  for (const ui::Point& p : curve) EXPECT_EQ(p.y, 50.0f);
  EXPECT_EQ(curve.back().x, 100.0f);
}

TEST(RingCurve, SlowOnsetRisesFromTheBottomAndStaysInTheCurve) {
  const ui::Rect plot(0, 0, 200, 48);  // 1 pixel per dB
  const RingPoint mode{1.0f, 0.2f, 2.0f, 8.0f};
  const std::vector<ui::Point> curve = ring_curve(mode, 1.0f, 0.0f, plot);
  ASSERT_EQ(curve.size(), 101u);  // never falls below -48 dB after rising
  EXPECT_EQ(curve[0].y, 48.0f);   // onset 0 at t = 0
  const float t = 0.6f;           // step 20
  const float level = std::pow(1.0f - std::exp(-t / 0.2f), 2.0f) * std::pow(10.0f, -3.0f * t / 8.0f);
  EXPECT_NEAR(db_at(curve[20], plot), 20.0f * std::log10(level), 1e-3f);
}

TEST(RingCurve, ReleaseBendsDownAfterOnePointFiveSeconds) {
  const ui::Rect plot(0, 0, 600, 480);
  const RingPoint mode{1.0f, 0.0f, 1.0f, 20.0f};
  const std::vector<ui::Point> held = ring_curve(mode, 1.0f, 0.0f, plot);
  const std::vector<ui::Point> released = ring_curve(mode, 1.0f, 10.0f, plot);
  ASSERT_EQ(held.size(), 301u);
  // Equal up to 1.5 s (step 150), then the release rate takes over.
  for (std::size_t j = 0; j <= 150; ++j) EXPECT_EQ(held[j].y, released[j].y) << j;
  const float d2 = 1.0f / (1.0f / 20.0f + 10.0f);
  const float t = 1.55f;  // step 155
  const float db = -60.0f * 1.5f / 20.0f - 60.0f * (t - 1.5f) / d2;
  ASSERT_GT(released.size(), 155u);
  EXPECT_NEAR(db_at(released[155], plot), db, 1e-2f);
  EXPECT_NEAR(db_at(held[155], plot), -60.0f * t / 20.0f, 1e-3f);
  EXPECT_LT(released.size(), held.size());
}

TEST(RingGraph, MainPageValues) {
  auto p = std::make_unique<TolvarParams>();
  p->release_damp.set_plain(0.5f, 0.0f);
  const RingGraph graph = main_page_ring_graph(*p, 261.63f, highlight::kDecay);
  EXPECT_FLOAT_EQ(graph.release_rate, 10.0f);
  EXPECT_TRUE(graph.decay_highlighted);
  EXPECT_EQ(graph.points.size(), 8u);
  EXPECT_FALSE(main_page_ring_graph(*p, 261.63f, highlight::kAttack).decay_highlighted);
}

TEST(PreviewTrim, CutsAQuarterPastTheLastAudibleSampleNeverBelow96) {
  const struct {
    std::size_t last;  // index of the last sample above 1 % of the peak
    std::size_t length;
  } rows[] = {{0, 96}, {70, 96}, {71, 96}, {72, 98}, {400, 508}, {760, 958}, {762, 960}, {959, 960}};
  for (const auto& row : rows) {
    std::vector<float> s(960, 0.0f);
    for (std::size_t i = row.last + 1; i < s.size(); ++i) s[i] = 0.01f;  // exactly 1 %: inaudible
    if (row.last > 0) s[row.last] = 0.02f;
    s[0] = -1.0f;
    trim_preview_tail(s);
    EXPECT_EQ(s.size(), row.length) << row.last;
  }
  std::vector<float> zero(960, 0.0f);
  trim_preview_tail(zero);
  EXPECT_EQ(zero.size(), 960u);
}

TEST(ExcitePreview, SilentNoiseKeepsAllSamplesAndDrawsAFlatLine) {
  auto p = std::make_unique<TolvarParams>();
  p->exciter.set_plain(7);  // Noise
  p->level.set_plain(0.0f, 0.0f);
  const std::vector<float> s = excite_preview(*p, 20.0f);
  ASSERT_EQ(s.size(), 960u);
  for (float x : s) EXPECT_EQ(x, 0.0f);
  const ui::Rect bounds(0, 0, 216, 36);
  const ExciteTrace trace = excite_trace(s, 0.25f, bounds);
  EXPECT_EQ(trace.centre, 18.0f);
  ASSERT_EQ(trace.points.size(), 201u);
  for (const ui::Point& pt : trace.points) EXPECT_EQ(pt.y, 18.0f);
  EXPECT_TRUE(trace.bars.empty());
  EXPECT_EQ(trace.points.front().x, 8.0f);
  EXPECT_EQ(trace.points.back().x, 208.0f);
}

TEST(ExcitePreview, ContactExcitersReachFullHeightGeneratorsShowTheirLevel) {
  auto p = std::make_unique<TolvarParams>();
  const ui::Rect bounds(0, 0, 216, 36);  // inner height 20: full height is 10 from the centre
  auto reach = [&](const std::vector<float>& s) {
    float r = 0.0f;
    for (const ui::Point& pt : excite_trace(s, 0.25f, bounds).points) r = std::fmax(r, std::fabs(pt.y - 18.0f));
    return r;
  };
  for (int32_t kind : {1, 2, 3, 4, 5}) {  // Mallet, Pluck, Bow, Scrape, Reed
    p->exciter.set_plain(kind);
    p->level.set_plain(0.1f, 0.0f);
    const std::vector<float> s = excite_preview(*p, 20.0f);
    ASSERT_GE(s.size(), 96u) << kind;
    ASSERT_LE(s.size(), 960u) << kind;
    float peak = 0.0f;
    for (float x : s) peak = std::fmax(peak, std::fabs(x));
    EXPECT_FLOAT_EQ(peak, 1.0f) << kind;
    EXPECT_GT(reach(s), 9.0f) << kind;  // the trace is sampled per column: close to the peak
  }
  for (int32_t kind : {0, 6, 7}) {  // Impulse, Air, Noise
    p->exciter.set_plain(kind);
    p->level.set_plain(0.02f, 0.0f);
    const std::vector<float> s = excite_preview(*p, 20.0f);
    float peak = 0.0f;
    for (float x : s) peak = std::fmax(peak, std::fabs(x));
    EXPECT_GT(peak, 0.0f) << kind;
    EXPECT_LT(peak, 0.25f) << kind;
    EXPECT_LT(reach(s), 10.0f * peak / 0.25f + 1e-3f) << kind;
    // The same settings draw the same signal.
    EXPECT_EQ(excite_preview(*p, 20.0f), s) << kind;
  }
}

TEST(ExcitePreview, ImpulseDiesOutAndIsTrimmed) {
  auto p = std::make_unique<TolvarParams>();
  p->exciter.set_plain(0);
  p->hardness.set_plain(1.0f, 0.0f);
  const std::vector<float> s = excite_preview(*p, 20.0f);
  EXPECT_GE(s.size(), 96u);
  EXPECT_LT(s.size(), 960u);
}

TEST(ExciteTrace, ColumnsInterpolateAndBarsReachTheTrace) {
  const std::vector<float> s = {0.0f, 1.0f, -1.0f};
  const ui::Rect bounds(100, 50, 20, 26);  // inner 4 x 10, centre 63
  const ExciteTrace trace = excite_trace(s, 0.25f, bounds);
  ASSERT_EQ(trace.points.size(), 5u);
  const float ys[] = {63, 60.5f, 58, 63, 68};  // F = 0, 0.5, 1, 1.5, 2
  for (std::size_t j = 0; j < 5; ++j) {
    EXPECT_EQ(trace.points[j].x, 108.0f + static_cast<float>(j));
    EXPECT_FLOAT_EQ(trace.points[j].y, ys[j]) << j;
  }
  // Bars for the columns before the last, where the trace is more than half a pixel off centre.
  ASSERT_EQ(trace.bars.size(), 2u);
  EXPECT_EQ(trace.bars[0], ui::Rect(109, 60.5f, 1, 2.5f));
  EXPECT_EQ(trace.bars[1], ui::Rect(110, 58, 1, 5));
  EXPECT_TRUE(excite_trace({0.5f}, 0.25f, bounds).points.empty());
  // A quiet signal is scaled to the peak floor, a loud one to its peak.
  EXPECT_FLOAT_EQ(excite_trace({0.0f, 0.125f}, 0.25f, bounds).points.back().y, 63.0f - 2.5f);
  EXPECT_FLOAT_EQ(excite_trace({0.0f, 2.0f}, 0.25f, bounds).points.back().y, 58.0f);
}

}  // namespace
}  // namespace tolvar
