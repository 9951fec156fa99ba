#pragma once
// The XY pad under every effect's controls: the horizontal axis drives one of the effect's pad
// targets, the vertical axis another. A press on the pad begins both and jumps the puck to the
// pointer; a drag follows the pointer, or with Shift moves a tenth as far (fine mode, switchable
// at every move); a double click resets both; the wheel over the pad changes the effect's mix
// (0.03 a line, 40 px of a pixel delta counting as a line). The puck follows live modulation of
// either target, with a line back to a grey ring at the unmodulated values; while the pad is
// hovered or dragged a readout beside the puck names both targets and their values.
//
// A drag keeps the two targets it began with until the release, so a target picker changed in
// mid-drag cannot leave a gesture open on the old target; a pad that leaves the view in the
// middle of a drag sends their Ends to `end_when_gone`.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "dravik/src/params/param_change.hpp"
#include "host/param.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/palette.hpp"
#include "ui/click.hpp"
#include "ui/event.hpp"
#include "ui/geometry.hpp"
#include "ui/layout.hpp"
#include "ui/widget.hpp"

namespace ostrel {

// The pad area: 16 px in from every side of the widget, at least 1 × 1. Normalised (u, v) lies at
// (left + u × width, top + (1 − v) × height): x grows to the right, y upwards.
struct FxPadArea {
  float left = 0.0f, top = 0.0f, width = 1.0f, height = 1.0f;
  float bottom() const { return top + height; }
  ui::Rect rect() const { return {left, top, width, height}; }
  ui::Point at(float u, float v) const { return {left + u * width, top + (1.0f - v) * height}; }
};
FxPadArea fx_pad_area(const ui::Rect& bounds);

// The normalised values under a pointer position, each clamped to 0..1 (not a number gives 0).
std::pair<float, float> fx_pad_values_at(const FxPadArea& area, ui::Point p);

// One line of the readout: the label, two blanks and the target's value text for a normalised value.
std::string fx_pad_readout_line(std::string_view label, host::FloatParam& param, float normalized);

// The readout's box for lines of at most `characters` characters beside the puck at p: right of
// and above the puck, flipped to its left near the widget's right edge (never starting left of
// x + 4) and below it near the top edge.
ui::Rect fx_pad_readout_box(const ui::Rect& bounds, ui::Point p, size_t characters);

// Kept while the pad stays in the view.
struct FxPadState {
  FxPadState() = default;
  FxPadState(const FxPadState&) = delete;
  FxPadState& operator=(const FxPadState&) = delete;
  // Gone during a drag: the Ends go to `end_when_gone`.
  ~FxPadState();

  std::optional<ui::Click> last_click;
  ui::Modifiers modifiers;
  bool dragging = false;
  ui::Point last_pointer;
  float value_x = 0.0f, value_y = 0.0f;  // where the drag stands, normalised
  bool hovered = false;
  // The targets the drag began: it sets and ends these, whatever the pad shows meanwhile.
  host::FloatParam* drag_x = nullptr;
  host::FloatParam* drag_y = nullptr;
  GoneSink end_when_gone;  // taken from the pad at the press
};

// What the effect panel passes to its pad, and the pad itself.
struct FxPad final : ui::Widget<dravik::ParamMessage> {
  FxPad(host::FloatParam& x, host::FloatParam& y) : x_target(&x), y_target(&y) {}

  host::FloatParam* x_target;
  host::FloatParam* y_target;
  std::string x_label, y_label;  // the targets' labels in the effect's pad-target list
  // The targets' live modulated normalised values, when the modulation interface has them.
  std::optional<float> x_shown, y_shown;
  host::FloatParam* mix = nullptr;  // what the wheel changes
  ui::Color colour = ACCENT;        // puck, halo, guides and rings
  ui::Length width = ui::Length::fixed(280);
  ui::Length height = ui::Length::fixed(280);
  GoneSink end_when_gone;  // where the Ends of a drag go when the pad leaves the view

  ui::Lengths size() const override { return {width, height}; }
  // Square, so that both axes move at one rate under a drag: the side is the shorter of the width
  // and the height resolved against the limits.
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
  ui::Tag tag() const override { return ui::Tag::of<FxPadState>(); }
  std::unique_ptr<ui::StateBase> state() const override { return ui::make_state<FxPadState>(); }
  void on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                ui::Shell<dravik::ParamMessage>& shell, const ui::Rect& viewport) override;
  ui::MouseInteraction mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                         const ui::Rect& viewport) const override;

  // The values the puck shows: the modulated ones where given, else the unmodulated ones.
  float shown_x() const;
  float shown_y() const;
  // The readout's two lines: each target's label and its value text at the value shown.
  std::array<std::string, 2> readout_lines() const;
};

}  // namespace ostrel
