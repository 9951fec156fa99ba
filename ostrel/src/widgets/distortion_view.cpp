/*
 * Turns distortion settings into a picture in two steps: a scene of plain geometry, colours and
 * labels is computed from the settings and the bounds, then drawn. The transfer curve, the output
 * wave and the harmonic levels all go through the same shaping function, so they agree with each
 * other. Harmonics come from a direct Fourier sum over one sine period, weighted by the tone
 * stage. The right column is laid out from top to bottom, each block placed from the one above it.
 * Only the twiddle table outlives a draw.
 */
#include "ostrel/src/widgets/distortion_view.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <utility>

#include "dravik/src/effects/distortion.hpp"
#include "ostrel/src/draw.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/flanger_comb.hpp"

namespace ostrel {
namespace {

// An odd count puts a point exactly on the middle: i = 60 is input 0 in the transfer curve and the
// end of the first period in the waves.
constexpr size_t kWavePoints = 121;   // i = 0..120
constexpr size_t kPeriod = 256;       // samples of the shaped sine's period
constexpr float kToneReferenceHz = 440.0f;

// e^(−j 2π m / 256) for m = 0..255: the DFT's twiddles, made once.
const std::array<std::complex<double>, kPeriod>& twiddles() {
  // Built on the first call and shared by later ones; the negative angle makes it a forward
  // transform.
  static const auto table = [] {
    std::array<std::complex<double>, kPeriod> t{};
    for (size_t m = 0; m < kPeriod; ++m)
      t[m] = std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(m) / static_cast<double>(kPeriod));
    return t;
  }();
  return table;
}

// The threshold changes only the bars' colour and the title; the bars' heights come from the
// computed levels either way.
bool shows_even_harmonics(const DistortionView& view) { return std::fabs(view.bias) > 0.01f; }

float frequency_x(const ui::Rect& plot, float f) { return plot.x + log_axis_position(f) * plot.width; }

}  // namespace

float distortion_shape(const DistortionView& view, float x) {
  // Shape numbers above 2 fall back to 0 before they reach the shaper.
  const uint8_t shape = view.shape <= 2 ? view.shape : 0;
  return dravik::waveshape(shape, view.drive, view.bias, x);
}

std::array<float, kDistortionHarmonics> distortion_harmonic_levels(const DistortionView& view) {
  std::array<double, kPeriod> period{};
  for (size_t n = 0; n < kPeriod; ++n) {
    const float s = std::sin(2.0f * std::numbers::pi_v<float> * static_cast<float>(n) / static_cast<float>(kPeriod));
    period[n] = std::clamp(distortion_shape(view, s), -1.1f, 1.1f);
  }
  const auto& w = twiddles();
  std::array<float, kDistortionHarmonics> levels{};
  // Starts at 1 because term 0 is the constant offset, not a harmonic.
  for (size_t k = 1; k <= kDistortionHarmonics; ++k) {
    std::complex<double> sum = 0.0;
    // The twiddles repeat every 256 steps, so the product is wrapped into the table: k = 15 and n
    // = 100 give 1500, which reads entry 220.
    for (size_t n = 0; n < kPeriod; ++n) sum += period[n] * w[(k * n) % kPeriod];
    // The factor 2/256 turns the sum into a peak amplitude: an unshaped sine of amplitude 1 sums
    // to a magnitude of 128 at k = 1 and gives 1.
    const float amplitude = static_cast<float>(2.0 / static_cast<double>(kPeriod) * std::abs(sum));
    levels[k - 1] = amplitude * dravik::tone_filter_magnitude(view.tone, view.presence,
                                                               kToneReferenceHz * static_cast<float>(k), kDisplayRate);
  }
  return levels;
}

