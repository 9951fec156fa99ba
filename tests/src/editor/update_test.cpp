// gui_update: gestures and the highlight, pages and hover, preset loads, the tick's pitch and
// modified flag, the modulation interface's press, arm, drop, add and remove rules, the rack.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "dravik/src/presets/preset_apply.hpp"
#include "src/params/preset_changes.hpp"
#include "tests/src/editor/app_fixture.hpp"

using namespace tolvar;
using editor_support::GestureCall;
using editor_test::App;
using MM = ostrel::ModulationMessage;

namespace {

dravik::ParamMessage gesture(dravik::ParamGesture g, host::ParamHandle h, float v = 0.0f) { return {g, v, h}; }

class Update : public ::testing::Test {
 protected:
  void SetUp() override {
    // The source reads now_ through this, so it must be taken out again in TearDown before the
    // fixture goes away.
    previous_ = ui::clock::set_source([this] { return now_; });
    // Every slot free, with Pedal latch as its source: the Init sound's default routes away.
    for (auto& slot : slots()) {
      // Destination 0 is what makes a slot free: the tests below see such a slot taken by the next
      // route whatever its source says.
      store(dravik::enum_param_change(slot.dst, 0));
      store(dravik::enum_param_change(slot.src, 12));
    }
    clear_calls();
  }
  void TearDown() override { ui::clock::set_source(previous_); }

  ostrel::ModSlots& slots() { return app_.params().mod_slots; }
  // Writes the parameter directly, not through the recording context, so routes prepared this way
  // do not show up in calls().
  static void store(const dravik::ParamChange& c) { host::param_set_normalized(c.handle, c.normalized, 0); }
  void route(std::size_t k, uint8_t source, uint8_t destination, bool bypass = false) {
    for (const auto& c : ostrel::route_changes(slots()[k], source, destination, 0.3f)) store(c);
    // Bypass is not an argument of route_changes, so it is written every time; a slot reused by a
    // test does not keep an earlier flag.
    store(dravik::bool_param_change(slots()[k].byp, bypass));
  }
  editor_support::RecordingGuiContext& calls_ctx() { return app_.fx.gui; }
  const std::vector<GestureCall>& calls() const { return app_.fx.gui.calls(); }
  void clear_calls() { app_.fx.gui.clear(); }
  std::vector<std::string> texts() const { return app_.fx.gui.call_texts(); }
  std::string id(host::ParamHandle h) { return app_.fx.gui.id_of(h); }
  // Begin, Set v, End on one parameter, as the recorder writes them.
  std::vector<std::string> once(host::ParamHandle h, float v) {
    std::vector<std::string> out;
    for (const GestureCall& c : {GestureCall{GestureCall::Kind::Begin, id(h), 0.0f, h},
                                 GestureCall{GestureCall::Kind::Set, id(h), v, h},
                                 GestureCall{GestureCall::Kind::End, id(h), 0.0f, h}})
      out.push_back(editor_support::to_string(c));
    return out;
  }
  std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  ostrel::ModulationUiState& mod() { return app_.gui.modulation; }
  // Press source s at `from`, move to `to`, release.
  void press_release(uint8_t s, ui::Point from, ui::Point to) {
    app_.send_mod(MM::CursorMoved{from.x, from.y});
    app_.send_mod(MM::PressSource{s});
    app_.send_mod(MM::CursorMoved{to.x, to.y});
    app_.send_mod(MM::LeftReleased{});
  }

  App app_;
  // Nothing advances this time, so a deadline can be compared for equality, for example now_ + 3 s
  // for a flash.
  ui::Instant now_ = ui::Instant{} + std::chrono::hours(2);
  std::function<ui::Instant()> previous_;
};

}  // namespace

