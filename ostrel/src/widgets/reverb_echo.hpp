#pragma once
// The Reverb panel's display: what the reverb does to one click. The left channel's decay rises
// as bars above a centre line and the right channel's hangs below it, over the first two seconds,
// on a 54 dB scale below the loudest bin. A grey marker and a handle show the pre-delay on the
// same time axis; dragging the handle sets it (the handle covers 0..0.25 s, the first eighth of
// the width), a double click resets it.
//
// The picture is the reverb's own: the display runs a private dravik::Reverb offline on a unit
// sample (dravik::render_reverb_echo, 48000 samples at 24 kHz, a few milliseconds) inside its
// draw, and keeps the result in its tree state until a setting that changes it moves by a
// quantisation step (1/200 of Size, Damp or Width, a whole millisecond of pre-delay, the type).
// "Reverb Mix" is not an input at all. Leaving the view frees the response, and a display that
// leaves it in the middle of a drag sends the pre-delay's End to `end_when_gone`.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "dravik/src/effects/reverb.hpp"
#include "host/param.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/widgets/point_handles.hpp"
#include "ui/geometry.hpp"
#include "ui/layout.hpp"
#include "ui/widget.hpp"

namespace ostrel {

// The settings a response was rendered for: Size, Damp and Width in steps of 1/200, the
// pre-delay in whole milliseconds, the type code.
struct ReverbEchoKey {
  uint32_t size = 0, damping = 0, width = 0, pre_delay_ms = 0;
  uint8_t type = 0;
  friend bool operator==(const ReverbEchoKey&, const ReverbEchoKey&) = default;
};

// Size, damping and width are clamped to 0..1 first; every rounded value saturates into 32 bits
// (below zero and not a number give 0).
ReverbEchoKey reverb_echo_key(float size, float damping, float width, float pre_delay_s, uint8_t type);

// What the display keeps: the key and its response. `response` renders only when the key differs
// from the stored one (or nothing is stored yet); the pre-delay given is the unrounded one, which
// the render uses (the key only decides whether to render).
class ReverbEchoCache {
 public:
  const dravik::ReverbEchoResponse& response(const ReverbEchoKey& key, float pre_delay_s);
  const std::optional<ReverbEchoKey>& key() const { return key_; }

 private:
  std::optional<ReverbEchoKey> key_;
  std::unique_ptr<dravik::ReverbEchoResponse> response_;
};

// How many responses the caches have rendered on this thread since it started.
uint64_t reverb_echo_render_count();

// The display's geometry: the inner area (8 px in from the well's edges, at least 1 × 1), the
// centre line and the room a bar has on either side of it (half the inner height less 6).
struct ReverbEchoLayout {
  ui::Rect inner;
  float centre_y = 0.0f;
  float bar_room = 0.0f;
  float bottom() const { return inner.y + inner.height; }
};
ReverbEchoLayout reverb_echo_layout(const ui::Rect& bounds);

// The pre-delay's place on the 2-second axis (marker and handle), clamped to the inner area.
float reverb_echo_time_x(const ReverbEchoLayout& layout, float seconds);
// The pre-delay a handle dragged to x stands for: 2 s per inner width, never below 0 (the
// parameter's range stops it at 0.25 s).
float reverb_echo_drag_seconds(const ReverbEchoLayout& layout, float x);

// A bin's height 0..1 on the 54 dB scale below the peak; 0 when either is not above 0.
float reverb_echo_level(float value, float peak);
// The loudest of all bins, both channels (values that are not numbers ignored; at least 0).
float reverb_echo_peak(const dravik::ReverbEchoResponse& response);

// One bar per pixel column and channel, left ones rising from the centre line, right ones hanging
// from it; bars of half a pixel or less are left out.
struct ReverbEchoBars {
  std::vector<ui::Rect> left, right;
};
ReverbEchoBars reverb_echo_bars(const dravik::ReverbEchoResponse& response, const ReverbEchoLayout& layout);

// Kept while the display stays in the view: the handle's drag and hover, and the response, which
// draw (given the state read-only) renders into.
struct ReverbEchoState {
  ReverbEchoState() = default;
  ReverbEchoState(const ReverbEchoState&) = delete;
  ReverbEchoState& operator=(const ReverbEchoState&) = delete;
  // Gone during a drag: the End goes to `end_when_gone`.
  ~ReverbEchoState();

  HandleDragState drag;
  mutable ReverbEchoCache cache;
  host::FloatParam* dragged = nullptr;  // the parameter a drag began, taken at the press
  GoneSink end_when_gone;               // taken from the display at the press
};

// What the Reverb panel passes to its display, and the display itself. Without the pre-delay
// parameter the marker is still drawn, but there is no handle and the display takes no input.
struct ReverbEcho final : ui::Widget<dravik::ParamMessage> {
  ui::Length width = ui::Length::fill();
  ui::Length height = ui::Length::fill();
  host::FloatParam* pre_delay_param = nullptr;  // "Reverb Pre-delay"; the handle exists only with it
  ui::Color colour_l = ACCENT;                  // left bars, "L", the handle
  ui::Color colour_r = DISPLAY_CYAN;            // right bars, "R"
  float size_value = 0.5f;   // "Reverb Size", modulated
  float damping = 0.5f;      // "Reverb Damp", modulated
  float width_value = 1.0f;  // "Reverb Width", plain
  float pre_delay = 0.0f;    // "Reverb Pre-delay", plain, seconds
  uint8_t type = 0;          // 0 Room, 1 Hall, 2 Plate; anything else draws as Room
  GoneSink end_when_gone;    // where the End of a drag goes when the display leaves the view

  ui::Lengths size() const override { return {width, height}; }
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
  ui::Tag tag() const override { return ui::Tag::of<ReverbEchoState>(); }
  std::unique_ptr<ui::StateBase> state() const override { return ui::make_state<ReverbEchoState>(); }
  void on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                ui::Shell<dravik::ParamMessage>& shell, const ui::Rect& viewport) override;
  ui::MouseInteraction mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                         const ui::Rect& viewport) const override;
};

}  // namespace ostrel
