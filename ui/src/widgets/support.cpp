/*
 * Drawing and layout helpers for widgets: backgrounds with border and shadow, a single child
 * inside padding, and a small chevron. The layout helper measures the child through a callback
 * first, then sizes itself around the result and places the child in what is left.
 */
#include "ui/widgets/support.hpp"

#include <cmath>

namespace ui {

void draw_background(Renderer& r, const Rect& bounds, const std::optional<Background>& bg,
                     const Border& border, const Shadow& shadow, bool snap) {
  bool has_border = border.width > 0 && border.color.a > 0;
  bool has_shadow = shadow.color.a > 0;
  // A border counts only with both width and alpha; with nothing to show, no quad is sent.
  if (!bg && !has_border && !has_shadow) return;
  r.fill_quad({bounds, border, shadow, snap}, bg ? *bg : Background(Color::kTransparent));
}

void draw_container_style(Renderer& r, const Rect& bounds, const ContainerStyle& s) {
  draw_background(r, bounds, s.background, s.border, s.shadow, s.snap);
}

LayoutNode padded_layout(const Limits& limits, Length width, Length height, float max_width,
                         float max_height, const Padding& padding, Alignment align_x,
                         Alignment align_y, const std::function<LayoutNode(const Limits&)>& child) {
  Limits own = limits.max_width(max_width).max_height(max_height).width(width).height(height);
  // The child sees the limits less the padding, and loosened so that a minimum size of the
  // container is not forced on it.
  Limits inner = own.shrink(padding).loose();
  LayoutNode node = child(inner);
  Size content = node.size;
  Size size = own.resolve(width, height, content.expand(padding.horizontal(), padding.vertical()));
  // The room for aligning the child: a resolved width of 200 with 10 of padding on each side
  // leaves 180.
  Size space{size.width - padding.horizontal(), size.height - padding.vertical()};
  node.align(align_x, align_y, space);
  // Alignment is relative to the padded area, so the left and top padding are added afterwards.
  node.position = node.position + Vector{padding.left, padding.top};
  std::vector<LayoutNode> nodes;
  nodes.push_back(std::move(node));
  return LayoutNode(size, std::move(nodes));
}

void draw_chevron_down(Renderer& r, const Rect& box, Color color) {
  Frame f(box.size());
  float w = box.width, h = box.height;
  // Points are local to the frame; a 12 by 8 box gives (0.5, 0.5), (6, 7.5) and (11.5, 0.5).
  Path p = PathBuilder().move_to({0.5f, 0.5f}).line_to({w / 2, h - 0.5f}).line_to({w - 0.5f, 0.5f}).build();
  Stroke stroke(color, 1.5f);
  stroke.cap = LineCap::Round;
  stroke.join = LineJoin::Round;
  f.stroke(p, std::move(stroke));
  r.draw_frame(f, box.position());
}

}  // namespace ui