TEST_F(Update, HighlightFollowsBeginAndEndByParameterIdentity) {
  TolvarParams& p = app_.params();
  struct Case {
    host::ParamHandle param;
    HighlightCode code;
  };
  // Several parameters may share one code, as pickup and pickup_mix do with 1. The last row holds
  // parameters without a highlight of their own, for which Begin must write 255 and not leave the
  // old code.
  const Case cases[] = {
      {p.strike, 0},       {p.pickup, 1},        {p.pickup_mix, 1},   {p.shape, 2},        {p.form, 2},
      {p.material, 2},     {p.mode_count, 3},    {p.stiffness, 4},    {p.tone, 5},         {p.detune, 6},
      {p.damping, 7},      {p.hf_tilt, 7},       {p.hf_loss, 7},      {p.key_track, 7},    {p.release_damp, 7},
      {p.attack, 8},       {p.attack_curve, 8},  {p.attack_stagger, 8}, {p.crash, 9},      {p.crash_threshold, 9},
      {p.body, 10},        {p.body_amount, 10},  {p.body_size, 10},   {p.body_damp, 10},   {p.body_track, 10},
      {p.gain, 255},       {p.hardness, 255},    {p.exciter, 255},    {p.env1.atk, 255},   {p.fx_params.dist.mix, 255},
  };
  for (const Case& c : cases) {
    // Starting from 8 makes a Begin that is ignored fail in every case whose code is not 8.
    app_.gui.highlight = 8;
    app_.send(param_message(gesture(dravik::ParamGesture::Begin, c.param)));
    EXPECT_EQ(app_.gui.highlight, c.code) << id(c.param);
    EXPECT_EQ(highlight_code(p, c.param), c.code) << id(c.param);
  }
  app_.gui.highlight = 8;
  app_.send(param_message(gesture(dravik::ParamGesture::Set, p.strike, 0.4f)));
  app_.send(param_message(gesture(dravik::ParamGesture::SetOnce, p.strike, 0.4f)));
  EXPECT_EQ(app_.gui.highlight, 8) << "Set and SetOnce leave it";
  app_.send(param_message(gesture(dravik::ParamGesture::End, p.gain)));
  EXPECT_EQ(app_.gui.highlight, 255) << "End on any parameter clears it";

  // Gestures that arrive through the modulation and rack messages follow the same rule.
  app_.send_mod(MM::Param{gesture(dravik::ParamGesture::Begin, p.tone)});
  // The End above left 255, so the 5 can only come from the gesture wrapped in the modulation
  // message.
  EXPECT_EQ(app_.gui.highlight, 5);
  app_.send(fx_rack_message(ostrel::FxRackMessage::Param{gesture(dravik::ParamGesture::Begin, p.fx_params.dist.mix)}));
  // The distortion mix maps to 255, so this Begin takes away the 5 set by tone.
  EXPECT_EQ(app_.gui.highlight, 255);
}

TEST_F(Update, ParamGesturesReachTheHostInOrder) {
  TolvarParams& p = app_.params();
  app_.send(param_message(gesture(dravik::ParamGesture::Begin, p.hardness)));
  app_.send(param_message(gesture(dravik::ParamGesture::Set, p.hardness, 0.25f)));
  app_.send(param_message(gesture(dravik::ParamGesture::End, p.hardness)));
  app_.send(fx_param_message(gesture(dravik::ParamGesture::SetOnce, p.fx_params.dist.mix, 0.5f)));
  // SetOnce must expand to the same Begin, Set, End triple that the three separate messages give
  // for hardness.
  EXPECT_EQ(texts(), concat({once(p.hardness, 0.25f), once(p.fx_params.dist.mix, 0.5f)}));
  EXPECT_TRUE(calls_ctx().gestures_balanced());
}

TEST_F(Update, GoneSinkAppliesAtOnceThroughTheWindowsContext) {
  TolvarParams& p = app_.params();
  const ostrel::GoneSink sink = gone_sink(app_.gui);
  // The sink is called directly with no message sent, so the End has to be in the list when the
  // call returns.
  sink(gesture(dravik::ParamGesture::End, p.hardness));
  EXPECT_EQ(texts(), (std::vector<std::string>{"End " + id(p.hardness)}));
}

