// The effect chain's chips: layout, what a press reaches, the frame's states, the look (reference
// images) and a whole drag through the rack's update and the editor's release filter.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "dravik/src/presets/preset_apply.hpp"
#include "ostrel/src/fx_rack/chain_chip.hpp"
#include "src/editor/subscriptions.hpp"
#include "tests/editor_support/editor_support.hpp"

using namespace ostrel;
using editor_support::EditorFixture;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using M = FxRackMessage;

namespace {

dravik::FxParams& fx_of(EditorFixture& f) { return f.params().fx_params; }

// Sets the parameter directly and not through the fixture's gui, so no gesture is recorded. A view
// built earlier needs a rebuild before it shows the change.
void set_on(EditorFixture& f, dravik::FxKind kind, bool on) {
  const auto c = dravik::bool_param_change(fx_of(f).on(kind), on);
  host::param_set_normalized(c.handle, c.normalized, 0);
}
void set_mix(EditorFixture& f, dravik::FxKind kind, float normalized) {
  host::param_set_normalized(host::ParamHandle(fx_mix_param(fx_of(f), kind)), normalized, 0);
}

// One chip of slot 2 holding Distortion, in a window a little wider than the rack's column.
struct OneChip {
  // Both lambdas hold this, so the object has to stay where it was built. The view reads state and
  // the parameters again at each rebuild.
  explicit OneChip(float scale, FxRackState st = {}) : state(st) {
    h = std::make_unique<ViewHarness<M>>(
        [this] { return fx_chain_chip(state, 2, 1, fx_of(fx)); },
        ViewOptions({300, 40}, scale, scale, ui::Color::rgb8(14, 15, 17)),
        [this](const M& m) {
          // Only Param messages are acted on. Grab, EnterSlot and LeaveSlot are recorded by the
          // harness but leave state unchanged, so a press here neither selects nor holds the chip.
          if (const auto* p = std::get_if<M::Param>(&m.v)) fx.gui.apply(p->message);
        });
  }
  // Members are destroyed in reverse order, so the harness, declared last, goes before the fixture
  // and the state its view refers to.
  EditorFixture fx;
  FxRackState state;
  std::unique_ptr<ViewHarness<M>> h;
};

std::string kind_of(const M& m) {
  // Indexed by the variant's position, so the names must follow the order of FxRackMessage's
  // alternatives and grow with them.
  const char* names[] = {"Param", "Grab", "EnterSlot", "LeaveSlot", "Drop"};
  return names[m.v.index()];
}
std::vector<std::string> kinds(const std::vector<M>& ms) {
  std::vector<std::string> out;
  for (const M& m : ms) out.push_back(kind_of(m));
  return out;
}

}  // namespace

TEST(ChainChip, ChildrenInOrderCentredAndSpaced) {
  for (const float scale : {1.0f, 1.75f}) {
    OneChip c(scale);
    const ui::Rect chip = c.h->bounds("fx_chip_2");
    const ui::Rect handle = c.h->bounds("fx_chip_handle");
    const ui::Rect toggle = c.h->bounds("fx_chip_toggle");
    const ui::Rect name = c.h->bounds("fx_chip_name");
    const ui::Rect knob = c.h->bounds("fx_chip_knob");
    const ui::Rect value = c.h->bounds("fx_chip_value");
    // 6 at scale 1; at 1.75 the product is 10.5, which rounds to 11. The sizes checked below are
    // the same at both scales.
    const float gap = std::round(6.0f * scale);

    EXPECT_EQ(chip.height, 30.0f) << scale;
    EXPECT_EQ(chip.width, 300.0f) << "the chip fills its parent's width";
    EXPECT_EQ(handle.x - chip.x, 8.0f) << "left padding";
    // Left to right order is part of the check: two children in swapped places would give a
    // negative distance instead of the gap.
    const ui::Rect in_order[] = {handle, toggle, name, knob, value};
    for (std::size_t i = 1; i < 5; ++i) {
      EXPECT_FLOAT_EQ(in_order[i].x - in_order[i - 1].right(), gap) << "gap before child " << i << " at " << scale;
      // Half a pixel is allowed because a child cannot always be centred on whole pixels: the 23
      // high toggle leaves 3.5 above and below in a 30 high chip.
      EXPECT_NEAR(in_order[i].center().y, chip.center().y, 0.5f) << "child " << i << " centred at " << scale;
    }
    EXPECT_EQ(knob.width, 36.0f) << "the knob's diameter + 12";
    EXPECT_EQ(knob.height, 24.0f) << "no label, no value row";
    EXPECT_EQ(value.width, 36.0f);
    EXPECT_EQ(toggle.height, 23.0f) << "the full-size pill";
  }
}

