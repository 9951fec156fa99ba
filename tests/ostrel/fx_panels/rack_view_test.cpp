// The FX page's frame: the chain card and its chips in chain order, the selected effect's card with
// its On toggle, a reorder from the host, and what a press on the toggle publishes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ostrel/fx_panels/fx_page_fixture.hpp"

using namespace fx_page_test;
using dravik::FxKind;

namespace {

// The effect each chip grabs when pressed on its name, slot 1 first.
std::vector<uint8_t> grabbed_in_slot_order(FxPage& p) {
  std::vector<uint8_t> out;
  // Pressing a chip selects and grabs its effect, so the rack state is copied here and put back at
  // the end. Callers can then check the selection as it was before the probing.
  const ostrel::FxRackState saved = p.rack;
  for (const ui::Rect& name : p.h->all_bounds_of("fx_chip_name")) {
    // Drops messages left from earlier moves, so the Grab found below belongs to this press.
    p.h->take_messages();
    p.h->press_at(name.center());
    for (const GuiMessage& m : p.h->take_messages())
      if (const auto* r = std::get_if<GuiMessage::FxRack>(&m.v))
        if (const auto* g = std::get_if<ostrel::FxRackMessage::Grab>(&r->message.v)) out.push_back(g->effect);
    // Carries the held chip to the window's corner, away from the chips, before letting go. A
    // release over another chip would be a drop and could reorder the chain while it is being
    // read.
    p.h->move_to({2, 2});
    p.h->release();
  }
  p.rack = saved;
  // The view still shows the last press's state until it is built again from the restored one.
  p.h->rebuild();
  return out;
}

// Finds the title by position: the first text centred inside the card whose top lies within the
// header's height. It returns an empty string when there is none. The header height is used
// without a scale factor.
std::string card_title(FxPage& p) {
  const ui::Rect card = p.h->bounds("fx_effect_card");
  for (const ui::ShownText& t : p.h->texts())
    if (card.contains(t.bounds.center()) && t.bounds.y < card.y + ostrel::kCardHeaderHeight) return t.content;
  return {};
}

}  // namespace

