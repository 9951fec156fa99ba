/*
 * Builds the page that edits the body and loop parameters, as one row of two cells. body_page
 * takes the parameters and the gesture sink from the application object and hands them to the
 * section builders, which bind knobs and segmented controls directly to the parameters and map
 * their messages to GuiMessage. Nothing is kept between builds: what is greyed out, and whether
 * the loop shows a ratio or a delay, is read from the current values each time the view is built.
 */
#include "src/editor/body_page.hpp"

#include <string>
#include <string_view>

#include "ostrel/src/builders.hpp"
#include "ostrel/src/modulation/ring_controls.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ostrel/src/widgets/knob.hpp"
#include "ostrel/src/widgets/segmented.hpp"
#include "src/editor/app.hpp"
#include "src/params/params.hpp"
#include "ui/widgets/container.hpp"
#include "ui/widgets/flex.hpp"
#include "ui/widgets/mouse_area.hpp"
#include "ui/widgets/test_id.hpp"

namespace tolvar {

namespace {

using G = GuiMessage;
using Element = ui::Element<G>;

constexpr float kRowHeight = 180.0f;
constexpr float kKnobDiameter = 44.0f;
constexpr uint8_t kLoopDestination = 6;  // FeedbackAmount

// The sink delivers the gesture's End if this knob is dropped in mid-drag, for example by a page
// rebuild.
ostrel::Knob page_knob(host::FloatParam& param, std::string_view label, const ostrel::GoneSink& sink) {
  return ostrel::Knob(param)
      .diameter(kKnobDiameter)
      .label(label)
      .text_size(11)
      .accent(ostrel::ACCENT)
      .end_when_gone(sink);
}

// The widgets emit ParamMessage, while the page tree carries GuiMessage, so each must be mapped
// before it is pushed. The modulated Amount knob has its own message type and goes through
// modulation_message instead.
Element param_element(ui::Element<dravik::ParamMessage> e) { return std::move(e).map(param_message); }

Element named(std::string name, Element e) { return ui::test_id(std::move(name), std::move(e)); }

Element segmented(ostrel::Segmented control) {
  return param_element(std::move(control).text_size(11).accent(ostrel::ACCENT));
}

template <size_t N>
std::vector<ostrel::SegmentOption> text_options(const std::array<std::string_view, N>& labels) {
  std::vector<ostrel::SegmentOption> out;
  for (const std::string_view l : labels) out.push_back(ostrel::text_option(std::string(l)));
  return out;
}

// The pointer does not own the parameter. Only knob_row reads bipolar; loop_section takes just the
// parameter and label from its entries.
struct KnobEntry {
  host::FloatParam* param;
  std::string_view label;
  bool bipolar = false;
};

// A row (spacing 0) of plain knobs named prefix_<i>.
Element knob_row(std::initializer_list<KnobEntry> knobs, bool disabled, const std::string& prefix,
                 const ostrel::GoneSink& sink) {
  ui::Row<G> row;
  size_t i = 0;
  for (const KnobEntry& k : knobs)
    row.push(named(prefix + std::to_string(i++),
                   param_element(page_knob(*k.param, k.label, sink).bipolar(k.bipolar).disabled(disabled))));
  return row;
}

Element body_section(TolvarParams& p, const ostrel::GoneSink& sink) {
  // Only the four knobs are disabled with the body off. The type selector stays live, since it is
  // what turns the body on again.
  const bool off = body_is_off(p);
  auto content =
      ui::Column<G>()
          .spacing(ostrel::ui_px_12())
          .push(named("body_type",
                      segmented(ostrel::Segmented(p.body, text_options(kBodyTypeOptions)).width(ui::Length::fill()))))
          .push(knob_row(
              {{&p.body_amount, "Amount"}, {&p.body_size, "Size"}, {&p.body_damp, "Damping"}, {&p.body_track, "Track"}},
              off, "body_knob_", sink));
  return ostrel::section_panel<G>("BODY", Element(ostrel::section_caption("box it radiates through")),
                                  std::move(content));
}

Element loop_section(const TolvarGui& gui, TolvarParams& p, const ostrel::GoneSink& sink) {
  // Disables loop knobs 1 to 5 and the whole shift row. Amount, polarity and mode stay usable;
  // Amount must, because raising it is what ends the off state.
  const bool off = loop_is_off(p);
  const bool lock = p.loop_mode.value() == 1;

  ui::Row<G> knobs;
  // Built apart from the others because mod_control wraps it. It takes name 0, so the loop below
  // numbers its knobs from i + 1.
  knobs.push(named("loop_knob_0", ostrel::mod_control(gui.modulation, p.mod_slots,
                                                      page_knob(p.loop_amount, "Amount", sink), kLoopDestination)
                                      .map(modulation_message)));
  // Mode 1 puts Ratio in the fourth place, any other mode Delay. Either one is named loop_knob_4,
  // so the name alone does not tell which parameter is bound.
  const KnobEntry rest[] = {{&p.loop_hp, "High pass"},
                            {&p.loop_lp, "Low pass"},
                            {&p.loop_drive, "Drive"},
                            lock ? KnobEntry{&p.loop_ratio, "Ratio"} : KnobEntry{&p.loop_delay, "Delay"},
                            {&p.loop_comb, "Comb"}};
  for (size_t i = 0; i < std::size(rest); ++i)
    knobs.push(named("loop_knob_" + std::to_string(i + 1),
                     param_element(page_knob(*rest[i].param, rest[i].label, sink).disabled(off))));

  auto modes =
      ui::Row<G>()
          .spacing(ostrel::ui_px_8())
          .push(named("loop_polarity", segmented(ostrel::Segmented(p.loop_polarity, text_options(kLoopPolarityOptions))
                                                     .width(ui::Length::fixed(80)))))
          .push(named(
              "loop_mode",
              segmented(ostrel::Segmented(p.loop_mode, text_options(kLoopModeOptions)).width(ui::Length::fill()))));
  auto loop_column = ui::Column<G>().spacing(ostrel::ui_px_12()).push(std::move(modes)).push(std::move(knobs));
  auto shift_column =
      ui::Column<G>()
          .spacing(ostrel::ui_px_8())
          .width(ui::Length::fill())
          .push(ostrel::title_with_subtitle<G>("SHIFT", "frequency shifter"))
          .push(knob_row({{&p.shift, "Shift", true}, {&p.shift_time, "Time"}, {&p.shift_lower, "Lower"}}, off,
                         "shift_knob_", sink));
  auto content = ui::Row<G>().spacing(ostrel::ui_px_12()).push(std::move(loop_column)).push(std::move(shift_column));
  return ostrel::section_with_header<G>("LOOP", Element(ostrel::section_caption("output back into the exciter")),
                                        std::move(content));
}

}  // namespace

// Types 1 to 5 count as on; 0, negative values and 6 upwards count as off.
bool body_is_off(const TolvarParams& params) {
  const int32_t type = params.body.value();
  return !(type >= 1 && type <= 5);
}

// The comparison is negated so that a NaN amount also counts as off. Exactly 0.000001 is off,
// 0.00001 is on.
bool loop_is_off(const TolvarParams& params) { return !(params.loop_amount.value() > 0.000001f); }

Element body_page(const TolvarGui& gui) {
  // The reference is mutable although gui is const, because the controls bind to the parameters
  // themselves.
  TolvarParams& p = gui.params();
  const ostrel::GoneSink sink = gone_sink(gui);

  // Only the body cell reports hovering; the loop cell has no mouse area. Enter and leave carry
  // the same code, so both refer to one section.
  auto hover = ui::MouseArea<G>(Element(ui::Container<G>(body_section(p, sink)).width(ui::Length::fill())))
                   .on_enter(G::HoverEnter{highlight::kBody})
                   .on_exit(G::HoverLeave{highlight::kBody});
  auto body_cell = ui::Container<G>(Element(std::move(hover))).width(ui::Length::fill_portion(100));
  // The portions split the width left after spacing 100 to 190: with 580 pixels to share, the body
  // gets 200 and the loop 380.
  auto loop_cell = ui::Container<G>(Element(ui::Container<G>(loop_section(gui, p, sink)).width(ui::Length::fill())))
                       .width(ui::Length::fill_portion(190));
  return ui::Row<G>()
      .spacing(3)
      .align(ui::Alignment::Start)
      .width(ui::Length::fill())
      .height(ui::Length::fixed(kRowHeight))
      .push(named("body_cell", std::move(body_cell)))
      .push(named("loop_cell", std::move(loop_cell)));
}

}  // namespace tolvar
