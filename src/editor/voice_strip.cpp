/*
 * Builds two small displays from engine readings: a row of draggable modulation source chips and a
 * level dot with a caption. Both are rebuilt from the values passed in and keep nothing between
 * calls. The chips publish ModulationMessage, which the caller has to map into GuiMessage, and
 * they report only press, enter and exit; the moves and the release that follow a press come from
 * modulation_event_filter.
 */
#include "src/editor/voice_strip.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dravik/src/check.hpp"
#include "dravik/src/params/matrix.hpp"
#include "dravik/src/params/mod_types.hpp"
#include "ostrel/src/builders.hpp"
#include "ostrel/src/modulation/source_views.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "ostrel/src/widgets/text_chip.hpp"

namespace tolvar {
namespace {

using ModMsg = ostrel::ModulationMessage;

constexpr float kChipHeight = 22;
constexpr float kBarWidth = 4;
constexpr float kClipWidth = kClipChipWidth;

}  // namespace

ui::Row<ModMsg> voice_strip(const dravik::SharedFloats* values, ui::Row<ModMsg> row, std::span<const uint8_t> sources) {
  // Copied once before the loop, so one vector serves the whole strip. An empty optional, meaning
  // no values at all, stays distinct from a reading of 0: the first draws full bars, the second an
  // empty one.
  std::optional<std::vector<float>> copied;
  if (values) copied = values->to_vec();
  for (const uint8_t s : sources) {
    // Has to come before the colour lookup below, which does not check its index.
    TOLVAR_CHECK(s < ostrel::kSourceColours.size(), "a voice strip shows sources 0..12");
    const ui::Color colour = ostrel::kSourceColours[s];
    std::optional<float> v;
    // With 8 cells copied, source 9 reads 0 instead of running past the end.
    if (copied) v = s < copied->size() ? (*copied)[s] : 0.0f;
    const std::string tag = std::to_string(s);

    auto badge = ui::Container<ModMsg>(ostrel::source_badge_label(static_cast<dravik::ModSource>(s), ostrel::TEXT))
                     .padding(ui::Padding(0, 7, 0, 7));
    auto content = ui::Row<ModMsg>()
                       .height(ui::Length::fill())
                       .align(ui::Alignment::Center)
                       .push(ui::test_id("source_bar_" + tag, ostrel::amount_bar<ModMsg>(colour, v, kBarWidth)))
                       .push(std::move(badge));
    // The fixed height gives the filling row inside it something to fill, and clipping keeps the
    // bar and badge within the chip's box.
    auto chip = ui::test_id("source_chip_" + tag, ui::Container<ModMsg>(std::move(content))
                                                      .height(ui::Length::fixed(kChipHeight))
                                                      .clip(true)
                                                      .style([] { return ostrel::source_chip_style(std::nullopt); }));
    // The mouse area wraps the finished chip, so a press on the bar or the badge alike picks up
    // source s. The tooltip goes outside it and leaves these handlers as they are.
    auto area = ui::MouseArea<ModMsg>(std::move(chip))
                    .on_press(ModMsg::PressSource{s})
                    .on_enter(ModMsg::HoverSource{s})
                    .on_exit(ModMsg::UnhoverSource{s})
                    .interaction(ui::MouseInteraction::Grab);
    row.push(ui::Tooltip<ModMsg>(std::move(area), ostrel::hint_text<ModMsg>(std::string(dravik::mod_source_name(s))),
                                 ui::TooltipPosition::Top)
                 .gap(0)
                 .padding(5));
  }
  // The row came in by value, so the caller must use the returned one; an empty source list gives
  // it back unchanged.
  return row;
}

// Peak and threshold go to the meter as they are, so both must be on the same linear scale, as
// with kOutputClipThreshold at 1.0.
ui::Element<GuiMessage> clip_chip(float peak, float threshold) {
  return ui::Column<GuiMessage>()
      .width(ui::Length::fixed(kClipWidth))
      .spacing(ostrel::ui_px_4())
      .align(ui::Alignment::Center)
      // The meter takes the column's width: 44, or what is left where a crowded row squeezes the
      // column, so its dot stays inside the column.
      .push(ostrel::TextChip(peak, threshold)
                .font(ui::Font::with_family("Geist"))
                .width(ui::Length::fill())
                .dot_size(10))
      // One line centred on the column even where a crowded row gives the column less than its width.
      .push(ui::text("Clip")
                .size(11)
                .line_height(1.3f)
                .color(ostrel::TEXT_DIM)
                .wrapping(ui::Wrapping::None)
                .align_x(ui::HAlign::Center));
}

}  // namespace tolvar
