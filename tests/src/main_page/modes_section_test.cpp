// The Modes header and the Pitch and Pan target chips, on the editor application: the caption
// follows "Count", a chip shows one stripe per route in its source's colour, its label and border
// follow the routes, the source in hand or armed and the highlight, and a click toggles the armed
// source's route.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dravik/src/params/param_change.hpp"
#include "ostrel/src/modulation/routing.hpp"
#include "ostrel/src/palette.hpp"
#include "src/editor/modes_section.hpp"
#include "tests/src/main_page/page_rig.hpp"

namespace main_page_test {
namespace {

using editor_support::Rgba8;

constexpr uint8_t kPitch = 1, kPan = 8;
constexpr uint8_t kLfo1 = 2, kVelocity = 4, kRandom = 9;
constexpr ui::Color kChipOnCard{0.0f, 0.0f, 0.0f, 0.25f};

Rgba8 rgba(ui::Color c) { return editor_support::rgba8(c.r, c.g, c.b); }

// Routes source to destination in slot k (0-based) through the editor's gestures.
void route(PageRig& rig, std::size_t k, uint8_t source, uint8_t destination, float amount = 0.5f) {
  dravik::apply_param_changes(rig.recorder, ostrel::route_changes(rig.params().mod_slots[k], source, destination, amount));
  rig.h.rebuild();
}

// The parameter set starts with routes of its own (Init's); these tests start from none.
void clear_routes(PageRig& rig) {
  for (dravik::ModSlotParams& slot : rig.params().mod_slots) slot.dst.set_plain(0);
  rig.h.rebuild();
}

TEST(ModesSection, CaptionFollowsTheModeCount) {
  EXPECT_EQ(tolvar::modes_caption(12), "12 modes \u00B7 \u2191 rings longer \u00B7 \u2192 higher");
  EXPECT_EQ(tolvar::modes_caption(13), "13 modes \u00B7 \u2191 rings longer \u00B7 \u2192 higher");
  // Turning "Count" on the page moves the caption's number at the next build.
  PageRig rig;
  rig.params().mode_count.set_plain(12);
  rig.h.rebuild();
  EXPECT_EQ(rig.h.texts_in("modes_caption"), std::vector<std::string>{tolvar::modes_caption(12)});
  rig.h.move_to(rig.face("knob_mode_count"));
  rig.h.wheel_lines(0, 1);
  EXPECT_EQ(rig.params().mode_count.value(), 13);
  EXPECT_EQ(rig.h.texts_in("modes_caption"), std::vector<std::string>{tolvar::modes_caption(13)});
  EXPECT_TRUE(rig.recorder.gestures_balanced());
}

// The first stripe's chip on its card: the chip's label, its stripes and its border.
struct ChipLook {
  std::vector<ui::Rect> stripes;
  ui::Rect chip;
  ui::Rect label;
};
ChipLook look(PageRig& rig, uint8_t destination) {
  const std::string tag = std::to_string(destination);
  return {rig.h.all_bounds_of("modes_stripe_" + tag), rig.h.bounds("modes_chip_" + tag),
          rig.h.bounds("modes_label_" + tag)};
}

// The brightest pixel of a text's box, as the label's colour shows at its strongest.
Rgba8 brightest(PageRig& rig, const ui::Rect& r) {
  Rgba8 best;
  for (float y = r.y; y < r.bottom(); y += 0.5f)
    for (float x = r.x; x < r.right(); x += 0.5f) {
      const Rgba8 p = rig.h.pixel_at({x, y});
      if (p.r + p.g + p.b > best.r + best.g + best.b) best = p;
    }
  return best;
}

TEST(ModesSection, PitchChipWithoutRoutesIsGreyAndUnframed) {
  PageRig rig(kBaseWindow, 2.0f);
  clear_routes(rig);
  const ChipLook pitch = look(rig, kPitch);
  EXPECT_TRUE(pitch.stripes.empty());
  EXPECT_EQ(pitch.chip.height, 16);
  rig.h.render();
  EXPECT_TRUE(editor_support::near(brightest(rig, pitch.label), rgba(ostrel::HINT_GREY), 6));
  // No border: the chip's top edge is the chip's fill like its inside.
  EXPECT_EQ(rig.h.pixel_at({pitch.label.center().x, pitch.chip.y + 0.25f}),
            rig.h.pixel_at({pitch.label.center().x, pitch.chip.y + 1.25f}));
}

TEST(ModesSection, RoutesDrawOneStripeEachInTheirSourceColour) {
  PageRig rig(kBaseWindow, 2.0f);
  clear_routes(rig);
  route(rig, 1, kLfo1, kPan);    // slot 2
  route(rig, 4, kRandom, kPan);  // slot 5
  rig.params().mod_slots[4].byp.set_plain(true);  // a bypassed route keeps its stripe
  rig.h.rebuild();
  const ChipLook pan = look(rig, kPan);
  ASSERT_EQ(pan.stripes.size(), 2u);
  for (const ui::Rect& s : pan.stripes) {
    EXPECT_EQ(s.width, 3);
    EXPECT_EQ(s.height, 16);
  }
  EXPECT_EQ(pan.stripes[1].x - pan.stripes[0].right(), 2);
  EXPECT_EQ(pan.stripes[0].x, pan.chip.x);
  EXPECT_EQ(pan.label.x, pan.stripes[1].right() + 2 + 4 + 2);  // a space of scaled 4 between the gaps
  EXPECT_EQ(pan.chip.right(), pan.label.right() + 6);
  rig.h.render();
  EXPECT_EQ(rig.h.pixel_at(pan.stripes[0].center()), rgba(ui::Color::rgb8(0xCB, 0x63, 0xB6)));
  EXPECT_EQ(rig.h.pixel_at(pan.stripes[1].center()), rgba(ui::Color::rgb8(0xB0, 0xB6, 0xBE)));
  EXPECT_TRUE(editor_support::near(brightest(rig, pan.label), rgba(ostrel::TEXT_DIM), 6));
  // The Pitch chip is not reached by either.
  EXPECT_TRUE(look(rig, kPitch).stripes.empty());
}

// With a source in hand or armed, both chips take its colour as a border; a lit chip takes the
// accent for its border and its label.
TEST(ModesSection, BorderFollowsTheActiveSourceAndTheHighlight) {
  PageRig rig(kBaseWindow, 2.0f);
  const auto border_at = [&](uint8_t destination) {
    const ui::Rect chip = look(rig, destination).chip;
    return rig.h.pixel_at({chip.center().x, chip.y + 0.25f});
  };
  rig.gui.modulation.armed_source = kVelocity;
  rig.h.rebuild();
  rig.h.render();
  for (uint8_t d : {kPitch, kPan}) EXPECT_EQ(border_at(d), rgba(ui::Color::rgb8(0x6A, 0x9D, 0xEA))) << int(d);

  rig.gui.modulation.armed_source = ostrel::kNoSource;
  rig.gui.modulation.pressed_source = kLfo1;  // the source in hand wins over none armed
  rig.gui.modulation.hovered_control = kPan;  // and its drop target is lit
  rig.h.rebuild();
  rig.h.render();
  EXPECT_EQ(border_at(kPitch), rgba(ui::Color::rgb8(0xCB, 0x63, 0xB6)));
  EXPECT_EQ(border_at(kPan), rgba(ostrel::ACCENT));
  EXPECT_TRUE(editor_support::near(brightest(rig, look(rig, kPan).label), rgba(ostrel::ACCENT), 6));
}

// A click on a chip toggles the armed source's route; without one armed nothing changes. The
// pointer entering and leaving names the chip as the hovered control.
TEST(ModesSection, ClickTogglesTheArmedRouteAndHoverNamesTheControl) {
  PageRig rig;
  clear_routes(rig);
  const ui::Point pitch = rig.h.bounds("modes_chip_1").center();
  rig.h.move_to({-5, -5});
  rig.h.move_to(pitch);
  EXPECT_EQ(rig.gui.modulation.hovered_control, kPitch);
  EXPECT_EQ(rig.h.window().runtime().mouse_interaction(), ui::MouseInteraction::Pointer);
  rig.h.click(pitch);
  EXPECT_TRUE(rig.recorder.calls().empty());
  bool clicked = false;
  for (const tolvar::GuiMessage& m : rig.h.take_messages())
    if (const auto* mod = std::get_if<tolvar::GuiMessage::Modulation>(&m.v))
      clicked |= std::holds_alternative<ostrel::ModulationMessage::ClickControl>(mod->message.v);
  EXPECT_TRUE(clicked);

  rig.gui.modulation.armed_source = kVelocity;
  rig.h.rebuild();
  rig.h.click(pitch);
  EXPECT_EQ(rig.params().mod_slots[0].dst.index(), kPitch);
  EXPECT_EQ(rig.params().mod_slots[0].src.index(), kVelocity);
  EXPECT_EQ(look(rig, kPitch).stripes.size(), 1u);
  rig.h.click(pitch);
  EXPECT_EQ(rig.params().mod_slots[0].dst.index(), 0);
  EXPECT_TRUE(look(rig, kPitch).stripes.empty());
  EXPECT_TRUE(rig.recorder.gestures_balanced());

  rig.h.move_to({-5, -5});
  EXPECT_EQ(rig.gui.modulation.hovered_control, ostrel::kNoControl);
}

}  // namespace
}  // namespace main_page_test
