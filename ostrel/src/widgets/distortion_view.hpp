#pragma once
// The Distortion effect's display: what the current settings do to a signal, from the effect's
// own response functions at the display rate.
//
//   left ............ the transfer square: the shaper's curve over the identity diagonal
//   right, top ...... "in and out": two periods of a sine, faint, and the same sine shaped
//   right, middle ... "harmonics": the first fifteen harmonics of the shaped sine, each weighted by
//                     the tone stage as if the fundamental were 440 Hz; the fundamental's bar is
//                     grey, the even ones cyan while the bias makes them (|bias| > 0.01)
//   right, bottom ... "filters": the low cut, the tone and presence stage and, while some clean
//                     lows are kept, their share of the crossover, on the 20 Hz..20 kHz axis
//
// Display only: no state, no input, no redraws of its own. Everything is computed on each draw
// (363 curve points, one 256-sample period and fifteen 256-term sums, and the filter curves).
#include <array>
#include <cstdint>
#include <vector>

#include "ostrel/src/widgets/display_common.hpp"
#include "ui/geometry.hpp"
#include "ui/layout.hpp"
#include "ui/widget.hpp"

namespace ostrel {

// What the distortion panel passes to its display (plain values, no parameter handles), and the
// display itself.
struct DistortionView final : ui::WidgetCore {
  ui::Length width = ui::Length::fill();
  ui::Length height = ui::Length::fill();
  float drive = 1.0f;      // below 1 draws as 1
  float tone = 0.0f;       // 0..1 (clamped by the tone stage)
  float bias = 0.0f;
  float low_cut = 20.0f;   // Hz
  float presence = 0.0f;   // dB
  float crossover = 200.0f;  // Hz
  float keep = 0.0f;       // share of the clean lows kept; none at 0 or below
  uint8_t shape = 0;       // 0 Soft, 1 Hard, 2 Fold; any other value draws as Soft
  ui::Color colour = ui::Color::rgb8(0xFF, 0x8A, 0x3D);

  ui::Lengths size() const override { return {width, height}; }
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
};

inline constexpr size_t kDistortionHarmonics = 15;

// The shaper's output for input x as the display draws it (the shape sanitised, the bias removed).
float distortion_shape(const DistortionView& view, float x);

// The amplitude of harmonics 1..15 in one period of the shaped sine (each sample clamped to
// ±1.1), times the tone stage's magnitude at 440 Hz × k.
std::array<float, kDistortionHarmonics> distortion_harmonic_levels(const DistortionView& view);

struct HarmonicBar {
  ui::Rect rect;
  ui::Color colour;
};

// The display's layout and content, from which it draws.
struct DistortionScene {
  ui::Rect inner;      // the well less 8 px on each side
  ui::Rect square;     // the transfer square
  ui::Rect waves;      // the in-and-out box
  ui::Rect harmonics;  // the bars' area: its bottom is the baseline
  ui::Rect filters;    // the filter plot
  std::vector<ui::Point> transfer, input_wave, output_wave;  // 121 points each
  std::array<float, kDistortionHarmonics> levels{};
  std::array<HarmonicBar, kDistortionHarmonics> bars{};
  std::array<float, 3> frequency_lines{};  // x of 100 Hz, 1 kHz and 10 kHz
  std::vector<ui::Point> low_cut_curve, tone_curve, clean_lows_curve;  // the last empty without keep
  std::vector<DisplayLabel> labels;  // titles, harmonic numbers, frequency labels, legend
};

DistortionScene distortion_scene(const DistortionView& view, const ui::Rect& bounds);

}  // namespace ostrel