TEST_F(Update, SelectPageClearsHoverAndFlashOnly) {
  mod().hovered_row = 2;
  mod().hovered_control = 7;
  mod().flash_control = 7;
  // The flash counts as ended once this deadline is empty, which is what the check after the page
  // change looks at.
  mod().flash_until = now_ + std::chrono::seconds(3);
  mod().status = ostrel::StatusLine{"status", now_ + std::chrono::seconds(4), true, true};
  mod().pressed_source = 3;
  mod().armed_source = 4;
  mod().hovered_source = 5;
  app_.send(page_message(2));
  EXPECT_EQ(app_.gui.page, 2u);
  EXPECT_FALSE(mod().hovered_row.has_value());
  EXPECT_EQ(mod().hovered_control, 255);
  EXPECT_FALSE(mod().flash_until.has_value());
  ASSERT_TRUE(mod().status.has_value());
  EXPECT_EQ(mod().pressed_source, 3);
  EXPECT_EQ(mod().armed_source, 4);
  EXPECT_EQ(mod().hovered_source, 5);
  // Changing page is editor state only; no parameter gesture may reach the host.
  EXPECT_TRUE(calls().empty());

  // The status line's link: the status goes and the Mod page shows.
  app_.send(page_message(0));
  // The page changes above cleared the hover, so it is set again to show that OpenRouting clears
  // it too.
  mod().hovered_control = 9;
  app_.send_mod(MM::OpenRouting{});
  EXPECT_EQ(app_.gui.page, 2u);
  EXPECT_FALSE(mod().status.has_value());
  EXPECT_EQ(mod().hovered_control, 255);
}

TEST_F(Update, HoverSectionsAndModulationHovers) {
  app_.send(GuiMessage::HoverEnter{3});
  EXPECT_EQ(app_.gui.hovered_section, 3);
  app_.send(GuiMessage::HoverEnter{4});
  app_.send(GuiMessage::HoverLeave{3});
  EXPECT_EQ(app_.gui.hovered_section, 4) << "a late leave keeps the newer section";
  app_.send(GuiMessage::HoverLeave{4});
  EXPECT_EQ(app_.gui.hovered_section, 255);

  // Sources, controls and rows follow the same rule as sections: a leave clears the hover only if
  // it names the element now hovered. No source or control is 255, no row is an empty optional.
  app_.send_mod(MM::HoverSource{2});
  app_.send_mod(MM::UnhoverSource{3});
  EXPECT_EQ(mod().hovered_source, 2);
  app_.send_mod(MM::UnhoverSource{2});
  EXPECT_EQ(mod().hovered_source, 255);
  app_.send_mod(MM::HoverControl{12});
  app_.send_mod(MM::UnhoverControl{11});
  EXPECT_EQ(mod().hovered_control, 12);
  app_.send_mod(MM::UnhoverControl{12});
  EXPECT_EQ(mod().hovered_control, 255);
  app_.send_mod(MM::HoverRow{5});
  app_.send_mod(MM::UnhoverRow{4});
  EXPECT_EQ(mod().hovered_row, 5u);
  app_.send_mod(MM::UnhoverRow{5});
  EXPECT_FALSE(mod().hovered_row.has_value());
}

TEST_F(Update, ReleaseWithinFourPixelsArmsAndDisarms) {
  struct Case {
    const char* what;
    ui::Point to;
    uint8_t armed;
  };
  // The limit is inclusive and measured as straight distance: 2.4 right and 3.2 down give
  // sqrt(5.76 + 10.24) = 4.0, which still arms.
  const Case cases[] = {
      {"in place", {100, 100}, 3},
      {"4.0 px right", {104, 100}, 3},
      {"4.0 px on a diagonal", {102.4f, 103.2f}, 3},
      {"4.01 px", {104.01f, 100}, 255},
      {"far", {160, 40}, 255},
  };
  for (const Case& c : cases) {
    // A click toggles, so without this reset the second case would disarm what the first one
    // armed.
    mod().armed_source = 255;
    press_release(3, {100, 100}, c.to);
    EXPECT_EQ(mod().armed_source, c.armed) << c.what;
    EXPECT_EQ(mod().pressed_source, 255) << c.what;
  }
  // A click on the armed source's chip disarms it; another source's chip arms that one instead.
  mod().armed_source = 3;
  press_release(3, {50, 50}, {50, 50});
  EXPECT_EQ(mod().armed_source, 255);
  press_release(3, {50, 50}, {50, 50});
  press_release(6, {50, 50}, {51, 51});
  EXPECT_EQ(mod().armed_source, 6);
  // A release without a press changes nothing.
  app_.send_mod(MM::LeftReleased{});
  EXPECT_EQ(mod().armed_source, 6);
  // The far releases had no control under the pointer, so they must not have assigned anything
  // either.
  EXPECT_TRUE(calls().empty());
}

