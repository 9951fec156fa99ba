/*
 * Gathers the drawing, layout and editing helpers that widgets build on, along with the Text
 * widget. Text measures its content in layout() and draws later into the resulting bounds,
 * resolving font and size the same way in both so that they agree. For editing, the caller owns a
 * string and a TextEditState; apply_key updates the two together, and caret_at turns an x position
 * into a byte offset that can serve as the caret. The tooltip and scrollbar functions are plain
 * geometry on their arguments.
 */
#include "ui/widgets.hpp"

#include <cmath>

namespace ui {

void draw_background(Renderer& r, const Rect& bounds, const std::optional<Background>& bg,
                     const Border& border, const Shadow& shadow, bool snap) {
  bool has_border = border.width > 0 && border.color.a > 0;
  bool has_shadow = shadow.color.a > 0;
  if (!bg && !has_border && !has_shadow) return;
  // A missing background still needs a fill value when only the border or shadow shows, hence the
  // transparent one.
  r.fill_quad({bounds, border, shadow, snap}, bg ? *bg : Background(Color::kTransparent));
}

void draw_container_style(Renderer& r, const Rect& bounds, const ContainerStyle& s) {
  draw_background(r, bounds, s.background, s.border, s.shadow, s.snap);
}

// Lays out one child inside padding and returns a node that holds it as its only child. The order
// matters: the child is measured first, the container is sized from it, and only then is the space
// for alignment known.
LayoutNode padded_layout(const Limits& limits, Length width, Length height, float max_width,
                         float max_height, const Padding& padding, Alignment align_x,
                         Alignment align_y, const std::function<LayoutNode(const Limits&)>& child) {
  Limits own = limits.max_width(max_width).max_height(max_height).width(width).height(height);
  // Padding comes off before the child is asked, so its size and the padding together can fit the
  // container's own limits.
  Limits inner = own.shrink(padding).loose();
  LayoutNode node = child(inner);
  Size content = node.size;
  // Padding is added back to the content here: a 50 by 20 child with 10 on every side asks for 70
  // by 40.
  Size size = own.resolve(width, height, content.expand(padding.horizontal(), padding.vertical()));
  Size space{size.width - padding.horizontal(), size.height - padding.vertical()};
  node.align(align_x, align_y, space);
  // Moves the child from coordinates of the padded area to those of the container.
  node.position = node.position + Vector{padding.left, padding.top};
  std::vector<LayoutNode> nodes;
  nodes.push_back(std::move(node));
  return LayoutNode(size, std::move(nodes));
}

void draw_chevron_down(Renderer& r, const Rect& box, Color color) {
  // The frame has its own origin, so the path uses only the box's size, and the position is
  // applied when the frame is drawn.
  Frame f(box.size());
  float w = box.width, h = box.height;
  Path p = PathBuilder().move_to({0.5f, 0.5f}).line_to({w / 2, h - 0.5f}).line_to({w - 0.5f, 0.5f}).build();
  Stroke stroke(color, 1.5f);
  stroke.cap = LineCap::Round;
  stroke.join = LineJoin::Round;
  f.stroke(p, std::move(stroke));
  r.draw_frame(f, box.position());
}

// --- Text -----------------------------------------------------------------------------------------

float Text::resolved_size() const { return size_ ? *size_ : FontSystem::instance().default_size(); }
// Falls back to the font system's default at the time of the call, so a text without its own font
// follows the default in use then.
Font Text::resolved_font() const { return font_ ? *font_ : FontSystem::instance().default_font(); }

// Narrows the limits by the widget's own width and height, measures the text against the resulting
// maximum width so that wrapping is counted, and lets the limits settle the final size.
LayoutNode Text::layout(Tree&, const Limits& limits) {
  Limits l = limits.width(width_).height(height_);
  Size m = FontSystem::instance().measure(content_, resolved_font(), resolved_size(), line_height_,
                                          l.max.width, wrapping_);
  return LayoutNode(l.resolve(width_, height_, m));
}

void Text::draw(const Tree&, Renderer& r, const DrawStyle& style, Layout layout, Cursor,
                const Rect& viewport) const {
  Rect b = layout.bounds();
  // Skips text out of view. The bounds are widened by kDrawOverflow first, since glyphs may reach
  // beyond the box and would vanish too early at the viewport's edge.
  if (!b.expand(kDrawOverflow).intersects(viewport)) return;
  TextRun run;
  run.content = content_;
  run.font = resolved_font();
  run.size = resolved_size();
  run.line_height = line_height_;
  run.bounds = b.size();
  run.align_x = align_x_;
  run.align_y = align_y_;
  run.wrapping = wrapping_;
  // The point handed over is the one the alignment refers to, not always the top left corner: a
  // box at x 20 and 100 wide gives 20, 70 or 120 for left, center or right.
  Point at{align_x_ == HAlign::Left ? b.x : align_x_ == HAlign::Center ? b.center().x : b.right(),
           align_y_ == VAlign::Top ? b.y : align_y_ == VAlign::Center ? b.center().y : b.bottom()};
  // Text is not clipped to its own box (a fixed box narrower than the text shows it whole, as a
  // label overflowing its slot would); the viewport limits it.
  r.fill_text(run, at, color_ ? *color_ : style.text_color, viewport);
}

// --- Tooltip --------------------------------------------------------------------------------------

Point tooltip_origin(TooltipPosition pos, const Rect& c, Size tip, float gap, std::optional<Point> cursor,
                     const Rect& vp) {
  Point p;
  switch (pos) {
    case TooltipPosition::Top: p = {c.center().x - tip.width / 2, c.y - gap - tip.height}; break;
    case TooltipPosition::Bottom: p = {c.center().x - tip.width / 2, c.bottom() + gap}; break;
    case TooltipPosition::Left: p = {c.x - gap - tip.width, c.center().y - tip.height / 2}; break;
    case TooltipPosition::Right: p = {c.right() + gap, c.center().y - tip.height / 2}; break;
    case TooltipPosition::FollowCursor: {
      // Follows the cursor when there is one, otherwise uses the target's center; the tip is
      // centered above that point by gap.
      Point at = cursor.value_or(c.center());
      p = {at.x - tip.width / 2, at.y - gap - tip.height};
      break;
    }
  }
  // Kept inside the window.
  p.x = std::max(vp.x, std::min(p.x, vp.right() - tip.width));
  // Taking the maximum last lets the top edge win when the tip is taller than the viewport.
  p.y = std::max(vp.y, std::min(p.y, vp.bottom() - tip.height));
  return p;
}

// --- Text editing ---------------------------------------------------------------------------------

std::pair<size_t, size_t> TextEditState::selection() const {
  // An anchor on the caret counts as no selection, which is what a click without a drag leaves
  // behind.
  if (!anchor || *anchor == caret) return {caret, caret};
  return {std::min(*anchor, caret), std::max(*anchor, caret)};
}

namespace {
// Walks back over UTF-8 continuation bytes to the first byte of the previous character, and stays
// at 0 at the start.
size_t prev_boundary(const std::string& s, size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}
// The forward counterpart: from the first byte of a three-byte character at 4 it returns 7, and it
// never passes the end of the string.
size_t next_boundary(const std::string& s, size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}
}  // namespace

// Applies one key press to the value and its caret. Named keys are tried first, then ctrl or logo
// combinations, then the key's text; None means that neither the text nor the selection was
// edited.
EditResult apply_key(TextEditState& st, std::string& value, const keyboard::KeyPressed& k) {
  // Brings stale offsets back into the string before they are used, as the value may have become
  // shorter since the last key.
  st.caret = std::min(st.caret, value.size());
  if (st.anchor) st.anchor = std::min(*st.anchor, value.size());
  auto [s0, s1] = st.selection();
  bool has_sel = s1 > s0;
  // Uses the range computed above, which is valid only until the value is first edited.
  auto erase_selection = [&] {
    value.erase(s0, s1 - s0);
    st.caret = s0;
    st.anchor.reset();
  };
  // Shared by the arrow, Home and End keys. With shift the anchor stays, or is set to the old
  // caret, so the range grows from there; without it the selection is dropped.
  auto move = [&](size_t to) {
    if (k.modifiers.shift) {
      if (!st.anchor) st.anchor = st.caret;
    } else {
      st.anchor.reset();
    }
    st.caret = to;
    return EditResult::Moved;
  };
  switch (k.key.named) {
    case NamedKey::Enter: return EditResult::Submit;
    case NamedKey::Backspace:
      if (has_sel) erase_selection();
      else if (st.caret > 0) {
        // Drops an anchor that equals the caret, which would otherwise become a selection once the
        // caret moves back.
        st.anchor.reset();
        size_t p = prev_boundary(value, st.caret);
        value.erase(p, st.caret - p);
        st.caret = p;
      } else return EditResult::None;
      return EditResult::Changed;
    case NamedKey::Delete:
      if (has_sel) erase_selection();
      else if (st.caret < value.size()) {
        st.anchor.reset();
        value.erase(st.caret, next_boundary(value, st.caret) - st.caret);
      }
      else return EditResult::None;
      return EditResult::Changed;
    case NamedKey::ArrowLeft:
      if (has_sel && !k.modifiers.shift) { st.anchor.reset(); st.caret = s0; return EditResult::Moved; }
      return move(prev_boundary(value, st.caret));
    case NamedKey::ArrowRight:
      // Collapses to the far end of the selection, wherever in it the caret was.
      if (has_sel && !k.modifiers.shift) { st.anchor.reset(); st.caret = s1; return EditResult::Moved; }
      return move(next_boundary(value, st.caret));
    case NamedKey::Home: return move(0);
    case NamedKey::End: return move(value.size());
    default: break;
  }
  // Only select-all acts here; other combinations stop at None, so their letter is not typed into
  // the value.
  if (k.modifiers.ctrl || k.modifiers.logo) {
    if (k.key.character == "a" || k.key.character == "A") {
      st.anchor = 0;
      st.caret = value.size();
      return EditResult::Moved;
    }
    return EditResult::None;
  }
  // Filters byte by byte; UTF-8 bytes of 0x80 and above pass, so characters outside ASCII remain
  // intact.
  std::string text;
  for (unsigned char c : k.text)
    if (c >= 0x20 && c != 0x7F) text.push_back(static_cast<char>(c));  // no control characters
  if (text.empty()) return EditResult::None;
  if (has_sel) erase_selection();
  st.anchor.reset();  // an empty selection left by a click must not swallow the next key
  value.insert(st.caret, text);
  // The caret advances by bytes, not characters, and so ends right behind the inserted text.
  st.caret += text.size();
  return EditResult::Changed;
}

// Scans all caret positions for the one nearest to x, so x before the first or beyond the last
// still yields a usable offset.
size_t caret_at(std::string_view value, const Font& font, float size, float x) {
  auto pos = FontSystem::instance().caret_positions(value, font, size);
  size_t best = 0;
  float best_d = __builtin_inff();
  for (size_t i = 0; i < pos.size(); ++i) {
    // Passes over offsets within a multi-byte character, so the result can be used as a caret in
    // apply_key.
    if (i < value.size() && i > 0 && (static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
    float d = std::abs(pos[i] - x);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

// --- Scrollable -----------------------------------------------------------------------------------

float clamp_scroll(float offset, float content_height, float visible_height) {
  float max_off = std::max(0.0f, content_height - visible_height);
  // Tested apart because a NaN would not be limited reliably by the min and max below.
  if (!std::isfinite(offset)) return 0;
  // Content 500 in a view of 200 allows offsets from 0 to 300; content shorter than the view
  // allows only 0.
  return std::max(0.0f, std::min(offset, max_off));
}

ScrollbarGeometry scrollbar_geometry(const Rect& b, float content_h, float offset, float width, float margin,
                                     float scroller_width) {
  ScrollbarGeometry g;
  // Content that fits needs no bar, and g is returned without being made visible. The negated
  // comparison also catches a NaN content height.
  if (!(content_h > b.height) || b.height <= 0) return g;
  g.visible = true;
  g.rail = Rect(b.right() - margin - width, b.y, width, b.height);
  float ratio = b.height / content_h;
  // The scroller takes the same share of the rail as the view does of the content, but at least 10
  // so that it does not shrink away.
  float h = std::max(10.0f, b.height * ratio);
  float track = b.height - h;
  float max_off = content_h - b.height;
  // Maps the offset onto the track the scroller leaves free, so the largest offset puts its lower
  // end on the rail's end. The offset is not clamped here; clamp_scroll does that.
  float y = b.y + (max_off > 0 ? offset / max_off * track : 0);
  float sw = std::min(scroller_width, width);
  // Centers a scroller narrower than the rail: widths 10 and 6 leave 2 on each side.
  g.scroller = Rect(g.rail.x + (width - sw) / 2, y, sw, h);
  return g;
}

}  // namespace ui
