// Drawing: quads (rounded rectangles with per-corner radii, borders, blurred shadows, solid or
// linear-gradient backgrounds), text, clip layers, translations and frames of filled and stroked
// paths, optionally cached. Everything is given in logical units; the renderer applies the device
// scale once.
//
//   Background / Gradient / Quad ........ fill_quad
//   Font / TextRun ...................... fill_text (faces from the font system, text.hpp)
//   Path / PathBuilder / Fill / Stroke .. recorded into a Frame, drawn as Geometry
//   Cache ............................... keeps a rasterised frame until its size or scale changes
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/damage.hpp"
#include "ui/geometry.hpp"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

struct ColorStop {
  float offset = 0;  // 0..1
  Color color;
};

// A gradient along the line from start to end (frame coordinates).
struct LinearGradient {
  Point start, end;
  std::vector<ColorStop> stops;  // in the order added
  LinearGradient& add_stop(float offset, Color c) { stops.push_back({offset, c}); return *this; }
};

// A quad's gradient, given by angle: θ = π/2 runs left to right, θ = π top to bottom.
struct AngleGradient {
  static constexpr size_t kMaxStops = 8;
  float angle = 0;  // radians
  std::vector<ColorStop> stops;
  AngleGradient() = default;
  explicit AngleGradient(float radians) : angle(radians) {}
  // Stops beyond the eighth are ignored.
  AngleGradient& add_stop(float offset, Color c) {
    if (stops.size() < kMaxStops) stops.push_back({offset, c});
    return *this;
  }
  // The line across the bounds that the angle describes.
  LinearGradient to_linear(const Rect& bounds) const;
};

using Background = std::variant<Color, AngleGradient>;

struct Border {
  Color color = Color::kTransparent;
  float width = 0;  // drawn inside the bounds
  Radius radius;
  friend bool operator==(const Border&, const Border&) = default;
};

struct Shadow {
  Color color = Color::kTransparent;
  Vector offset;
  float blur_radius = 0;
};

struct Quad {
  Rect bounds;
  Border border;
  Shadow shadow;
  bool snap = true;  // round the bounds to device pixels
  Quad() = default;
  Quad(Rect b, Border br = {}, Shadow sh = {}, bool sn = true) : bounds(b), border(br), shadow(sh), snap(sn) {}
};

enum class Weight : uint16_t { Thin = 100, Light = 300, Normal = 400, Medium = 500, Semibold = 600, Bold = 700, Black = 900 };
enum class Stretch : uint8_t { Normal, Condensed, Expanded };
enum class FontStyle : uint8_t { Normal, Italic };

struct Font {
  std::string family;  // empty: the default font of the settings
  Weight weight = Weight::Normal;
  Stretch stretch = Stretch::Normal;
  FontStyle style = FontStyle::Normal;
  static Font with_family(std::string f, Weight w = Weight::Normal) { Font x; x.family = std::move(f); x.weight = w; return x; }
  friend bool operator==(const Font&, const Font&) = default;
};

enum class HAlign : uint8_t { Left, Center, Right };
enum class VAlign : uint8_t { Top, Center, Bottom };
enum class Wrapping : uint8_t { None, Word };

// One run of text for fill_text: its content and how it is laid out.
struct TextRun {
  std::string_view content;
  Font font;
  float size = 16;
  float line_height = 1.3f;  // relative to the size
  Size bounds{kInfinityF(), kInfinityF()};
  HAlign align_x = HAlign::Left;
  VAlign align_y = VAlign::Top;
  Wrapping wrapping = Wrapping::Word;
  static constexpr float kInfinityF() { return __builtin_inff(); }
};

// --- Paths and frames -------------------------------------------------------------------------

struct PathOp {
  enum class Kind : uint8_t { MoveTo, LineTo, Arc, BezierTo, Close } kind;
  Point p, c1, c2;        // target, control points
  float radius = 0, a0 = 0, a1 = 0;  // arc: centre p, angles in radians from +x, clockwise (y down)
};

class Path {
 public:
  std::vector<PathOp> ops;
  bool empty() const { return ops.empty(); }
  static Path line(Point a, Point b);
  static Path circle(Point center, float radius);
  static Path rectangle(Point top_left, Size size);
  static Path rounded_rectangle(const Rect& r, const Radius& radius);
  static Path build(const std::function<void(class PathBuilder&)>& fn);
};