TEST_F(Update, EscapeCancelsAPressThenDisarms) {
  mod().armed_source = 4;
  app_.send_mod(MM::PressSource{7});
  app_.send_mod(MM::EscapePressed{});
  EXPECT_EQ(mod().pressed_source, 255);
  // One Escape undoes one step: with a press in progress, the armed source survives until the next
  // Escape.
  EXPECT_EQ(mod().armed_source, 4);
  app_.send_mod(MM::EscapePressed{});
  EXPECT_EQ(mod().armed_source, 255);

  // The pointer leaving the window cancels a drag: the later release finds nothing pressed.
  app_.send_mod(MM::PressSource{7});
  app_.send_mod(MM::CancelPress{});
  // Gives the release a possible target. The cursor has not moved since the press, so a press that
  // was still alive would count as a click and arm 7.
  app_.send_mod(MM::HoverControl{5});
  app_.send_mod(MM::LeftReleased{});
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(mod().armed_source, 255);
}

TEST_F(Update, DropOnAControlAssignsFlashesOrReportsAFullMatrix) {
  // Dropped on a free control: the lowest free slot takes it at amount 0.5.
  route(0, 1, 2);
  app_.send_mod(MM::HoverControl{9});
  press_release(0, {10, 10}, {300, 200});
  // Slot 0 is taken, so slot 1 is filled, source first, then destination, then amount. Amounts run
  // from -1 to 1, so 0.5 is stored as (0.5 + 1) / 2 = 0.75; destination 9 of 0 to 32 is 9/32.
  EXPECT_EQ(texts(), concat({once(slots()[1].src, 0.0f), once(slots()[1].dst, 9.0f / 32.0f),
                             once(slots()[1].amt, 0.75f)}));
  EXPECT_TRUE(calls_ctx().gestures_balanced());

  // Dropped again on the same control: it flashes for 3 s and no parameter changes.
  clear_calls();
  // Control 9 is still hovered from the first drop, so the same pair is asked for again.
  press_release(0, {10, 10}, {300, 200});
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(mod().flash_control, 9);
  EXPECT_EQ(mod().flash_until, now_ + std::chrono::seconds(3));

  // All eight slots in use: the status for 4 s with its link, nothing applied.
  for (std::size_t k = 2; k < 8; ++k) route(k, 4, static_cast<uint8_t>(k + 10));
  clear_calls();
  // Source 0 has no route to control 30, so the drop needs a new slot and cannot end as a flash on
  // an existing route.
  app_.send_mod(MM::HoverControl{30});
  press_release(0, {10, 10}, {300, 200});
  EXPECT_TRUE(calls().empty());
  ASSERT_TRUE(mod().status.has_value());
  EXPECT_EQ(mod().status->text, "All 8 slots are in use: clear one first");
  EXPECT_EQ(mod().status->until, now_ + std::chrono::seconds(4));
  EXPECT_TRUE(mod().status->accent);
  EXPECT_TRUE(mod().status->link);

  // AddRoute in the same state does nothing and shows nothing new.
  mod().status.reset();
  app_.send_mod(MM::AddRoute{});
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(mod().status.has_value());
}

