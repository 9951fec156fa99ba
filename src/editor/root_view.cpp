/*
 * Assembles the editor's window from the GUI state. The page, the top card, the header and the
 * footer are built separately, each with its own kind of message mapped to GuiMessage, then handed
 * to page_body_view for placing. A stack holds that body, with the chip of a pressed modulation
 * source above it. Nothing here changes the GUI state; presses and drags leave as messages, and
 * clip levels and source values are read from shared data at build time.
 */
#include "src/editor/root_view.hpp"

#include <string>
#include <utility>
#include <vector>

#include "dravik/src/params/mod_types.hpp"
#include "dravik/src/presets/preset.hpp"
#include "ostrel/src/builders.hpp"
#include "ostrel/src/fx_rack/rack_view.hpp"
#include "ostrel/src/modulation/ring_controls.hpp"
#include "ostrel/src/modulation/source_views.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ostrel/src/widgets/knob.hpp"
#include "src/editor/app.hpp"
#include "src/editor/body_page.hpp"
#include "src/editor/main_page.hpp"
#include "src/editor/mod_page.hpp"
#include "src/editor/modes_section.hpp"
#include "src/editor/page_area.hpp"
#include "src/editor/voice_strip.hpp"
#include "src/visuals/modes_plot.hpp"
#include "src/visuals/visual_data.hpp"

