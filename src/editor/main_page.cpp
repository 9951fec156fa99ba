/*
 * Builds the Main page's element tree from the current parameters, the engine's level meters and
 * the visual inputs, and holds no state of its own. main_page_view stacks two rows of sections,
 * and each section function assembles its panel from the shared knob, drop-down and hover helpers.
 * Nothing here changes a parameter: every control sends a message, converted to GuiMessage by
 * param_message or modulation_message, for the editor's update to apply. Labels, dimming and
 * selections are worked out during the build, so a changed exciter or amount shows in them at the
 * next build.
 */
#include "src/editor/main_page.hpp"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dravik/src/params/mod_types.hpp"
#include "ostrel/src/builders.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/modulation/ring_controls.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ostrel/src/widgets/knob.hpp"
#include "src/editor/app.hpp"
#include "src/editor/modes_section.hpp"
#include "src/editor/voice_strip.hpp"
#include "src/params/params.hpp"
#include "src/visuals/visuals.hpp"

namespace tolvar {
namespace {

using Msg = GuiMessage;
using ui::Length;

// The top row keeps this height and the bottom row takes whatever is left of the page.
constexpr float kTopRowHeight = 272;
constexpr float kOutWidth = 136;
constexpr float kLoudHitsWidth = 264;
constexpr float kPageGap = 3;  // between the sections, at every scale
constexpr float kOffBelow = 0.000001f;  // "crash" and "glide" at or under this are off

// Modulation destinations of the ring-wrapped knobs.
using dravik::destination_index;
using dravik::ModDestination;
constexpr uint8_t kDestStrike = destination_index(ModDestination::Strike);
constexpr uint8_t kDestLevel = destination_index(ModDestination::Level);
constexpr uint8_t kDestDamping = destination_index(ModDestination::Damping);
constexpr uint8_t kDestStiffness = destination_index(ModDestination::Stiffness);
constexpr uint8_t kDestForm = destination_index(ModDestination::Form);
// Not used by a knob in this file: out_section passes it to modes_controls for the header of the
// OUT panel.
constexpr uint8_t kDestPan = destination_index(ModDestination::Pan);
constexpr uint8_t kDestPickup = destination_index(ModDestination::Pickup);

// Knob labels are 11 high at every scale and many are wider than their knobs, so where they stand
// side by side the gaps between the knobs are set by the labels, not by the UI scale: neighbouring
// labels keep at least 7 px of background between their glyphs (3 px still at 50 % zoom, where a
// glyph's edge may spill into the next whole device pixel on either side).
// Excite: six 34-knobs (46 wide) and the clip chip, 10 apart ("Hardness" beside "Vel→Hard");
// the section is as wide as that row and its scaled padding, so the row always fits.
constexpr float kExciteKnobGap = 10;
// Six knobs and one chip make seven items, hence six gaps: 6 × 46 + 6 × 10 = 336, plus the chip's
// width. Adding a knob to the row means changing both sixes, or the row outgrows its section.
constexpr float kExciteRowWidth = 6 * (34 + 12) + kClipChipWidth + 6 * kExciteKnobGap;
// Out: "Spread" beside "Pickup mix" on 30-knobs (42 wide).
constexpr float kOutPairGap = 11;
// Loud hits: "Amount" beside "Threshold" on 36-knobs (48 wide); Glide's pair alike.
constexpr float kLoudHitsPairGap = 6;

// Label of the first Excite knob, indexed by the exciter's value. The array's size is also the
// limit exciter_choice checks against, so a new exciter needs an entry here, or it is treated as
// exciter 0. The rules in main_page_disabled use the same numbering.
constexpr std::array<std::string_view, 8> kFirstExciterLabels{"Hardness", "Hardness", "Pick",   "Pressure",
                                                              "Rough",    "Reed",     "Breath", "Length"};

// What every knob of the page shares: its label at 11 in Geist, the accent, and the sink that
// ends its drag when a rebuild drops it mid-gesture.
// One knob of the page: its parameter's identifier names it for tests.
struct KnobSpec {
  // Also the stem of the test name: "gain" becomes "knob_gain". The specs are written as
  // positional brace lists, so the order of these fields matters to every caller.
  std::string_view id;
  std::string_view label;
  float diameter = 44;
  // Stands before disabled, and both are bool, so swapping the two in a brace list still compiles.
  // A knob that is dimmed but not bipolar has to spell out the false, as "Mass" does.
  bool bipolar = false;
  bool disabled = false;
};

// Takes the knob by value and hands it back configured, so plain and ring-wrapped knobs get the
// same look from one place. Only the diameter, label, bipolar and disabled settings differ from
// knob to knob.
ostrel::Knob page_knob(const TolvarGui& gui, ostrel::Knob knob, const KnobSpec& k) {
  return std::move(knob)
      .diameter(k.diameter)
      .text_size(11)
      .label(k.label)
      .label_font(ui::Font::with_family("Geist"))
      .accent(ostrel::ACCENT)
      .bipolar(k.bipolar)
      .disabled(k.disabled)
      .end_when_gone(gone_sink(gui));
}

std::string knob_name(const KnobSpec& k) { return "knob_" + std::string(k.id); }

// A knob that sends plain parameter gestures.
template <class P>
ui::Element<Msg> plain_knob(const TolvarGui& gui, P& p, const KnobSpec& k) {
  // The parameter type is a template argument because ostrel::Knob is built straight from the
  // parameter. The knob emits ParamMessage, which has to be mapped before it can sit in a
  // GuiMessage tree.
  ui::Element<dravik::ParamMessage> knob(page_knob(gui, ostrel::Knob(p), k));
  return ui::test_id(knob_name(k), std::move(knob).map(param_message));
}

// A knob of a modulation destination, with its ring, arm action, route tooltip and hover messages.
ui::Element<Msg> ring_knob(const TolvarGui& gui, host::FloatParam& p, const KnobSpec& k, uint8_t destination) {
  // The knob is styled by page_knob first and then wrapped, so the ring goes around an ordinary
  // page knob. The wrapped control emits modulation messages rather than bare parameter ones,
  // hence the different mapping from plain_knob.
  ui::Element<Msg> control =
      ostrel::mod_control(gui.modulation, gui.params().mod_slots, page_knob(gui, ostrel::Knob(p), k), destination)
          .map(modulation_message);
  return ui::test_id(knob_name(k), std::move(control));
}

// Pointer area of a group: HoverEnter on entry, HoverLeave on exit, with the group's code.
ui::Element<Msg> hover_area(std::string name, HighlightCode section, ui::Element<Msg> content) {
  // Both messages are fixed at build time and carry the same code. Groups may share a code: the
  // Pickup knob in EXCITE and Pickup mix in OUT both send kPickup, so either one asks for the same
  // highlight.
  return ui::test_id("hover_" + std::move(name), ui::MouseArea<Msg>(std::move(content))
                                                     .on_enter(GuiMessage::HoverEnter{section})
                                                     .on_exit(GuiMessage::HoverLeave{section}));
}

// A drop-down over an enumerated parameter's variants, in the accent look; a choice is one
// one-shot gesture.
ui::Element<Msg> enum_pick(std::string_view id, host::EnumParam& p, uint8_t selected, float width) {
  // The options are the variant indices themselves, 0 up to variant_count() - 1, so position and
  // value agree. They are held as uint8_t, which limits the parameter to 256 variants.
  std::vector<uint8_t> options;
  for (int32_t i = 0; i < p.variant_count(); ++i) options.push_back(static_cast<uint8_t>(i));
  // The closures below run after this function has returned, so they hold a pointer to the
  // parameter. The parameter must outlive the widget tree.
  host::EnumParam* param = &p;
  // The selected value is passed in separately instead of being read from p, which lets callers
  // normalise it first: exciter_choice, shape_model and material_index do that for the three
  // drop-downs of the page.
  ui::PickList<Msg, uint8_t> pick(
      std::move(options), selected,
      [param](uint8_t i) { return param_message(ostrel::enum_pick_message(*param, i)); },
      [param](const uint8_t& i) { return std::string(param->variant_name(i)); });
  return ui::test_id("pick_" + std::string(id),
                     std::move(pick)
                         .text_size(12)
                         .width(Length::fixed(width))
                         .padding(ui::Padding(3, 8, 3, 8))
                         .style([](ui::PickListStatus s) { return ostrel::pick_list_field_style(ostrel::ACCENT, s); })
                         .menu_style(ostrel::pick_list_menu_style));
}

template <class W>
ui::Element<Msg> named(std::string name, W&& widget) {
  // Makes the conversion to Element explicit, so that graphs and plots of different widget types
  // can all be given a test name in one call.
  return ui::test_id(std::move(name), ui::Element<Msg>(std::forward<W>(widget)));
}

// The exciter is resolved once and drives the drop-down and the first knob's label, while
// main_page_disabled resolves it the same way for the dimming. With exciter 3 the first knob reads
// "Pressure" and Vel→Hard, Mass, Flam and Colour are dimmed. Dimmed knobs stay in the row, so
// nothing moves when the exciter changes.
ui::Element<Msg> excite_section(const TolvarGui& gui) {
  TolvarParams& p = gui.params();
  const uint8_t exciter = exciter_choice(p);
  const MainPageDisabled off = main_page_disabled(p);

  auto picker_row = ui::Row<Msg>()
                        .spacing(ostrel::ui_px_6())
                        .align(ui::Alignment::Center)
                        .push(enum_pick("exciter", p.exciter, exciter, 120))
                        .push(named("excite_graph", main_page_excite_graph(p)));

  // Without meters the peak counts as 0. Relaxed order is enough, because this is a single value
  // for display and no other data is read on the strength of it.
  const float peak_before_fx = gui.shared.level_meters ? gui.shared.level_meters->pre_fx_peak.load(std::memory_order_relaxed) : 0.0f;
  auto knob_row = ui::Row<Msg>()
                      .spacing(kExciteKnobGap)
                      .push(plain_knob(gui, p.hardness, {"hardness", first_exciter_label(exciter), 34}))
                      .push(plain_knob(gui, p.vel_hardness, {"vel_hardness", "Vel\u2192Hard", 34, false, off.vel_hardness}))
                      .push(plain_knob(gui, p.mallet_mass, {"mallet_mass", "Mass", 34, false, off.mass_and_flam}))
                      .push(plain_knob(gui, p.mallet_flam, {"mallet_flam", "Flam", 34, false, off.mass_and_flam}))
                      .push(plain_knob(gui, p.colour, {"colour", "Colour", 34, true, off.colour}))
                      .push(ring_knob(gui, p.level, {"level", "Level", 34}, kDestLevel))
                      .push(ui::test_id("clip_voices", clip_chip(peak_before_fx, kVoiceClipThreshold)));

  auto graph_row =
      ui::Row<Msg>()
          .spacing(ostrel::ui_px_4())
          .align(ui::Alignment::Center)
          .push(named("strike_pickup_graph", main_page_strike_pickup_graph(p)))
          .push(hover_area("strike", highlight::kStrike, ring_knob(gui, p.strike, {"strike", "Strike", 34}, kDestStrike)))
          .push(hover_area("pickup", highlight::kPickup, ring_knob(gui, p.pickup, {"pickup", "Pickup", 34}, kDestPickup)));
  auto strike_block = ui::Column<Msg>()
                          .spacing(ostrel::ui_px_8())
                          .push(ostrel::title_with_subtitle<Msg>("STRIKE & PICKUP", "where it is hit and heard"))
                          .push(std::move(graph_row));

  auto content = ui::Column<Msg>()
                     .spacing(ostrel::ui_px_6())
                     .push(std::move(picker_row))
                     .push(std::move(knob_row))
                     .push(std::move(strike_block));
  // The row's width is constant and only the padding on its two sides follows the UI scale, so the
  // panel's width has to be computed from both at each build.
  return ui::test_id("excite_section", ostrel::section_panel<Msg>("EXCITE", std::nullopt, std::move(content))
                                           .width(Length::fixed(kExciteRowWidth + 2 * ostrel::ui_px_8())));
}

// Sits between EXCITE and OUT, which have fixed widths, and is given none itself here. The plot's
// data is gathered by resonator_visual_data at each build.
ui::Element<Msg> modes_card(const TolvarGui& gui) {
  auto plot = named("modes_plot", ModesPlot(resonator_visual_data(gui)));
  return ui::test_id("modes_card", ostrel::modes_plot_element<Msg>(modes_section(gui), std::move(plot)));
}

ui::Element<Msg> out_section(const TolvarGui& gui) {
  TolvarParams& p = gui.params();
  const float output_peak = gui.shared.level_meters ? gui.shared.level_meters->output_peak.load(std::memory_order_relaxed) : 0.0f;
  auto pair = ui::Row<Msg>()
                  .spacing(kOutPairGap)
                  .push(plain_knob(gui, p.spread, {"spread", "Spread", 30}))
                  .push(hover_area("pickup_mix", highlight::kPickup, plain_knob(gui, p.pickup_mix, {"pickup_mix", "Pickup mix", 30})));
  // The two vertically filling spaces, first and last in the column, take equal shares of the free
  // height and so keep the knobs and the clip chip in the middle of the panel.
  auto content = ui::Column<Msg>()
                     .width(Length::fill())
                     .spacing(ostrel::ui_px_12())
                     .align(ui::Alignment::Center)
                     .push(ui::Space(Length::shrink(), Length::fill()))
                     .push(std::move(pair))
                     .push(plain_knob(gui, p.gain, {"gain", "Gain", 44}))
                     .push(ui::test_id("clip_output", clip_chip(output_peak, kOutputClipThreshold)))
                     .push(ui::Space(Length::shrink(), Length::fill()));
  return ui::test_id("out_section", ostrel::section_panel<Msg>("OUT", modes_controls(gui, kDestPan), std::move(content))
                                        .width(Length::fixed(kOutWidth)));
}

ui::Element<Msg> resonator_section(const TolvarGui& gui) {
  TolvarParams& p = gui.params();
  // The whole row lies in one hover area further down, so pointing at Form or Material sends the
  // Shape highlight just as pointing at the Shape drop-down does.
  auto shape_row = ui::Row<Msg>()
                       .spacing(ostrel::ui_px_12())
                       .align(ui::Alignment::Center)
                       .push(ostrel::labelled_selector<Msg>(
                           "Shape", enum_pick("shape", p.shape, static_cast<uint8_t>(shape_model(p.shape.index())), 110)))
                       .push(ring_knob(gui, p.form, {"form", "Form", 44}, kDestForm))
                       .push(ui::Space(Length::fill(), Length::shrink()))
                       .push(ostrel::labelled_selector<Msg>(
                           "Material", enum_pick("material", p.material, material_index(p.material.index()), 110)));

  // Makes a new filling space for each push. The row sets no spacing of its own: five equal spaces
  // surround the four knobs, so 100 px of free width puts 20 px before, between and after them.
  auto space = [] { return ui::Space(Length::fill(), Length::shrink()); };
  auto knob_row =
      ui::Row<Msg>()
          .push(space())
          .push(hover_area("count", highlight::kCount, plain_knob(gui, p.mode_count, {"mode_count", "Count", 44})))
          .push(space())
          .push(hover_area("stiffness", highlight::kStiffness, ring_knob(gui, p.stiffness, {"stiffness", "Stiffness", 44}, kDestStiffness)))
          .push(space())
          .push(hover_area("tone", highlight::kTone, plain_knob(gui, p.tone, {"tone", "Tone", 44, true})))
          .push(space())
          .push(hover_area("detune", highlight::kDetune, plain_knob(gui, p.detune, {"detune", "Detune", 44})))
          .push(space());

  auto content = ui::Column<Msg>()
                     .spacing(ostrel::ui_px_12())
                     .push(hover_area("shape", highlight::kShape, std::move(shape_row)))
                     .push(ostrel::full_width_separator<Msg>())
                     .push(std::move(knob_row));
  return ui::test_id("resonator_section",
                     ostrel::section_panel<Msg>("RESONATOR", ui::Element<Msg>(ostrel::section_caption("what rings")),
                                                std::move(content))
                         .width(Length::fill_portion(95)));
}

// A group of two knobs under a title with a caption, its knobs centred in the group's width.
ui::Element<Msg> loud_hits_group(std::string title, std::string_view caption, ui::Element<Msg> left,
                                  ui::Element<Msg> right) {
  // A pair is 48 + 6 + 48 = 102 px wide whatever the UI scale, and the container centres it in its
  // group.
  auto knobs = ui::Container<Msg>(ui::Row<Msg>().spacing(kLoudHitsPairGap).push(std::move(left)).push(std::move(right)))
                   .center_x(Length::fill());
  auto column = ui::Column<Msg>()
                    .spacing(ostrel::ui_px_8())
                    .push(ostrel::title_with_subtitle<Msg>(std::move(title), caption))
                    .push(std::move(knobs));
  return ui::Container<Msg>(std::move(column)).width(Length::fill_portion(1));
}

// Threshold and Time are dimmed while their own Amount is off. The Amount knobs are never dimmed,
// as turning them up is what brings the partner back. Only the CRASH group has a hover area; GLIDE
// sends no hover messages.
ui::Element<Msg> loud_hits_section(const TolvarGui& gui) {
  TolvarParams& p = gui.params();
  const MainPageDisabled off = main_page_disabled(p);
  auto crash = loud_hits_group("CRASH", "climbs up", plain_knob(gui, p.crash, {"crash", "Amount", 36}),
                               plain_knob(gui, p.crash_threshold, {"crash_threshold", "Threshold", 36, false, off.crash_threshold}));
  auto glide = loud_hits_group("GLIDE", "pitch bends", plain_knob(gui, p.glide, {"glide", "Amount", 36}),
                               plain_knob(gui, p.glide_time, {"glide_time", "Time", 36, false, off.glide_time}));
  auto content = ui::Row<Msg>()
                     .spacing(ostrel::ui_px_12())
                     .push(hover_area("crash", highlight::kCrash, std::move(crash)))
                     .push(std::move(glide));
  return ui::test_id("loud_hits_section",
                     ostrel::section_with_header<Msg>("LOUD HITS", std::nullopt, std::move(content))
                         .width(Length::fixed(kLoudHitsWidth)));
}

// A cell of the Ring section: its label over its knobs, centred in the cell's width.
ui::Element<Msg> ring_cell(std::string label, uint16_t portion, ui::Row<Msg> knobs) {
  auto centred = ui::Container<Msg>(std::move(knobs)).center_x(Length::fill());
  return ui::Container<Msg>(ostrel::labelled_cell<Msg>(std::move(label), std::move(centred)))
      .width(Length::fill_portion(portion));
}

ui::Element<Msg> ring_section(const TolvarGui& gui) {
  TolvarParams& p = gui.params();
  // Read once so that the graph's pitch and highlight come from the same set of inputs. The pitch
  // is derived from the held state and held pitch, the highlight from the stored code and the
  // hovered section.
  const VisualInputs in = visual_inputs(gui);
  auto graph = named("ring_graph", main_page_ring_graph(p, display_pitch(in.held, in.held_pitch),
                                                        display_code(in.highlight, in.hovered_section)));
  auto decay = ui::Row<Msg>()
                   .push(ring_knob(gui, p.damping, {"damping", "Damping", 40}, kDestDamping))
                   .push(plain_knob(gui, p.hf_tilt, {"hf_tilt", "HF tilt", 36, true}))
                   .push(plain_knob(gui, p.hf_loss, {"hf_loss", "HF loss", 36}))
                   .push(plain_knob(gui, p.key_track, {"key_track", "Key trk", 36}))
                   .push(plain_knob(gui, p.release_damp, {"release_damp", "Release", 36}));
  auto attack = ui::Row<Msg>()
                    .push(plain_knob(gui, p.attack, {"attack", "Attack", 36}))
                    .push(plain_knob(gui, p.attack_curve, {"attack_curve", "Curve", 36}))
                    .push(plain_knob(gui, p.attack_stagger, {"attack_stagger", "Stagger", 36, true}));
  // The portions 5 and 3 match the number of knobs in each cell, so every knob gets about the same
  // room: 800 px would split into 500 and 300. Moving a knob between the cells calls for new
  // portions.
  auto cells = ui::Row<Msg>()
                   .spacing(ostrel::ui_px_12())
                   .push(hover_area("decay", highlight::kDecay, ring_cell("DECAY", 5, std::move(decay))))
                   .push(hover_area("attack", highlight::kAttack, ring_cell("ATTACK", 3, std::move(attack))));
  auto content = ui::Column<Msg>().spacing(ostrel::ui_px_12()).push(std::move(graph)).push(std::move(cells));
  return ui::test_id(
      "ring_section",
      ostrel::section_panel<Msg>("RING",
                                 ui::Element<Msg>(ostrel::section_caption(
                                     "how each mode rises and fades \u00B7 first 3 s")),
                                 std::move(content))
          .width(Length::fill_portion(125)));
}

}  // namespace

// Any index outside the label table, negative or 8 and above, becomes 0. The drop-down, the first
// knob's label and the dimming rules all go through here, so they agree on the exciter even for a
// bad value.
uint8_t exciter_choice(const TolvarParams& params) {
  const int32_t v = params.exciter.index();
  return v >= 0 && v < static_cast<int32_t>(kFirstExciterLabels.size()) ? static_cast<uint8_t>(v) : 0;
}

// Has its own range check because it accepts any uint8_t, not just results of exciter_choice; 8
// and above get the label of exciter 0.
std::string_view first_exciter_label(uint8_t exciter) {
  return exciter < kFirstExciterLabels.size() ? kFirstExciterLabels[exciter] : kFirstExciterLabels[0];
}

// Decides which knobs are dimmed, from the exciter and the two amounts. Exciter 0 dims only Mass
// and Flam of the exciter-dependent knobs, exciter 1 only Colour, and exciter 6 dims Vel→Hard,
// Mass and Flam but leaves Colour live.
MainPageDisabled main_page_disabled(const TolvarParams& params) {
  const uint8_t e = exciter_choice(params);
  MainPageDisabled d;
  d.vel_hardness = e >= 2 && e <= 6;
  // Mass and Flam share one flag, as both are live for exciter 1 alone.
  d.mass_and_flam = e != 1;
  d.colour = e >= 1 && e <= 5;
  // The comparison includes the limit itself, so an amount of exactly 0.000001 still counts as
  // off.
  d.crash_threshold = params.crash.value() <= kOffBelow;
  d.glide_time = params.glide.value() <= kOffBelow;
  return d;
}

ui::Element<GuiMessage> main_page_view(const TolvarGui& gui) {
  auto top = ui::Row<Msg>()
                 .height(Length::fixed(kTopRowHeight))
                 .spacing(kPageGap)
                 .push(excite_section(gui))
                 .push(modes_card(gui))
                 .push(out_section(gui));
  // LOUD HITS has a fixed 264, and the other two split the rest 95 to 125. On a page 1150 wide,
  // 1150 - 264 - 2 × 3 leaves 880: 380 for RESONATOR and 500 for RING.
  auto bottom = ui::Row<Msg>()
                    .height(Length::fill())
                    .spacing(kPageGap)
                    .push(resonator_section(gui))
                    .push(loud_hits_section(gui))
                    .push(ring_section(gui));
  return ui::Column<Msg>()
      .height(Length::fill())
      .spacing(kPageGap)
      .push(ui::test_id("top_row", ui::Element<Msg>(std::move(top))))
      .push(ui::test_id("bottom_row", ui::Element<Msg>(std::move(bottom))));
}

}  // namespace tolvar
