// Drawing and layout helpers shared by the stock elements.
#pragma once
#include <functional>
#include <optional>

#include "ui/layout.hpp"
#include "ui/renderer.hpp"
#include "ui/style.hpp"

namespace ui {

void draw_container_style(Renderer& r, const Rect& bounds, const ContainerStyle& style);
void draw_background(Renderer& r, const Rect& bounds, const std::optional<Background>& bg,
                     const Border& border, const Shadow& shadow, bool snap);
// A padded box around one child: own lengths, optional maxima, the child aligned inside.
LayoutNode padded_layout(const Limits& limits, Length width, Length height, float max_width,
                         float max_height, const Padding& padding, Alignment align_x,
                         Alignment align_y, const std::function<LayoutNode(const Limits&)>& child);
// A small downward chevron, as the pick list's handle.
void draw_chevron_down(Renderer& r, const Rect& box, Color color);

}  // namespace ui
