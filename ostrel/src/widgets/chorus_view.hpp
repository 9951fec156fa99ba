#pragma once
// The chorus display: for each voice, how its delay time moved over the last three seconds (now
// at the right edge) on a 0..40 ms axis, with the centre delay, the drift range as a faint band,
// the voice count and, while the wet signal is filtered, a small inset of the tone filter.
// Computed from the settings and the time since the display appeared, not from the engine; it
// takes no input and asks for no redraws, so it moves as often as the editor redraws.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/clock.hpp"
#include "ui/geometry.hpp"
#include "ui/layout.hpp"
#include "ui/widget.hpp"

namespace ostrel {

// The chorus display's state: when it was first placed (its animation starts there).
struct ChorusViewState {
  ui::Instant start;
};

// What the chorus panel passes to its display, and the display itself.
struct ChorusView final : ui::WidgetCore {
  ui::Length width = ui::Length::fill();
  ui::Length height = ui::Length::fill();
  float rate = 0.0f;    // Hz
  float depth = 0.0f;   // ms
  float delay = 0.0f;   // ms, centre delay
  float spread = 0.0f;
  float phase = 0.0f;   // cycles between neighbouring voices
  float tone = 20000.0f;  // Hz; 20000 and above: no tone filter
  float drift = 0.0f;
  uint8_t voices = 1;   // 0 shows one voice, above 4 shows four
  bool triangle = false;
  ui::Color colour_a = ui::Color::rgb8(0xFF, 0x8A, 0x3D);
  ui::Color colour_b = ui::Color::rgb8(0x22, 0xC9, 0xDC);

  ui::Lengths size() const override { return {width, height}; }
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
  ui::Tag tag() const override { return ui::Tag::of<ChorusViewState>(); }
  std::unique_ptr<ui::StateBase> state() const override;

  // Whether the traces move as time passes: the voices' delays swing (the depth, kept 1 ms clear
  // of 0, is above 0) at a rate other than 0. Otherwise every frame draws the same picture.
  bool moves() const;
};

struct ChorusTrace {
  ui::Color colour;
  std::vector<ui::Point> points;  // oldest first; the last one is now
};

// The chorus display's layout and content at one moment, from which it draws.
struct ChorusScene {
  ui::Rect inner;  // the well less 8 px on each side
  ui::Rect plot;   // the delay plot
  std::optional<ui::Rect> drift_band;
  std::vector<ChorusTrace> traces;  // one per voice shown
  std::string voice_label;          // "1 voice", "2 voices", ...
  std::optional<ui::Rect> tone_box;  // the wet-tone inset, while the tone filter is in
};

// Vertical position of a delay in ms within the plot (40 ms at the top, 0 at the bottom).
float chorus_delay_y(const ui::Rect& plot, float delay_ms);

// The scene for `bounds`, t seconds after the display appeared.
ChorusScene chorus_scene(const ChorusView& view, const ui::Rect& bounds, float t);

}  // namespace ostrel