TEST(ChainChip, PressesGrabUnlessTheToggleOrAnEnabledKnobTakesThem) {
  struct Case {
    const char* what;
    const char* part;
    bool effect_on;
    std::vector<std::string> expected;  // after entering the chip
    std::vector<std::string> gestures;
  };
  // The toggle finishes its gesture on the press itself, hence three Param messages. The knob only
  // begins one, since its drag is still to come. A part that does not take the press lets it
  // through to the chip, which answers with Grab; a knob whose effect is off is such a part.
  const Case cases[] = {
      {"name", "fx_chip_name", true, {"Grab"}, {}},
      {"handle", "fx_chip_handle", true, {"Grab"}, {}},
      {"value text", "fx_chip_value", true, {"Grab"}, {}},
      {"toggle", "fx_chip_toggle", true, {"Param", "Param", "Param"}, {"Begin fx_dist_on", "Set fx_dist_on 0", "End fx_dist_on"}},
      {"toggle of an effect that is off", "fx_chip_toggle", false, {"Param", "Param", "Param"},
       {"Begin fx_dist_on", "Set fx_dist_on 1", "End fx_dist_on"}},
      {"knob", "fx_chip_knob", true, {"Param"}, {"Begin fx_dist_mix"}},
      {"knob of an effect that is off", "fx_chip_knob", false, {"Grab"}, {}},
  };
  for (const Case& c : cases) {
    OneChip chip(1.0f);
    set_on(chip.fx, dravik::FxKind::Distortion, c.effect_on);
    // Whether the knob takes presses is decided when the view is built, so the on state has to be
    // set before this.
    chip.h->rebuild();
    const ui::Rect part = chip.h->bounds(c.part);
    // Moving onto the part first separates the EnterSlot message from those of the press, which
    // are compared on their own.
    chip.h->move_to(part.center());
    EXPECT_EQ(kinds(chip.h->take_messages()), (std::vector<std::string>{"EnterSlot"})) << c.what;
    chip.h->press();
    EXPECT_EQ(kinds(chip.h->take_messages()), c.expected) << c.what;
    EXPECT_EQ(chip.fx.gui.call_texts(), c.gestures) << c.what;
    // Ends the gesture the knob case left open; the balance check after it depends on this
    // release.
    chip.h->release();
    chip.h->take_messages();
    EXPECT_TRUE(chip.fx.gui.gestures_balanced()) << c.what;
  }
}

TEST(ChainChip, EnterLeaveAndTheGrabCursor) {
  OneChip c(1.0f);
  c.h->move_to({150, 20});
  // The chip is 30 high in a window of 40, so y = 35 is below it but still inside the window.
  // Leaving the window afterwards must not send a second LeaveSlot.
  c.h->move_to({150, 35});
  c.h->leave();
  const auto ms = c.h->take_messages();
  ASSERT_EQ(kinds(ms), (std::vector<std::string>{"EnterSlot", "LeaveSlot"}));
  EXPECT_EQ(std::get<M::EnterSlot>(ms[0].v).slot, 2u);
  EXPECT_EQ(std::get<M::LeaveSlot>(ms[1].v).slot, 2u);
  // The pointer had left the window, so it must be over the chip again before the cursor is asked
  // for.
  c.h->move_to(c.h->bounds("fx_chip_name").center());
  EXPECT_EQ(c.h->window().runtime().mouse_interaction(), ui::MouseInteraction::Grab);
}