TEST(FxRackView, NewWindowShowsTheDefaultOrderAndDistortion) {
  FxPage p;
  EXPECT_EQ(grabbed_in_slot_order(p), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  // Read after all eight chips were pressed, so it holds only because the helper restores the rack
  // state; the last press selected effect 7.
  EXPECT_EQ(p.rack.selected_effect, 1);
  EXPECT_EQ(card_title(p), "Distortion");
  // Texts come in layout order: the first chip's drag handle leads and the hint under the chips
  // ends the list.
  const std::vector<std::string> names = p.h->texts_in("fx_chain_column");
  EXPECT_EQ(names.front(), "\u283F");
  EXPECT_EQ(names.back(), "Drag to reorder");
}

TEST(FxRackView, ChainCardIs330WideWithMixAndTheHintAtItsFoot) {
  for (const float scale : {1.0f, 1.75f}) {
    FxPage p(scale);
    const ui::Rect page = p.h->bounds("fx_page");
    const ui::Rect chain = p.h->bounds("fx_chain_card");
    const ui::Rect effect = p.h->bounds("fx_effect_card");
    // Fixed widths and the 3 pixel gaps are the same at both scales. Of the lengths checked here,
    // the body padding is the one that grows: 8 at scale 1, 14 at 1.75.
    EXPECT_EQ(chain.width, 330.0f) << scale;
    EXPECT_EQ(chain.height, page.height) << "the cards fill the page's height";
    EXPECT_EQ(effect.height, page.height);
    EXPECT_FLOAT_EQ(effect.x - chain.right(), 3.0f) << "the row's gap is not scaled";
    EXPECT_FLOAT_EQ(effect.right(), page.right()) << "the effect card takes the rest";

    const std::vector<std::string> header = p.h->texts_in("fx_chain_card");
    // Stops the test before the two lookups below could read past the end of a short list.
    ASSERT_GE(header.size(), 2u);
    EXPECT_EQ(header[0], "Chain");
    EXPECT_EQ(header[1], "Mix");
    EXPECT_EQ(p.h->bounds("fx_mix_label").width, 68.0f);

    // The chips are 3 apart, the hint sits at the bottom of the card's padded body.
    const std::vector<ui::Rect> chips = [&] {
      std::vector<ui::Rect> out;
      for (int i = 0; i < 8; ++i) out.push_back(p.h->bounds("fx_chip_" + std::to_string(i)));
      return out;
    }();
    for (std::size_t i = 1; i < chips.size(); ++i) EXPECT_FLOAT_EQ(chips[i].y - chips[i - 1].bottom(), 3.0f);
    const ui::Rect hint = p.h->bounds("fx_chain_hint");
    EXPECT_FLOAT_EQ(hint.bottom(), p.h->bounds("fx_chain_column").bottom());
    EXPECT_NEAR(chain.bottom() - hint.bottom(), std::round(8.0f * scale), 0.01f) << scale;
  }
}

TEST(FxRackView, HostReorderShowsAtTheNextRebuildAndKeepsTheSelection) {
  FxPage p;
  p.select(FxKind::Reverb);
  // Position is the slot and value the effect: Rotary, 7, goes into slot 0 and Reverb, 5, into
  // slot 1.
  const dravik::FxOrder order{7, 5, 0, 1, 2, 3, 4, 6};
  // A slot's parameter holds the effect's number plus one, so Rotary is written as 8. The plain
  // number is normalized first because the host side sets normalized values.
  for (std::size_t i = 0; i < order.size(); ++i)
    mod_test::set_normalized(host::ParamHandle(p.fx().slots[i].kind),
                             p.fx().slots[i].kind.preview_normalized(order[i] + 1));
  p.h->rebuild();
  EXPECT_EQ(grabbed_in_slot_order(p), (std::vector<uint8_t>(order.begin(), order.end())));
  // Reverb now sits in slot 1 but the selection still reads 5: it names an effect, not a slot, and
  // so survives a reorder.
  EXPECT_EQ(p.rack.selected_effect, 5);
  EXPECT_EQ(card_title(p), "Reverb");
  EXPECT_TRUE(p.gui().calls().empty()) << "a rebuild publishes nothing";
}

TEST(FxRackView, HeaderToggleSwitchesOnlyTheSelectedEffect) {
  // Indexed by the effect's number, so the ids must stay in FxKind order.
  const std::vector<std::string> on_ids{"fx_filter_on", "fx_dist_on", "fx_chorus_on", "fx_flanger_on",
                                        "fx_delay_on", "fx_reverb_on", "fx_eq_on", "fx_rotary_on"};
  for (const uint8_t kind : {0, 1, 6, 7}) {
    SCOPED_TRACE(kind);
    FxPage p;
    p.select(static_cast<FxKind>(kind));
    // Taken before the click, which flips the parameter. The test works from either starting
    // state: an effect that was on must publish 0, one that was off 1.
    const bool was_on = p.fx().on(static_cast<FxKind>(kind)).value();
    const ui::Rect toggle = p.h->bounds("fx_toggle");
    EXPECT_EQ(toggle.width, 36.0f);
    EXPECT_EQ(toggle.height, 18.0f);
    p.h->click(toggle.center());
    const auto& calls = p.gui().calls();
    // A click is one whole gesture of Begin, value and End. The count is asserted first because
    // the lines below index all three.
    ASSERT_EQ(calls.size(), 3u);
    const std::string id = on_ids[kind];
    EXPECT_EQ(editor_support::to_string(calls[0]), "Begin " + id);
    EXPECT_EQ(calls[1].id, id);
    EXPECT_EQ(calls[1].value, was_on ? 0.0f : 1.0f);
    EXPECT_EQ(editor_support::to_string(calls[2]), "End " + id);
    EXPECT_EQ(p.fx().on(static_cast<FxKind>(kind)).value(), !was_on);
    EXPECT_EQ(p.rack.selected_effect, kind) << "the toggle selects nothing";
    EXPECT_EQ(p.rack.grabbed_effect, ostrel::kNoEffect) << "nor grabs";
  }
}

TEST(FxRackView, MixDragOpenWhenThePageGoesAwayStillEnds) {
  FxPage p;
  // Asks the chain which effect is in slot 0, matching the first knob in the view, instead of
  // assuming the default order.
  const auto first = static_cast<FxKind>(p.fx().chain_order()[0]);
  host::param_set_normalized(host::ParamHandle(p.fx().on(first)), 1.0f, 0);  // an Off chip's knob takes no press
  p.h->rebuild();
  const ui::Rect knob = p.h->all_bounds_of("fx_chip_knob").at(0);
  p.h->press_at(knob.center());
  p.h->move_to({knob.center().x, knob.center().y - 20.0f});
  // The id is taken from the gesture itself, so the test need not know the effect; the "_mix"
  // check then makes sure the press reached the mix knob and not the toggle.
  const std::string id = p.gui().calls().at(0).id;
  EXPECT_EQ(editor_support::to_string(p.gui().calls()[0]), "Begin " + id);
  EXPECT_NE(id.find("_mix"), std::string::npos) << id;
  EXPECT_FALSE(p.gui().gestures_balanced());
  // Replaces the whole page with empty space while the button is still down. No release follows,
  // so the End checked next can only come from the knob being taken out of the view.
  p.h->set_view([] { return ui::Element<GuiMessage>(ui::Space(ui::Length::fill(), ui::Length::fill())); });
  EXPECT_EQ(editor_support::to_string(p.gui().calls().back()), "End " + id);
  EXPECT_TRUE(p.gui().gestures_balanced());
}

TEST(FxRackView, RotorPhasesAreReadOnlyFromTwoCells) {
  EXPECT_FALSE(ostrel::read_rotor_phases(nullptr).has_value());
  dravik::SharedFloats one(1);
  // One cell is too few for a pair of phases, so the result must be empty, as for a null pointer.
  one.set(0, 0.25f);
  EXPECT_FALSE(ostrel::read_rotor_phases(&one).has_value());
  dravik::SharedFloats three(3);
  three.set(0, 0.25f);
  // The three cells hold different values, so swapped phases or a read of the third cell would
  // show in the result.
  three.set(1, 0.75f);
  three.set(2, 0.5f);
  const auto phases = ostrel::read_rotor_phases(&three);
  ASSERT_TRUE(phases.has_value());
  EXPECT_EQ(phases->first, 0.25f);
  EXPECT_EQ(phases->second, 0.75f);
}
