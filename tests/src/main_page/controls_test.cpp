// The Main page's controls on the editor application: the label of the first exciter knob, the
// knobs that are disabled, what hovering a group and pressing a knob light in the modes display,
// the "Count" drag, the drop-downs, and the End of a drag whose knob leaves the view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/visuals/visual_data.hpp"
#include "tests/src/main_page/page_rig.hpp"

namespace main_page_test {
namespace {

using tolvar::HighlightCode;
namespace code = tolvar::highlight;

constexpr ui::Point kOutside{-10, -10};

std::string caption_of(PageRig& rig) {
  return tolvar::resonator_visual_data(rig.gui).caption.value_or("(none)");
}

TEST(MainPageControls, FirstExciterKnobLabelFollowsTheExciter) {
  const char* const labels[] = {"Hardness", "Hardness", "Pick", "Pressure", "Rough", "Reed", "Breath", "Length"};
  tolvar::TolvarParams params;
  for (uint8_t e = 0; e < 8; ++e) {
    params.exciter.set_plain(e);
    EXPECT_EQ(tolvar::exciter_choice(params), e);
    EXPECT_EQ(tolvar::first_exciter_label(tolvar::exciter_choice(params)), labels[e]) << int(e);
  }
  // Indices past Noise read as Impulse.
  for (uint8_t e : {8, 9, 200, 255}) EXPECT_EQ(tolvar::first_exciter_label(e), "Hardness") << int(e);
}

TEST(MainPageControls, DisabledFlagsByExciterCrashAndGlide) {
  struct Row {
    bool vel, mass_flam, colour;
  };
  // Impulse, Mallet, Pluck, Bow, Scrape, Reed, Air, Noise.
  const Row rows[] = {{false, true, false}, {false, false, true}, {true, true, true},  {true, true, true},
                      {true, true, true},   {true, true, true},   {true, true, false}, {false, true, false}};
  tolvar::TolvarParams params;
  for (uint8_t e = 0; e < 8; ++e) {
    params.exciter.set_plain(e);
    const tolvar::MainPageDisabled d = tolvar::main_page_disabled(params);
    EXPECT_EQ(d.vel_hardness, rows[e].vel) << int(e);
    EXPECT_EQ(d.mass_and_flam, rows[e].mass_flam) << int(e);
    EXPECT_EQ(d.colour, rows[e].colour) << int(e);
  }
  // Threshold and Time are off while their amount is at most 0.000001.
  const struct {
    float amount;
    bool off;
  } amounts[] = {{0.0f, true}, {0.000001f, true}, {0.0000011f, false}, {0.25f, false}};
  for (const auto& a : amounts) {
    params.crash.set_plain(a.amount, 0.0f);
    params.glide.set_plain(a.amount, 0.0f);
    ASSERT_EQ(params.crash.value(), a.amount);
    const tolvar::MainPageDisabled d = tolvar::main_page_disabled(params);
    EXPECT_EQ(d.crash_threshold, a.off) << a.amount;
    EXPECT_EQ(d.glide_time, a.off) << a.amount;
  }
}

// A disabled knob on the page takes no press; an enabled one begins its gesture.
TEST(MainPageControls, DisabledKnobsIgnoreThePointer) {
  const char* const knobs[] = {"vel_hardness", "mallet_mass", "mallet_flam", "colour", "hardness"};
  // Whether a press begins a gesture, for each exciter, in the order of `knobs`.
  const bool takes[8][5] = {{true, false, false, true, true}, {true, true, true, false, true},
                            {false, false, false, false, true}, {false, false, false, false, true},
                            {false, false, false, false, true}, {false, false, false, false, true},
                            {false, false, false, true, true},  {true, false, false, true, true}};
  PageRig rig;
  for (uint8_t e = 0; e < 8; ++e) {
    rig.params().exciter.set_plain(e);
    rig.h.rebuild();
    for (int k = 0; k < 5; ++k) {
      rig.recorder.clear();
      rig.h.click(rig.face(std::string("knob_") + knobs[k]));
      const bool began = !rig.recorder.calls().empty() && rig.recorder.call_texts().front() == "Begin " + std::string(knobs[k]);
      EXPECT_EQ(began, takes[e][k]) << knobs[k] << " with exciter " << int(e);
      EXPECT_TRUE(rig.recorder.gestures_balanced());
    }
  }
  const struct {
    const char* amount;
    const char* knob;
    float plain;
    bool takes;
  } pairs[] = {{"crash", "crash_threshold", 0.000001f, false},
               {"crash", "crash_threshold", 0.5f, true},
               {"glide", "glide_time", 0.0f, false},
               {"glide", "glide_time", 0.5f, true}};
  for (const auto& p : pairs) {
    tolvar::TolvarParams& params = rig.params();
    (std::string(p.amount) == "crash" ? params.crash : params.glide).set_plain(p.plain, 0.0f);
    rig.h.rebuild();
    rig.recorder.clear();
    rig.h.click(rig.face(std::string("knob_") + p.knob));
    EXPECT_EQ(!rig.recorder.calls().empty(), p.takes) << p.knob << " at " << p.plain;
    // The amount knob itself is never disabled.
    rig.recorder.clear();
    rig.h.click(rig.face(std::string("knob_") + p.amount));
    EXPECT_FALSE(rig.recorder.calls().empty()) << p.amount;
    EXPECT_TRUE(rig.recorder.gestures_balanced());
  }
}

struct Area {
  const char* name;
  HighlightCode section;
};
constexpr Area kAreas[] = {{"strike", code::kStrike},   {"pickup", code::kPickup}, {"pickup_mix", code::kPickup},
                           {"shape", code::kShape},     {"count", code::kCount},   {"stiffness", code::kStiffness},
                           {"tone", code::kTone},       {"detune", code::kDetune}, {"crash", code::kCrash},
                           {"decay", code::kDecay},     {"attack", code::kAttack}};

// Entering a group's area names the group; the modes display's caption follows; leaving clears it.
TEST(MainPageControls, HoverAreasSetTheHoveredSection) {
  PageRig rig;
  const std::string idle = caption_of(rig);
  for (const Area& a : kAreas) {
    SCOPED_TRACE(a.name);
    rig.h.move_to(kOutside);
    rig.h.take_messages();
    const ui::Rect r = rig.h.bounds(std::string("hover_") + a.name);
    rig.h.move_to({r.x + 2, r.y + 2});
    EXPECT_EQ(rig.gui.hovered_section, a.section);
    EXPECT_EQ(caption_of(rig), tolvar::mode_caption(a.section, rig.params()));
    EXPECT_EQ(tolvar::resonator_visual_data(rig.gui).count_highlighted, a.section == code::kCount);
    rig.h.move_to({r.x + r.width - 2, r.y + r.height - 2});  // still inside: nothing new
    rig.h.move_to(kOutside);
    EXPECT_EQ(rig.gui.hovered_section, code::kNone);
    const std::vector<tolvar::GuiMessage> sent = rig.h.take_messages();
    int enters = 0, leaves = 0;
    for (const tolvar::GuiMessage& m : sent) {
      if (const auto* e = std::get_if<tolvar::GuiMessage::HoverEnter>(&m.v)) enters += e->section == a.section;
      if (const auto* l = std::get_if<tolvar::GuiMessage::HoverLeave>(&m.v)) leaves += l->section == a.section;
    }
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(leaves, 1);
  }
  EXPECT_EQ(caption_of(rig), idle);
}

// Crossing the Crash group (title, caption, both knobs) enters once and leaves once; the Glide
// group sends nothing.
TEST(MainPageControls, CrashGroupHoversWholeGlideNot) {
  PageRig rig;
  const ui::Rect crash = rig.h.bounds("hover_crash");
  const ui::Rect glide_amount = rig.h.bounds("knob_glide");
  const ui::Rect glide_time = rig.h.bounds("knob_glide_time");
  rig.h.move_to(kOutside);
  rig.h.take_messages();
  for (float y = crash.y + 1; y < crash.y + crash.height; y += 7)
    for (float x = crash.x + 1; x < crash.x + crash.width; x += 13) rig.h.move_to({x, y});
  rig.h.move_to(kOutside);
  std::vector<std::string> seen;
  for (const tolvar::GuiMessage& m : rig.h.take_messages()) {
    if (const auto* e = std::get_if<tolvar::GuiMessage::HoverEnter>(&m.v)) seen.push_back("enter " + std::to_string(e->section));
    if (const auto* l = std::get_if<tolvar::GuiMessage::HoverLeave>(&m.v)) seen.push_back("leave " + std::to_string(l->section));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"enter 9", "leave 9"}));