TEST(ChainChip, FrameShowsSelectionAndDropTarget) {
  struct Case {
    const char* what;
    FxRackState state;
    bool raised;   // the selected look (its gradient)
    bool border;   // the accent border of a drop target
  };
  FxRackState idle;
  // The chip under test holds effect 1, which a default state selects; choosing 0 gives the plain
  // look.
  idle.selected_effect = 0;
  FxRackState selected;  // Distortion at boot
  // The accent border needs three things together: this slot is hovered, something is grabbed, and
  // it is not this chip's own effect. The three states below each take target and break one of
  // them: own grabs effect 1, nothing_grabbed holds none, and other_slot hovers slot 3.
  FxRackState target = idle;
  target.hovered_slot = 2;
  target.grabbed_effect = 3;
  FxRackState own = target;
  own.grabbed_effect = 1;
  FxRackState nothing_grabbed = target;
  nothing_grabbed.grabbed_effect = kNoEffect;
  FxRackState other_slot = target;
  other_slot.hovered_slot = 3;
  const Case cases[] = {
      {"idle", idle, false, false},
      {"selected", selected, true, false},
      {"drop target", target, false, true},
      {"own chip while grabbed", own, false, false},
      {"hovered, nothing grabbed", nothing_grabbed, false, false},
      {"another slot hovered", other_slot, false, false},
  };
  const editor_support::Rgba8 accent = editor_support::rgba8(1.0f, 0.5412f, 0.2392f);
  for (const Case& c : cases) {
    OneChip chip(1.0f, c.state);
    // Pixels are read from a drawn frame, so this comes before the lookups.
    chip.h->render();
    const ui::Rect b = chip.h->bounds("fx_chip_2");
    // The left edge halfway down: the border's pixel. Just inside the top edge, above every child:
    // the frame's fill.
    const editor_support::Rgba8 edge = chip.h->pixel_at({b.x + 0.5f, b.center().y});
    const editor_support::Rgba8 fill = chip.h->pixel_at({b.center().x + 60, b.y + 2});
    // Both checks compare a yes or no with the table, so a border or gradient that appears where
    // it should not fails as well. The tolerance of 8 absorbs small differences in colour
    // blending.
    EXPECT_EQ(editor_support::near(edge, accent, 8), c.border) << c.what;
    // The selected gradient starts at #262A30; idle is black at 18 % over the background.
    EXPECT_EQ(editor_support::near(fill, editor_support::rgba8(0x26 / 255.0f, 0x2A / 255.0f, 0x30 / 255.0f), 6), c.raised)
        << c.what;
  }
}

TEST(ChainChip, ReferenceImages) {
  struct Case {
    const char* name;
    std::optional<std::size_t> hovered;
    uint8_t selected, grabbed;
    bool on;
  };
  // Distortion in slot 2 at a mix of 0.35: selected; a drop target while Delay is carried over it;
  // switched off (name and value in the hint grey, knob dimmed).
  const Case cases[] = {
      {"chip_selected", std::nullopt, 1, kNoEffect, true},
      {"chip_drop_target", 2, 0, 4, true},
      {"chip_effect_off", std::nullopt, 0, kNoEffect, false},
  };
  for (const float scale : {1.0f, 1.75f}) {
    for (const Case& c : cases) {
      FxRackState st;
      st.hovered_slot = c.hovered;
      st.selected_effect = c.selected;
      st.grabbed_effect = c.grabbed;
      OneChip chip(scale, st);
      set_on(chip.fx, dravik::FxKind::Distortion, c.on);
      set_mix(chip.fx, dravik::FxKind::Distortion, 0.35f);
      // The chip was first built with the starting parameters; without this the image would miss
      // the on state and the mix of 0.35.
      chip.h->rebuild();
      // Three looks at two scales make six images, named like "chip_selected_1" and
      // "chip_selected_1.75".
      EXPECT_TRUE(chip.h->matches_reference(TOLVAR_REFERENCES, std::string(c.name) + (scale == 1.0f ? "_1" : "_1.75")));
    }
  }
}

