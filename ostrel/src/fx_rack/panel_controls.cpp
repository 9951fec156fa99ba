/*
 * Builds the effect panels' knobs, switches and pick lists as elements whose gestures come out as
 * ParamMessages. Both pick lists follow one path: gather the options, size the menu to the longest
 * label, then turn a pick into a message for the parameter. The pad picker filters its options
 * through choices_without and takes its displayed value from pad_target_shown. Pick callbacks keep
 * a pointer to their parameter, which therefore has to outlive the element.
 */
#include "ostrel/src/fx_rack/panel_controls.hpp"

#include <utility>

#include "dravik/src/check.hpp"
#include "dravik/src/params/fx_fields.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ostrel/src/widgets/segmented.hpp"
#include "ui/widgets/container.hpp"
#include "ui/widgets/pick_list.hpp"
#include "ui/widgets/test_id.hpp"
#include "ui/widgets/text.hpp"

namespace ostrel {
namespace {

using PM = dravik::ParamMessage;

constexpr float kPickerTextSize = 11.0f;
constexpr float kModelPickerWidth = 104.0f;
constexpr float kPadPickerWidth = 112.0f;
constexpr float kShapeSwitchWidth = 84.0f;

const ui::Padding kPickerPadding(2, 6);

ui::Font mono_face() { return ui::Font::with_family("Geist Mono"); }

// The widest label a menu has to show, so a narrow field's menu shows every name whole.
template <class T>
float widest_label(const std::vector<T>& options, const std::function<std::string(const T&)>& label) {
  // Starting from 0 makes an empty list give just the padding. A label of 10 characters counts as
  // 10 × 11 × 0.6 = 66, an estimate from its length and not a measurement.
  float widest = 0.0f;
  for (const T& o : options) widest = std::max(widest, text_width_estimate(label(o), kPickerTextSize));
  return widest + kPickerPadding.horizontal();
}

}  // namespace

Knob panel_knob(host::FloatParam& param, std::string_view label, bool bipolar, const GoneSink& end_when_gone) {
  return Knob(param)
      .label_font(ui::Font::with_family("Geist"))
      .label(label)
      .accent(ACCENT)
      .diameter(44)
      .text_size(11)
      .bipolar(bipolar)
      .end_when_gone(end_when_gone);
}

ParamElement shape_switch(host::EnumParam& shape) {
  // The order matters: the position in this list is the shape value, so each preview is drawn with
  // the number of its own position.
  std::vector<SegmentOption> options{shape_option([](float x) { return shape_preview_wave(0, x); }),
                                     shape_option([](float x) { return shape_preview_wave(1, x); })};
  return ui::Container<PM>(ParamElement(Segmented(shape, std::move(options)).width(ui::Length::fixed(kShapeSwitchWidth))))
      .padding(ui::Padding(10, 0, 10, 0));
}

ParamElement model_picker(host::EnumParam& type, ui::Color accent) {
  std::vector<uint8_t> options;
  // An option is the variant's index held in one byte, which allows for at most 256 variants.
  for (int32_t i = 0; i < type.variant_count(); ++i) options.push_back(static_cast<uint8_t>(i));
  const int32_t current = type.value();
  // With 4 variants, 2 stays 2, while -1 and 4 both show as 0. Only the display falls back; the
  // parameter is not written.
  const uint8_t selected = current >= 0 && current < type.variant_count() ? static_cast<uint8_t>(current) : 0;
  host::EnumParam* param = &type;
  std::function<std::string(const uint8_t&)> label = [param](const uint8_t& i) {
    return std::string(param->variant_name(i));
  };
  // Measured first, because the pick list below takes over both `options` and `label`.
  const float menu_width = widest_label(options, label);
  auto list = ui::PickList<PM, uint8_t>(
                  std::move(options), selected, [param](uint8_t i) { return enum_pick_message(*param, i); },
                  std::move(label))
                  .menu_width(menu_width)
                  .text_size(kPickerTextSize)
                  .width(ui::Length::fixed(kModelPickerWidth))
                  .padding(kPickerPadding)
                  .style([accent](ui::PickListStatus s) { return pick_list_field_style(accent, s); })
                  .menu_style(pick_list_menu_style);
  return ui::Column<PM>()
      .spacing(ui_px_4())
      .align(ui::Alignment::Center)
      .push(ParamElement(std::move(list)))
      .push(ui::text("Model").size(11).line_height(1.3f).color(TEXT_FAINT));
}

// Each choice keeps its index in the full list: excluding 1 from four targets leaves 0, 2 and 3,
// so a pick needs no translation back. An `excluded` past the end removes nothing.
std::vector<PadChoice> choices_without(std::span<const dravik::FxPadTarget> targets, uint8_t excluded) {
  std::vector<PadChoice> out;
  for (std::size_t i = 0; i < targets.size(); ++i)
    if (i != excluded) out.push_back({std::string(targets[i].label), static_cast<uint8_t>(i)});
  return out;
}

float pad_target_shown(const PadPickerContext& context, const dravik::FxPadTarget& target) {
  // A live value needs a target that can be modulated, a context that has the lookup, and a lookup
  // that is not empty. If it then returns no value, the unmodulated one below is used.
  if (target.mod_target != dravik::kNoFxModTarget && context.modulated != nullptr && *context.modulated) {
    if (const std::optional<float> live = (*context.modulated)(target.mod_target)) return *live;
  }
  return target.param->unmodulated_normalized();
}

ParamElement pad_target_picker(const PadPickerContext& context, host::IntParam& axis, uint8_t index,
                               uint8_t other_index, std::string_view letter, float width) {
  // The subscript that follows does not check its range. `other_index` needs no such check, as it
  // is only compared with list positions.
  TOLVAR_CHECK(index < context.targets.size(), "a pad axis index lies inside the target list");
  const dravik::FxPadTarget& target = context.targets[index];
  const float shown = pad_target_shown(context, target);
  host::IntParam* param = &axis;
  std::function<std::string(const PadChoice&)> label = [](const PadChoice& c) { return c.label; };
  std::vector<PadChoice> options = choices_without(context.targets, other_index);
  const float menu_width = widest_label(options, label);
  const ui::Color accent = context.accent;
  // The selected choice matches an option by label and index together, which holds while the two
  // axes have different targets.
  auto list = ui::PickList<PM, PadChoice>(
                  std::move(options), PadChoice{std::string(target.label), index},
                  [param](PadChoice c) { return int_pick_message(*param, c.index); }, std::move(label))
                  .menu_width(menu_width)
                  .text_size(kPickerTextSize)
                  .width(ui::Length::fixed(kPadPickerWidth))
                  .padding(kPickerPadding)
                  .style([accent](ui::PickListStatus s) { return pick_list_field_style(accent, s); })
                  .menu_style(pick_list_menu_style);
  // The filling space takes whatever width the letter, list and value leave, which pushes the
  // value to the right edge. The value is formatted from `shown`, so it can follow modulation
  // while the chosen target stays the same.
  return ui::Row<PM>()
      .width(ui::Length::fixed(width))
      .spacing(ui_px_6())
      .align(ui::Alignment::Center)
      .push(ui::text(std::string(letter)).font(mono_face()).size(11).line_height(1.3f).color(accent))
      .push(ParamElement(std::move(list)))
      .push(ui::Space(ui::Length::fill(), ui::Length::shrink()))
      .push(ui::test_id<PM>("fx_picker_value",
                            ui::text(host::param_normalized_to_text(host::ParamHandle(*target.param), shown, true))
                                .font(mono_face())
                                .size(11)
                                .line_height(1.3f)
                                .color(TEXT)));
}

}  // namespace ostrel
