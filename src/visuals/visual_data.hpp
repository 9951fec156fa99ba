#pragma once
// What the resonator displays draw, computed on the editor's thread from the parameters' current
// plain values through the engine's own display services, so the pictures agree with the sound.
//
//   display_pitch / display_code   the pitch and the highlight code every visual is built for
//   display_modes                  the 64 modes as dots (ratio, ring time, level), optionally
//                                  without one control's effect (the ghost list)
//   adjacent_mode_links            neighbouring sounding modes, linked for the crash control
//   ring_graph_data                onset and ring time of each sounding mode
//   mode_caption                   the one-line caption of a highlight code
//   plot_top_ratio                 the modes plot's highest ratio, shared with the body curve
//   ModesPlotData / resonator_visual_data   the whole record the modes plot draws
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/dsp/mode_table.hpp"
#include "src/editor/messages.hpp"
#include "src/engine/previews.hpp"
#include "src/visuals/body_response.hpp"

namespace dravik {
class SharedFloats;
}

namespace tolvar {

class TolvarParams;
struct TolvarGui;

// The pitch used when no note is held and none was remembered.
inline constexpr float kDefaultDisplayPitch = 261.63f;

// The lowest held note's pitch, else the remembered one, else 261.63 Hz.
float display_pitch(const std::array<bool, 128>& held, std::optional<float> held_pitch);
// The gesture's code unless it is none, then the hovered section's.
HighlightCode display_code(HighlightCode highlight, HighlightCode hovered_section);

// The "shape" value as a table model: 1..9 kept, anything else String.
ResonatorShape shape_model(int32_t shape_value);
// The "material" value as a material index: 0..7 kept, anything else Steel.
uint8_t material_index(int32_t material_value);
// min("mode_count", 64), never negative.
uint32_t sounding_count(int32_t mode_count);

using ModePoint = ModeDisplayPoint;
using ModeList = std::array<ModePoint, kModeCount>;

// Each flag leaves one effect out, to show the modes as they would be without that control.
struct ModeDisplayFlags {
  bool no_stiffness = false;
  bool material_decay_only = false;
  bool no_tone_tilt = false;
  bool no_strike_weighting = false;
  bool no_pickup_window = false;
};

struct ModeLink {
  uint32_t first = 0;
  uint32_t second = 0;
  float strength = 1.0f;
  friend bool operator==(const ModeLink&, const ModeLink&) = default;
};

struct RingPoint {
  float amplitude = 0.0f;
  float attack = 0.0f;  // onset time constant in seconds, 0 = instant
  float curve = 1.0f;   // onset exponent
  float decay = 0.0f;   // seconds to fall by 60 dB
};


// The pickup window as the mode weights and the strike and pickup graph use it; none while the
// pickup mix is at 1e-4 or less.
struct PickupWindow {
  float low = 0.0f;
  float high = 0.0f;
  float mix = 0.0f;
};
std::optional<PickupWindow> pickup_window(const TolvarParams& params);

// The context mode_display_point reads for `pitch`, with the table of the current shape and form.
ModeDisplayContext mode_display_context(const TolvarParams& params, float pitch, const ModeDisplayFlags& flags);
ModeList display_modes(const TolvarParams& params, float pitch, const ModeDisplayFlags& flags);

// (i - 1, i, 1) for each i in [first, end) whose entry and the one before sound (gain above 1e-5).
std::vector<ModeLink> adjacent_mode_links(const ModeTable& table, uint32_t first, uint32_t end);

std::vector<RingPoint> ring_graph_data(const TolvarParams& params, float pitch);

// Any code without a caption of its own (255 included) reads as the strike's.
std::string mode_caption(HighlightCode code, const TolvarParams& params);

// 1.15 x max(8, the largest ratio of a visible mode); NaN ratios are skipped.
float plot_top_ratio(const ModePoint* modes, std::size_t count);

// Everything the modes plot draws.
struct ModesPlotData {
  std::vector<ModePoint> modes;  // table order
  std::vector<float> levels;     // live level 0..1 of each mode
  std::vector<ModeLink> links;
  std::optional<std::vector<ModePoint>> ghost;
  std::optional<std::vector<BodyPoint>> body_curve;
  bool body_highlighted = false;
  std::optional<std::string> caption;
  bool count_highlighted = false;
};

// What the visual data reads of the editor: the held notes, the remembered pitch, the highlight
// and hover codes, the page and the engine's live mode levels (may be null: no levels).
struct VisualInputs {
  std::array<bool, 128> held{};
  std::optional<float> held_pitch;
  HighlightCode highlight = highlight::kNone;
  HighlightCode hovered_section = highlight::kNone;
  std::size_t page = page::kMain;
  const dravik::SharedFloats* mode_levels = nullptr;
};

ModesPlotData resonator_visual_data(const TolvarParams& params, const VisualInputs& inputs);
// The same for the editor: its held notes and pitch, highlight, hovered section, page, parameters
// and the engine's mode levels.
ModesPlotData resonator_visual_data(const TolvarGui& gui);
// What the visuals read of the editor.
VisualInputs visual_inputs(const TolvarGui& gui);

}  // namespace tolvar