TEST(ChainChip, DraggingAChipOntoAnotherMovesItsEffect) {
  EditorFixture fx;
  FxRackState state;
  ViewHarness<M> h(
      [&] {
        auto column = ui::Column<M>().spacing(3);
        const dravik::FxOrder order = fx_of(fx).chain_order();
        // The order is read from the parameters at each build, so a drop shows at the next one.
        // Eight chips of 30 with seven gaps of 3 take 261, which fits the window's 280.
        for (std::size_t s = 0; s < 8; ++s) column.push(fx_chain_chip(state, s, order[s], fx_of(fx)));
        return ui::Element<M>(std::move(column).width(ui::Length::fixed(300)));
      },
      ViewOptions({320, 280}),
      [&](const M& m) {
        // The update changes state itself but only returns what is to be published: a Gesture for
        // the controls on a chip, or Changes for a reorder. An outcome that is neither publishes
        // nothing.
        const FxRackOutcome out = fx_rack_update(state, m, fx_of(fx));
        if (const auto* g = std::get_if<FxRackOutcome::Gesture>(&out.v)) fx.gui.apply(g->message);
        if (const auto* c = std::get_if<FxRackOutcome::Changes>(&out.v)) dravik::apply_param_changes(fx.gui, c->changes);
      },
      [] { return ui::Subscription<M>::events_with(tolvar::fx_rack_event_filter); });

  // Names in slot order: a press there reaches the chip itself.
  const auto names = [&] { return h.all_bounds_of("fx_chip_name"); };
  ASSERT_EQ(names().size(), 8u);
  const ui::Point from = names()[1].center();
  const ui::Point to = names()[4].center();
  h.press_at(from);
  EXPECT_EQ(state.selected_effect, 1);
  EXPECT_EQ(state.grabbed_effect, 1);
  // Halfway between chips 1 and 4 lies in the gap between chips 2 and 3: with 33 from chip to chip
  // it is 49.5 below the start, while chip 2 ends at 48 and chip 3 begins at 51. The pointer thus
  // crosses a place without a chip before it enters slot 4.
  h.move_to({to.x, (from.y + to.y) / 2});
  h.move_to(to);
  h.render();
  // Chip 4 shows the drop border while chip 1 is held over it.
  const ui::Rect target = h.bounds("fx_chip_4");
  EXPECT_TRUE(editor_support::near(h.pixel_at({target.x + 0.5f, target.center().y}),
                                   editor_support::rgba8(1.0f, 0.5412f, 0.2392f), 8));
  EXPECT_EQ(state.hovered_slot, 4u);
  h.release();
  // A drop moves the effect and does not swap two: effect 1 leaves slot 1, effects 2, 3 and 4 move
  // up one slot, and 1 lands in slot 4.
  EXPECT_EQ(fx_of(fx).chain_order(), (dravik::FxOrder{0, 2, 3, 4, 1, 5, 6, 7}));
  // Each of the eight slots gets a Begin, a Set and an End, 8 × 3 = 24, including slots such as 0
  // and 5 whose effect stays the same.
  EXPECT_EQ(fx.gui.calls().size(), 24u) << "eight slot changes";
  EXPECT_TRUE(fx.gui.gestures_balanced());
  EXPECT_EQ(state.grabbed_effect, kNoEffect);

  // A right button release ends nothing: a new drag stays held until the left release.
  fx.gui.clear();
  // The positions are looked up again after the reorder. Slot 7 still holds effect 7, which is why
  // that number is expected as grabbed below.
  h.press_at(names()[7].center());
  h.move_to(names()[2].center());
  h.release(ui::MouseButton::Right);
  EXPECT_EQ(state.grabbed_effect, 7);
  h.release();
  // Upwards the others make room downwards: effect 7 takes slot 2, and 3, 4, 1, 5 and 6 each move
  // one slot down.
  EXPECT_EQ(fx_of(fx).chain_order(), (dravik::FxOrder{0, 2, 7, 3, 4, 1, 5, 6}));
}
