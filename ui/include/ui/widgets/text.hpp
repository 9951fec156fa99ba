// A text element: content, size, font, colour, lengths and alignment.
#pragma once
#include <optional>
#include <string>

#include "ui/widget.hpp"

namespace ui {

// Holds a string and its look until layout and drawing need them. The setters change the object in
// place and hand it back as an rvalue for chaining. Size, font and colour may stay unset, which is
// kept apart from any real value, and the resolved_ helpers supply the size and font to use. It
// keeps no state in the tree through the methods defined here.
class Text final : public WidgetCore {
 public:
  explicit Text(std::string content) : content_(std::move(content)) {}
  // Shares its name with the size() query below: with an argument it sets the text size, without
  // one it returns the layout lengths.
  Text&& size(float px) { size_ = px; return std::move(*this); }
  Text&& line_height(float relative) { line_height_ = relative; return std::move(*this); }
  Text&& font(Font f) { font_ = std::move(f); return std::move(*this); }
  Text&& color(Color c) { color_ = c; return std::move(*this); }
  Text&& width(Length w) { width_ = w; return std::move(*this); }
  Text&& height(Length h) { height_ = h; return std::move(*this); }
  Text&& align_x(HAlign a) { align_x_ = a; return std::move(*this); }
  Text&& align_y(VAlign a) { align_y_ = a; return std::move(*this); }
  Text&& wrapping(Wrapping w) { wrapping_ = w; return std::move(*this); }

  Lengths size() const override { return {width_, height_}; }
  LayoutNode layout(Tree& tree, const Limits& limits) override;
  void draw(const Tree& tree, Renderer& r, const DrawStyle& style, Layout layout, Cursor cursor,
            const Rect& viewport) const override;
  // Reports the content with its laid-out rectangle, which is how an operation can collect the
  // texts of a view without drawing it.
  void operate(Tree&, Layout layout, Operation& op) override { op.text(content_, layout.bounds()); }

 private:
  float resolved_size() const;
  Font resolved_font() const;
  std::string content_;
  std::optional<float> size_;
  float line_height_ = 1.3f;
  std::optional<Font> font_;
  std::optional<Color> color_;
  Length width_ = Length::shrink(), height_ = Length::shrink();
  HAlign align_x_ = HAlign::Left;
  VAlign align_y_ = VAlign::Top;
  Wrapping wrapping_ = Wrapping::Word;
};
inline Text text(std::string content) { return Text(std::move(content)); }

}  // namespace ui
