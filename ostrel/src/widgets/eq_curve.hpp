#pragma once
// The EQ effect's display: the five-band EQ's magnitude over the logarithmic 20 Hz..20 kHz axis
// (+24 dB at the top, −24 dB at the bottom), computed with the effect's own band designs, and one
// round handle per band:
//
//   0 low cut     "EQ Low Cut"                    on the 0 dB line
//   1 low shelf   "EQ Low Freq", "EQ Low Gain"
//   2 mid         "EQ Mid Freq", "EQ Mid Gain"    ("EQ Mid Q" has no handle; it shapes the curve)
//   3 high shelf  "EQ High Freq", "EQ High Gain"
//   4 high cut    "EQ High Cut"                   on the 0 dB line
//
// Dragging a handle sets its band's frequency from the pointer's x and, for the shelves and the
// mid band, its gain from the pointer's y; a double click resets both. A handle is lit in the
// accent while its band is in use (a gain beyond ±0.01 dB; a cut away from the ends of its
// range), grey otherwise, and stays grabbable either way. The handles are smaller than the other
// handle displays' (4.5 px, 6 px while hovered or dragged, no ring); hit test, double click, hover
// and the release that ends a drag anywhere are the shared point-handle rule's. A display that
// leaves the view during a drag sends its Ends to `end_when_gone`.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "dravik/src/effects/eq.hpp"
#include "dravik/src/params/fx.hpp"
#include "dravik/src/params/param_change.hpp"
#include "host/param.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/widgets/display_common.hpp"
#include "ostrel/src/widgets/point_handles.hpp"
#include "ui/geometry.hpp"
#include "ui/layout.hpp"
#include "ui/widget.hpp"

namespace ostrel {

inline constexpr size_t kEqHandleCount = 5;
inline constexpr float kEqHandleRadius = 4.5f;
inline constexpr float kEqActiveHandleRadius = 6.0f;

// The plot: the bounds less 8 px on each side, at least 1 px each way.
ui::Rect eq_plot(const ui::Rect& bounds);
// Horizontal position of a frequency (clamped to the plot) and vertical position of a level
// (clamped to ±24 dB).
float eq_frequency_x(const ui::Rect& plot, float f);
float eq_level_y(const ui::Rect& plot, float db);

// The nine values the curve is computed from, in the EQ's own order, from the parameters' current
// (modulated) values.
dravik::EqSettings eq_curve_values(const dravik::EqParams& eq);

// The handles' centres, in handle order, from the parameters' current values.
std::array<ui::Point, kEqHandleCount> eq_handle_points(const ui::Rect& plot, const dravik::EqParams& eq);

// Whether handle i's band is in use, which lights its handle.
bool eq_band_active(const dravik::EqParams& eq, size_t i);

// The parameters handle i moves: its frequency, then its gain when it has one.
std::vector<host::FloatParam*> eq_handle_params(dravik::EqParams& eq, size_t i);

// What a drag to pointer p sets, before the parameters' ranges limit it: the frequency in Hz from
// the pointer's x (20 Hz left of the plot, 20 kHz right of it) and the gain in dB from its y
// (+24 dB above the plot, −24 dB below it).
float eq_drag_frequency(const ui::Rect& plot, ui::Point p);
float eq_drag_gain(const ui::Rect& plot, ui::Point p);

// The display's layout and content, from which it draws.
struct EqCurveScene {
  ui::Rect plot;
  std::array<float, 3> frequency_lines{};  // x of 100 Hz, 1 kHz and 10 kHz
  std::array<float, 2> level_lines{};      // y of +12 dB and −12 dB
  float zero_y = 0.0f;                     // y of 0 dB
  std::vector<ui::Point> curve;            // one point per whole pixel of the plot's width
  std::vector<ui::Rect> shade;             // 1 px columns between the curve and 0 dB
  std::array<ui::Point, kEqHandleCount> handles{};
  std::array<bool, kEqHandleCount> active{};
  std::vector<DisplayLabel> labels;
};

EqCurveScene eq_curve_scene(const dravik::EqParams& eq, const ui::Rect& bounds);

// Kept while the display stays in the view: its handles' drag and hover, and what a press began.
struct EqCurveState {
  EqCurveState() = default;
  EqCurveState(const EqCurveState&) = delete;
  EqCurveState& operator=(const EqCurveState&) = delete;
  // Gone during a drag (page rebuilt, window closed): the Ends go to `end_when_gone`.
  ~EqCurveState();

  HandleDragState drag;
  std::array<host::FloatParam*, 2> grabbed{};  // the parameters the press began, in order
  size_t grabbed_count = 0;
  GoneSink end_when_gone;  // taken from the widget at the press
};

class EqCurve final : public ui::Widget<dravik::ParamMessage> {
 public:
  EqCurve(dravik::EqParams& eq, ui::Color colour) : eq_(&eq), colour_(colour) {}
  EqCurve&& width(ui::Length w) { width_ = w; return std::move(*this); }
  EqCurve&& height(ui::Length h) { height_ = h; return std::move(*this); }
  // Where the Ends of a drag go when the display leaves the view in its middle.
  EqCurve&& end_when_gone(GoneSink sink) { end_when_gone_ = std::move(sink); return std::move(*this); }

  // The handle under position p for the display at `bounds`: the nearest within 10 px, the lower
  // index among equal distances.
  std::optional<size_t> handle_at(const ui::Rect& bounds, ui::Point p) const;

  ui::Lengths size() const override { return {width_, height_}; }
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
  ui::Tag tag() const override { return ui::Tag::of<EqCurveState>(); }
  std::unique_ptr<ui::StateBase> state() const override { return ui::make_state<EqCurveState>(); }
  void on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                ui::Shell<dravik::ParamMessage>& shell, const ui::Rect& viewport) override;
  ui::MouseInteraction mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                         const ui::Rect& viewport) const override;

 private:
  dravik::EqParams* eq_;
  ui::Color colour_;
  GoneSink end_when_gone_;
  ui::Length width_ = ui::Length::fill();
  ui::Length height_ = ui::Length::fill();
};

}  // namespace ostrel