class PathBuilder {
 public:
  PathBuilder& move_to(Point p) { path_.ops.push_back({PathOp::Kind::MoveTo, p, {}, {}}); return *this; }
  PathBuilder& line_to(Point p) { path_.ops.push_back({PathOp::Kind::LineTo, p, {}, {}}); return *this; }
  PathBuilder& bezier_curve_to(Point c1, Point c2, Point p) {
    path_.ops.push_back({PathOp::Kind::BezierTo, p, c1, c2});
    return *this;
  }
  // Arc around a centre from angle a0 to a1 (radians from +x, growing clockwise on screen).
  PathBuilder& arc(Point center, float radius, float a0, float a1);
  PathBuilder& circle(Point center, float radius);
  PathBuilder& rectangle(Point top_left, Size size);
  PathBuilder& rounded_rectangle(const Rect& r, const Radius& radius);
  PathBuilder& close() { path_.ops.push_back({PathOp::Kind::Close, {}, {}, {}}); return *this; }
  Path build() { return std::move(path_); }

 private:
  Path path_;
};

using PaintStyle = std::variant<Color, LinearGradient>;

enum class FillRule : uint8_t { NonZero, EvenOdd };
struct Fill {
  PaintStyle style = Color::kBlack;
  FillRule rule = FillRule::NonZero;
  Fill() = default;
  Fill(Color c) : style(c) {}
  Fill(LinearGradient g) : style(std::move(g)) {}
};

enum class LineCap : uint8_t { Butt, Round, Square };
enum class LineJoin : uint8_t { Miter, Round, Bevel };
struct LineDash {
  std::vector<float> segments;  // on, off, on, ... starting with a dash
  float offset = 0;
};
struct Stroke {
  PaintStyle style = Color::kBlack;
  float width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  LineDash dash;
  Stroke() = default;
  Stroke(Color c, float w) : style(c), width(w) {}
  Stroke& with_color(Color c) { style = c; return *this; }
  Stroke& with_gradient(LinearGradient g) { style = std::move(g); return *this; }
  Stroke& with_width(float w) { width = w; return *this; }
  Stroke& with_cap(LineCap c) { cap = c; return *this; }
  Stroke& with_join(LineJoin j) { join = j; return *this; }
  Stroke& with_dash(std::vector<float> segments, float offset = 0) { dash = {std::move(segments), offset}; return *this; }
};

struct FrameText {
  std::string content;
  Point position;
  Color color = Color::kBlack;
  float size = 16;
  float line_height = 1.3f;
  Font font;
  HAlign align_x = HAlign::Left;
  VAlign align_y = VAlign::Top;
};

// A recorded list of drawing commands in coordinates relative to the frame's top-left corner.
class Frame {
 public:
  explicit Frame(Size size) : size_(size) {}
  Size size() const { return size_; }
  Point center() const { return {size_.width / 2, size_.height / 2}; }
  void fill(const Path& path, Fill fill);
  void fill_rectangle(Point top_left, Size size, Fill fill);
  void stroke(const Path& path, Stroke stroke);
  void fill_text(FrameText text);
  // Drawing inside fn is translated / clipped; both nest.
  void with_translation(Vector v, const std::function<void(Frame&)>& fn);
  void with_clip(const Rect& r, const std::function<void(Frame&)>& fn);

  struct Command {
    enum class Kind : uint8_t { Fill, Stroke, Text, PushTranslate, PushClip, Pop } kind;
    Path path;
    Fill fill;
    Stroke stroke;
    FrameText text;
    Vector translation;
    Rect clip;
  };
  const std::vector<Command>& commands() const { return commands_; }

 private:
  Size size_;
  std::vector<Command> commands_;
};

// Something drawable at a position: a recorded frame or a cached raster.
class Geometry {
 public:
  Geometry() = default;
  struct Data;
  explicit Geometry(std::shared_ptr<const Data> d) : data_(std::move(d)) {}
  const Data* data() const { return data_.get(); }

 private:
  std::shared_ptr<const Data> data_;
};

class Renderer;

// Keeps a frame rasterised at device resolution; redraws only when the frame's logical size or the
// device scale changes, or after clear().
class Cache {
 public:
  Cache() = default;
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;
  ~Cache();
  void clear();
  Geometry draw(Renderer& renderer, Size size, const std::function<void(Frame&)>& fn);
  // How many times the frame function ran: for tests and diagnostics.
  uint64_t redraw_count() const { return redraws_; }

