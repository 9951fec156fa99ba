#include "ui/widgets/text.hpp"

#include "ui/text.hpp"

namespace ui {

float Text::resolved_size() const { return size_ ? *size_ : FontSystem::instance().default_size(); }
Font Text::resolved_font() const { return font_ ? *font_ : FontSystem::instance().default_font(); }

LayoutNode Text::layout(Tree&, const Limits& limits) {
  Limits l = limits.width(width_).height(height_);
  Size m = FontSystem::instance().measure(content_, resolved_font(), resolved_size(), line_height_,
                                          l.max.width, wrapping_);
  return LayoutNode(l.resolve(width_, height_, m));
}

void Text::draw(const Tree&, Renderer& r, const DrawStyle& style, Layout layout, Cursor,
                const Rect& viewport) const {
  Rect b = layout.bounds();
  if (!b.expand(kDrawOverflow).intersects(viewport)) return;
  TextRun run;
  run.content = content_;
  run.font = resolved_font();
  run.size = resolved_size();
  run.line_height = line_height_;
  run.bounds = b.size();
  run.align_x = align_x_;
  run.align_y = align_y_;
  run.wrapping = wrapping_;
  Point at{align_x_ == HAlign::Left ? b.x : align_x_ == HAlign::Center ? b.center().x : b.right(),
           align_y_ == VAlign::Top ? b.y : align_y_ == VAlign::Center ? b.center().y : b.bottom()};
  // Text is not clipped to its own box (a fixed box narrower than the text shows it whole, as a
  // label overflowing its slot would); the viewport limits it.
  r.fill_text(run, at, color_ ? *color_ : style.text_color, viewport);
}

}  // namespace ui
