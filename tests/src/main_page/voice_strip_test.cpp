// The voice strip's source chips (bars filled by the live source values, badges, tooltips, the
// routing messages) and the clip chips (the dot's colour against the threshold).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dravik/src/params/matrix.hpp"
#include "dravik/src/shared_floats.hpp"
#include "ostrel/src/draw.hpp"
#include "ostrel/src/modulation/routing.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/text_chip.hpp"
#include "src/editor/voice_strip.hpp"
#include "tests/editor_support/editor_support.hpp"

namespace main_page_test {
namespace {

using editor_support::Rgba8;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using ModMsg = ostrel::ModulationMessage;

constexpr ui::Color kCard = ui::Color::rgb8(21, 23, 26);

// The footer's two groups in one row, on a card, room above for a tooltip.
const std::vector<uint8_t> kVoice{0, 1, 2, 3, 9};
const std::vector<uint8_t> kPlay{4, 5, 6, 7, 8, 10, 11, 12};

ui::Element<ModMsg> strip_view(const dravik::SharedFloats* values) {
  ui::Row<ModMsg> row;
  row.spacing(6).padding(ui::Padding(40, 8, 8, 8)).align(ui::Alignment::Center);
  row = tolvar::voice_strip(values, std::move(row), kVoice);
  row = tolvar::voice_strip(values, std::move(row), kPlay);
  return row;
}

// How much of a bar, from the bottom, is in the source's colour (one probe per device row at the
// bar's middle column).
float filled_share(ViewHarness<ModMsg>& h, const ui::Rect& bar, ui::Color colour, float scale) {
  h.render();
  const Rgba8 lit = editor_support::rgba8(colour.r, colour.g, colour.b);
  const int x = static_cast<int>(std::floor((bar.x + bar.width / 2) * scale));
  const int top = static_cast<int>(std::round(bar.y * scale)), bottom = static_cast<int>(std::round(bar.bottom() * scale));
  int filled = 0;
  for (int y = top; y < bottom; ++y) filled += editor_support::near(h.pixel(x, y), lit, 3);
  return static_cast<float>(filled) / static_cast<float>(bottom - top);
}

TEST(VoiceStrip, BarsShowTheMagnitudeOfEachSource) {
  dravik::SharedFloats values(13);
  // Env 1 half, LFO 1 at -0.5 (half, like +0.5), LFO 2 at 3 (full), Random at 0 (empty), the rest
  // small; Pedal latch at 1.
  const float v[13] = {0.5f, 0.1f, -0.5f, 3.0f, 0.25f, -1.0f, 0.75f, 0.0f, 0.2f, 0.0f, 0.6f, 0.3f, 1.0f};
  for (std::size_t i = 0; i < 13; ++i) values.set(i, v[i]);
  for (const float scale : {1.0f, 1.75f}) {
    SCOPED_TRACE(scale);
    ViewHarness<ModMsg> h([&] { return strip_view(&values); }, ViewOptions({820, 80}, scale, 1.0f, kCard));
    for (uint8_t s = 0; s < 13; ++s) {
      const ui::Rect chip = h.bounds("source_chip_" + std::to_string(s));
      const ui::Rect bar = h.bounds("source_bar_" + std::to_string(s));
      EXPECT_EQ(chip.height, 22) << int(s);
      EXPECT_EQ(bar.width, 4) << int(s);
      EXPECT_EQ(bar.height, 22) << int(s);
      EXPECT_EQ(bar.x, chip.x) << int(s);
      EXPECT_NEAR(filled_share(h, bar, ostrel::kSourceColours[s], scale), std::min(std::fabs(v[s]), 1.0f), 0.05f)
          << int(s);
    }
    // The chips stand in the order given: the Voice group, then the Play group.
    float x = -1;
    for (const auto* group : {&kVoice, &kPlay})
      for (uint8_t s : *group) {
        const float at = h.bounds("source_chip_" + std::to_string(s)).x;
        EXPECT_GT(at, x) << int(s);
        x = at;
      }
    if (scale == 1.0f) EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, "voice_strip_1"));
    else EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, "voice_strip_1.75"));
  }
}