DistortionScene distortion_scene(const DistortionView& view, const ui::Rect& bounds) {
  DistortionScene scene;
  const float ix = bounds.x + 8.0f, iy = bounds.y + 8.0f;
  // The floor of 1 keeps the inner area positive when the bounds are smaller than the margins.
  const float iw = std::max(bounds.width - 16.0f, 1.0f), ih = std::max(bounds.height - 16.0f, 1.0f);
  scene.inner = {ix, iy, iw, ih};
  const auto label = [&](std::string text, float x, float y, ui::HAlign align, ui::Color colour) {
    scene.labels.push_back({std::move(text), {x, y}, align, colour});
  };

  // The transfer square.
  const float side = std::max(std::min(ih - 24.0f, 0.4f * iw), 20.0f);
  // The square is centred vertically. Bounds of 600 × 300 give an inner area of 584 × 284 and a
  // side of min(260, 233.6) = 233.6, so the top sits 25.2 below the inner top.
  const float left = ix + 8.0f, top = iy + (ih - side) / 2.0f;
  scene.square = {left, top, side, side};
  scene.transfer.reserve(kWavePoints);
  for (size_t i = 0; i < kWavePoints; ++i) {
    const float x = static_cast<float>(i) / 60.0f - 1.0f;
    const float y = std::clamp(distortion_shape(view, x), -1.0f, 1.0f);
    // Screen y grows downwards, so the output is flipped: +1 lands on the top edge, −1 on the
    // bottom edge and 0 in the middle.
    scene.transfer.push_back({left + (x + 1.0f) / 2.0f * side, top + (1.0f - (y + 1.0f) / 2.0f) * side});
  }
  label("transfer", left + 4.0f, top + 8.0f, ui::HAlign::Left, DISPLAY_TITLE);

  // The right column: in and out.
  const float cx = left + side + 24.0f;
  // What the square leaves, less 8 px on the right: 310.4 for bounds 600 wide. The floor of 20
  // keeps the bar slots and the filter curves' pixel count above zero.
  const float cw = std::max(ix + iw - cx - 8.0f, 20.0f);
  const float wave_top = iy + 14.0f, wave_height = 0.22f * (ih - 12.0f);
  scene.waves = {cx, wave_top, cw, wave_height};
  label("in and out", cx, iy + 6.0f, ui::HAlign::Left, DISPLAY_TITLE);
  scene.input_wave.reserve(kWavePoints);
  scene.output_wave.reserve(kWavePoints);
  for (size_t i = 0; i < kWavePoints; ++i) {
    const float x = cx + static_cast<float>(i) * cw / 120.0f;
    // The angle reaches 4π at i = 120, which makes two full periods across the box.
    const float s = std::sin(4.0f * std::numbers::pi_v<float> * static_cast<float>(i) / 120.0f);
    const float shaped = std::clamp(distortion_shape(view, s), -1.0f, 1.0f);
    const float middle = wave_top + wave_height / 2.0f;
    // A swing of 0.45 each way uses 90 % of the box and leaves room for the stroke at the peaks.
    scene.input_wave.push_back({x, middle - 0.45f * wave_height * s});
    scene.output_wave.push_back({x, middle - 0.45f * wave_height * shaped});
  }

  // Harmonics.
  const float bars_top = wave_top + wave_height + 24.0f;
  const float bars_height = 0.26f * (ih - 12.0f);
  const float baseline = bars_top + bars_height;
  scene.harmonics = {cx, bars_top, cw, bars_height};
  const bool even_in_cyan = shows_even_harmonics(view);
  label(even_in_cyan ? "harmonics (even in cyan)" : "harmonics", cx, bars_top - 10.0f, ui::HAlign::Left,
        DISPLAY_TITLE);
  scene.levels = distortion_harmonic_levels(view);
  const float slot = cw / static_cast<float>(kDistortionHarmonics);
  for (size_t i = 0; i < kDistortionHarmonics; ++i) {
    const size_t k = i + 1;
    const float v = scene.levels[i];
    // A level of 1.3 or more fills the area and 0.65 fills half of it; the floor of 1 px leaves a
    // visible mark for a harmonic with no level.
    const float height = std::max(std::clamp(v / 1.3f, 0.0f, 1.0f) * bars_height, 1.0f);
    const float x = cx + static_cast<float>(i) * slot;
    ui::Color colour = DISPLAY_FAINT;
    if (k > 1) {
      // Weak harmonics fade but stay visible: opacity is 0.35 at level 0, 0.675 at 0.25, and full
      // from 0.5 up.
      const float alpha = 0.35f + 0.65f * std::clamp(2.0f * v, 0.0f, 1.0f);
      colour = (even_in_cyan && k % 2 == 0 ? DISPLAY_CYAN : view.colour).with_alpha(alpha);
    }
    // Two pixels are left free on each side of a bar, unless the slot is so narrow that the 1 px
    // minimum width applies.
    scene.bars[i] = {{x + 2.0f, baseline - height, std::max(slot - 4.0f, 1.0f), height}, colour};
    label(std::to_string(k), x + slot / 2.0f, baseline + 8.0f, ui::HAlign::Center, DISPLAY_LABEL);
  }

  // Filters, +6 dB at the top to −36 dB at the bottom.
  const float filters_top = baseline + 34.0f;
  // The 14 px held back at the bottom make room for the frequency labels, which are centred 8 px
  // below the plot.
  const float filters_height = std::max(iy + ih - filters_top - 14.0f, 20.0f);
  scene.filters = {cx, filters_top, cw, filters_height};
  label("filters", cx, filters_top - 10.0f, ui::HAlign::Left, DISPLAY_TITLE);
  static constexpr std::pair<float, const char*> kLines[] = {{100.0f, "100"}, {1000.0f, "1k"}, {10000.0f, "10k"}};
  for (size_t i = 0; i < 3; ++i) {
    scene.frequency_lines[i] = frequency_x(scene.filters, kLines[i].first);
    label(kLines[i].second, scene.frequency_lines[i], filters_top + filters_height + 8.0f, ui::HAlign::Center,
          DISPLAY_LABEL);
  }
  const auto end = static_cast<uint32_t>(cw);  // at least 20
  scene.low_cut_curve = response_curve(
      scene.filters, [&](float f) { return dravik::cut_filter_magnitude(view.low_cut, f, kDisplayRate); }, 0, end, 2);
  scene.tone_curve = response_curve(
      scene.filters, [&](float f) { return dravik::tone_filter_magnitude(view.tone, view.presence, f, kDisplayRate); },
      0, end, 2);
  // The same flag governs the curve and its legend entry, so neither appears without the other;
  // otherwise the curve stays empty.
  const bool clean_lows = view.keep > 0.0f;
  if (clean_lows) {
    scene.clean_lows_curve = response_curve(
        scene.filters,
        [&](float f) { return view.keep * dravik::crossover_magnitudes(view.crossover, f, kDisplayRate).first; }, 0,
        end, 2);
  }

  // The legend, right-aligned on the title's line, from the last entry to the first.
  std::vector<std::pair<const char*, ui::Color>> legend = {{"low cut", DISPLAY_BLUE}, {"tone + presence", view.colour}};
  if (clean_lows) legend.push_back({"clean lows", DISPLAY_CYAN});
  float x = cx + cw;
  for (auto it = legend.rbegin(); it != legend.rend(); ++it) {
    const std::string text = it->first;
    label(text, x, filters_top - 10.0f, ui::HAlign::Right, it->second);
    // Steps left by an estimated text width, 0.6 of the 9 px font size per character, plus a 12 px
    // gap: "clean lows" has 10 characters and moves x by 66. A change of the label font or size
    // needs a change here too.
    x -= static_cast<float>(text.size()) * 9.0f * 0.6f + 12.0f;
  }
  return scene;
}

