#include "ostrel/src/widgets/display_common.hpp"

#include <chrono>

#include "ostrel/src/draw.hpp"

namespace ostrel {

float seconds_since(ui::Instant start) {
  const ui::Duration d = ui::clock::now() - start;
  if (d.count() <= 0) return 0.0f;
  const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - whole);
  return static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
}

void draw_display_label(ui::Renderer& r, std::string_view text, float x, float y, ui::HAlign align,
                        ui::Color colour, const ui::Rect& clip) {
  static const ui::Font kMono = ui::Font::with_family("Geist Mono");
  draw_text(r, text, kMono, 9.0f, x, y, align, colour, clip);
}

}  // namespace ostrel