TEST_F(Update, AddRouteTakesTheFirstUnroutedPairAtAmountZero) {
  // Each call has to see the route made by the one before, otherwise both would pick destination
  // 1. Amount 0 is the middle of the range, stored as 0.5.
  app_.send_mod(MM::AddRoute{});
  app_.send_mod(MM::AddRoute{});
  EXPECT_EQ(texts(), concat({once(slots()[0].src, 0.0f), once(slots()[0].dst, 1.0f / 32.0f), once(slots()[0].amt, 0.5f),
                             once(slots()[1].src, 0.0f), once(slots()[1].dst, 2.0f / 32.0f), once(slots()[1].amt, 0.5f)}))
      << "Env 1 to Pitch, then Env 1 to Strike";
  EXPECT_EQ(slots()[0].dst.value(), 1);
  EXPECT_EQ(slots()[1].dst.value(), 2);

  // A bypassed route counts as routed; the free slot may lie after used ones.
  store(dravik::enum_param_change(slots()[0].dst, 0));
  // Slot 0 is free again, slot 1 still holds destination 2, and slot 2 now holds destination 3
  // bypassed. The next route therefore goes to slot 0 with destination 1.
  route(2, 0, 3, true);
  clear_calls();
  app_.send_mod(MM::AddRoute{});
  EXPECT_EQ(texts(), concat({once(slots()[0].src, 0.0f), once(slots()[0].dst, 1.0f / 32.0f), once(slots()[0].amt, 0.5f)}));
  clear_calls();
  app_.send_mod(MM::AddRoute{});
  // Slots 0 to 2 are used, so the route lands in slot 3.
  EXPECT_EQ(slots()[3].dst.value(), 4) << "Pitch, Strike and 3 are routed from Env 1";
}

TEST_F(Update, RemoveRouteClearsOnlyTheDestination) {
  // Bypass and via are set to values other than their defaults here, so that a removal that reset
  // the whole slot would be noticed.
  route(4, 2, 6, true);
  store(dravik::enum_param_change(slots()[4].via, 3));
  clear_calls();
  app_.send_mod(MM::RemoveRoute{4});
  EXPECT_EQ(texts(), once(slots()[4].dst, 0.0f));
  EXPECT_EQ(slots()[4].src.value(), 2);
  EXPECT_EQ(slots()[4].via.value(), 3);
  EXPECT_TRUE(slots()[4].byp.value());
}

TEST(UpdateDeath, RemovingARouteBeyondTheEighthSlotStops) {
  App app;
  // Valid slots are 0 to 7, so 8 is the first bad index. The statement runs in a child process,
  // and the text must appear in its error output.
  EXPECT_DEATH(app.send_mod(MM::RemoveRoute{8}), "out of range");
}

TEST_F(Update, ClickControlTogglesTheArmedSourcesRoute) {
  app_.send_mod(MM::ClickControl{5});
  EXPECT_TRUE(calls().empty()) << "nothing armed";

  mod().armed_source = 2;
  // Three routes reach control 5: slots 1 and 6 from the armed source, the latter bypassed, and
  // slot 3 from another source, which must survive the click.
  route(1, 2, 5);
  route(6, 2, 5, true);
  route(3, 1, 5);
  clear_calls();
  app_.send_mod(MM::ClickControl{5});
  EXPECT_EQ(texts(), concat({once(slots()[1].dst, 0.0f), once(slots()[6].dst, 0.0f)}));
  EXPECT_EQ(mod().armed_source, 2) << "the source stays armed";

  clear_calls();
  app_.send_mod(MM::ClickControl{5});
  // With both routes gone the same click adds one, in the lowest free slot 0 and at amount 0.5,
  // stored as 0.75.
  EXPECT_EQ(texts(), concat({once(slots()[0].src, 2.0f / 12.0f), once(slots()[0].dst, 5.0f / 32.0f),
                             once(slots()[0].amt, 0.75f)}));
}

TEST_F(Update, PresetLoadAppliesEveryChangeWithPresetLastAndRequestsAReset) {
  TolvarParams& p = app_.params();
  // Preset 12 comes twice to cover loading the preset that is already current.
  for (const uint8_t preset : {uint8_t{12}, uint8_t{12}, uint8_t{0}}) {
    clear_calls();
    // Lowered before each load, so a request left from the previous round cannot satisfy the
    // check.
    p.reset_requested.store(false);
    const auto expected = preset_to_changes(p, dravik::load_preset(preset), preset);
    app_.send_editor(EditorMessage::Browser{dravik::PresetBrowserMessage::Select{preset}});
    ASSERT_EQ(calls().size(), 3 * expected.size());
    EXPECT_EQ(expected.size(), 191u);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      // Every change is a Begin, Set, End triple, so the Set of change i sits at 3i + 1.
      EXPECT_EQ(calls()[3 * i + 1].param, expected[i].handle) << i;
      EXPECT_EQ(calls()[3 * i + 1].value, expected[i].normalized) << i;
    }
    EXPECT_EQ(calls().back().id, "preset");
    EXPECT_TRUE(calls_ctx().gestures_balanced());
    EXPECT_TRUE(p.reset_requested.load()) << "also when the preset is already the current one";
    EXPECT_EQ(p.preset.value(), preset);
  }
}