  for (const ui::Rect& r : {glide_amount, glide_time}) rig.h.move_to(r.center());
  rig.h.move_to(kOutside);
  for (const tolvar::GuiMessage& m : rig.h.take_messages()) {
    EXPECT_FALSE(std::holds_alternative<tolvar::GuiMessage::HoverEnter>(m.v));
    EXPECT_FALSE(std::holds_alternative<tolvar::GuiMessage::HoverLeave>(m.v));
  }
}

// Pressing a knob names its group for as long as the gesture lasts; knobs of no group name none.
TEST(MainPageControls, PressingAKnobSetsTheHighlight) {
  const struct {
    const char* id;
    HighlightCode section;
  } knobs[] = {{"strike", code::kStrike},       {"pickup", code::kPickup},         {"pickup_mix", code::kPickup},
               {"form", code::kShape},          {"mode_count", code::kCount},      {"stiffness", code::kStiffness},
               {"tone", code::kTone},           {"detune", code::kDetune},         {"crash", code::kCrash},
               {"crash_threshold", code::kCrash}, {"damping", code::kDecay},       {"hf_tilt", code::kDecay},
               {"hf_loss", code::kDecay},       {"key_track", code::kDecay},       {"release_damp", code::kDecay},
               {"attack", code::kAttack},       {"attack_curve", code::kAttack},   {"attack_stagger", code::kAttack},
               {"hardness", code::kNone},       {"vel_hardness", code::kNone},     {"colour", code::kNone},
               {"level", code::kNone},          {"spread", code::kNone},           {"gain", code::kNone},
               {"glide", code::kNone},          {"glide_time", code::kNone}};
  PageRig rig;
  rig.params().crash.set_plain(0.5f, 0.0f);  // Threshold enabled
  rig.params().glide.set_plain(0.5f, 0.0f);
  rig.h.rebuild();
  for (const auto& k : knobs) {
    SCOPED_TRACE(k.id);
    rig.recorder.clear();
    const ui::Point face = rig.face(std::string("knob_") + k.id);
    rig.h.press_at(face);
    ASSERT_FALSE(rig.recorder.calls().empty());
    EXPECT_EQ(rig.recorder.call_texts().front(), "Begin " + std::string(k.id));
    EXPECT_EQ(rig.gui.highlight, k.section);
    EXPECT_EQ(tolvar::display_code(rig.gui.highlight, rig.gui.hovered_section),
              k.section == code::kNone ? rig.gui.hovered_section : k.section);
    if (k.section != code::kNone) {
      EXPECT_EQ(caption_of(rig), tolvar::mode_caption(k.section, rig.params()));
    }
    rig.h.release();
    EXPECT_EQ(rig.gui.highlight, code::kNone);
    EXPECT_TRUE(rig.recorder.gestures_balanced());
  }
}

