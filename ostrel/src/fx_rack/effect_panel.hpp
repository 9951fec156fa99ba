#pragma once
// The content of the selected effect's card on the FX page: the effect's display beside the XY
// pad's column, and under both the row of the effect's controls spread evenly across the width
// (gaps 1 : 2 : ... : 2 : 1). Rebuilt on every view pass; it keeps nothing.
//
// Messages: ring knobs publish M through `mod_control` (their modulation messages included);
// everything else publishes ParamMessages, mapped through `param_message`. Drag widgets send the
// End of a drag still open when they leave the view to `end_when_gone`.
//
// Test names: "fx_panel", "fx_display_row", "fx_display", "fx_pad_column" (and inside it
// "fx_picker_y", "fx_pad", "fx_picker_x", "fx_pad_hint"), "fx_controls", "fx_control_<i>".
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "dravik/src/params/fx.hpp"
#include "ostrel/src/fx_rack/panel_controls.hpp"
#include "ostrel/src/fx_rack/panel_layouts.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ui/widgets/container.hpp"
#include "ui/widgets/flex.hpp"
#include "ui/widgets/space.hpp"
#include "ui/widgets/test_id.hpp"

namespace ostrel {

// One control of the row as an element of the view's message type.
template <class M>
ui::Element<M> panel_control_element(const PanelControl& control, ui::Color accent, const FxModControl<M>& mod_control,
                                     const std::function<M(dravik::ParamMessage)>& param_message,
                                     const GoneSink& end_when_gone) {
  if (control.row.kind == PanelControlKind::Rate)
    return rate_control<M>(mod_control, param_message, *control.param.as_float(), *control.sync, control.row.label,
                           control.mod_target, end_when_gone);
  if (control.row.kind == PanelControlKind::Knob && control.mod_target != dravik::kNoFxModTarget)
    return mod_control(control.mod_target,
                       panel_knob(*control.param.as_float(), control.row.label, control.row.bipolar, end_when_gone));
  return plain_control(control, accent, end_when_gone).map(param_message);
}

template <class M>
ui::Element<M> fx_panel(dravik::FxKind kind, dravik::FxParams& fx, ui::Color accent,
                        const FxModControl<M>& mod_control, const ModulatedFxControl& modulated,
                        const std::function<M(dravik::ParamMessage)>& param_message,
                        std::optional<std::pair<float, float>> rotor_phases, const GoneSink& end_when_gone) {
  ui::Row<M> controls;
  controls.spacing(0).align(ui::Alignment::Start).width(ui::Length::fill());
  const std::vector<PanelControl> list = fx_panel_controls(fx, kind);
  for (std::size_t i = 0; i < list.size(); ++i) {
    controls.push(ui::Space(ui::Length::fill_portion(i == 0 ? 1 : 2), ui::Length::shrink()));
    controls.push(ui::test_id("fx_control_" + std::to_string(i),
                              panel_control_element<M>(list[i], accent, mod_control, param_message, end_when_gone)));
  }
  controls.push(ui::Space(ui::Length::fill_portion(1), ui::Length::shrink()));

  ui::Element<M> display = ui::Container<M>(fx_display(kind, fx, accent, modulated, rotor_phases, end_when_gone)
                                                .map(param_message))
                               .width(ui::Length::fill())
                               .height(ui::Length::fill());
  auto display_row = ui::Row<M>()
                         .spacing(ui_px_12())
                         .height(ui::Length::fill())
                         .push(std::move(display))
                         .push(ui::test_id("fx_pad_column",
                                           fx_pad_column(kind, fx, accent, modulated, end_when_gone).map(param_message)));
  auto panel = ui::Column<M>()
                   .spacing(ui_px_12())
                   .height(ui::Length::fill())
                   .push(ui::test_id("fx_display_row", ui::Element<M>(std::move(display_row))))
                   .push(ui::test_id("fx_controls", ui::Element<M>(std::move(controls))));
  return ui::test_id("fx_panel", ui::Element<M>(std::move(panel)));
}

}  // namespace ostrel
