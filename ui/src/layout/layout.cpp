/*
 * Turns size limits and length wishes into concrete sizes and positions. Limits values are
 * narrowed step by step, each step returning a changed copy, and resolve() finally picks one size
 * within them. flex_layout builds on this for rows and columns: it measures the children that do
 * not fill the main axis, shares the rest among those that do, and only then places them all. The
 * axis helpers let the same code serve both directions.
 */
#include "ui/layout.hpp"

#include <cmath>

#include "ui/widget.hpp"

namespace ui {

namespace {
// The lower bound wins when the two conflict, because it is applied last.
float clampf(float v, float lo, float hi) { return std::max(lo, std::min(v, hi)); }
float main_of(Axis a, Size s) { return a == Axis::Horizontal ? s.width : s.height; }
float cross_of(Axis a, Size s) { return a == Axis::Horizontal ? s.height : s.width; }
Size pack(Axis a, float main, float cross) {
  return a == Axis::Horizontal ? Size{main, cross} : Size{cross, main};
}
Length main_len(Axis a, Lengths l) { return a == Axis::Horizontal ? l.width : l.height; }
Length cross_len(Axis a, Lengths l) { return a == Axis::Horizontal ? l.height : l.width; }
// With space 100 and size 40 the offsets are 0, 30 and 60. Something larger than its space gets a
// negative offset when centred or end-aligned.
float align_offset(Alignment al, float space, float size) {
  switch (al) {
    case Alignment::Start: return 0;
    case Alignment::Center: return (space - size) / 2;
    case Alignment::End: return space - size;
  }
  return 0;
}
}  // namespace

// A shrinking axis compresses what it holds (fillers take their content size); a fixed one
// gives its children a definite space again.
Limits Limits::width(Length w) const {
  Limits l = *this;
  // A fixed length is still held within the incoming range, then min and max both become it: 50
  // within 0 to 40 gives exactly 40. Fill kinds leave the limits as they are.
  if (w.kind() == Length::Kind::Fixed) {
    float v = clampf(w.value(), min.width, max.width);
    l.min.width = l.max.width = v;
    l.compress_width = false;
  } else if (w.kind() == Length::Kind::Shrink) {
    l.compress_width = true;
  }
  return l;
}
Limits Limits::height(Length h) const {
  Limits l = *this;
  if (h.kind() == Length::Kind::Fixed) {
    float v = clampf(h.value(), min.height, max.height);
    l.min.height = l.max.height = v;
    l.compress_height = false;
  } else if (h.kind() == Length::Kind::Shrink) {
    l.compress_height = true;
  }
  return l;
}
Limits Limits::max_width(float w) const {
  Limits l = *this;
  // Clamping to the existing range means this can only tighten the maximum, and not below the
  // minimum.
  l.max.width = clampf(w, min.width, max.width);
  return l;
}
Limits Limits::max_height(float h) const {
  Limits l = *this;
  l.max.height = clampf(h, min.height, max.height);
  return l;
}
// Takes the padding out of both bounds, stopping at zero. An infinite maximum stays infinite, and
// the compress flags carry over.
Limits Limits::shrink(const Padding& p) const {
  Limits l = *this;
  l.min = {std::max(0.0f, min.width - p.horizontal()), std::max(0.0f, min.height - p.vertical())};
  l.max = {std::max(0.0f, max.width - p.horizontal()), std::max(0.0f, max.height - p.vertical())};
  return l;
}

Size Limits::resolve(Length width, Length height, Size intrinsic) const {
  auto one = [](Length len, float mn, float mx, bool compress, float intr) {
    switch (len.kind()) {
      case Length::Kind::Fill:
      case Length::Kind::FillPortion:
        // An unbounded or compressed axis cannot be filled: take the content's size.
        if (!compress && std::isfinite(mx)) return mx;
        return clampf(intr, mn, mx);
      case Length::Kind::Fixed: return clampf(len.value(), mn, mx);
      case Length::Kind::Shrink: return clampf(intr, mn, mx);
    }
    return intr;
  };
  return {one(width, min.width, max.width, compress_width, intrinsic.width),
          one(height, min.height, max.height, compress_height, intrinsic.height)};
}

LayoutNode& LayoutNode::align(Alignment x, Alignment y, Size space) {
  position = {align_offset(x, space.width, size.width), align_offset(y, space.height, size.height)};
  return *this;
}

LayoutNode flex_layout(Axis axis, const Limits& limits, Length width, Length height,
                       const Padding& padding, float spacing, Alignment cross_align,
                       const std::vector<WidgetCore*>& items, std::vector<Tree>& trees) {
  // Lengths are applied before the padding is removed, so padding lies inside a fixed size: 200
  // with 10 on each side leaves 180 for the children, and the expand at the end restores 200.
  Limits own = limits.width(width).height(height).shrink(padding);
  const size_t n = items.size();
  // The test for n > 1 also keeps n - 1 from wrapping round when there are no items.
  const float total_spacing = n > 1 ? spacing * static_cast<float>(n - 1) : 0;
  const float max_cross = cross_of(axis, own.max);
  const Length own_cross = axis == Axis::Horizontal ? height : width;
  const bool main_compressed = axis == Axis::Horizontal ? own.compress_width : own.compress_height;
  const bool cross_fixed = own_cross.kind() == Length::Kind::Fixed ||
                           (own_cross.is_fill() && std::isfinite(max_cross));
  // Starts at the full size when the cross axis is settled, otherwise at zero, and grows to the
  // largest child measured so far.
  float cross = cross_fixed ? max_cross : 0;
  float available = main_of(axis, own.max) - total_spacing;
  uint32_t fill_sum = 0;
  std::vector<LayoutNode> nodes(n);
  std::vector<Lengths> hints(n);
  for (size_t i = 0; i < n; ++i) hints[i] = items[i]->size();

  auto child_limits = [&](float min_main, float max_main, float min_cross, float max_cross_v, bool compress_main) {
    // Earlier children may have used more than was available, so the main maximum is floored at
    // zero.
    Limits l(pack(axis, min_main, min_cross), pack(axis, std::max(0.0f, max_main), max_cross_v));
    if (axis == Axis::Horizontal) l.compress_width = compress_main;
    else l.compress_height = compress_main;
    return l;
  };

  // Children that fill neither axis first, then those filling only the cross axis (which need
  // the cross size), then the main-axis fillers share what is left.
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = 0; i < n; ++i) {
      uint16_t fm = main_len(axis, hints[i]).fill_factor();
      bool fc = cross_len(axis, hints[i]).is_fill();
      if (fm != 0) {
        // Counted in the first pass only; adding the factors in both would halve every share.
        if (pass == 0) fill_sum += fm;
        continue;
      }
      if (fc != (pass == 1)) continue;
      // Once a cross size is known, a cross filler gets it as both minimum and maximum. Until then
      // it may take anything from zero to the limit.
      float c_max = fc && (cross_fixed || cross > 0) ? cross : max_cross;
      float c_min = fc && (cross_fixed || cross > 0) ? cross : 0;
      nodes[i] = items[i]->layout(trees[i], child_limits(0, available, c_min, c_max, main_compressed));
      available -= main_of(axis, nodes[i].size);
      cross = std::max(cross, cross_of(axis, nodes[i].size));
    }
  }
  const float remaining = std::max(0.0f, available);
  for (size_t i = 0; i < n; ++i) {
    uint16_t fm = main_len(axis, hints[i]).fill_factor();
    if (fm == 0) continue;
    bool fc = cross_len(axis, hints[i]).is_fill();
    // With 90 remaining and factors 1 and 2 the shares are 30 and 60. fill_sum cannot be zero
    // here, since this child's own factor was added to it. With unbounded space there is nothing
    // to divide, so the child is compressed to its content instead.
    float share = std::isfinite(remaining) ? remaining * fm / static_cast<float>(fill_sum) : kInfinity;
    float min_main = std::isfinite(share) ? share : 0;
    float c_max = fc && (cross_fixed || cross > 0) ? cross : max_cross;
    float c_min = fc && (cross_fixed || cross > 0) ? cross : 0;
    nodes[i] = items[i]->layout(trees[i], child_limits(min_main, share, c_min, c_max, !std::isfinite(share)));
    cross = std::max(cross, cross_of(axis, nodes[i].size));
  }

  // Placement waits until every child is measured, because the last one may still raise the cross
  // size that the others are aligned in.
  float main = axis == Axis::Horizontal ? padding.left : padding.top;
  const float cross_start = axis == Axis::Horizontal ? padding.top : padding.left;
  for (size_t i = 0; i < n; ++i) {
    if (i > 0) main += spacing;
    float c = cross_start + align_offset(cross_align, cross, cross_of(axis, nodes[i].size));
    nodes[i].position = axis == Axis::Horizontal ? Point{main, c} : Point{c, main};
    main += main_of(axis, nodes[i].size);
  }
  // Leading padding is taken off again, as resolve() works without padding. With left padding 10,
  // widths 30 and 50 and spacing 5, the second child sits at 45, main ends at 95 and the content
  // is 85 wide.
  float content_main = main - (axis == Axis::Horizontal ? padding.left : padding.top);
  Size size = own.resolve(width, height, pack(axis, content_main, cross));
  return LayoutNode(size.expand(padding.horizontal(), padding.vertical()), std::move(nodes));
}

}  // namespace ui