// The gesture's group wins over the group under the pointer: while Release is dragged, the Attack
// cell named as hovered (the dragged pointer is held on its knob, so the hover comes as a message)
// leaves the decay highlight.
TEST(MainPageControls, GestureHighlightWinsOverHover) {
  PageRig rig;
  rig.h.press_at(rig.face("knob_release_damp"));
  rig.send(tolvar::GuiMessage::HoverEnter{code::kAttack});
  EXPECT_EQ(rig.gui.hovered_section, code::kAttack);
  EXPECT_EQ(rig.gui.highlight, code::kDecay);
  EXPECT_EQ(tolvar::display_code(rig.gui.highlight, rig.gui.hovered_section), code::kDecay);
  EXPECT_EQ(caption_of(rig), tolvar::mode_caption(code::kDecay, rig.params()));
  rig.h.release();
  EXPECT_EQ(tolvar::display_code(rig.gui.highlight, rig.gui.hovered_section), code::kAttack);
  EXPECT_TRUE(rig.recorder.gestures_balanced());
}

// Dragging "Count" moves "mode_count" and nothing else: Begin, Sets, End.
TEST(MainPageControls, CountDragPublishesOnModeCountOnly) {
  PageRig rig;
  const int32_t before = rig.params().mode_count.value();
  const ui::Point face = rig.face("knob_mode_count");
  rig.h.drag(face, {face.x, face.y - 60}, 12);
  const std::vector<std::string> texts = rig.recorder.call_texts();
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts.front(), "Begin mode_count");
  EXPECT_EQ(texts.back(), "End mode_count");
  for (std::size_t i = 1; i + 1 < texts.size(); ++i) EXPECT_EQ(texts[i].rfind("Set mode_count ", 0), 0u) << texts[i];
  EXPECT_TRUE(rig.recorder.gestures_balanced());
  EXPECT_GT(rig.params().mode_count.value(), before);
  EXPECT_EQ(rig.gui.highlight, code::kNone);
}

