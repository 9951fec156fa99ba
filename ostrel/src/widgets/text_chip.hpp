#pragma once
// The text chip: a passive level indicator, an optional text and a round status dot at its right
// edge whose colour shows a level against a threshold: the line grey far below, turning amber on
// the way up (by the square of level / threshold), red with a halo at or over the threshold. It
// keeps no state and takes no input, so it sits in a view of any message type.
//
//   row.push(ostrel::TextChip(peak, 1.0f).width(ui::Length::fixed(44)).dot_size(10));
#include <cstdint>
#include <optional>
#include <string>

#include "ui/widget.hpp"

namespace ostrel {

class TextChip final : public ui::WidgetCore {
 public:
  TextChip(float level, float threshold) : level_(level), threshold_(threshold) {}

  // Options; each returns the chip as an rvalue, so they chain on a temporary.
  TextChip&& font(ui::Font f) { font_ = std::move(f); return std::move(*this); }
  // Any height but a fixed one means 26.
  TextChip&& height(ui::Length h) { height_ = h; return std::move(*this); }
  TextChip&& width(ui::Length w) { width_ = w; return std::move(*this); }
  TextChip&& label(std::optional<std::string> text) { label_ = std::move(text); return std::move(*this); }
  // Absent: 11.
  TextChip&& text_size(std::optional<uint16_t> s) { text_size_ = s; return std::move(*this); }
  TextChip&& dot_size(float d) { dot_size_ = d; return std::move(*this); }

  // The text's bytes × size × 0.6 + 6 with a text, plus the dot.
  float natural_width() const;
  // The dot's colour for a level and threshold, the halo aside.
  static ui::Color dot_colour(float level, float threshold);
  // Whether the level shows red (at or over the threshold).
  static bool over(float level, float threshold) { return level >= threshold; }

  ui::Lengths size() const override { return {width_, height_}; }
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;

 private:
  float resolved_text_size() const { return text_size_ ? static_cast<float>(*text_size_) : 11.0f; }

  ui::Font font_ = ui::Font::with_family("Geist");
  ui::Length height_ = ui::Length::shrink();
  ui::Length width_ = ui::Length::shrink();
  std::optional<std::string> label_;
  std::optional<uint16_t> text_size_;
  float level_;
  float threshold_;
  float dot_size_ = 10.0f;
};

}  // namespace ostrel