TEST(VoiceStrip, WithoutValuesEveryBarIsFullAndSourcesPastTheCellsReadZero) {
  ViewHarness<ModMsg> full([] { return strip_view(nullptr); }, ViewOptions({820, 80}, 1.0f, 1.0f, kCard));
  for (uint8_t s = 0; s < 13; ++s)
    EXPECT_NEAR(filled_share(full, full.bounds("source_bar_" + std::to_string(s)), ostrel::kSourceColours[s], 1.0f),
                1.0f, 0.05f)
        << int(s);
  dravik::SharedFloats short_values(3);  // Env 1, Env 2 and LFO 1 only
  for (std::size_t i = 0; i < 3; ++i) short_values.set(i, 1.0f);
  ViewHarness<ModMsg> part([&] { return strip_view(&short_values); }, ViewOptions({820, 80}, 1.0f, 1.0f, kCard));
  for (uint8_t s = 0; s < 13; ++s)
    EXPECT_NEAR(filled_share(part, part.bounds("source_bar_" + std::to_string(s)), ostrel::kSourceColours[s], 1.0f),
                s < 3 ? 1.0f : 0.0f, 0.05f)
        << int(s);
}

TEST(VoiceStrip, AnEmptyListLeavesTheRowAlone) {
  ui::Row<ModMsg> row;
  row.push(ui::Space(ui::Length::fixed(5), ui::Length::fixed(5)));
  const std::vector<uint8_t> none;
  dravik::SharedFloats values(13);
  row = tolvar::voice_strip(&values, std::move(row), none);
  EXPECT_EQ(row.len(), 1u);
  row = tolvar::voice_strip(&values, std::move(row), kVoice);
  EXPECT_EQ(row.len(), 1u + kVoice.size());
}

// A chip is the source's handle: press, enter and exit messages and the grab cursor; hovering
// shows the source's name above it.
TEST(VoiceStrip, ChipsSendRoutingMessagesAndShowTheirNames) {
  const char* const hints[13] = {"Env 1",     "Env 2",  "LFO 1",      "LFO 2",      "Velocity", "Key track", "Mod wheel",
                                 "Pitch bend", "Aftertouch", "Random", "Breath", "Pedal", "Pedal latch"};
  for (uint8_t s = 0; s < 13; ++s) EXPECT_EQ(dravik::mod_source_name(s), hints[s]);

  dravik::SharedFloats values(13);
  values.set(2, 0.7f);
  for (const float scale : {1.0f, 1.75f}) {
    SCOPED_TRACE(scale);
    ViewHarness<ModMsg> h([&] { return strip_view(&values); }, ViewOptions({820, 80}, scale, 1.0f, kCard));
    const ui::Rect lfo = h.bounds("source_chip_2");
    const ui::Rect random = h.bounds("source_chip_9");
    h.render();
    const Rgba8 above = h.pixel_at({lfo.center().x, lfo.y - 12});
    h.move_to(lfo.center());
    EXPECT_EQ(h.window().runtime().mouse_interaction(), ui::MouseInteraction::Grab);
    // The tooltip's box (tooltip_style's fill) now covers the card above the chip.
    EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, scale == 1.0f ? "voice_strip_hint_1" : "voice_strip_hint_1.75"));
    EXPECT_TRUE(editor_support::near(h.pixel_at({lfo.center().x, lfo.y - 12}),
                                     editor_support::rgba8(0.110f, 0.122f, 0.137f), 3));
    EXPECT_NE(h.pixel_at({lfo.center().x, lfo.y - 12}), above);
    h.press();
    h.release();
    h.move_to(random.center());
    h.move_to({random.center().x, random.y + random.height + 6});
    std::vector<std::string> seen;
    for (const ModMsg& m : h.take_messages()) {
      if (const auto* p = std::get_if<ModMsg::PressSource>(&m.v)) seen.push_back("press " + std::to_string(p->source));
      else if (const auto* e = std::get_if<ModMsg::HoverSource>(&m.v)) seen.push_back("hover " + std::to_string(e->source));
      else if (const auto* x = std::get_if<ModMsg::UnhoverSource>(&m.v)) seen.push_back("unhover " + std::to_string(x->source));
      else seen.push_back("other");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"hover 2", "press 2", "unhover 2", "hover 9", "unhover 9"}));
  }
}

