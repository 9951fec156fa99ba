#pragma once
// The editor's view entry: scaled_view fixes the UI scale for the window's size around the build
// of root_view.
//
// root_view here is a stand-in that fills the window with the editor's background; the page
// frame (header, pages, footer, browser and keyboard strip) replaces it.
#include "src/editor/messages.hpp"
#include "ui/ui.hpp"

namespace tolvar {

struct TolvarGui;

ui::Element<GuiMessage> root_view(const TolvarGui& gui);
ui::Element<GuiMessage> scaled_view(const TolvarGui& gui, ui::Size available);

}  // namespace tolvar
