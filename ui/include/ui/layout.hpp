// Lengths, limits and layout nodes, and the flex algorithm shared by rows and columns.
#pragma once
#include <cstdint>
#include <limits>
#include <vector>

#include "ui/geometry.hpp"

namespace ui {

class Length {
 public:
  enum class Kind : uint8_t { Fill, FillPortion, Shrink, Fixed };
  static constexpr Length fill() { return Length(Kind::Fill, 1); }
  static constexpr Length fill_portion(uint16_t n) { return Length(Kind::FillPortion, n); }
  static constexpr Length shrink() { return Length(Kind::Shrink, 0); }
  static constexpr Length fixed(float px) { return Length(Kind::Fixed, px); }
  constexpr Length() : Length(Kind::Shrink, 0) {}
  constexpr Length(float px) : Length(Kind::Fixed, px) {}

  Kind kind() const { return kind_; }
  float value() const { return value_; }
  // Share of the free space; 0 for lengths that do not fill.
  uint16_t fill_factor() const {
    return kind_ == Kind::Fill ? 1 : kind_ == Kind::FillPortion ? static_cast<uint16_t>(value_) : 0;
  }
  bool is_fill() const { return fill_factor() != 0; }
  // What a wrapping container takes from its child: filling stays, anything else shrinks.
  Length fluid() const { return is_fill() ? *this : shrink(); }
  // The length of a shrinking parent that receives this child.
  Length enclose(Length child) const { return kind_ == Kind::Shrink && child.is_fill() ? child : *this; }
  friend bool operator==(const Length&, const Length&) = default;

 private:
  constexpr Length(Kind k, float v) : kind_(k), value_(v) {}
  Kind kind_;
  float value_;
};

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

struct Limits {
  Size min{0, 0};
  Size max{kInfinity, kInfinity};
  // A compressed axis lays out filling children at their intrinsic size.
  bool compress_width = false, compress_height = false;

  Limits() = default;
  Limits(Size mn, Size mx) : min(mn), max(mx) {}
  Limits width(Length w) const;
  Limits height(Length h) const;
  Limits max_width(float w) const;
  Limits max_height(float h) const;
  Limits shrink(const Padding& p) const;
  Limits loose() const { Limits l = *this; l.min = {0, 0}; return l; }
  Size resolve(Length width, Length height, Size intrinsic) const;
};

enum class Alignment : uint8_t { Start, Center, End };

struct LayoutNode {
  Size size;
  Point position;  // relative to the parent node
  std::vector<LayoutNode> children;

  LayoutNode() = default;
  explicit LayoutNode(Size s) : size(s) {}
  LayoutNode(Size s, std::vector<LayoutNode> c) : size(s), children(std::move(c)) {}
  LayoutNode& move_to(Point p) { position = p; return *this; }
  // Places this node inside a space of the given size at the origin.
  LayoutNode& align(Alignment x, Alignment y, Size space);
};

// A node seen at its absolute position in the window.
class Layout {
 public:
  Layout(const LayoutNode& node, Vector offset = {}) : node_(&node), offset_(offset) {}
  Rect bounds() const { return {node_->position + offset_, node_->size}; }
  size_t child_count() const { return node_->children.size(); }
  Layout child(size_t i) const {
    return Layout(node_->children[i], offset_ + (node_->position - Point{}));
  }
  const LayoutNode& node() const { return *node_; }
  // The same node seen shifted by v (scrolled content).
  Layout translated(Vector v) const { return Layout(*node_, offset_ + v); }

 private:
  const LayoutNode* node_;
  Vector offset_;
};

enum class Axis : uint8_t { Horizontal, Vertical };

class WidgetCore;
struct Tree;

// Lays out children along an axis: fixed and shrinking children first, the free space then
// shared among the filling children by their factors.
LayoutNode flex_layout(Axis axis, const Limits& limits, Length width, Length height,
                       const Padding& padding, float spacing, Alignment cross_align,
                       const std::vector<WidgetCore*>& items, std::vector<Tree>& trees);

}  // namespace ui
