#pragma once
// The flanger's display and the point generators that several effect displays share.
//
//   fx_modulator ........ the chorus and flanger oscillator shape (sine or triangle)
//   comb_response_db .... the flanger comb's magnitude in dB, floored at −60 dB
//   comb_curve .......... the comb's points on a linear 0..10 kHz axis, +18 dB top to −36 dB bottom
//   response_curve ...... any magnitude on the logarithmic 20 Hz..20 kHz axis, +6 dB top to −36 dB
//   loop_filter_curve ... the delay loop filter after n passes, on the same axes
//   chorus_traces ....... one chorus voice's delay over the last three seconds, 0..40 ms
//   FlangerComb ......... the animated display: the sweep's two extreme combs as faint outlines,
//                         the left and right channels' current combs moving between them; it takes
//                         no input and asks for no redraws, so it moves as often as the editor
//                         redraws, and starts at phase 0 whenever it is placed anew; what stays
//                         put while it moves is kept as one raster (draw_flanger_comb)
//
// The generators return screen points for a polyline and keep no state. Pixel offsets and point
// indices are whole numbers; a range is inclusive or half-open as each function says.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ostrel/src/widgets/display_common.hpp"
#include "ui/clock.hpp"
#include "ui/geometry.hpp"
#include "ui/layout.hpp"
#include "ui/widget.hpp"

namespace ostrel {

// The oscillator at phase φ (cycles): sin(2πφ), or the triangle that starts at 0 and rises.
float fx_modulator(float phase, bool triangle);

// The flanger comb's feedback, wet amount and feedback-path low-pass cutoff (20000 Hz and above:
// no low-pass; below 10 Hz acts as 10 Hz).
struct CombSettings {
  float feedback = 0.0f;
  float mix = 0.0f;
  float damping = 20000.0f;
};

// |H| in dB at frequency f (Hz) for a comb delay of `delay` samples at 48 kHz, at least −60 dB.
float comb_response_db(float f, float delay, const CombSettings& comb);

// One point per pixel offset px = first, first + step, ... up to last inclusive:
// x = left + px, frequency 10000 × px / width, y from +18 dB (top) to −36 dB (bottom), clamped.
std::vector<ui::Point> comb_curve(const ui::Rect& plot, const CombSettings& comb, float delay,
                                  uint32_t first, uint32_t last, uint32_t step);

// One point per pixel offset px = begin, begin + step, ... below end: x = left + px, frequency
// 20 × 1000^(px / width), y from +6 dB (top) to −36 dB (bottom), clamped; the magnitude is linear
// and floored at 1e−6.
std::vector<ui::Point> response_curve(const ui::Rect& plot, const std::function<float(float)>& magnitude,
                                      uint32_t begin, uint32_t end, uint32_t step);

// The delay loop filter (coefficients from `one_pole_cut_coeffs`) after `passes` trips round the
// loop: `response_curve` with the dB multiplied by the passes, over px = begin .. end − 1.
std::vector<ui::Point> loop_filter_curve(const ui::Rect& plot, float passes, std::pair<float, float> coeffs,
                                         uint32_t begin, uint32_t end);

// One chorus voice's sweep: the oscillator's rate (Hz), phase offset per voice (cycles) and shape,
// the base delay and the depth (ms).
struct ChorusSweep {
  float rate = 0.0f;
  float phase_offset = 0.0f;
  bool triangle = false;
  float base = 0.0f;
  float depth = 0.0f;
};

// Voice `voice`'s delay at the point indices first .. last inclusive, t seconds after the display
// appeared: x = left + 3i, the right edge of the plot is now and its left edge three seconds ago;
// y from 40 ms (top) to 0 ms (bottom), not clamped.
std::vector<ui::Point> chorus_traces(float t, const ui::Rect& plot, const ChorusSweep& sweep, uint32_t voice,
                                     uint32_t first, uint32_t last);

// The flanger display's state: when it was first placed.
struct FlangerCombState {
  ui::Instant start;
};

// What the flanger panel passes to its display, and the display itself.
struct FlangerComb final : ui::WidgetCore {
  ui::Length width = ui::Length::fill();
  ui::Length height = ui::Length::fill();
  float rate = 0.0f;      // Hz
  float depth = 0.0f;     // ms
  float delay = 0.0f;     // ms, centre delay
  float feedback = 0.0f;
  float mix = 0.0f;
  float phase = 0.0f;     // cycles, right channel's offset
  float damping = 20000.0f;  // Hz
  bool triangle = false;
  ui::Color left_colour = ui::Color::rgb8(0xFF, 0x8A, 0x3D);
  ui::Color right_colour = ui::Color::rgb8(0x22, 0xC9, 0xDC);

  ui::Lengths size() const override { return {width, height}; }
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
  ui::Tag tag() const override { return ui::Tag::of<FlangerCombState>(); }
  std::unique_ptr<ui::StateBase> state() const override;

  // Whether the sweep moves anything drawn as time passes: a comb is mixed in (the same mix above
  // 0.001 that the caption takes for wet) and swept (depth and rate other than 0). A dry flanger
  // draws the same flat lines in every frame.
  bool moves() const;
};

// The flanger display's layout and content at one moment, from which it draws.
struct FlangerScene {
  ui::Rect plot;  // the comb plot inside the well
  std::vector<ui::Point> shortest, longest;  // the sweep's extremes
  std::vector<ui::Point> right, left;        // the channels now
  std::string caption;                       // "notches every … Hz" or the dry note
};

// The scene for `bounds`, t seconds after the display appeared.
FlangerScene flanger_scene(const FlangerComb& comb, const ui::Rect& bounds, float t);

// Draws the display over `bounds`, t seconds after it appeared. With `keep_frame` whatever stays
// put while the sweep moves (the well, the grids and labels, the extreme combs) is painted from a
// raster kept by the size and the settings; without it, everything is drawn afresh.
void draw_flanger_comb(ui::Renderer& r, const FlangerComb& comb, const ui::Rect& bounds, float t, bool keep_frame);

}  // namespace ostrel
