#pragma once
// The Filter effect's display: the filter's magnitude over the logarithmic 20 Hz..20 kHz axis
// (+12 dB at the top, −48 dB at the bottom) with one handle on the curve at the cutoff. Dragging
// the handle sideways sets the cutoff (absolutely, following the pointer); dragging it up or down
// changes the resonance relative to the press, 160 px for the whole range. A double click resets
// both. The handle is kept inside the pad, so a notch or a strongly resonant filter, whose level
// at the cutoff lies far off the scale, can still be grabbed. A pad that leaves the view during a
// drag sends its Ends to `end_when_gone`.
#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "dravik/src/params/param_change.hpp"
#include "host/param.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/widgets/point_handles.hpp"
#include "ui/geometry.hpp"
#include "ui/layout.hpp"
#include "ui/widget.hpp"

namespace ostrel {

// The plot inside the pad's well: 8 px in from every side, at least 1 px each way.
struct FilterPadArea {
  float left = 0, top = 0, width = 1, height = 1;
  float bottom() const { return top + height; }
};

FilterPadArea filter_pad_area(const ui::Rect& bounds);

// The display's model of the filter: linear magnitude at frequency f (Hz) for the mode
// (0 low-pass, 1 high-pass, 2 band-pass, 3 notch; others as low-pass), cutoff (Hz, at least 20)
// and resonance (0..1, Q from 0.5 to 20).
float filter_magnitude(uint8_t mode, float cutoff, float resonance, float f);

// Its level in dB, floored at −180 dB.
float filter_level_db(uint8_t mode, float cutoff, float resonance, float f);

// Vertical position of a level in the area, not clamped.
float filter_level_y(const FilterPadArea& area, float db);

// Horizontal position of a frequency in the area (clamped to its edges).
float filter_frequency_x(const FilterPadArea& area, float f);

// The curve: one point per pixel column, levels clamped to the area.
std::vector<ui::Point> filter_curve(const FilterPadArea& area, uint8_t mode, float cutoff, float resonance);

// The handle: on the curve at the cutoff, its height clamped into the area.
ui::Point filter_handle_point(const FilterPadArea& area, uint8_t mode, float cutoff, float resonance);

// What a drag to pointer position p sets, as normalised-range inputs: the cutoff in Hz from the
// pointer's x, and the resonance (0..1) from the press's y and resonance.
float filter_drag_cutoff(const FilterPadArea& area, ui::Point p);
float filter_drag_resonance(float start_y, float start_resonance, ui::Point p);

// Kept while the pad stays in the view: the handle's drag and hover, and what the press saw.
struct FilterPadState {
  FilterPadState() = default;
  FilterPadState(const FilterPadState&) = delete;
  FilterPadState& operator=(const FilterPadState&) = delete;
  // Gone during a drag (page rebuilt, window closed): the Ends go to `end_when_gone`.
  ~FilterPadState();

  HandleDragState drag;
  float start_y = 0.0f;           // the pointer's y at the press
  float start_resonance = 0.0f;   // the resonance's unmodulated normalised value at the press
  std::array<host::FloatParam*, 2> grabbed{};  // what the press began: cutoff, resonance
  GoneSink end_when_gone;                      // taken from the pad at the press
};

// The pad. The values drawn are the ones given (the live, modulated ones when the builder has
// them); what a drag publishes is measured against the parameters' unmodulated values.
class FilterPad final : public ui::Widget<dravik::ParamMessage> {
 public:
  FilterPad(host::FloatParam& cutoff, host::FloatParam& resonance, ui::Color colour, float cutoff_value,
            float resonance_value, uint8_t mode);
  FilterPad&& width(ui::Length w) { width_ = w; return std::move(*this); }
  FilterPad&& height(ui::Length h) { height_ = h; return std::move(*this); }
  // Where the Ends of a drag go when the pad leaves the view in its middle.
  FilterPad&& end_when_gone(GoneSink sink) { end_when_gone_ = std::move(sink); return std::move(*this); }

  ui::Lengths size() const override { return {width_, height_}; }
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
  ui::Tag tag() const override { return ui::Tag::of<FilterPadState>(); }
  std::unique_ptr<ui::StateBase> state() const override { return ui::make_state<FilterPadState>(); }
  void on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                ui::Shell<dravik::ParamMessage>& shell, const ui::Rect& viewport) override;
  ui::MouseInteraction mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                         const ui::Rect& viewport) const override;

 private:
  host::FloatParam* cutoff_;
  host::FloatParam* resonance_;
  ui::Color colour_;
  float cutoff_value_;
  float resonance_value_;
  uint8_t mode_;
  GoneSink end_when_gone_;
  ui::Length width_ = ui::Length::fill();
  ui::Length height_ = ui::Length::fill();
};

}  // namespace ostrel
