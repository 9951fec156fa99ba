// The distortion display: its layout (with the floors of a very small widget), the transfer
// curve, the harmonics (levels, titles and colours) and the filter curves with their legend.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "dravik/src/effects/distortion.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/distortion_view.hpp"
#include "tests/editor_support/editor_support.hpp"
#include "tests/ostrel/effect_displays/test_support.hpp"
#include "tests/ostrel/effect_displays_2/colour_checks.hpp"

using dravik::ParamMessage;
using editor_support::Rgba8;
using editor_support::ViewHarness;
using ostrel::DistortionView;

namespace {

using colour_checks::same_colour;

constexpr uint8_t kSoft = 0, kHard = 1, kFold = 2;

DistortionView view(uint8_t shape, float drive, float bias) {
  DistortionView v;
  v.shape = shape;
  v.drive = drive;
  v.bias = bias;
  v.tone = 1.0f;  // no tone low-pass: the harmonics are the shaper's own
  return v;
}

// Bounds whose inner area is 584 × 264: side 233.6, column 310.4 wide from x = 273.6.
const ui::Rect kBounds{0, 0, 600, 280};

const ostrel::DisplayLabel* find_label(const std::vector<ostrel::DisplayLabel>& labels, const std::string& text) {
  for (const auto& l : labels)
    if (l.text == text) return &l;
  return nullptr;
}

TEST(DistortionScene, Layout) {
  const auto s = ostrel::distortion_scene(view(kSoft, 2, 0), kBounds);
  EXPECT_EQ(s.inner, ui::Rect(8, 8, 584, 264));
  // Side min(264 − 24, 0.4 × 584) = 233.6, centred in the inner height.
  EXPECT_FLOAT_EQ(s.square.x, 16.0f);
  EXPECT_FLOAT_EQ(s.square.width, 233.6f);
  EXPECT_FLOAT_EQ(s.square.height, 233.6f);
  EXPECT_FLOAT_EQ(s.square.y, 23.2f);
  // The column: 24 px right of the square, 8 px in from the inner right edge.
  EXPECT_FLOAT_EQ(s.waves.x, 273.6f);
  EXPECT_NEAR(s.waves.width, 310.4f, 1e-4f);
  // In and out from iy + 14, 0.22 of (ih − 12) high; the bars 24 px lower, 0.26 of it; the
  // filters 34 px below the baseline down to 14 px above the inner bottom.
  EXPECT_FLOAT_EQ(s.waves.y, 22.0f);
  EXPECT_NEAR(s.waves.height, 55.44f, 1e-4f);
  EXPECT_NEAR(s.harmonics.y, 101.44f, 1e-4f);
  EXPECT_NEAR(s.harmonics.height, 65.52f, 1e-4f);
  EXPECT_NEAR(s.filters.y, 200.96f, 1e-3f);
  EXPECT_NEAR(s.filters.height, 57.04f, 1e-3f);
  EXPECT_EQ(s.transfer.size(), 121u);
  EXPECT_EQ(s.input_wave.size(), 121u);
  EXPECT_EQ(s.output_wave.size(), 121u);
  // The filter curves: one point every 2 px below the column's 310 whole pixels.
  EXPECT_EQ(s.low_cut_curve.size(), 155u);
  EXPECT_EQ(s.tone_curve.size(), 155u);
  EXPECT_FLOAT_EQ(s.tone_curve.back().x, 273.6f + 308.0f);
  // 100 Hz, 1 kHz and 10 kHz at their places on the log axis, labelled under the plot.
  const float fractions[] = {0.23299f, 0.56632f, 0.89966f};
  const char* names[] = {"100", "1k", "10k"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(s.frequency_lines[i], 273.6f + fractions[i] * 310.4f, 0.01f) << names[i];
    const auto* l = find_label(s.labels, names[i]);
    ASSERT_NE(l, nullptr) << names[i];
    EXPECT_NEAR(l->at.x, s.frequency_lines[i], 1e-4f);
    EXPECT_NEAR(l->at.y, 200.96f + 57.04f + 8.0f, 1e-3f);
    EXPECT_EQ(l->align, ui::HAlign::Center);
  }
  const struct {
    const char* text;
    float x, y;
  } titles[] = {{"transfer", 20.0f, 31.2f}, {"in and out", 273.6f, 14.0f}, {"harmonics", 273.6f, 91.44f},
                {"filters", 273.6f, 190.96f}};
  for (const auto& t : titles) {
    const auto* l = find_label(s.labels, t.text);
    ASSERT_NE(l, nullptr) << t.text;
    EXPECT_NEAR(l->at.x, t.x, 1e-3f) << t.text;
    EXPECT_NEAR(l->at.y, t.y, 1e-3f) << t.text;
    EXPECT_EQ(l->align, ui::HAlign::Left) << t.text;
    EXPECT_EQ(l->colour, ostrel::DISPLAY_TITLE) << t.text;
  }
}

TEST(DistortionScene, SmallWidgetKeepsItsFloors) {
  // Inner 24 × 14: the square would be −10 px, the column 4 px wide from its left edge.
  for (const ui::Rect bounds : {ui::Rect{0, 0, 40, 30}, ui::Rect{0, 0, 0, 0}, ui::Rect{5, 5, 17, 200}}) {
    const auto s = ostrel::distortion_scene(view(kFold, 5, 0.2f), bounds);
    EXPECT_FLOAT_EQ(s.square.width, 20.0f);
    EXPECT_GE(s.waves.width, 20.0f);
    EXPECT_GE(s.filters.height, 20.0f);
    EXPECT_EQ(s.low_cut_curve.size(), 10u) << "20 px: offsets 0 .. 18";
  }
  const auto s = ostrel::distortion_scene(view(kFold, 5, 0.2f), {0, 0, 40, 30});
  EXPECT_FLOAT_EQ(s.waves.x, 60.0f);
  EXPECT_FLOAT_EQ(s.waves.width, 20.0f);
  EXPECT_FLOAT_EQ(s.filters.height, 20.0f);
}

TEST(DistortionScene, HardShapeAtDriveOneLiesOnTheIdentityDiagonal) {
  // Drive below 1 draws as drive 1.
  for (float drive : {1.0f, 0.5f, 0.0f, -3.0f}) {
    const auto s = ostrel::distortion_scene(view(kHard, drive, 0.0f), kBounds);
    const ui::Rect& sq = s.square;
    for (const ui::Point p : s.transfer) EXPECT_NEAR(p.y, sq.y + sq.height - (p.x - sq.x), 1e-3f) << drive;
    EXPECT_FLOAT_EQ(s.transfer.front().x, sq.x);
    EXPECT_NEAR(s.transfer.back().x, sq.x + sq.width, 1e-4f);
  }
  // Elsewhere the curve leaves it: a soft drive of 4 bends it well above at x = 0.25.
  const auto soft = ostrel::distortion_scene(view(kSoft, 4, 0.0f), kBounds);
  const ui::Point p = soft.transfer[75];  // x = 75 / 60 − 1 = 0.25
  EXPECT_NEAR(p.y, soft.square.y + (1.0f - (std::tanh(1.0f) + 1.0f) / 2.0f) * soft.square.height, 1e-3f);
}

TEST(DistortionScene, InAndOutWaves) {
  const auto s = ostrel::distortion_scene(view(kSoft, 3, 0.0f), kBounds);
  const float middle = 22.0f + 55.44f / 2.0f, amplitude = 0.45f * 55.44f;
  // Two periods: the input's peaks at i = 15 and 75, troughs at 45 and 105.
  EXPECT_NEAR(s.input_wave[15].y, middle - amplitude, 1e-3f);
  EXPECT_NEAR(s.input_wave[45].y, middle + amplitude, 1e-3f);
  EXPECT_NEAR(s.input_wave[75].y, middle - amplitude, 1e-3f);
  EXPECT_NEAR(s.input_wave[0].y, middle, 1e-3f);
  EXPECT_NEAR(s.output_wave[15].y, middle - amplitude * std::tanh(3.0f), 1e-3f);
  EXPECT_FLOAT_EQ(s.output_wave[120].x, 273.6f + 310.4f);
  // A shaped value beyond ±1 (bias removed, so up to 2) is drawn at ±1.
  const auto biased = ostrel::distortion_scene(view(kHard, 8, -0.9f), kBounds);
  for (const ui::Point p : biased.output_wave) EXPECT_GE(p.y, middle - amplitude - 1e-3f);
  EXPECT_NEAR(biased.output_wave[15].y, middle - amplitude, 1e-3f);
}

TEST(DistortionHarmonics, LevelsAgainstFourierSeries) {
  // Unshaped (Hard, drive 1): a pure sine, one harmonic of amplitude 1.
  const auto pure = ostrel::distortion_harmonic_levels(view(kHard, 1, 0));
  EXPECT_NEAR(pure[0], 1.0f, 1e-4f);
  for (size_t k = 2; k <= 15; ++k) EXPECT_NEAR(pure[k - 1], 0.0f, 1e-4f) << k;
  // Hard at drive 20: nearly a square wave whose edges rise over a = asin(1/20), so harmonic k
  // has about (4 / πk) × sin(ka) / (ka), and no even ones.
  const auto square = ostrel::distortion_harmonic_levels(view(kHard, 20, 0));
  const float a = std::asin(1.0f / 20.0f);
  for (int k : {1, 3, 5, 7}) {
    const float kf = static_cast<float>(k);
    EXPECT_NEAR(square[k - 1], 4.0f / (std::numbers::pi_v<float> * kf) * std::sin(kf * a) / (kf * a), 0.01f) << k;
  }
  for (int k : {2, 4, 6}) EXPECT_NEAR(square[k - 1], 0.0f, 1e-4f) << k;
  // A bias makes even harmonics.
  EXPECT_GT(ostrel::distortion_harmonic_levels(view(kHard, 1, 0.5f))[1], 0.05f);
}

TEST(DistortionHarmonics, WeightedByTheToneStageAt440HzTimesK) {
  auto dark = view(kHard, 20, 0);
  dark.tone = 0.0f;
  dark.presence = 9.0f;
  const auto bright = ostrel::distortion_harmonic_levels(view(kHard, 20, 0));
  const auto weighted = ostrel::distortion_harmonic_levels(dark);
  for (int k : {1, 3, 5, 9, 15}) {
    const float gain = dravik::tone_filter_magnitude(0.0f, 9.0f, 440.0f * static_cast<float>(k), 48000.0f) /
                       dravik::tone_filter_magnitude(1.0f, 0.0f, 440.0f * static_cast<float>(k), 48000.0f);
    EXPECT_NEAR(weighted[k - 1], bright[k - 1] * gain, 1e-4f) << k;
  }
}

TEST(DistortionHarmonics, TitleAndEvenColoursFollowTheBias) {
  struct Case {
    float bias;
    bool cyan;
  };
  for (const Case c : {Case{0.0f, false}, Case{0.01f, false}, Case{-0.01f, false}, Case{0.0101f, true},
                       Case{-0.3f, true}, Case{0.9f, true}}) {
    const auto s = ostrel::distortion_scene(view(kHard, 4, c.bias), kBounds);
    const char* title = c.cyan ? "harmonics (even in cyan)" : "harmonics";
    EXPECT_NE(find_label(s.labels, title), nullptr) << c.bias;
    EXPECT_EQ(find_label(s.labels, c.cyan ? "harmonics" : "harmonics (even in cyan)"), nullptr) << c.bias;
    for (size_t k = 2; k <= 15; ++k) {
      const ui::Color want = (c.cyan && k % 2 == 0) ? ostrel::DISPLAY_CYAN : ostrel::ACCENT;
      const ui::Color got = s.bars[k - 1].colour;
      EXPECT_TRUE(same_colour(got.with_alpha(1.0f), want)) << c.bias << " harmonic " << k;
      const float v = s.levels[k - 1];
      EXPECT_NEAR(got.a, 0.35f + 0.65f * std::min(2.0f * v, 1.0f), 1e-5f) << c.bias << " harmonic " << k;
    }
  }
}

TEST(DistortionHarmonics, BarsFundamentalGreyAbsentOnesOnePixel) {
  const auto s = ostrel::distortion_scene(view(kHard, 1, 0), kBounds);
  const float baseline = 101.44f + 65.52f, slot = 310.4f / 15.0f;
  // The fundamental: level 1, 1/1.3 of the bar height, grey however loud.
  EXPECT_TRUE(same_colour(s.bars[0].colour, ostrel::DISPLAY_FAINT));
  EXPECT_NEAR(s.bars[0].rect.height, 65.52f / 1.3f, 1e-3f);
  EXPECT_NEAR(s.bars[0].rect.y + s.bars[0].rect.height, baseline, 1e-3f);
  EXPECT_TRUE(same_colour(ostrel::distortion_scene(view(kHard, 20, 0), kBounds).bars[0].colour, ostrel::DISPLAY_FAINT));
  // Absent harmonics: a 1 px bar on the baseline at alpha 0.35.
  for (size_t i = 1; i < 15; ++i) {
    const auto& bar = s.bars[i];
    EXPECT_FLOAT_EQ(bar.rect.height, 1.0f) << i;
    EXPECT_NEAR(bar.rect.y, baseline - 1.0f, 1e-3f) << i;
    EXPECT_NEAR(bar.colour.a, 0.35f, 1e-4f) << i;
    EXPECT_NEAR(bar.rect.x, 273.6f + static_cast<float>(i) * slot + 2.0f, 1e-3f) << i;
    EXPECT_NEAR(bar.rect.width, slot - 4.0f, 1e-4f) << i;
  }
  // A level above 1.3 fills the whole height; numbers 1..15 centred under their slots.
  // A 30 dB presence shelf lifts harmonic 15 of a square (4 / 15π) far past 1.3.
  auto loud = view(kHard, 20, 0);
  loud.presence = 30.0f;
  const auto l = ostrel::distortion_scene(loud, kBounds);
  ASSERT_GT(l.levels[14], 1.3f);
  EXPECT_NEAR(l.bars[14].rect.height, 65.52f, 1e-3f);
  EXPECT_NEAR(l.bars[14].colour.a, 1.0f, 1e-6f);
  for (int k = 1; k <= 15; ++k) {
    const auto* n = find_label(l.labels, std::to_string(k));
    ASSERT_NE(n, nullptr) << k;
    EXPECT_NEAR(n->at.x, 273.6f + (static_cast<float>(k) - 0.5f) * slot, 1e-3f) << k;
    EXPECT_NEAR(n->at.y, baseline + 8.0f, 1e-3f) << k;
  }
}

TEST(DistortionFilters, CurvesAndLegend) {
  const float right = 273.6f + 310.4f, legend_y = 200.96f - 10.0f;
  const float zero_db = 200.96f + 57.04f / 7.0f;
  struct Entry {
    const char* text;
    float x;
    ui::Color colour;
  };
  // Keep 0: two curves; "tone + presence" at the right edge, "low cut" 15 × 5.4 + 12 = 93 px left.
  auto plain = view(kSoft, 2, 0);
  auto s = ostrel::distortion_scene(plain, kBounds);
  EXPECT_TRUE(s.clean_lows_curve.empty());
  EXPECT_EQ(find_label(s.labels, "clean lows"), nullptr);
  for (const Entry e : {Entry{"tone + presence", right, ostrel::ACCENT}, Entry{"low cut", right - 93.0f, ostrel::DISPLAY_BLUE}}) {
    const auto* l = find_label(s.labels, e.text);
    ASSERT_NE(l, nullptr) << e.text;
    EXPECT_NEAR(l->at.x, e.x, 1e-3f) << e.text;
    EXPECT_NEAR(l->at.y, legend_y, 1e-3f) << e.text;
    EXPECT_EQ(l->align, ui::HAlign::Right) << e.text;
    EXPECT_EQ(l->colour, e.colour) << e.text;
  }
  // Tone 1 without presence is flat at 0 dB; the 20 Hz low cut is 3 dB down at its corner.
  for (const ui::Point p : s.tone_curve) EXPECT_NEAR(p.y, zero_db, 1e-3f);
  EXPECT_NEAR(s.low_cut_curve.front().y, 200.96f + (6.0f + 3.0103f) / 42.0f * 57.04f, 1e-2f);
  EXPECT_NEAR(s.low_cut_curve.back().y, zero_db, 1e-2f);

  // Keep 0.5: "clean lows" at the edge, then 10 × 5.4 + 12 = 66 px left, then 93 more.
  auto kept = view(kSoft, 2, 0);
  kept.keep = 0.5f;
  s = ostrel::distortion_scene(kept, kBounds);
  ASSERT_EQ(s.clean_lows_curve.size(), 155u);
  for (const Entry e : {Entry{"clean lows", right, ostrel::DISPLAY_CYAN}, Entry{"tone + presence", right - 66.0f, ostrel::ACCENT},
                        Entry{"low cut", right - 159.0f, ostrel::DISPLAY_BLUE}}) {
    const auto* l = find_label(s.labels, e.text);
    ASSERT_NE(l, nullptr) << e.text;
    EXPECT_NEAR(l->at.x, e.x, 1e-3f) << e.text;
    EXPECT_EQ(l->colour, e.colour) << e.text;
  }
  // Half the lows below the crossover (−6 dB at 20 Hz); far above it, the bottom of the plot.
  EXPECT_NEAR(s.clean_lows_curve.front().y, 200.96f + (6.0f + 6.0206f) / 42.0f * 57.04f, 0.05f);
  EXPECT_NEAR(s.clean_lows_curve.back().y, 200.96f + 57.04f, 1e-3f);
}

TEST(DistortionView, UnknownShapeDrawsAsSoft) {
  const auto soft = ostrel::distortion_scene(view(kSoft, 6, 0.2f), kBounds);
  const auto other = ostrel::distortion_scene(view(7, 6, 0.2f), kBounds);
  EXPECT_EQ(other.transfer, soft.transfer);
  EXPECT_EQ(other.levels, soft.levels);
  EXPECT_NE(ostrel::distortion_scene(view(kFold, 6, 0.2f), kBounds).transfer, soft.transfer);
}

// --- Drawn through the harness --------------------------------------------------------------------

DistortionView sized(DistortionView v, float w, float h) {
  v.width = ui::Length::fixed(w);
  v.height = ui::Length::fixed(h);
  return v;
}

Rgba8 rgba(ui::Color c) { return editor_support::rgba8(c.r, c.g, c.b, c.a); }

TEST(DistortionViewDrawn, GreyFundamentalCyanEvensAndTheDiagonal) {
  DistortionView shown = view(kHard, 1, 0);
  ViewHarness<ParamMessage> h([&] { return ui::Element<ParamMessage>(sized(shown, 600, 280)); },
                              editor_support::ViewOptions({600, 280}));
  auto centre = [](const ui::Rect& r) { return ui::Point{r.x + r.width / 2, r.y + r.height / 2}; };

  // Unshaped: the curve covers the identity diagonal (a quarter of the way up it).
  h.render();
  auto s = ostrel::distortion_scene(shown, kBounds);
  const ui::Point on_diagonal{s.square.x + s.square.width / 4, s.square.y + s.square.height * 3 / 4};
  EXPECT_TRUE(editor_support::near(h.pixel_at(on_diagonal), rgba(ostrel::ACCENT), 40)) << "curve over the diagonal";
  EXPECT_TRUE(editor_support::near(h.pixel_at(centre(s.bars[0].rect)), rgba(ostrel::DISPLAY_FAINT)));

  // Shaped and biased: the diagonal shows faint where the curve has left it, the fundamental is
  // still grey, the second harmonic cyan and the third in the accent.
  shown = view(kHard, 2, 0.8f);
  h.rebuild();
  h.render();
  s = ostrel::distortion_scene(shown, kBounds);
  EXPECT_TRUE(editor_support::near(h.pixel_at(on_diagonal), rgba(ostrel::DISPLAY_FAINT), 12)) << "bare diagonal";
  EXPECT_TRUE(editor_support::near(h.pixel_at(centre(s.bars[0].rect)), rgba(ostrel::DISPLAY_FAINT)));
  ASSERT_GT(s.bars[1].rect.height, 6.0f);
  ASSERT_GT(s.bars[2].rect.height, 6.0f);
  const Rgba8 second = h.pixel_at(centre(s.bars[1].rect)), third = h.pixel_at(centre(s.bars[2].rect));
  EXPECT_GT(second.b, second.r + 60) << "cyan";
  EXPECT_GT(third.r, third.b + 60) << "accent";
}

// Four settings: soft with the tone low-pass; unshaped hard (the diagonal); a biased fold with
// presence and clean lows; a hard-driven soft shape with a high low cut and all lows kept.
class DistortionGallery : public ::testing::TestWithParam<float> {};

TEST_P(DistortionGallery, Settings) {
  auto a = view(kSoft, 4, 0);
  a.tone = 0.4f;
  auto b = view(kHard, 1, 0);
  auto c = view(kFold, 12, 0.35f);
  c.tone = 0.8f;
  c.presence = 6.0f;
  c.keep = 0.5f;
  c.crossover = 150.0f;
  auto d = view(kSoft, 20, -0.6f);
  d.tone = 0.2f;
  d.low_cut = 300.0f;
  d.keep = 1.0f;
  d.crossover = 400.0f;
  const auto gallery = [&] {
    ui::Column<ParamMessage> all;
    all.spacing(12).padding(12);
    for (const auto& pair : {std::pair{a, b}, std::pair{c, d}}) {
      ui::Row<ParamMessage> row;
      row.spacing(12);
      row.push(sized(pair.first, 540, 250));
      row.push(sized(pair.second, 540, 250));
      all.push(std::move(row));
    }
    return ui::Element<ParamMessage>(std::move(all));
  };
  ViewHarness<ParamMessage> h(gallery, editor_support::ViewOptions({1116, 536}, GetParam()));
  EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, GetParam() == 1.0f ? "distortion_view_1" : "distortion_view_1.75"));
}

INSTANTIATE_TEST_SUITE_P(Scales, DistortionGallery, ::testing::Values(1.0f, 1.75f),
                         [](const auto& info) { return info.param == 1.0f ? "x1" : "x1_75"; });

}  // namespace
