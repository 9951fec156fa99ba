#pragma once
// The LFO preview: one LFO's waveform in a display well, and at the same time a horizontal drag
// control for that LFO's speed. A free-rate drag moves the rate (300 px for the whole range,
// right lowers it: Begin at the press, Sets, End at the release); a synced drag steps through
// the tempo divisions (24 px each, right toward "1/32", one SetOnce per change). Shift drags at
// a fifth of the speed. A double click resets the rate; the wheel raises the rate by 0.02 per
// line or moves one division per line (up toward "4/1"). Mouse drags hide the pointer.
//
//   col.push(ostrel::LfoPreview().colour(lfo_colour).rate_param(&lfo.rate).sync_param(&lfo.sync)
//                .rate(hz).shape(shape));
//
// Whether a drag moves the division or the rate is decided at the press and kept until the
// release, so a Begin is always ended on its own parameter even when the sync parameter changes
// in between. A preview that goes away during a free-rate drag sends the End to `end_when_gone`.
#include <cstdint>
#include <optional>
#include <vector>

#include "dravik/src/params/param_change.hpp"
#include "host/param.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/pointer_lock.hpp"
#include "ui/click.hpp"
#include "ui/widget.hpp"

namespace ostrel {

// --- The picture ---------------------------------------------------------------------------------

// Cycles shown for a rate in Hz: log2(rate) + 3 within 2..8 (a fraction of a cycle is drawn).
float lfo_preview_cycles(float rate);
// The S&H level of a cycle: a hash of the cycle's index, −1..1, so the picture never changes.
float sample_and_hold_level(uint32_t cycle);
// A shape's value at cycle position v (the phase is v's fraction; S&H also uses its whole part).
// Shapes: 0 Sine, 1 Tri, 2 Saw, 3 Rsaw, 4 Square, 5 S&H; another index draws a sine.
float lfo_preview_value(uint8_t shape, float v);

// The wave's area: 8 px in from every side.
struct LfoPreviewArea {
  float left = 0;
  float inner_width = 1;  // at least 1
  float half_height = 0.5f;  // at least 0.5
  float centre_y = 0;
};
LfoPreviewArea lfo_preview_area(const ui::Rect& bounds);
// One point per pixel column of the inner width.
std::vector<ui::Point> lfo_preview_points(const ui::Rect& bounds, float rate, float depth, float polarity,
                                          uint8_t shape);
// The faint bar from the centre line to a point more than half a pixel away from it.
std::optional<ui::Rect> lfo_preview_bar(ui::Point point, float centre_y);

// --- The widget ----------------------------------------------------------------------------------

// What an open drag moves.
enum class LfoDragTarget : uint8_t { Rate, Division };

struct LfoPreviewState {
  LfoPreviewState() = default;
  LfoPreviewState(const LfoPreviewState&) = delete;
  LfoPreviewState& operator=(const LfoPreviewState&) = delete;
  // Gone during a free-rate drag: the End goes to `end_when_gone` (the lock shows the pointer).
  ~LfoPreviewState();

  DragLock lock;  // not idle: a drag is open
  // The normalised rate, or the unrounded division, of the open drag.
  float accumulator = 0.0f;
  std::optional<ui::Click> last_click;
  ui::Modifiers modifiers;
  // Kept from the press, so the release ends the drag on what it began on.
  LfoDragTarget target = LfoDragTarget::Rate;
  host::FloatParam* rate_param = nullptr;
  host::EnumParam* sync_param = nullptr;
  GoneSink end_when_gone;  // taken from the widget at the press
};

class LfoPreview final : public ui::Widget<dravik::ParamMessage> {
 public:
  LfoPreview() = default;

  LfoPreview&& width(ui::Length w) { width_ = w; return std::move(*this); }
  LfoPreview&& height(ui::Length h) { height_ = h; return std::move(*this); }
  // The curve; the bars take it at alpha 0.12.
  LfoPreview&& colour(ui::Color c) { colour_ = c; return std::move(*this); }
  // Without a rate parameter the preview only draws.
  LfoPreview&& rate_param(host::FloatParam* p) { rate_param_ = p; return std::move(*this); }
  // Synced while it holds a division 1..12.
  LfoPreview&& sync_param(host::EnumParam* p) { sync_param_ = p; return std::move(*this); }
  // The rate the picture shows, Hz.
  LfoPreview&& rate(float hz) { rate_ = hz; return std::move(*this); }
  // Share of the half-height the wave uses (0..1).
  LfoPreview&& depth(float d) { depth_ = d; return std::move(*this); }
  // Negative: upside down.
  LfoPreview&& polarity(float p) { polarity_ = p; return std::move(*this); }
  LfoPreview&& shape(uint8_t s) { shape_ = s; return std::move(*this); }
  // Receives the End of a free-rate drag when the preview goes away during it.
  LfoPreview&& end_when_gone(GoneSink sink) { end_when_gone_ = std::move(sink); return std::move(*this); }

  // Whether the sync parameter now holds a division (host modulation applied).
  bool synced() const;

  ui::Lengths size() const override { return {width_, height_}; }
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
  ui::Tag tag() const override { return ui::Tag::of<LfoPreviewState>(); }
  std::unique_ptr<ui::StateBase> state() const override { return ui::make_state<LfoPreviewState>(); }
  void on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                ui::Shell<dravik::ParamMessage>& shell, const ui::Rect& viewport) override;
  ui::MouseInteraction mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                         const ui::Rect& viewport) const override;

 private:
  void on_press(LfoPreviewState& st, ui::Point p, std::vector<dravik::ParamMessage>& out) const;
  void on_wheel(const ui::ScrollDelta& delta, std::vector<dravik::ParamMessage>& out) const;

  ui::Length width_ = ui::Length::fill();
  ui::Length height_ = ui::Length::fixed(64);
  ui::Color colour_ = ACCENT;
  host::FloatParam* rate_param_ = nullptr;
  host::EnumParam* sync_param_ = nullptr;
  float rate_ = 1.0f;
  float depth_ = 1.0f;
  float polarity_ = 1.0f;
  uint8_t shape_ = 0;
  GoneSink end_when_gone_;
};

// Ends an open drag: the pointer is shown again and a free-rate drag publishes its End.
void end_lfo_drag(LfoPreviewState& st, std::vector<dravik::ParamMessage>& out);

}  // namespace ostrel