namespace tolvar {
namespace {

using ui::Length;
using Msg = GuiMessage;

constexpr uint8_t kPickupSection = highlight::kPickup;
constexpr uint8_t kPickupDestination = dravik::destination_index(dravik::ModDestination::Pickup);
// Source indices of the footer's two groups, in drawing order. Together they hold 0 to 12, each
// once; an index left out of both would get no place in the footer's strips.
constexpr std::array<uint8_t, 5> kVoiceSources{0, 1, 2, 3, 9};
constexpr std::array<uint8_t, 8> kPlaySources{4, 5, 6, 7, 8, 10, 11, 12};

ui::Text caption(std::string text, ui::Color colour) {
  return ui::text(std::move(text)).size(11).line_height(1.3f).color(colour);
}

// --- Pages ---------------------------------------------------------------------------------------

ui::Element<Msg> page_content(const TolvarGui& gui) {
  // The FX rack is the default case, so any page value other than the three named ones shows it
  // and the function always returns a page.
  switch (gui.page) {
    case page::kMain: return main_page_view(gui);
    case page::kBody: return body_page(gui);
    case page::kMod: return mod_page(gui);
    default: {
      dravik::FxParams& fx = gui.params().fx_params;
      auto& slots = gui.params().mod_slots;
      return ostrel::fx_rack_view<Msg>(gui.fx_rack, fx, fx_rack_message,
                                       ostrel::make_fx_mod_control<Msg>(gui.modulation, slots, fx, fx_modulation_message),
                                       ostrel::make_modulated_fx_control(gui.modulation, slots, fx), fx_param_message,
                                       gone_sink(gui));
    }
  }
}

// --- Top card -------------------------------------------------------------------------------------

// A knob of the Out block; the Pickup knobs sit in a pointer area of the Pickup section, and the
// Pickup knob takes its modulation ring.
ui::Element<Msg> out_knob(const TolvarGui& gui, const char* name, host::FloatParam& param, std::string_view label,
                          bool pickup_section, std::optional<uint8_t> destination = std::nullopt) {
  // The knob is built once and then moved into whichever branch wraps it, so it must not be used
  // after the next statement.
  ostrel::Knob base = ostrel::Knob(param).diameter(44).text_size(11).label(label).accent(ostrel::ACCENT).end_when_gone(
      gone_sink(gui));
  // The two branches publish different messages: a knob with a destination sends modulation
  // messages, a plain one sends parameter messages. Each is mapped to GuiMessage here so that the
  // rest of the function can treat them alike.
  ui::Element<Msg> knob =
      destination ? ostrel::mod_control(gui.modulation, gui.params().mod_slots, std::move(base), *destination)
                        .map(modulation_message)
                  : ui::Element<dravik::ParamMessage>(std::move(base)).map(param_message);
  // Wrapped after the mapping because the hover messages are GuiMessages already. Entering and
  // leaving name the same section, so a highlight set by one can be cleared by the other.
  if (pickup_section)
    knob = ui::MouseArea<Msg>(std::move(knob))
               .on_enter(GuiMessage::HoverEnter{kPickupSection})
               .on_exit(GuiMessage::HoverLeave{kPickupSection});
  return ui::test_id(std::string("out_") + name, std::move(knob));
}

ui::Element<Msg> top_card(const TolvarGui& gui) {
  TolvarParams& p = gui.params();
  ui::Row<Msg> out_row;
  // Both Pickup knobs report hovering, but only the first has a destination and so a ring. Without
  // level meters the clip chip is given a peak of 0.
  out_row.spacing(0)
      .push(out_knob(gui, "pickup", p.pickup, "Pickup", true, kPickupDestination))
      .push(out_knob(gui, "pickup_mix", p.pickup_mix, "Pickup mix", true))
      .push(out_knob(gui, "spread", p.spread, "Spread", false))
      .push(out_knob(gui, "gain", p.gain, "Gain", false))
      .push(ui::test_id("top_card_clip",
                        clip_chip(gui.shared.level_meters ? gui.shared.level_meters->output_peak.load(std::memory_order_relaxed)
                                                          : 0.0f,
                                  kOutputClipThreshold)));
  // The plot is built from the current data on each call and then moved into its container, which
  // takes the width that the fixed Out block leaves.
  ModesPlot plot(resonator_visual_data(gui));
  ui::Element<Msg> body =
      ui::Row<Msg>()
          .spacing(ostrel::ui_px_12())
          .push(ui::test_id("top_card_plot", ui::Element<Msg>(ui::Container<Msg>(ui::Element<Msg>(std::move(plot)))
                                                                  .width(Length::fill())
                                                                  .height(Length::fill()))))
          .push(ui::test_id("top_card_out",
                            ui::Element<Msg>(ui::Container<Msg>(ostrel::short_title_header<Msg>("OUT", std::move(out_row)))
                                                 .width(Length::fixed(kOutBlockWidth)))));
  return ostrel::card_element<Msg>(modes_section(gui), std::move(body))
      .width(Length::fill())
      .height(Length::fixed(kTopCardHeight));
}

// --- Footer ----------------------------------------------------------------------------------------

ui::Element<ostrel::ModulationMessage> footer(const TolvarGui& gui) {
  using MM = ostrel::ModulationMessage;
  // The footer has two forms. With a source armed it shows that source's chip, an instruction and
  // "Done"; otherwise it shows both groups of sources and either a hint or a passing status
  // message.
  const ostrel::ModulationUiState& mod = gui.modulation;
  ui::Row<MM> row;
  row.spacing(ostrel::ui_px_6()).height(Length::fixed(kFooterHeight)).width(Length::shrink()).align(ui::Alignment::Center);
  const uint8_t armed = mod.armed_source;
  // Any value from kModSourceCount up means that nothing is armed. The test also guards the colour
  // table, which is indexed with the same value just below.
  if (armed < dravik::kModSourceCount) {
    const ui::Color colour = ostrel::kSourceColours[armed];
    row.push(ui::test_id("footer_armed_chip", ui::Element<MM>(ui::MouseArea<MM>(ostrel::source_chip<MM>(armed))
                                                                  .on_press(MM::PressSource{armed})
                                                                  .interaction(ui::MouseInteraction::Pointer))));
    row.push(caption("Drag a control to set its " + std::string(dravik::mod_source_name(armed)) +
                         " amount; click to add or remove it",
                     colour));
    row.push(ui::Space(Length::fill(), Length::shrink()));
    row.push(ui::test_id("footer_done", ui::Element<MM>(ui::Button<MM>(ui::text("Done").size(11).line_height(1.3f))
                                                            .padding(ui::Padding(2, 10, 2, 10))
                                                            .style(ostrel::ghost_button_style)
                                                            .on_press(MM::EscapePressed{}))));
  } else {
    row.push(caption("Voice", ostrel::TEXT_FAINT));
    // The row is moved into voice_strip and has to be taken back from its result; the pushes that
    // follow go on with the returned row.
    row = voice_strip(gui.shared.mod_source_values.get(), std::move(row), kVoiceSources);
    row.push(ui::Container<MM>(ostrel::separator_element<MM>()).height(Length::fixed(14)));
    row.push(caption("Play", ostrel::TEXT_FAINT));
    row = voice_strip(gui.shared.mod_source_values.get(), std::move(row), kPlaySources);
    // The clock is read once and the answer kept, so hint and status are exact opposites. Two
    // readings around the expiry time could show both or neither.
    const bool live = status_live(mod, ui::clock::now());
    if (!live) row.push(ui::test_id<MM>("footer_hint", caption("Click to arm, or drag onto a control", ostrel::HINT_GREY)));
    row.push(ui::Space(Length::fill(), Length::shrink()));
    if (live) {
      // A live status is known to hold a value, so it can be read without another test. The link
      // button depends on the status too and goes when it expires.
      row.push(ui::test_id<MM>("footer_status",
                               caption(mod.status->text, mod.status->accent ? mod.accent : ostrel::TEXT_DIM)));
      if (mod.status->link)
        row.push(ui::test_id("footer_mod_page",
                             ui::Element<MM>(ui::Button<MM>(ui::text("Mod page").size(11).line_height(1.3f))
                                                 .padding(ui::Padding(2, 8, 2, 8))
                                                 .style(ostrel::ghost_button_style)
                                                 .on_press(MM::OpenRouting{}))));
    }
  }
  return ui::test_id("footer_row", ui::Element<MM>(std::move(row)));
}

}  // namespace

// The end time itself no longer counts: a status that runs until 10.0 s is live at 9.9 s and over
// at 10.0 s. Nothing is cleared here; an expired status just stops being shown.
bool status_live(const ostrel::ModulationUiState& modulation, ui::Instant now) {
  return modulation.status.has_value() && now < modulation.status->until;
}

// Only the page and the oscilloscope buffer come from the GUI; titles, tabs and widths are the
// same on every call.
HeaderLayout header_layout(const TolvarGui& gui) {
  HeaderLayout layout;
  layout.subtitle = "modal synthesis";
  layout.title = "Tolvar";
  layout.tabs = {"Main", "Body", "Mod", "FX"};
  layout.select_page = page_message;
  layout.page = gui.page;
  layout.tab_well_width = 260;
  layout.scope = gui.shared.osc_buffer;
  layout.title_width = 200;
  layout.preset_bar_width = 300;
  return layout;
}

ui::Element<GuiMessage> root_view(const TolvarGui& gui) {
  // Looked up once, so the header and the body show the same preset.
  const uint8_t preset = current_preset(gui.params());
  PageParts parts;
  parts.page = page_content(gui);
  // On Main the optional stays empty, which is how page_body_view learns that there is no top card
  // to place.
  if (gui.page != page::kMain) parts.top_card = top_card(gui);
  parts.header = header_view(gui.editor, header_layout(gui), preset, gui.modified, editor_message);
  parts.footer = footer(gui).map(modulation_message);
  ui::Stack<Msg> stack;
  stack.width(Length::fill()).height(Length::fill());
  stack.push(page_body_view(gui.editor, std::move(parts), preset, editor_message));
  // The chip is pushed after the body and so lies on top of it. Its position is the cursor's plus
  // a fixed offset, so it follows the pointer as cursor_pos changes and is gone once
  // pressed_source is out of range.
  const uint8_t pressed = gui.modulation.pressed_source;
  if (pressed < dravik::kModSourceCount) {
    const ui::Point at = gui.modulation.cursor_pos + kDragChipOffset;
    stack.push(ui::Pin<Msg>(ui::test_id("drag_chip", ostrel::source_chip<Msg>(pressed))).position(at));
  }
  return ui::Element<Msg>(std::move(stack));
}

// The tree is built inside the callback rather than beforehand, so that ostrel::scaled_view is in
// control when the scale-dependent sizes are read.
ui::Element<GuiMessage> scaled_view(const TolvarGui& gui, ui::Size available) {
  return ostrel::scaled_view(available, [&] { return root_view(gui); });
}

}  // namespace tolvar