ui::LayoutNode DistortionView::layout(ui::Tree&, const ui::Limits& limits) {
  return ui::LayoutNode(limits.resolve(width, height, {0, 0}));
}

void DistortionView::draw(const ui::Tree&, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
                          const ui::Rect&) const {
  const ui::Rect bounds = layout.bounds();
  DistortionScene scene = distortion_scene(*this, bounds);
  // The well goes down first and the labels last; in between, each plot draws its grid before its
  // curves so that the lines stay behind them.
  draw_display_well(r, bounds);

  const ui::Rect& sq = scene.square;
  fill_hline(r, sq.x, sq.y + sq.height / 2.0f, sq.width, DISPLAY_GRID);
  fill_vline(r, sq.x + sq.width / 2.0f, sq.y, sq.height, DISPLAY_GRID);
  stroke_line(r, sq.x, sq.y + sq.height, sq.x + sq.width, sq.y, 1.0f, DISPLAY_FAINT);
  stroke_polyline(r, thin_curve(scene.transfer), 2.0f, colour);

  const ui::Rect& waves = scene.waves;
  fill_hline(r, waves.x, waves.y + waves.height / 2.0f, waves.width, DISPLAY_GRID);
  stroke_polyline(r, thin_curve(scene.input_wave), 1.2f, DISPLAY_FAINT);
  stroke_polyline(r, thin_curve(scene.output_wave), 1.8f, colour);

  for (const HarmonicBar& bar : scene.bars) fill_rect(r, bar.rect, bar.colour);

  const ui::Rect& plot = scene.filters;
  for (const float x : scene.frequency_lines) fill_vline(r, x, plot.y, plot.height, DISPLAY_GRID);
  // The plot spans 42 dB from +6 to −36, so 0 dB lies 6/42 = 1/7 of the height below the top. This
  // fraction must follow any change of that range.
  fill_hline(r, plot.x, plot.y + plot.height / 7.0f, plot.width, DISPLAY_GRID_STRONG);  // 0 dB
  stroke_polyline(r, thin_curve(scene.low_cut_curve), 1.6f, DISPLAY_BLUE);
  stroke_polyline(r, thin_curve(scene.tone_curve), 1.6f, colour);
  stroke_polyline(r, thin_curve(scene.clean_lows_curve), 1.4f, DISPLAY_CYAN);

  draw_display_labels(r, scene.labels, bounds);
}

}  // namespace ostrel
