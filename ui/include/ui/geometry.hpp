// Basic value types of the toolkit: points, sizes, rectangles, paddings, colours. All coordinates
// are logical pixels; the renderer applies the device scale once.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>

namespace ui {

// Small value types, copied freely and compared field by field with exact float equality. Points
// and vectors stay separate: subtracting two points gives a vector, and only a vector can move a
// point. A rectangle stores its top-left corner and size, so its right and bottom edges are
// computed on request, and y grows downwards. Sizes are not checked on construction; only the
// shrinking and intersecting operations clamp them at zero.
struct Vector {
  float x = 0, y = 0;
  friend Vector operator+(Vector a, Vector b) { return {a.x + b.x, a.y + b.y}; }
  friend Vector operator-(Vector a, Vector b) { return {a.x - b.x, a.y - b.y}; }
  friend Vector operator*(Vector a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vector, Vector) = default;
};

struct Point {
  float x = 0, y = 0;
  friend Point operator+(Point p, Vector v) { return {p.x + v.x, p.y + v.y}; }
  friend Point operator-(Point p, Vector v) { return {p.x - v.x, p.y - v.y}; }
  friend Vector operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  float distance(Point o) const { return std::hypot(x - o.x, y - o.y); }
  friend bool operator==(Point, Point) = default;
};

struct Size {
  float width = 0, height = 0;
  // Adds the amounts to the whole width and height, not to each side, and does not clamp a
  // negative result.
  Size expand(float dw, float dh) const { return {width + dw, height + dh}; }
  friend bool operator==(Size, Size) = default;
};

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  Rect() = default;
  Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
  Rect(Point p, Size s) : x(p.x), y(p.y), width(s.width), height(s.height) {}
  Point position() const { return {x, y}; }
  Size size() const { return {width, height}; }
  Point center() const { return {x + width / 2, y + height / 2}; }
  float right() const { return x + width; }
  float bottom() const { return y + height; }
  // Left and top edges inside, right and bottom edges outside, so neighbours never share a point.
  bool contains(Point p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  Rect translated(Vector v) const { return {x + v.x, y + v.y, width, height}; }
  // The arguments run left, top, right, bottom, unlike Padding's order. The size stops at zero but
  // the corner still moves by the full inset: width 10 with l = 8 and r = 6 gives width 0 at x +
  // 8.
  Rect shrink(float l, float t, float r, float b) const {
    return {x + l, y + t, std::max(0.0f, width - l - r), std::max(0.0f, height - t - b)};
  }
  // Moves every edge out by d, so each dimension grows by 2 * d. Nothing is clamped: d = -6 turns
  // a width of 10 into -2.
  Rect expand(float d) const { return {x - d, y - d, width + 2 * d, height + 2 * d}; }
  // Strict comparisons keep rectangles that share only an edge apart: spans 0..10 and 10..20 do
  // not intersect.
  bool intersects(const Rect& o) const {
    return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
  }
  // Disjoint rectangles give a zero extent on the separated axis: spans 0..10 and 20..30 give x =
  // 20, width 0.
  Rect intersection(const Rect& o) const {
    float l = std::max(x, o.x), t = std::max(y, o.y);
    float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {l, t, std::max(0.0f, r - l), std::max(0.0f, b - t)};
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Padding {
  float top = 0, right = 0, bottom = 0, left = 0;
  constexpr Padding() = default;
  constexpr Padding(float all) : top(all), right(all), bottom(all), left(all) {}
  // Vertical comes first: Padding(4, 8) puts 4 above and below, 8 left and right.
  constexpr Padding(float vertical, float horizontal)
      : top(vertical), right(horizontal), bottom(vertical), left(horizontal) {}
  constexpr Padding(float t, float r, float b, float l) : top(t), right(r), bottom(b), left(l) {}
  float horizontal() const { return left + right; }
  float vertical() const { return top + bottom; }
  friend bool operator==(const Padding&, const Padding&) = default;
};

// Corner radii in the order top-left, top-right, bottom-right, bottom-left.
struct Radius {
  float top_left = 0, top_right = 0, bottom_right = 0, bottom_left = 0;
  constexpr Radius() = default;
  constexpr Radius(float all) : top_left(all), top_right(all), bottom_right(all), bottom_left(all) {}
  constexpr Radius(float tl, float tr, float br, float bl)
      : top_left(tl), top_right(tr), bottom_right(br), bottom_left(bl) {}
  friend bool operator==(const Radius&, const Radius&) = default;
};

// RGBA, each channel 0..1 (8-bit value / 255), straight alpha.
struct Color {
  float r = 0, g = 0, b = 0, a = 1;
  // Only the colour channels are divided by 255; alpha is already 0..1. Nothing is clamped.
  static constexpr Color rgb8(int r, int g, int b, float a = 1.0f) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a};
  }
  Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  friend bool operator==(const Color&, const Color&) = default;
  // Declared here but defined below, because Color is still incomplete inside its own body.
  static const Color kBlack, kWhite, kTransparent;
};
inline constexpr Color Color::kBlack{0, 0, 0, 1};
inline constexpr Color Color::kWhite{1, 1, 1, 1};
// Its colour channels are black, so with_alpha(1) on it gives opaque black.
inline constexpr Color Color::kTransparent{0, 0, 0, 0};

}  // namespace ui