 private:
  std::shared_ptr<Geometry::Data> cached_;
  Size size_{-1, -1};
  float scale_ = 0;
  uint64_t redraws_ = 0;
};

// The cairo-backed renderer of one window or offscreen surface.
class Renderer {
 public:
  // Draws into cr, whose user space is device pixels; scale = device pixels per logical unit.
  Renderer(cairo_t* cr, float scale);
  // A recording renderer (damage.hpp): it draws none of its own primitives but records each one's
  // fingerprint and device box; widgets that draw straight on cairo draw into cr, whose extents
  // the caller reads.
  Renderer(cairo_t* cr, float scale, FrameRecording* recording);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  float scale_factor() const { return scale_; }
  // Small fills, strokes and texts are painted from rasters kept between frames (on by default);
  // a renderer that draws into a cache of its own turns that off.
  void set_kept_rasters(bool on) { kept_rasters_ = on; }
  bool kept_rasters() const { return kept_rasters_; }
  // Smooth edges for shapes and text (on by default).
  void set_antialiasing(bool on);
  bool antialiasing() const { return antialiasing_; }
  // Smooth edges found from 4 × 4 samples a pixel instead of the finer default: a few levels of
  // coverage less, for a fraction of the cost of a long stroke. For what an animation draws again
  // in every frame. Off by default; nothing changes while antialiasing is off.
  void set_coarse_antialiasing(bool on);
  void clear(Color c);
  void fill_quad(const Quad& quad, const Background& background);
  // The first thing drawn on a frame: every pixel (within the clip) becomes the colour over
  // transparent as far as `area` covers it, transparent elsewhere.
  void fill_background(const Rect& area, Color color);
  void fill_text(const TextRun& text, Point position, Color color, const Rect& clip);
  void with_layer(const Rect& clip, const std::function<void()>& fn);
  void with_translation(Vector v, const std::function<void()>& fn);
  void draw_geometry(const Geometry& g, Point at);
  void draw_frame(const Frame& frame, Point at);
  // Draws what `fn` draws (within `extent`) through one raster kept by `key`, which must name all
  // that decides those pixels but their place: for a widget of many primitives that change
  // together and seldom (a keyboard). A frame records it as one primitive.
  void draw_kept(uint64_t key, const Rect& extent, const std::function<void(Renderer&)>& fn);
  // A device-resolution image painted with its top-left corner at device pixel (x, y), or an 8-bit
  // coverage image painted there in a colour. `version` names the image's content (a new one
  // whenever its pixels change), so that a recording compares it without reading it.
  void draw_image(cairo_surface_t* image, int x, int y, uint64_t version);
  void mask_image(cairo_surface_t* mask, int x, int y, Color colour, uint64_t version);
  cairo_t* cairo() const { return cr_; }
  // Tells a recording that what this widget draws inside `area` changes with the time alone (an
  // animated display): a frame drawn again from the same view is drawn only there. Called while
  // drawing, each frame the widget moves.
  void moves_within(const Rect& area);
  // Draws only the primitives that touch one of the boxes (device pixels); the caller clips cr to
  // them. None: everything is drawn.
  void set_cull(const std::vector<DeviceBox>* boxes) { cull_ = boxes; }

 private:
  // The device pixels a logical rectangle covers, widened for antialiasing, within the clip.
  DeviceBox device_box(const Rect& logical) const;
  // Records the primitive (recording renderer), or says whether drawing it can be skipped.
  bool record_or_cull(uint64_t fingerprint, const DeviceBox& box);
  cairo_t* cr_;
  float scale_;
  bool antialiasing_ = true;
  bool coarse_ = false;  // set_coarse_antialiasing
  bool kept_rasters_ = true;
  FrameRecording* recording_ = nullptr;
  const std::vector<DeviceBox>* cull_ = nullptr;
  // The device pixels a logical rectangle covers whole.
  DeviceBox inner_box(const Rect& logical) const;
  DeviceBox clip_{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};        // device pixels of the clip layers
  DeviceBox solid_clip_{-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};  // those they cover whole
};

// Replays a frame's commands on a cairo context whose user space is logical units.
void replay_frame(cairo_t* cr, const Frame& frame);

}  // namespace ui