TEST_F(Update, TickKeepsTheLastHeldPitch) {
  dravik::HeldNotes& notes = *app_.fx.shared.held_notes;
  app_.tick();
  EXPECT_FALSE(app_.gui.held_pitch.has_value()) << "before the first note";
  notes.set_held(72);
  notes.set_held(64);
  app_.tick();
  ASSERT_TRUE(app_.gui.held_pitch.has_value());
  // Note 64 is five semitones below 69: 440 * 2^(-5/12) = 329.6276 Hz.
  EXPECT_NEAR(*app_.gui.held_pitch, 329.6276f, 1e-3f) << "the lowest held note";
  EXPECT_TRUE(app_.gui.editor.held[64]);
  EXPECT_TRUE(app_.gui.editor.held[72]);
  notes.clear_held(64);
  notes.clear_held(72);
  notes.set_held(69);
  app_.tick();
  EXPECT_EQ(*app_.gui.held_pitch, 440.0f);
  notes.clear_held(69);
  app_.tick();
  EXPECT_EQ(*app_.gui.held_pitch, 440.0f) << "kept while nothing is held";
  EXPECT_FALSE(app_.gui.editor.held[69]);
}

TEST_F(Update, ModifiedOnlyBeyondTheTolerance) {
  // The set-up freed the slots: put the Init sound back, then move one value by steps.
  app_.send_editor(EditorMessage::Browser{dravik::PresetBrowserMessage::Select{0}});
  app_.tick();
  EXPECT_FALSE(app_.gui.modified);

  // With a base value of 0 the difference equals the stored value, so no rounding blurs the
  // comparison at the limit.
  host::ParamHandle flam(app_.params().mallet_flam);  // 0 at Init, normalised 0
  ASSERT_EQ(host::param_unmodulated_normalized(flam), 0.0f);
  host::param_set_normalized(flam, 1e-4f, 0);
  ASSERT_EQ(host::param_unmodulated_normalized(flam), 1e-4f);
  app_.tick();
  EXPECT_FALSE(app_.gui.modified) << "exactly 1e-4 away";
  host::param_set_normalized(flam, 2e-4f, 0);
  app_.tick();
  EXPECT_TRUE(app_.gui.modified);
  host::param_set_normalized(flam, 0.0f, 0);
  app_.tick();
  // The flag is worked out anew on a tick and falls again once the value is back.
  EXPECT_FALSE(app_.gui.modified);
}

TEST_F(Update, RackMessagesSelectAndReorder) {
  app_.send(fx_rack_message(ostrel::FxRackMessage::Grab{1}));
  app_.send(fx_rack_message(ostrel::FxRackMessage::EnterSlot{4}));
  app_.send(fx_rack_message(ostrel::FxRackMessage::Drop{}));
  EXPECT_EQ(app_.gui.fx_rack.selected_effect, 1);
  // Effect 1 moves to position 4, and effects 2, 3 and 4 each move one place forward.
  const dravik::FxOrder expected{0, 2, 3, 4, 1, 5, 6, 7};
  // All eight slots are written, three calls each, including those whose effect stays where it
  // was.
  ASSERT_EQ(calls().size(), 24u);
  for (std::size_t n = 0; n < 8; ++n) {
    EXPECT_EQ(calls()[3 * n + 1].param, host::ParamHandle(app_.params().fx_params.slots[n].kind)) << n;
  }
  EXPECT_EQ(app_.params().fx_params.chain_order(), expected);
  EXPECT_TRUE(calls_ctx().gestures_balanced());
}