// A drop-down choice is one gesture: opening the list, stepping to the next entry and taking it.
TEST(MainPageControls, DropDownsPublishOneShotChoices) {
  PageRig rig;
  rig.params().shape.set_plain(3);
  rig.params().material.set_plain(6);
  rig.h.rebuild();
  const struct {
    const char* id;
    host::EnumParam& param;
    int32_t next;
  } picks[] = {{"exciter", rig.params().exciter, 1}, {"shape", rig.params().shape, 4},
               {"material", rig.params().material, 7}};
  for (const auto& p : picks) {
    SCOPED_TRACE(p.id);
    rig.recorder.clear();
    rig.h.click(rig.h.bounds(std::string("pick_") + p.id).center());
    rig.h.key_press(ui::NamedKey::ArrowDown);
    rig.h.key_press(ui::NamedKey::Enter);
    const std::string norm = editor_support::to_string(
        {editor_support::GestureCall::Kind::Set, p.id, host::int_range_normalize(p.param.range(), p.next), {}});
    EXPECT_EQ(rig.recorder.call_texts(), (std::vector<std::string>{"Begin " + std::string(p.id), norm,
                                                                    "End " + std::string(p.id)}));
    EXPECT_EQ(p.param.index(), p.next);
  }
}

// A knob dropped from the view in the middle of a drag ends its gesture through the editor.
TEST(MainPageControls, KnobGoneMidDragEndsItsGesture) {
  for (const char* id : {"hardness", "strike", "mode_count"}) {
    SCOPED_TRACE(id);
    PageRig rig;
    const ui::Point face = rig.face(std::string("knob_") + id);
    rig.h.press_at(face);
    rig.h.move_to({face.x, face.y - 20});
    ASSERT_FALSE(rig.recorder.gestures_balanced());
    rig.h.set_view([] { return ui::Element<tolvar::GuiMessage>(ui::Space(ui::Length::fill(), ui::Length::fill())); });
    EXPECT_EQ(rig.recorder.call_texts().back(), "End " + std::string(id));
    EXPECT_TRUE(rig.recorder.gestures_balanced());
    rig.h.release();
    EXPECT_TRUE(rig.recorder.gestures_balanced());
  }
}

}  // namespace
}  // namespace main_page_test
