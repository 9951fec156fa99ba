/*
 * Maps a parameter's normalized value to an option index, and a press on an option back to a
 * parameter gesture. Drawing, hit testing and the pointer shape share the same cell rectangles. A
 * move event stores the enabled option under the pointer in the tree's state, which draw reads for
 * its highlight. A press goes through segment_at to publish_option, whose messages are then handed
 * to the shell. The press itself changes nothing that is drawn: the current option moves only once
 * the parameter reports a new value.
 */
#include "ostrel/src/widgets/segmented.hpp"

#include <algorithm>
#include <cmath>

#include "dravik/src/check.hpp"
#include "ostrel/src/draw.hpp"
#include "ostrel/src/gestures.hpp"

namespace ostrel {

using dravik::ParamGesture;
using dravik::ParamMessage;

namespace {

constexpr float kRowHeight = 28.0f;
constexpr float kInset = 2.0f;     // row layout: around the segments and between them
constexpr float kDisabledAlpha = 0.35f;
constexpr ui::Color kWhite = ui::Color::kWhite;

// min(span, round(span × n)), halves away from zero; a negative or undefined product counts as 0.
uint64_t option_of(uint64_t span, float n) {
  // The product is taken in double, so a large integer span stays exact; span 3 with n 0.5 gives
  // 1.5 and so option 2.
  const double x = std::round(static_cast<double>(span) * static_cast<double>(n));
  // Negated because a product that is not a number fails every comparison; it has to end here,
  // before the cast to an integer, which is undefined for it.
  if (!(x > 0.0)) return 0;
  return x >= static_cast<double>(span) ? span : static_cast<uint64_t>(x);
}

// Scales the colour's own alpha instead of replacing it, so a translucent colour keeps its
// proportion: 0.5 on a disabled control becomes 0.175.
ui::Color faded(ui::Color c, float a) { return c.with_alpha(c.a * a); }

// Without a fill the inside is transparent, so the border can go over a cell that is already
// painted, as draw does for the current option under an override.
void outline(ui::Renderer& r, const ui::Rect& cell, float radius, std::optional<ui::Color> fill, ui::Color border) {
  r.fill_quad(ui::Quad(cell, ui::Border{border, 1.0f, ui::Radius(radius)}, {}, false),
              fill.value_or(ui::Color::kTransparent));
}

}  // namespace

// --- Construction and the parameter ------------------------------------------------------------------

Segmented::Segmented(host::ParamHandle param, Kind kind, std::vector<SegmentOption> options)
    : param_(param), kind_(kind), options_(std::move(options)) {}

Segmented::Segmented(host::EnumParam& param, std::vector<SegmentOption> options)
    : Segmented(host::ParamHandle(param), Kind::Enumerated, std::move(options)) {}

Segmented::Segmented(host::BoolParam& param, std::vector<SegmentOption> options)
    : Segmented(host::ParamHandle(param), Kind::OnOff, std::move(options)) {}

// The kind comes from the parameter, not from its static type, and must agree with the handle:
// index_span and publish_option choose as_enum or as_int by it and use the result directly.
Segmented::Segmented(host::IntParam& param, std::vector<SegmentOption> options)
    : Segmented(int_handle(param), param.kind() == host::ParamKind::Enum ? Kind::Enumerated : Kind::Integer,
                std::move(options)) {}

// Four variants give 3, since indices start at 0. The floor of 1, for a single variant or a range
// without steps, keeps publish_option from dividing by zero.
uint64_t Segmented::index_span() const {
  switch (kind_) {
    case Kind::Enumerated: {
      const int32_t v = param_.as_enum()->variant_count();
      return static_cast<uint64_t>(std::max(v, 2) - 1);
    }
    case Kind::OnOff:
      return 1;
    case Kind::Integer: {
      const int32_t s = host::int_range_step_count(param_.as_int()->range());
      return static_cast<uint64_t>(std::max(s, 1));
    }
  }
  return 1;
}

// Picks the nearest of span + 1 evenly spaced positions: with four variants, 0.4 gives 1.2 and so
// option 1. An on/off parameter switches at 0.5.
uint64_t Segmented::current_option() const {
  const float n = param_.param->normalized();
  if (kind_ == Kind::OnOff) return option_of(1, n) != 0 ? 1 : 0;
  return option_of(index_span(), n);
}

// An override may be any index: 9 on a span of 3 selects option 3, and on an on/off parameter
// anything but 0 selects option 1.
uint64_t Segmented::selected_option() const {
  if (!selected_override_) return current_option();
  if (kind_ == Kind::OnOff) return *selected_override_ != 0 ? 1 : 0;
  return std::min(*selected_override_, index_span());
}

// Begin and End go out even without a Set, so the gesture is always complete. For enumerated and
// integer parameters the index becomes i / span, the range turns that into a plain value, and the
// value is normalized again for the message; option 2 of four variants starts as 2 / 3. An index
// past the span counts as the last one.
void Segmented::publish_option(std::vector<ParamMessage>& out, uint64_t i) const {
  drag_begin(out, param_);
  switch (kind_) {
    case Kind::Enumerated: {
      const host::EnumParam& p = *param_.as_enum();
      const int32_t count = p.variant_count();
      // A value outside the variants counts as variant 0 on both sides of the comparison below, so
      // choosing variant 0 over such a value sends no Set.
      auto variant = [count](int32_t k) { return k >= 0 && k < count ? k : 0; };
      const uint64_t c = index_span();
      const float t = static_cast<float>(std::min(i, c)) / static_cast<float>(c);
      const int32_t v = variant(host::int_range_unnormalize(p.range(), t));
      if (v != variant(p.unmodulated_value()))
        out.push_back({ParamGesture::Set, host::int_range_normalize(p.range(), v), param_});
      break;
    }
    case Kind::OnOff: {
      const bool b = i != 0;
      if (b != param_.as_bool()->unmodulated_value()) out.push_back({ParamGesture::Set, b ? 1.0f : 0.0f, param_});
      break;
    }
    case Kind::Integer: {
      const host::IntParam& p = *param_.as_int();
      const uint64_t c = index_span();
      const float t = static_cast<float>(std::min(i, c)) / static_cast<float>(c);
      const int32_t v = host::int_range_unnormalize(p.range(), t);
      // Plain integers are compared, not normalized floats, so rounding in the conversion cannot
      // cause a needless Set.
      if (v != p.unmodulated_value()) out.push_back({ParamGesture::Set, host::int_range_normalize(p.range(), v), param_});
      break;
    }
  }
  drag_end(out, param_);
}

// --- Geometry ------------------------------------------------------------------------------------

float Segmented::measured_height() const {
  if (layout_.kind == SegmentedLayout::Kind::Row) return row_height_.value_or(kRowHeight);
  TOLVAR_CHECK(layout_.columns >= 1, "a segmented grid needs at least one column");
  const uint64_t n = options_.size();
  // Rounded up so that a partly filled last row counts: 7 options in 3 columns make 3 rows, by
  // default 3 × 40 + 2 × 6 = 132 high. Without options one row remains.
  const uint64_t rows = std::max<uint64_t>((n + layout_.columns - 1) / layout_.columns, 1);
  return static_cast<float>(rows) * grid_row_height() + static_cast<float>(rows - 1) * grid_gap();
}

ui::Rect Segmented::cell(const ui::Rect& b, uint64_t i) const {
  if (layout_.kind == SegmentedLayout::Kind::Row) {
    const float n = static_cast<float>(option_slots());
    // At width 150 with 3 options, 150 − 4 − 4 leaves 142, so each segment is 47.33 wide and the
    // last ends 2 px before the right edge.
    const float w = (b.width - 2.0f * kInset - kInset * (n - 1.0f)) / n;
    return {b.x + kInset + static_cast<float>(i) * (w + kInset), b.y + kInset, w, b.height - 2.0f * kInset};
  }
  TOLVAR_CHECK(layout_.columns >= 1, "a segmented grid needs at least one column");
  const float g = grid_gap(), h = grid_row_height();
  const float cols = static_cast<float>(layout_.columns);
  const float w = (b.width - g * (cols - 1.0f)) / cols;
  // Divided as integers before the conversion to float: option 4 in 3 columns lands in row 1,
  // column 1.
  const float row = static_cast<float>(i / layout_.columns), col = static_cast<float>(i % layout_.columns);
  return {b.x + col * (w + g), b.y + row * (h + g), w, h};
}

std::optional<Segmented::Hit> Segmented::segment_at(const ui::Rect& b, ui::Point p) const {
  if (disabled_) return std::nullopt;
  // All segments of a row share one height, so the vertical test is made once here and the loop
  // compares only x.
  if (layout_.kind == SegmentedLayout::Kind::Row && (p.y < b.y + kInset || p.y >= b.y + b.height - kInset))
    return std::nullopt;
  // Without options there is still one slot, so the whole inner area answers as index 0.
  for (uint64_t i = 0; i < option_slots(); ++i) {
    const ui::Rect c = cell(b, i);
    const bool in_x = c.x <= p.x && p.x < c.x + c.width;
    const bool in_y = layout_.kind == SegmentedLayout::Kind::Row || (c.y <= p.y && p.y < c.y + c.height);
    if (in_x && in_y) return Hit{!option_disabled(i), i};
  }
  return std::nullopt;
}

ui::Lengths Segmented::size() const { return {width_, ui::Length::fixed(measured_height())}; }

// The height depends on the options and settings, not on the width given: a narrow grid gets
// narrower cells, not more rows.
ui::LayoutNode Segmented::layout(ui::Tree&, const ui::Limits& limits) {
  const float h = measured_height();
  return ui::LayoutNode(limits.resolve(width_, ui::Length::fixed(h), {0.0f, h}));
}

// --- Events --------------------------------------------------------------------------------------

void Segmented::on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                         ui::Shell<ParamMessage>& shell, const ui::Rect&) {
  SegmentedState& st = tree.state_as<SegmentedState>();
  auto set_hover = [&](std::optional<uint64_t> h) {
    if (st.hovered == h) return;
    st.hovered = h;
    shell.request_redraw();
  };
  // The control may be disabled while an option is hovered; the next event of any kind then clears
  // the highlight.
  if (disabled_) {
    set_hover(std::nullopt);
    return;
  }
  // A finger is its own pointer; the mouse is the toolkit's cursor.
  std::optional<ui::Point> at = cursor.position();
  const bool finger_press = ui::event_as<ui::touch::FingerPressed>(event) != nullptr;
  if (const auto* f = ui::event_as<ui::touch::FingerPressed>(event)) at = f->position;
  if (const auto* f = ui::event_as<ui::touch::FingerMoved>(event)) at = f->position;
  const bool move = ui::event_as<ui::mouse::CursorMoved>(event) || ui::event_as<ui::touch::FingerMoved>(event);
  // A press without a position cannot be placed and is ignored, while a move without one ends the
  // hover.
  if (!at) {
    if (move) set_hover(std::nullopt);
    return;
  }
  const std::optional<Hit> hit = segment_at(layout.bounds(), *at);
  const bool enabled = hit && hit->enabled;
  if (move) {
    set_hover(enabled ? std::optional<uint64_t>(hit->index) : std::nullopt);
    return;
  }
  const auto* press = ui::event_as<ui::mouse::ButtonPressed>(event);
  if ((press && press->button == ui::MouseButton::Left) || finger_press) {
    if (!enabled) return;
    // This compares with the modulated option. A press on the current option publishes nothing but
    // is still captured; one on a disabled option or in a gap has already returned uncaptured.
    if (hit->index != current_option()) {
      std::vector<ParamMessage> out;
      publish_option(out, hit->index);
      publish_all(shell, out);
    }
    shell.capture_event();
  }
}

