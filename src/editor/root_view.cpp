#include "src/editor/root_view.hpp"

#include "ostrel/src/palette.hpp"
#include "ostrel/src/ui_scale.hpp"
#include "src/editor/app.hpp"

namespace tolvar {

ui::Element<GuiMessage> root_view(const TolvarGui&) {
  return ui::Container<GuiMessage>(ui::Element<GuiMessage>(ui::Space(ui::Length::fill(), ui::Length::fill())))
      .width(ui::Length::fill())
      .height(ui::Length::fill())
      .style([] { return ostrel::solid_fill_style(ostrel::PANEL_DARK); });
}

ui::Element<GuiMessage> scaled_view(const TolvarGui& gui, ui::Size available) {
  return ostrel::scaled_view(available, [&] { return root_view(gui); });
}

}  // namespace tolvar
