#pragma once
// The composite controls of the effect panels:
//
//   rate_control<M>(...)      a tempo-syncable rate (or delay time): the ring knob on the free rate,
//                             or the division knob while synced, with the "Sync" switch beside it
//   shape_switch(shape)       the chorus and flanger sine / triangle switch
//   model_picker(type, accent)  the delay's and reverb's "Model" pick list with its caption
//   pad_target_picker(...)    one axis row of the XY pad: the letter, the target list, the value
//   choices_without(targets, i)  the pad targets less the one the other axis holds
//   panel_knob(param, label, bipolar, sink)  the panels' float knob (44, text 11, Geist, ACCENT)
//
// Everything is rebuilt on each view pass and keeps nothing of its own. A tempo-synced value counts
// as synced only for a division 1..12; anything else is the free rate.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dravik/src/params/fx.hpp"
#include "dravik/src/params/param_change.hpp"
#include "host/param.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/modulation/ring_controls.hpp"
#include "ostrel/src/panels/source_panels.hpp"
#include "ostrel/src/widgets/knob.hpp"
#include "ui/widgets/flex.hpp"
#include "ui/widgets/space.hpp"

namespace ostrel {

using ParamElement = ui::Element<dravik::ParamMessage>;

// Whether a tempo-sync value (a SyncDivision index) is a division rather than the free rate.
inline bool is_sync_division(int32_t value) { return value >= 1 && value <= 12; }

// The panels' float knob: diameter 44, text size 11, the Geist face, ACCENT, the label below.
Knob panel_knob(host::FloatParam& param, std::string_view label, bool bipolar, const GoneSink& end_when_gone);

// The rate knob of a tempo-syncable rate, then the "Sync" switch lowered by 11 so it lines up with
// the knob's face. While `sync` holds a division the knob is a plain division knob on `sync`;
// otherwise a ring knob on `rate` with FX modulation index `index`. Only the ring knob publishes M
// directly; everything else goes through `param_message`.
template <class M>
ui::Element<M> rate_control(const FxModControl<M>& mod_control,
                            const std::function<M(dravik::ParamMessage)>& param_message, host::FloatParam& rate,
                            host::EnumParam& sync, std::string_view label, uint8_t index,
                            const GoneSink& end_when_gone) {
  ui::Element<M> knob = is_sync_division(sync.value())
                            ? ParamElement(Knob(sync)
                                               .label_font(ui::Font::with_family("Geist"))
                                               .label(label)
                                               .accent(ACCENT)
                                               .diameter(44)
                                               .text_size(11)
                                               .end_when_gone(end_when_gone))
                                  .map(param_message)
                            : mod_control(index, panel_knob(rate, label, false, end_when_gone));
  auto switch_column = ui::Column<M>()
                           .spacing(0)
                           .align(ui::Alignment::Start)
                           .push(ui::Space(ui::Length::shrink(), ui::Length::fixed(11)))
                           .push(sync_rate_control(sync).map(param_message));
  return ui::Row<M>()
      .spacing(2)
      .align(ui::Alignment::Start)
      .push(std::move(knob))
      .push(ui::Element<M>(std::move(switch_column)));
}

// Two wave icons, sine for shape 0 and triangle for 1, 84 wide, with 10 above and below.
ParamElement shape_switch(host::EnumParam& shape);

// A pick list (104 wide) of the type's variants by name over the caption "Model"; a pick is one
// SetOnce. The selected variant is the current one, an index past the variants showing the first.
ParamElement model_picker(host::EnumParam& type, ui::Color accent);

// One option of a pad axis picker: the target's label and its index in the effect's target list.
struct PadChoice {
  std::string label;
  uint8_t index = 0;
  friend bool operator==(const PadChoice&, const PadChoice&) = default;
};

// The targets in list order, without the one at `excluded`.
std::vector<PadChoice> choices_without(std::span<const dravik::FxPadTarget> targets, uint8_t excluded);

// What both axis pickers of a panel share.
struct PadPickerContext {
  std::span<const dravik::FxPadTarget> targets;
  const ModulatedFxControl* modulated = nullptr;  // the live modulated value of a routed target
  ui::Color accent;
};

// The normalised value an axis picker shows for a target: the live modulated one when the target
// is a modulation target with a route, else the parameter's unmodulated value.
float pad_target_shown(const PadPickerContext& context, const dravik::FxPadTarget& target);

// The axis letter (Geist Mono 11, accent), a pick list (112 wide) of the targets less the one on
// the other axis, and at the right the chosen target's value text with its unit, in a row `width`
// wide. A pick sets `axis` to the chosen target's index in one SetOnce. `index` must lie inside the
// target list.
ParamElement pad_target_picker(const PadPickerContext& context, host::IntParam& axis, uint8_t index,
                               uint8_t other_index, std::string_view letter, float width);

}  // namespace ostrel
