// Empty space of given lengths; draws nothing.
#pragma once
#include "ui/widget.hpp"

namespace ui {

// Takes up room by resolving its two lengths against the limits, with no content, no state of its
// own and nothing to draw.
class Space final : public WidgetCore {
 public:
  Space(Length w, Length h) : w_(w), h_(h) {}
  static Space with_width(Length w) { return Space(w, Length::shrink()); }
  static Space with_height(Length h) { return Space(Length::shrink(), h); }
  Lengths size() const override { return {w_, h_}; }
  // The content size is zero, so a shrinking length asks for no room of its own; only the limits
  // can make it larger.
  LayoutNode layout(Tree&, const Limits& limits) override { return LayoutNode(limits.resolve(w_, h_, {0, 0})); }
  void draw(const Tree&, Renderer&, const DrawStyle&, Layout, Cursor, const Rect&) const override {}

 private:
  Length w_, h_;
};
inline Space horizontal_space() { return Space(Length::fill(), Length::shrink()); }
inline Space vertical_space() { return Space(Length::shrink(), Length::fill()); }

}  // namespace ui
