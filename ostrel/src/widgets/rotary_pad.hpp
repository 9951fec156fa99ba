#pragma once
// The Rotary panel's display: the rotating speaker seen from above with its two microphones. The
// rotor sits at the left as two rings (horn and drum) with their live rotation; the microphones
// are two handles to its right, at the microphone distance and half the spread above and below
// the axis. Dragging either handle sets both parameters: its distance from the rotor's centre is
// the distance, twice its angle off the axis the spread (0..180 degrees; behind the rotor counts
// as 180). A double click resets both.
//
// The figure is scaled to fit the pad around the distance it shows; while a handle is dragged the
// scale and centre stay as they were at the press, so the figure does not rescale under the
// pointer, and they follow the distance again once the drag ends (on the left release wherever it
// arrives, also over an overlay). A pad that leaves the view in the middle of a drag sends the
// Ends of both parameters to `end_when_gone`.
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "dravik/src/params/param_change.hpp"
#include "host/param.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/point_handles.hpp"
#include "ui/geometry.hpp"
#include "ui/layout.hpp"
#include "ui/widget.hpp"

namespace ostrel {

// Where the figure sits: the rotor's centre, pixels per unit of distance and the figure's half
// height in units.
struct RotaryFrame {
  float cx = 0.0f, cy = 0.0f, scale = 1.0f, half_height = 0.0f;
  friend bool operator==(const RotaryFrame&, const RotaryFrame&) = default;
};

// The frame that fits the figure for this distance (drawn within 0.4..2) and spread (0..180
// degrees) into the bounds less 8 px on each side: the figure spans 0.38 units left of the rotor
// to just past the microphones, centred horizontally, the axis centred vertically.
RotaryFrame rotary_frame(const ui::Rect& bounds, float distance, float spread_degrees);

// The two microphones in this frame: handle 0 below the axis on screen, handle 1 above it (the
// same point at spread 0). The distance and spread are clamped as for drawing.
std::array<ui::Point, 2> rotary_handles(const RotaryFrame& frame, float distance, float spread_degrees);

// What a handle dragged to p sets: the distance in units (not clamped) and the spread in degrees
// (0..180, from the pointer's distance off the axis, whichever side).
struct RotaryDrag {
  float distance = 0.0f, spread_degrees = 0.0f;
};
RotaryDrag rotary_drag_values(const RotaryFrame& frame, ui::Point p);

// Kept while the pad stays in the view: the handles' drag and hover, and the frame frozen at the
// press while a drag is in progress.
struct RotaryPadState {
  RotaryPadState() = default;
  RotaryPadState(const RotaryPadState&) = delete;
  RotaryPadState& operator=(const RotaryPadState&) = delete;
  // Gone during a drag: the Ends go to `end_when_gone`.
  ~RotaryPadState();

  HandleDragState drag;
  std::optional<RotaryFrame> frozen;
  // The parameters a drag began (distance, spread) and the sink, taken at the press.
  std::array<host::FloatParam*, 2> dragged{};
  GoneSink end_when_gone;
};

// What the Rotary panel passes to its pad, and the pad itself.
struct RotaryPad final : ui::Widget<dravik::ParamMessage> {
  RotaryPad(host::FloatParam& distance, host::FloatParam& spread) : distance_param(&distance), spread_param(&spread) {}

  host::FloatParam* distance_param;  // the microphone distance
  host::FloatParam* spread_param;    // the microphone spread, degrees
  ui::Color colour = ACCENT;         // everything drawn in the well
  ui::Length width = ui::Length::fill();
  ui::Length height = ui::Length::fill();
  float distance = 1.0f;  // drawn: the distance's plain value
  float spread = 90.0f;   // drawn: the spread's plain value, degrees
  // The live rotor phases (horn, drum) in turns, when the engine's cell has them.
  std::optional<std::pair<float, float>> rotor_phases;
  GoneSink end_when_gone;  // where the Ends of a drag go when the pad leaves the view

  ui::Lengths size() const override { return {width, height}; }
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
  ui::Tag tag() const override { return ui::Tag::of<RotaryPadState>(); }
  std::unique_ptr<ui::StateBase> state() const override { return ui::make_state<RotaryPadState>(); }
  void on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                ui::Shell<dravik::ParamMessage>& shell, const ui::Rect& viewport) override;
  ui::MouseInteraction mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                         const ui::Rect& viewport) const override;

 private:
  // The frozen frame during a drag, else the one that fits the current values.
  RotaryFrame frame_of(const RotaryPadState& st, const ui::Rect& bounds) const;
};

}  // namespace ostrel
