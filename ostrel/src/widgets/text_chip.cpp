/*
 * Sizes and paints the chip from the level and threshold given at construction. Layout estimates
 * the text's width without measuring it, and draw then places the dot from the right edge and
 * gives the label what is left. The halo and the red dot share one test, so they appear together.
 */
#include "ostrel/src/widgets/text_chip.hpp"

#include <algorithm>
#include <cmath>

#include "ostrel/src/draw.hpp"
#include "ostrel/src/palette.hpp"

namespace ostrel {

namespace {

// Float channels, not 8-bit values.
constexpr ui::Color kRed{0.95f, 0.25f, 0.18f, 1.0f};
constexpr ui::Color kAmber{0.98f, 0.82f, 0.2f, 1.0f};
constexpr float kMinThreshold = 0.000001f;

}  // namespace

// Four bytes at size 11 give 4 × 11 × 0.6 + 6 = 32.4, plus a dot of 10 makes 42.4.
float TextChip::natural_width() const {
  const float text = label_ ? static_cast<float>(label_->size()) * resolved_text_size() * 0.6f + 6.0f : 0.0f;
  return text + dot_size_;
}

ui::Color TextChip::dot_colour(float level, float threshold) {
  if (over(level, threshold)) return kRed;
  // fmax: a threshold that is not a number counts as the smallest one.
  const float ratio = level / std::fmax(threshold, kMinThreshold);
  if (!(ratio > 0.0f)) return LINE;  // negative, zero or not a number
  // Half the threshold gives 0.25, a quarter of the way to amber. The cap matters when the
  // threshold is not a number, where the ratio can far exceed 1.
  const float e = std::min(ratio, 1.0f);
  return lerp_color(LINE, kAmber, e * e);
}

ui::LayoutNode TextChip::layout(ui::Tree&, const ui::Limits& limits) {
  const float natural = natural_width();
  float w = natural;
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires.
  if (width_.kind() == ui::Length::Kind::Fixed)
    w = width_.value();
  else if (width_.is_fill())
    w = std::clamp(natural, limits.min.width, std::max(limits.min.width, limits.max.width));
  float h = height_.kind() == ui::Length::Kind::Fixed ? height_.value() : 26.0f;
  h = std::min(h, limits.max.height);
  return ui::LayoutNode({w, h});
}

void TextChip::draw(const ui::Tree&, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
                    const ui::Rect& viewport) const {
  const ui::Rect b = layout.bounds();
  const float radius = dot_size_ / 2.0f;
  const float cx = b.x + b.width - radius, cy = b.y + b.height / 2.0f;
  // Painted before the dot, so the halo shows only as a 3 px ring around it.
  if (over(level_, threshold_)) fill_circle(r, cx, cy, radius + 3.0f, kRed.with_alpha(0.25f));
  fill_circle(r, cx, cy, radius, dot_colour(level_, threshold_));
  if (!label_) return;
  const ui::Rect box{b.x, b.y, std::max(b.width - dot_size_ - 4.0f, 0.0f), b.height};
  ui::TextRun run;
  run.content = *label_;
  run.font = font_;
  run.size = resolved_text_size();
  run.line_height = 1.3f;
  run.bounds = box.size();
  run.align_x = ui::HAlign::Left;
  run.align_y = ui::VAlign::Center;
  run.wrapping = ui::Wrapping::None;
  r.fill_text(run, {b.x, cy}, TEXT_DIM, box.intersection(viewport));
}

}  // namespace ostrel
