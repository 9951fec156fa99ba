// The text chip: its width and height for each length, the dot's colour from the level against
// the threshold (line grey, amber by the square of the ratio, red with a halo at or over it), the
// guarded division, that it takes no input, and its looks at scales 1 and 1.75.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/text_chip.hpp"
#include "tests/editor_support/editor_support.hpp"

namespace {

using editor_support::Rgba8;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using ostrel::TextChip;
using ui::Length;
using Msg = std::variant<int, std::string>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Expected colours are written out here rather than taken from the widget, so changing them in the
// chip makes DotColour fail until both agree.
constexpr ui::Color kRed{0.95f, 0.25f, 0.18f, 1.0f};
constexpr ui::Color kAmber{0.98f, 0.82f, 0.2f, 1.0f};

Rgba8 rgb(ui::Color c) { return editor_support::rgba8(c.r, c.g, c.b, c.a); }

// The expected natural width is bytes × text size × 0.6, plus 6, plus the dot; without a label
// only the dot counts. The height stays 26 unless a case fixes it, even at text size 20.
TEST(TextChip, Size) {
  struct Case {
    const char* name;
    TextChip chip;
    ui::Size size;
  };
  std::vector<Case> cases;
  cases.push_back({"dot 10, no label, shrink: exactly the dot", TextChip(0, 1).dot_size(10), {10, 26}});
  cases.push_back({"\"Clip\" at 11: 4 × 11 × 0.6 + 6 + 10", TextChip(0, 1).dot_size(10).label("Clip"), {42.4f, 26}});
  // In UTF-8 this label has 3 characters but 5 bytes, so the width is 33 + 6 + 10 = 49. Counting
  // characters would give 35.8.
  cases.push_back({"bytes, not characters, are counted", TextChip(0, 1).dot_size(10).label("\u00c9t\u00e9"),
                   {5 * 11 * 0.6f + 6 + 10, 26}});
  cases.push_back({"text size 20", TextChip(0, 1).dot_size(8).label("ab").text_size(20), {2 * 20 * 0.6f + 6 + 8, 26}});
  cases.push_back({"the clip indicator: fixed 44", TextChip(0, 1).dot_size(10).width(Length::fixed(44)), {44, 26}});
  // The window is 300 wide, so 500 shows that a fixed width may overflow it. A fixed height
  // behaves differently: 900 is cut to the window's 100.
  cases.push_back({"a fixed width is not clamped to the window",
                   TextChip(0, 1).dot_size(10).width(Length::fixed(500)), {500, 26}});
  cases.push_back({"fill: the natural width", TextChip(0, 1).dot_size(10).width(Length::fill()), {10, 26}});
  // No dot size is set here, so the expected width of 10 also pins the default dot size.
  cases.push_back({"a fixed height", TextChip(0, 1).height(Length::fixed(14)), {10, 14}});
  cases.push_back({"a fixed height above the window's is cut to it", TextChip(0, 1).height(Length::fixed(900)),
                   {10, 100}});
  for (Case& c : cases) {
    // The builder hands out a copy of the chip, which leaves the case's own chip intact if the
    // view is built more than once.
    ViewHarness<Msg> h([&c] { return ui::test_id<Msg>("chip", ui::Element<Msg>(TextChip(c.chip))); },
                       ViewOptions{{300, 100}});
    const ui::Rect b = h.bounds("chip");
    EXPECT_NEAR(b.width, c.size.width, 1e-4) << c.name;
    EXPECT_NEAR(b.height, c.size.height, 1e-4) << c.name;
  }
}

TEST(TextChip, DotColour) {
  struct Case {
    const char* name;
    float level, threshold;
    ui::Color dot;
  };
  // The red test compares the level with the threshold as given, which is why level 0 over
  // threshold -1 is red. Only the division uses the floor: 1e-9 / 1e-6 = 0.001, squared 1e-6,
  // where the bare ratio of 0.1 would give 0.01. With a NaN threshold the comparison fails, and
  // the huge ratio is held at full amber.
  const std::vector<Case> cases = {
      {"half the threshold: a quarter of the way to amber", 0.5f, 1.0f, ostrel::lerp_color(ostrel::LINE, kAmber, 0.25f)},
      {"0.9: 0.81 of the way", 0.9f, 1.0f, ostrel::lerp_color(ostrel::LINE, kAmber, 0.81f)},
      {"at the threshold: red", 1.0f, 1.0f, kRed},
      {"over a threshold of 0: red", 2.0f, 0.0f, kRed},
      {"a negative threshold at level 0: red", 0.0f, -1.0f, kRed},
      {"silence: the line grey", 0.0f, 1.0f, ostrel::LINE},
      {"a negative level: the line grey", -0.5f, 1.0f, ostrel::LINE},
      {"not a number: the line grey", kNaN, 1.0f, ostrel::LINE},
      {"a threshold that is not a number counts as tiny", 0.5f, kNaN, kAmber},
      {"a threshold below 0.000001 counts as 0.000001", 1e-9f, 1e-8f, ostrel::lerp_color(ostrel::LINE, kAmber, 1e-6f)},
  };
  for (const Case& c : cases) {
    const ui::Color got = TextChip::dot_colour(c.level, c.threshold);
    EXPECT_NEAR(got.r, c.dot.r, 1e-6) << c.name;
    EXPECT_NEAR(got.g, c.dot.g, 1e-6) << c.name;
    EXPECT_NEAR(got.b, c.dot.b, 1e-6) << c.name;
    EXPECT_EQ(got.a, 1.0f) << c.name;
  }
}

// The clip indicator's chip, 44 × 26 at (10, 10): the dot of radius 5 at (49, 23), and at or over
// the threshold a halo to radius 8 at alpha 0.25 over the background.
TEST(TextChip, DotAndHaloInPlace) {
  const ui::Color back = ostrel::SURFACE;
  // One level over the threshold and one under it, so the same halo probe must find red in one run
  // and plain background in the other.
  for (const auto& [level, red] : {std::pair{2.0f, true}, std::pair{0.5f, false}}) {
    ViewHarness<Msg> h(
        [level] {
          return ui::Element<Msg>(ui::Container<Msg>(ui::test_id<Msg>(
                                      "chip", ui::Element<Msg>(TextChip(level, 1.0f).dot_size(10).width(Length::fixed(44)))))
                                      .padding(ui::Padding(10)));
        },
        ViewOptions{{100, 60}, 1.0f, 1.0f, back});
    EXPECT_EQ(h.bounds("chip"), (ui::Rect{10, 10, 44, 26}));
    h.render();
    // The dot's colour comes from the function under test, so this case checks placement only;
    // DotColour checks the colours themselves.
    const ui::Color dot = TextChip::dot_colour(level, 1.0f);
    EXPECT_TRUE(editor_support::near(h.pixel_at({49, 23}), rgb(dot))) << level;
    // This point is about 2.8 from the dot's centre, well inside its radius of 5, so the dot is a
    // filled disc and not just a centre pixel.
    EXPECT_TRUE(editor_support::near(h.pixel_at({47, 21}), rgb(dot))) << level;
    // Between the dot and the halo's edge: red at 0.25 over the background, or the background.
    const Rgba8 halo = rgb(ostrel::lerp_color(back, kRed, 0.25f));
    // 6.5 above the centre lies between the dot's edge at 5 and the halo's at 8; the next probe,
    // 10 above, lies outside both.
    EXPECT_TRUE(editor_support::near(h.pixel_at({49, 16.5f}), red ? halo : rgb(back), 3)) << level;
    EXPECT_TRUE(editor_support::near(h.pixel_at({49, 13}), rgb(back))) << level;
  }
}

// A chip takes no input: presses, releases and the wheel go on to the widgets after it.
TEST(TextChip, TakesNoInput) {
  ViewHarness<Msg> h(
      [] {
        return ui::Element<Msg>(ui::Row<Msg>()
                                    .push(TextChip(0.5f, 1.0f).label("Clip").width(Length::fixed(80)))
                                    .push(editor_support::UncapturedProbe<Msg>()));
      },
      ViewOptions{{120, 40}});
  // The point is over the chip, which is 80 wide, and not over the probe beside it. The probe can
  // report these events only if the chip leaves them uncaptured.
  h.click({20, 10});
  h.wheel_lines(0, 1);
  EXPECT_EQ(h.messages(), (std::vector<Msg>{std::string("uncaptured press"), std::string("uncaptured release"),
                                            std::string("uncaptured wheel")}));
  // The pointer still rests on the chip, which must not ask for a cursor of its own.
  EXPECT_EQ(h.window().runtime().mouse_interaction(), ui::MouseInteraction::Inherit);
}

TEST(TextChipSheet, Levels) {
  for (const auto& [scale, suffix] : {std::pair{1.0f, "1"}, std::pair{1.75f, "1.75"}}) {
    ViewHarness<Msg> h(
        [] {
          ui::Row<Msg> dots;
          dots.spacing(8).align(ui::Alignment::Center);
          // Five levels below the threshold run from grey towards amber, then two are red with
          // halos. The dots' centres are 28 apart (20 + 8), so halos 16 across cannot touch.
          for (float level : {0.0f, 0.3f, 0.5f, 0.8f, 0.95f, 1.0f, 3.0f})
            dots.push(TextChip(level, 1.0f).dot_size(10).width(Length::fixed(20)));
          ui::Row<Msg> labelled;
          labelled.spacing(12).align(ui::Alignment::Center);
          labelled.push(TextChip(0.2f, 1.0f).label("Clip").dot_size(10));
          labelled.push(TextChip(0.7f, 1.0f).label("Peak").dot_size(8));
          labelled.push(TextChip(1.2f, 1.0f).label("Over").dot_size(10).text_size(12));
          // The natural width would be 5 × 11 × 0.6 + 6 + 6 = 45, so the fixed 70 shows how the
          // chip lays out spare width.
          labelled.push(TextChip(0.0f, 1.0f).label("Input").dot_size(6).width(Length::fixed(70)));
          return ui::Element<Msg>(
              ui::Column<Msg>().spacing(4).padding(ui::Padding(8)).push(std::move(dots)).push(std::move(labelled)));
        },
        ViewOptions{{260, 72}, scale, 1.0f, ostrel::SURFACE});
    EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, std::string("text_chip_") + suffix));
  }
}

}  // namespace