// A disabled control needs no test of its own here, as segment_at finds nothing in it.
ui::MouseInteraction Segmented::mouse_interaction(const ui::Tree&, ui::Layout layout, ui::Cursor cursor,
                                                  const ui::Rect&) const {
  if (!cursor.position()) return ui::MouseInteraction::Inherit;
  const std::optional<Hit> hit = segment_at(layout.bounds(), *cursor.position());
  return hit && hit->enabled ? ui::MouseInteraction::Pointer : ui::MouseInteraction::Inherit;
}

// --- Drawing -------------------------------------------------------------------------------------

void Segmented::draw(const ui::Tree& tree, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
                     const ui::Rect& viewport) const {
  const SegmentedState& st = tree.state_as<SegmentedState>();
  const ui::Rect b = layout.bounds();
  const float a = disabled_ ? kDisabledAlpha : 1.0f;
  const bool row = layout_.kind == SegmentedLayout::Kind::Row;
  if (row) draw_raised_panel(r, b, 8.0f, a);
  // A row without options still shows its panel; a grid shows nothing.
  if (options_.empty()) return;

  const uint64_t cur = current_option();
  const uint64_t sel = selected_option();
  for (uint64_t i = 0; i < options_.size(); ++i) {
    const SegmentOption& option = options_[i];
    const ui::Rect c = cell(b, i);
    const bool d = option_disabled(i);
    // The option may have been disabled since the move that stored the hover, so this is tested
    // again.
    const bool h = st.hovered == i && !d;
    const bool s = i == sel;

    // Background.
    if (row && !pill_style_) {
      if (s)
        draw_gradient_pill(r, c, 6.0f, RAISED_TOP, RAISED_BOTTOM, a);
      else if (h)
        fill_rounded_rect(r, c, 6.0f, kWhite.with_alpha(0.035f * a));
    } else if (row) {
      const float t = h && !s ? 0.08f : 0.0f;
      const ui::Color c1 = lerp_color(RAISED_TOP, kWhite, t), c2 = lerp_color(RAISED_BOTTOM, kWhite, t);
      if (s)
        draw_lit_cap(r, c, 6.0f, c1, c2, a);
      else
        draw_gradient_pill(r, c, 6.0f, c1, c2, a);
    } else if (s) {
      outline(r, c, 8.0f, kWhite.with_alpha(0.04f * a), faded(accent_, a));
    } else if (h) {
      outline(r, c, 8.0f, faded(SURFACE_HOVER, a), faded(MUTED_GREY, a));
    } else {
      outline(r, c, 8.0f, std::nullopt, faded(LINE, a));
    }
    // The current option under an override.
    if (sel != cur && i == cur) outline(r, c, 6.0f, std::nullopt, faded(MUTED_GREY, a));

    const float cx = c.x + c.width / 2.0f, cy = c.y + c.height / 2.0f;
    if (option.is_shape()) {
      const ui::Color colour = d ? HINT_GREY : s ? accent_ : TEXT_DIM;
      // Leaves 3 px free on each side up to the maximum width; the floor of 1 keeps the width
      // positive in very narrow cells.
      const float w = std::max(std::min(c.width - 6.0f, row ? 22.0f : 32.0f), 1.0f);
      draw_shape_icon(r, cx, cy, w, row ? 12.0f : 16.0f, option.shape, faded(colour, a));
      continue;
    }
    const ui::Color text_colour = faded(d ? HINT_GREY : (s || h) ? TEXT : TEXT_DIM, a);
    const bool has_sub = sub_labels_ && i < sub_labels_->size();
    const float line = has_sub ? cy - 7.0f : cy;
    float label_x = cx;
    if (pill_style_) {
      const float tw = text_width_estimate(option.label, text_size_);
      const ui::Color dot = s && !d ? faded(accent_, a) : faded(MUTED_GREY, a);
      // Dot and label are centred as one group: 4 px of dot, a 5 px gap and the text. With a text
      // 21 wide the group spans cx − 15 to cx + 15, the dot's centre is at cx − 13 and the label's
      // at cx + 4.5.
      fill_circle(r, cx - (tw + 9.0f) / 2.0f + 2.0f, line, 2.0f, dot);
      label_x = cx + 4.5f;
    }
    // Labels do not wrap, so one wider than its cell is cut at the cell's edge.
    const ui::Rect clip = c.intersection(viewport);
    if (has_sub) {
      const ui::Color sub = d ? HINT_GREY : (pill_style_ && s) ? TEXT_DIM : TEXT_FAINT;
      draw_text(r, (*sub_labels_)[i], ui::Font::with_family("Geist Mono"), 10.0f, cx, cy + 8.0f, ui::HAlign::Center,
                faded(sub, a), clip);
    }
    ui::TextRun run;
    run.content = option.label;
    run.font = s ? ui::Font::with_family("Geist", ui::Weight::Medium) : font_;
    run.size = text_size_;
    run.line_height = 1.3f;
    run.bounds = c.size();
    run.align_x = ui::HAlign::Center;
    run.align_y = ui::VAlign::Center;
    run.wrapping = ui::Wrapping::None;
    r.fill_text(run, {label_x, line}, text_colour, clip);
  }
}

}  // namespace ostrel