// --- Clip chips -------------------------------------------------------------------------------

constexpr ui::Color kRed{0.95f, 0.25f, 0.18f, 1.0f};
constexpr ui::Color kAmber{0.98f, 0.82f, 0.2f, 1.0f};

TEST(ClipChip, DotColourAgainstTheThreshold) {
  const struct {
    float peak, threshold;
    ui::Color dot;
    bool halo;
  } cases[] = {
      {1.0f, 1.0f, kRed, true},                                       // at the threshold: red, with its halo
      {4.0f, 4.0f, kRed, true},
      {0.5f, 1.0f, ostrel::lerp_color(ostrel::LINE, kAmber, 0.25f), false},  // half: a quarter of the way
      {2.0f, 4.0f, ostrel::lerp_color(ostrel::LINE, kAmber, 0.25f), false},
      {0.0f, 1.0f, ostrel::LINE, false},                              // silence: the dark grey
      {0.0f, 0.0f, kRed, true},                                       // a threshold of 0 is always reached
  };
  for (const float scale : {1.0f, 1.75f}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.peak) + " of " + std::to_string(c.threshold) + " at " + std::to_string(scale));
      ViewHarness<tolvar::GuiMessage> h(
          [&] {
            return ui::Element<tolvar::GuiMessage>(
                ui::Container<tolvar::GuiMessage>(ui::test_id("clip", tolvar::clip_chip(c.peak, c.threshold)))
                    .padding(ui::Padding(10)));
          },
          ViewOptions({64, 80}, scale, 1.0f, kCard));
      const ui::Rect chip = h.bounds("clip");
      EXPECT_EQ(chip.width, 44);
      EXPECT_NEAR(chip.height, 26 + 4 + 11 * 1.3f, 0.01f);  // the meter, scaled 4, "Clip" at 11
      h.render();
      const ui::Point dot{chip.x + 44 - 5, chip.y + 13};
      EXPECT_TRUE(editor_support::near(h.pixel_at(dot), editor_support::rgba8(c.dot.r, c.dot.g, c.dot.b), 2));
      // Between the dot (radius 5) and the halo's edge (radius 8), level with the dot's centre.
      const Rgba8 ring = h.pixel_at({dot.x - 6.5f, dot.y});
      const ui::Color halo = ostrel::lerp_color(kCard, kRed, 0.25f);
      EXPECT_EQ(editor_support::near(ring, editor_support::rgba8(halo.r, halo.g, halo.b), 3), c.halo);
    }
  }
}

TEST(ClipChip, LooksOnACard) {
  for (const float scale : {1.0f, 1.75f}) {
    ViewHarness<tolvar::GuiMessage> h(
        [] {
          ui::Row<tolvar::GuiMessage> row;
          row.spacing(12).padding(ui::Padding(10));
          for (float p : {0.0f, 0.5f, 0.9f, 1.0f}) row.push(tolvar::clip_chip(p, 1.0f));
          return ui::Element<tolvar::GuiMessage>(std::move(row));
        },
        ViewOptions({236, 64}, scale, 1.0f, kCard));
    EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, scale == 1.0f ? "clip_chips_1" : "clip_chips_1.75"));
  }
}

}  // namespace
}  // namespace main_page_test
