#pragma once
// The segmented control: a strip (or a grid) of mutually exclusive options bound to one
// enumerated, on/off or integer parameter. The option of the parameter's current value (host
// modulation included) is drawn selected; a press on another enabled option publishes one whole
// gesture, Begin, Set (only when the unmodulated value differs), End. It keeps no value of its
// own: the selection is read from the parameter on every draw and press.
//
//   row.push(ostrel::Segmented(fx.dist.shape, {text_option("Soft"), text_option("Hard"),
//                                              text_option("Fold")}).width(ui::Length::fixed(150)));
//   ostrel::Segmented(lfo.shape, shapes).layout(SegmentedLayout::grid(3)).row_height(20)
//
// Row layout: segments of equal width with a 2-pixel inset and 2-pixel gaps on a raised panel,
// 28 high by default. Grid layout: cells of 40 (gap 6), or of the given row height (gap 4),
// filled row by row from the top-left, no outer inset.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dravik/src/params/param_change.hpp"
#include "host/param.hpp"
#include "ostrel/src/palette.hpp"
#include "ui/widget.hpp"

namespace ostrel {

// One option: a text label, or a small plot of a shape function (phase 0..1 to −1..1; drawn
// clamped) when `shape` is set.
struct SegmentOption {
  std::string label;
  std::function<float(float)> shape;
  bool is_shape() const { return static_cast<bool>(shape); }
};
inline SegmentOption text_option(std::string label) { return {std::move(label), {}}; }
inline SegmentOption shape_option(std::function<float(float)> shape) { return {{}, std::move(shape)}; }

struct SegmentedLayout {
  enum class Kind : uint8_t { Row, Grid };
  Kind kind = Kind::Row;
  uint64_t columns = 1;  // grid only, at least 1
  static SegmentedLayout row() { return {}; }
  static SegmentedLayout grid(uint64_t columns) { return {Kind::Grid, columns}; }
};

// The only thing the control remembers between events.
struct SegmentedState {
  std::optional<uint64_t> hovered;
};

class Segmented final : public ui::Widget<dravik::ParamMessage> {
 public:
  enum class Kind : uint8_t { Enumerated, OnOff, Integer };

  // The member follows the parameter: an enumerated parameter reached as IntParam stays
  // enumerated.
  Segmented(host::EnumParam& param, std::vector<SegmentOption> options);
  Segmented(host::BoolParam& param, std::vector<SegmentOption> options);
  Segmented(host::IntParam& param, std::vector<SegmentOption> options);

  // Options; each returns the control as an rvalue, so they chain on a temporary.
  Segmented&& layout(SegmentedLayout l) { layout_ = l; return std::move(*this); }
  // Drawn selected in place of the current option, which then gets an outline.
  Segmented&& selected_override(std::optional<uint64_t> i) { selected_override_ = i; return std::move(*this); }
  // Face of the labels of options that are not selected (a selected one is Geist Medium).
  Segmented&& font(ui::Font f) { font_ = std::move(f); return std::move(*this); }
  // Height of the row, or of each grid row.
  Segmented&& row_height(std::optional<float> h) { row_height_ = h; return std::move(*this); }
  Segmented&& width(ui::Length w) { width_ = w; return std::move(*this); }
  // The selected grid cell's border, the selected shape and the selected pill's dot.
  Segmented&& accent(ui::Color c) { accent_ = c; return std::move(*this); }
  // A second, smaller line under option i's label, for i below the list's length.
  Segmented&& sub_labels(std::optional<std::vector<std::string>> s) { sub_labels_ = std::move(s); return std::move(*this); }
  // Bit i set: option i (i < 64) is disabled.
  Segmented&& disabled_options(uint64_t mask) { disabled_options_ = mask; return std::move(*this); }
  Segmented&& text_size(float s) { text_size_ = s; return std::move(*this); }
  // The whole control ignores input and draws at alpha × 0.35.
  Segmented&& disabled(bool on) { disabled_ = on; return std::move(*this); }
  // Row layout only: every segment a raised pill, every text option with a dot.
  Segmented&& pill_style(bool on) { pill_style_ = on; return std::move(*this); }

  Kind kind() const { return kind_; }
  host::ParamHandle param() const { return param_; }

  // The largest option index the parameter can take (c).
  uint64_t index_span() const;
  // The option of the parameter's value with host modulation applied.
  uint64_t current_option() const;
  // The option drawn selected: the override (limited to the span) or the current option.
  uint64_t selected_option() const;
  // Begin, Set when option i's value differs from the unmodulated value, End.
  void publish_option(std::vector<dravik::ParamMessage>& out, uint64_t i) const;

  // The height for the number of options; the width is `width`.
  float measured_height() const;
  // The rectangle of option i within the bounds (row: inset 2, gaps 2; grid: gaps of 4 or 6).
  // Computed with max(count, 1) options, as the hit test does.
  ui::Rect cell(const ui::Rect& bounds, uint64_t i) const;
  struct Hit {
    bool enabled = false;
    uint64_t index = 0;
  };
  // The option cell under a point; nothing in gaps, in the row's inset, outside, or while the
  // control is disabled.
  std::optional<Hit> segment_at(const ui::Rect& bounds, ui::Point p) const;

  // Widget operations.
  ui::Lengths size() const override;
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
  ui::Tag tag() const override { return ui::Tag::of<SegmentedState>(); }
  std::unique_ptr<ui::StateBase> state() const override { return ui::make_state<SegmentedState>(); }
  void on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                ui::Shell<dravik::ParamMessage>& shell, const ui::Rect& viewport) override;
  ui::MouseInteraction mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                         const ui::Rect& viewport) const override;

 private:
  Segmented(host::ParamHandle param, Kind kind, std::vector<SegmentOption> options);
  bool option_disabled(uint64_t i) const { return i < 64 && (disabled_options_ >> i & 1u) != 0; }
  uint64_t option_slots() const { return options_.empty() ? 1 : options_.size(); }
  float grid_row_height() const { return row_height_.value_or(40.0f); }
  float grid_gap() const { return row_height_ ? 4.0f : 6.0f; }

  host::ParamHandle param_;
  Kind kind_;
  SegmentedLayout layout_;
  std::optional<uint64_t> selected_override_;
  ui::Font font_ = ui::Font::with_family("Geist");
  std::vector<SegmentOption> options_;
  std::optional<float> row_height_;
  ui::Length width_ = ui::Length::fill();
  ui::Color accent_ = ACCENT;
  std::optional<std::vector<std::string>> sub_labels_;
  uint64_t disabled_options_ = 0;
  float text_size_ = 11.0f;
  bool disabled_ = false;
  bool pill_style_ = false;
};

}  // namespace ostrel
