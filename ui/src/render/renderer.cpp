/*
 * Draws quads, shadows, gradients, text, recorded frames and images through cairo. A Renderer
 * method describes its primitive as a fingerprint and a device box, and record_or_cull then notes
 * it in a recording, skips it outside the damage, or lets it be drawn. Small primitives go through
 * paint_kept, which paints a stored raster, and fall back to plain cairo calls when that declines.
 * A Frame is a list of commands that replay_frame runs, either directly or once into the image a
 * Cache holds. Shadow masks and primitive rasters live in process-wide caches without locks, so
 * drawing belongs on one thread.
 */
#include "ui/renderer.hpp"

#include <cairo-ft.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <list>
#include <optional>
#include <string_view>
#include <type_traits>
#include <map>
#include <tuple>
#include <unordered_map>

#include "ui/text.hpp"

namespace ui {

// draw_geometry looks at frame first and at raster second. The destructor drops the raster's
// reference, so a Data is shared through a shared_ptr, as Cache::draw makes it, and not copied.
struct Geometry::Data {
  std::shared_ptr<const Frame> frame;     // recorded commands, or
  cairo_surface_t* raster = nullptr;      // a device-resolution image
  float scale = 1;
  uint64_t id = next_id();                // one per raster ever made: what a recording compares
  // Ids start at 1 and count up. A surface's address would not do in their place: a new raster may
  // get the address of a freed one and then look unchanged to a recording.
  static uint64_t next_id() {
    static uint64_t n = 0;
    return ++n;
  }
  ~Data() {
    if (raster) cairo_surface_destroy(raster);
  }
};

namespace {

// Limits the corners to half the shorter side, so arcs at the two ends of a side cannot overlap:
// in a 100 x 20 box a radius of 16 becomes 10. A negative side gives a limit of 0.
Radius clamp_radius(const Radius& r, float w, float h) {
  float m = std::max(0.0f, std::min(w, h) / 2);
  return {std::min(r.top_left, m), std::min(r.top_right, m), std::min(r.bottom_right, m),
          std::min(r.bottom_left, m)};
}

void rounded_rect_path(cairo_t* cr, const Rect& b, const Radius& radius) {
  Radius r = clamp_radius(radius, b.width, b.height);
  constexpr double kPi = 3.14159265358979323846;
  // Without a new sub-path the first arc would be joined by a line to whatever point the context
  // was left at. Segments already in the path stay there.
  cairo_new_sub_path(cr);
  cairo_arc(cr, b.x + r.top_left, b.y + r.top_left, r.top_left, kPi, 1.5 * kPi);
  cairo_arc(cr, b.right() - r.top_right, b.y + r.top_right, r.top_right, 1.5 * kPi, 2 * kPi);
  cairo_arc(cr, b.right() - r.bottom_right, b.bottom() - r.bottom_right, r.bottom_right, 0, 0.5 * kPi);
  cairo_arc(cr, b.x + r.bottom_left, b.bottom() - r.bottom_left, r.bottom_left, 0.5 * kPi, kPi);
  cairo_close_path(cr);
}

// The caller owns the returned pattern. cairo_set_source takes a reference of its own, so callers
// destroy theirs straight after setting it.
cairo_pattern_t* make_linear(const LinearGradient& g) {
  cairo_pattern_t* p = cairo_pattern_create_linear(g.start.x, g.start.y, g.end.x, g.end.y);
  // Offsets are clamped to the range 0 to 1, as gradient_rows also does for the last stop; the two
  // have to agree on where the flat colour begins.
  for (auto& s : g.stops)
    cairo_pattern_add_color_stop_rgba(p, std::clamp(s.offset, 0.0f, 1.0f), s.color.r, s.color.g, s.color.b, s.color.a);
  return p;
}

void set_paint(cairo_t* cr, const PaintStyle& style) {
  if (auto* c = std::get_if<Color>(&style)) {
    cairo_set_source_rgba(cr, c->r, c->g, c->b, c->a);
  } else {
    cairo_pattern_t* p = make_linear(std::get<LinearGradient>(style));
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
  }
}

// One bad number rejects the whole path. The fields are tested whatever the kind of the operation,
// so a NaN in c1 of a LineTo counts too, though append_path would not read it.
bool finite_path(const Path& path) {
  auto ok = [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); };
  for (auto& op : path.ops) {
    if (!ok(op.p) || !ok(op.c1) || !ok(op.c2) || !std::isfinite(op.radius) || !std::isfinite(op.a0) ||
        !std::isfinite(op.a1))
      return false;
  }
  return true;
}

// Replaces the context's current path rather than adding to it, because of the cairo_new_path at
// the start.
void append_path(cairo_t* cr, const Path& path) {
  cairo_new_path(cr);
  for (auto& op : path.ops) {
    switch (op.kind) {
      case PathOp::Kind::MoveTo: cairo_move_to(cr, op.p.x, op.p.y); break;
      case PathOp::Kind::LineTo: cairo_line_to(cr, op.p.x, op.p.y); break;
      case PathOp::Kind::BezierTo: cairo_curve_to(cr, op.c1.x, op.c1.y, op.c2.x, op.c2.y, op.p.x, op.p.y); break;
      case PathOp::Kind::Arc:
        // cairo_arc raises an end angle below the start by full turns, so a descending range needs
        // the negative variant. From pi to 0, cairo_arc would sweep on to 2 pi over the top, while
        // cairo_arc_negative goes back through pi / 2 along the bottom.
        if (op.a1 >= op.a0) cairo_arc(cr, op.p.x, op.p.y, op.radius, op.a0, op.a1);
        else cairo_arc_negative(cr, op.p.x, op.p.y, op.radius, op.a0, op.a1);
        break;
      case PathOp::Kind::Close: cairo_close_path(cr); break;
    }
  }
}

// Returns one of two option sets made on first use and kept for the life of the process; callers
// must not destroy them. With hinting off, glyph shapes and advances are not rounded to the pixel
// grid, so text keeps its proportions at fractional scales and positions.
cairo_font_options_t* text_options(bool antialias) {
  auto make = [](cairo_antialias_t aa) {
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(opts, aa);
    return opts;
  };
  static cairo_font_options_t* smooth = make(CAIRO_ANTIALIAS_GRAY);
  static cairo_font_options_t* sharp = make(CAIRO_ANTIALIAS_NONE);
  return antialias ? smooth : sharp;
}

// Lays out and draws text with its anchor at (x, y) in the current user space.
void draw_text(cairo_t* cr, std::string_view content, const Font& font, float size, float line_height,
               float max_width, Wrapping wrapping, HAlign ax, VAlign ay, Point at, Color color) {
  // The test is written as !(size > 0) so that NaN is refused as well. max_width is left out on
  // purpose: infinity is a valid value there and means no limit.
  if (content.empty() || !(size > 0) || !std::isfinite(size) || !std::isfinite(line_height) ||
      !std::isfinite(at.x) || !std::isfinite(at.y))
    return;
  auto& fs = FontSystem::instance();
  ShapedText st = fs.shape(content, font, size, line_height, max_width, wrapping);
  float total = st.line_height * static_cast<float>(st.lines.size());
  // at.y names the top, middle or bottom of the whole block, not a baseline. Three lines of 20 at
  // y = 100 start at 100, 70 or 40.
  float top = ay == VAlign::Top ? at.y : ay == VAlign::Center ? at.y - total / 2 : at.y - total;
  cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
  // Glyph smoothing follows the context's antialias mode. This is one reason why paint_kept copies
  // that mode to the raster's context and puts it in the key.
  cairo_set_font_options(cr, text_options(cairo_get_antialias(cr) != CAIRO_ANTIALIAS_NONE));
  std::vector<cairo_glyph_t> run;
  for (size_t li = 0; li < st.lines.size(); ++li) {
    const TextLine& line = st.lines[li];
    float x0 = ax == HAlign::Left ? at.x : ax == HAlign::Center ? at.x - line.width / 2 : at.x - line.width;
    float baseline = top + st.line_height * static_cast<float>(li) + st.baseline_offset();
    size_t g = 0;
    // cairo_show_glyphs draws with a single font face, so a line is cut into runs of neighbouring
    // glyphs that share one. Positions come from the shaped line, so a cut moves nothing.
    while (g < line.glyphs.size()) {
      const FaceInfo* face = line.glyphs[g].face;
      run.clear();
      for (; g < line.glyphs.size() && line.glyphs[g].face == face; ++g)
        run.push_back({line.glyphs[g].index, x0 + line.glyphs[g].x, baseline});
      cairo_set_font_face(cr, static_cast<cairo_font_face_t*>(FontSystem::cairo_face(face)));
      cairo_set_font_size(cr, size);
      cairo_show_glyphs(cr, run.data(), static_cast<int>(run.size()));
    }
  }
}

// --- Shadows: a blurred rounded-rectangle mask per (size, radii, blur, scale), reused ---------

void box_blur_pass(std::vector<uint8_t>& buf, std::vector<uint8_t>& tmp, int w, int h, int stride, int r) {
  // A pass goes along the rows from buf to tmp and then down the columns from tmp back to buf, so
  // the result is in buf and tmp is scratch. Both need the same size and stride. A running sum
  // keeps the cost per pixel the same for any radius.
  if (r <= 0) return;
  const int win = 2 * r + 1;
  // Horizontal.
  for (int y = 0; y < h; ++y) {
    const uint8_t* src = buf.data() + y * stride;
    uint8_t* dst = tmp.data() + y * stride;
    int sum = 0;
    // The sum starts as the window centred on pixel 0. Pixels outside the image count as 0 while
    // the divisor stays the full window, so the mask fades out towards its edges.
    for (int x = -r; x <= r; ++x) sum += (x >= 0 && x < w) ? src[x] : 0;
    for (int x = 0; x < w; ++x) {
      // Adding half the window rounds to nearest instead of down: a sum of 8 over a window of 5
      // gives (8 + 2) / 5 = 2, where plain division would give 1 and darken the result with every
      // pass.
      dst[x] = static_cast<uint8_t>((sum + win / 2) / win);
      // Moves the window on by one: the next centre, x + 1, gains pixel x + r + 1 and loses pixel
      // x - r.
      int add = x + r + 1, sub = x - r;
      sum += (add < w ? src[add] : 0) - (sub >= 0 ? src[sub] : 0);
    }
  }
  // Vertical.
  for (int x = 0; x < w; ++x) {
    int sum = 0;
    for (int y = -r; y <= r; ++y) sum += (y >= 0 && y < h) ? tmp[y * stride + x] : 0;
    for (int y = 0; y < h; ++y) {
      buf[y * stride + x] = static_cast<uint8_t>((sum + win / 2) / win);
      int add = y + r + 1, sub = y - r;
      sum += (add < h ? tmp[add * stride + x] : 0) - (sub >= 0 ? tmp[sub * stride + x] : 0);
    }
  }
}

// A null surface means that no mask could be made. The surface belongs to the ShadowCache even in
// copies of this struct, so it is to be used before the next get(), which may evict and destroy
// it.
struct ShadowMask {
  cairo_surface_t* surface = nullptr;
  int pad = 0;  // device pixels around the rectangle
};

using ShadowKey = std::tuple<int, int, int, int, int, int, int, int>;
// A list searched from the front, with the least recently used mask at the back. At 64 entries a
// linear search is small beside making a mask, which takes a fill and three blur passes.
struct ShadowCache {
  static constexpr size_t kCapacity = 64;
  std::list<std::pair<ShadowKey, ShadowMask>> entries;  // most recent first
  ~ShadowCache() {
    for (auto& e : entries) cairo_surface_destroy(e.second.surface);
  }
  ShadowMask get(int w, int h, const Radius& r, float blur_px) {
    // Radii and blur are compared in quarter pixels, so values that drift slightly share a mask:
    // 2.05 and 2.1 both become 8. The shared mask has the exact radii of whichever request came
    // first.
    auto q = [](float v) { return static_cast<int>(std::lround(v * 4)); };
    ShadowKey key{w, h, q(r.top_left), q(r.top_right), q(r.bottom_right), q(r.bottom_left), q(blur_px), 0};
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->first == key) {
        // splice relinks the node without copying it, so the entry just found becomes the front
        // one.
        entries.splice(entries.begin(), entries, it);
        return entries.front().second;
      }
    }
    // Three box passes approximate a Gaussian of sigma = blur / 2.
    float sigma = blur_px / 2;
    // Three box passes of width n have a variance of (n * n - 1) / 4, which equals sigma squared
    // at n = sqrt(4 * sigma * sigma + 1); half of that is the box radius. A blur of 8 gives sigma
    // 4, radius 4 and a window of 9.
    int box = static_cast<int>(std::floor(std::sqrt(4.0f * sigma * sigma + 1) / 2));
    // The blur spreads by the box radius in each of the three passes, and the padding has to hold
    // that or the shadow would be cut off. For a blur of 8 it spreads 3 * 4 = 12 pixels and the
    // padding is 13, so a 100 x 50 rectangle gets a 126 x 76 mask.
    int pad = static_cast<int>(std::ceil(3 * sigma)) + 1;
    int sw = w + 2 * pad, sh = h + 2 * pad;
    // The mask holds alpha only. Its colour is given when it is painted, which is why the key has
    // none and shadows of different colours share a mask.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, sw, sh);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {  // too large to allocate
      cairo_surface_destroy(s);
      // A failure is not stored, so the next request tries again; paint_shadow leaves the shadow
      // out.
      return ShadowMask{};
    }
    cairo_t* cr = cairo_create(s);
    rounded_rect_path(cr, Rect(static_cast<float>(pad), static_cast<float>(pad), static_cast<float>(w), static_cast<float>(h)), r);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_fill(cr);
    cairo_destroy(cr);
    // cairo has to finish its pending drawing before the pixels are read directly, and be told
    // through cairo_surface_mark_dirty once they have been written.
    cairo_surface_flush(s);
    int stride = cairo_image_surface_get_stride(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    // The copy includes the padding bytes at the end of the rows, so that the same stride serves
    // the blur and the memcpy back.
    std::vector<uint8_t> buf(data, data + stride * sh), tmp(buf.size());
    for (int pass = 0; pass < 3; ++pass) box_blur_pass(buf, tmp, sw, sh, stride, box);
    std::memcpy(data, buf.data(), buf.size());
    cairo_surface_mark_dirty(s);
    // Makes room before inserting, so the list does not grow past kCapacity.
    if (entries.size() >= kCapacity) {
      cairo_surface_destroy(entries.back().second.surface);
      entries.pop_back();
    }
    entries.emplace_front(key, ShadowMask{s, pad});
    return entries.front().second;
  }
};
ShadowCache& shadow_cache() {
  static ShadowCache c;
  return c;
}


// --- Fingerprints and boxes of primitives (damage tracking) -----------------------------------

// FNV-1a over the bytes of the values given.
struct Fingerprint {
  // Equal input gives equal hashes, and hashes stand in for the values: a recording and the
  // primitive rasters compare these 64 bits and nothing else. What changes a primitive's pixels
  // must therefore be added, or a stale picture would be taken for the new one.
  uint64_t h = 14695981039346656037ull;
  void bytes(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  template <class T>
  void add(const T& v) {
    // Raw bytes are hashed, so a type that owns memory is refused here and needs an overload that
    // follows its pointers. Bytes are stricter than ==: 0.0f and -0.0f differ, which costs a
    // redraw at worst.
    static_assert(std::is_trivially_copyable_v<T>);
    bytes(&v, sizeof v);
  }
  void add(std::string_view t) {
    // The length comes first so that neighbouring strings cannot run together: "ab" then "c" must
    // differ from "a" then "bc". The vectors below do the same with their sizes.
    add(t.size());
    bytes(t.data(), t.size());
  }
  void add(const Font& f) {
    add(std::string_view(f.family));
    add(f.weight);
    add(f.stretch);
    add(f.style);
  }
  void add(const std::vector<ColorStop>& stops) {
    add(stops.size());
    for (const ColorStop& c : stops) {
      add(c.offset);
      add(c.color);
    }
  }
  void add(const PaintStyle& p) {
    // The index tells a colour from a gradient before their bytes are added.
    add(p.index());
    if (const auto* c = std::get_if<Color>(&p)) add(*c);
    else {
      const auto& g = std::get<LinearGradient>(p);
      add(g.start);
      add(g.end);
      add(g.stops);
    }
  }
  void add(const Path& path) {
    add(path.ops.size());
    // Members are added one at a time, so padding bytes inside a PathOp cannot make equal paths
    // hash differently.
    for (const PathOp& op : path.ops) {
      add(op.kind);
      add(op.p);
      add(op.c1);
      add(op.c2);
      add(op.radius);
      add(op.a0);
      add(op.a1);
    }
  }
  void add(const DeviceBox& b) {
    add(b.x0);
    add(b.y0);
    add(b.x1);
    add(b.y1);
  }
};

// Where a line of text drawn at `at` lies: the measured block placed by its alignment, with room
// for glyphs that reach out of their advance.
Rect text_extent(std::string_view content, const Font& font, float size, float line_height, float max_width,
                 Wrapping wrapping, HAlign ax, VAlign ay, Point at) {
  // Text that draw_text would refuse for these reasons covers nothing: an empty box at the anchor.
  if (content.empty() || !(size > 0) || !std::isfinite(size)) return Rect(at.x, at.y, 0, 0);
  Size m = FontSystem::instance().measure(content, font, size, line_height, max_width, wrapping);
  float x = ax == HAlign::Left ? at.x : ax == HAlign::Center ? at.x - m.width / 2 : at.x - m.width;
  float y = ay == VAlign::Top ? at.y : ay == VAlign::Center ? at.y - m.height / 2 : at.y - m.height;
  // Italic overhangs and accents may leave the measured box. At size 20 the slack is 6 on every
  // side, so a 100 x 24 block becomes 112 x 36.
  const float slack = size * 0.3f;
  return Rect(x - slack, y - slack, m.width + 2 * slack, m.height + 2 * slack);
}

// Grows r to hold p.
void enclose(std::optional<Rect>& r, float x0, float y0, float x1, float y1) {
  // A box that is not finite is dropped and leaves the extent as it was; one NaN taken in would
  // spoil the union for good.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  // An empty optional means that nothing is covered yet. Starting from a zero rectangle instead
  // would wrongly pull the origin into the result.
  if (!r) {
    r = Rect(x0, y0, x1 - x0, y1 - y0);
    return;
  }
  float l = std::min(r->x, x0), t = std::min(r->y, y0), rr = std::max(r->right(), x1), b = std::max(r->bottom(), y1);
  r = Rect(l, t, rr - l, b - t);
}

// What a frame's commands cover, in the frame's coordinates (clips left out: larger is safe).
std::optional<Rect> frame_extent(const Frame& frame) {
  // Walks the commands as replay_frame does, but keeps only a stack of summed translations. The
  // stack starts with a zero offset so that back() is valid before the first push.
  std::optional<Rect> out;
  std::vector<Vector> offsets{Vector{}};
  for (const auto& c : frame.commands()) {
    const Vector o = offsets.back();
    switch (c.kind) {
      case Frame::Command::Kind::Fill:
      case Frame::Command::Kind::Stroke: {
        // A mitred join reaches out up to cairo's miter limit (10) times half the width.
        const float reach = c.stroke.join == LineJoin::Miter ? 5.0f : 2.0f;
        // A stroke 4 wide reaches 4 * 5 + 1 = 21 with mitred joins and 4 * 2 + 1 = 9 with the
        // others, which also holds the corner of a square cap. The extra 1 is for antialiased
        // edges.
        const float w = c.kind == Frame::Command::Kind::Stroke ? std::max(0.0f, c.stroke.width) * reach + 1 : 1;
        for (const PathOp& op : c.path.ops) {
          // An arc counts as its full circle whatever its angles; finding the true extremes would
          // gain little.
          const float r = op.kind == PathOp::Kind::Arc ? std::abs(op.radius) : 0;
          enclose(out, o.x + op.p.x - r - w, o.y + op.p.y - r - w, o.x + op.p.x + r + w, o.y + op.p.y + r + w);
          // A Bezier curve stays within the hull of its end points and control points, so boxes
          // around those hold the curve without solving it.
          if (op.kind == PathOp::Kind::BezierTo)
            for (Point q : {op.c1, op.c2}) enclose(out, o.x + q.x - w, o.y + q.y - w, o.x + q.x + w, o.y + q.y + w);
        }
        break;
      }
      case Frame::Command::Kind::Text: {
        const FrameText& t = c.text;
        // Uses the same unlimited width and lack of wrapping as replay_frame, so the box measures
        // the layout that gets drawn.
        Rect r = text_extent(t.content, t.font, t.size, t.line_height, __builtin_inff(), Wrapping::None, t.align_x,
                             t.align_y, t.position);
        enclose(out, o.x + r.x, o.y + r.y, o.x + r.right(), o.y + r.bottom());
        break;
      }
      case Frame::Command::Kind::PushTranslate: offsets.push_back(o + c.translation); break;
      // A clip moves nothing but still pushes an entry, because Pop does not say which kind of
      // push it ends.
      case Frame::Command::Kind::PushClip: offsets.push_back(o); break;
      case Frame::Command::Kind::Pop:
        // The base offset stays even if a Pop has no partner.
        if (offsets.size() > 1) offsets.pop_back();
        break;
    }
  }
  return out;
}

// Adds for each kind of command the fields that replay_frame reads. A new field that affects
// drawing has to be added here too, or a frame that differs in it alone would match the old
// fingerprint and be painted from the old raster.
void fingerprint_frame(Fingerprint& f, const Frame& frame) {
  f.add(frame.commands().size());
  for (const auto& c : frame.commands()) {
    f.add(c.kind);
    switch (c.kind) {
      case Frame::Command::Kind::Fill:
        f.add(c.path);
        f.add(c.fill.style);
        f.add(c.fill.rule);
        break;
      case Frame::Command::Kind::Stroke:
        f.add(c.path);
        f.add(c.stroke.style);
        f.add(c.stroke.width);
        f.add(c.stroke.cap);
        f.add(c.stroke.join);
        f.add(c.stroke.dash.segments.size());
        for (float d : c.stroke.dash.segments) f.add(d);
        f.add(c.stroke.dash.offset);
        break;
      case Frame::Command::Kind::Text:
        f.add(std::string_view(c.text.content));
        f.add(c.text.position);
        f.add(c.text.color);
        f.add(c.text.size);
        f.add(c.text.line_height);
        f.add(c.text.font);
        f.add(c.text.align_x);
        f.add(c.text.align_y);
        break;
      case Frame::Command::Kind::PushTranslate: f.add(c.translation); break;
      case Frame::Command::Kind::PushClip: f.add(c.clip); break;
      case Frame::Command::Kind::Pop: break;
    }
  }
}

}  // namespace

// Angle 0 points up and angles grow clockwise: pi runs from top to bottom and pi / 2 from left to
// right.
LinearGradient AngleGradient::to_linear(const Rect& b) const {
  float rx = std::sin(angle), ry = -std::cos(angle);
  // Half the length of the gradient line is the larger of the two projections. A 200 x 100 box
  // gives 50 at angle pi, exactly its half height, and 100 at pi / 2, its half width.
  float d = std::max(std::abs(rx) * b.width / 2, std::abs(ry) * b.height / 2);
  Point c = b.center();
  LinearGradient g;
  g.start = {c.x - rx * d, c.y - ry * d};
  g.end = {c.x + rx * d, c.y + ry * d};
  g.stops = stops;
  return g;
}

// --- Paths ----------------------------------------------------------------------------------------

PathBuilder& PathBuilder::arc(Point center, float radius, float a0, float a1) {
  // The order of the angles sets the direction, which append_path turns into the matching cairo
  // call. When replayed, a line joins the current point to the start of the arc.
  PathOp op{PathOp::Kind::Arc, center, {}, {}};
  op.radius = radius;
  op.a0 = a0;
  op.a1 = a1;
  path_.ops.push_back(op);
  return *this;
}
// Moves to the point at angle 0 first, where the arc begins; otherwise a line from an earlier
// point would lead into the circle.
PathBuilder& PathBuilder::circle(Point c, float r) {
  move_to({c.x + r, c.y});
  arc(c, r, 0, 2 * 3.14159265358979323846f);
  return close();
}
PathBuilder& PathBuilder::rectangle(Point p, Size s) {
  return move_to(p).line_to({p.x + s.width, p.y}).line_to({p.x + s.width, p.y + s.height}).line_to({p.x, p.y + s.height}).close();
}
// The counterpart of rounded_rect_path for recorded paths, with the same clamping and order of
// corners. It starts where the left side meets the top left arc, and the sides again come from the
// lines that join the arcs.
PathBuilder& PathBuilder::rounded_rectangle(const Rect& b, const Radius& radius) {
  Radius r = clamp_radius(radius, b.width, b.height);
  constexpr float kPi = 3.14159265358979323846f;
  move_to({b.x, b.y + r.top_left});
  arc({b.x + r.top_left, b.y + r.top_left}, r.top_left, kPi, 1.5f * kPi);
  arc({b.right() - r.top_right, b.y + r.top_right}, r.top_right, 1.5f * kPi, 2 * kPi);
  arc({b.right() - r.bottom_right, b.bottom() - r.bottom_right}, r.bottom_right, 0, 0.5f * kPi);
  arc({b.x + r.bottom_left, b.bottom() - r.bottom_left}, r.bottom_left, 0.5f * kPi, kPi);
  return close();
}
Path Path::line(Point a, Point b) { return PathBuilder().move_to(a).line_to(b).build(); }
Path Path::circle(Point c, float r) { return PathBuilder().circle(c, r).build(); }
Path Path::rectangle(Point p, Size s) { return PathBuilder().rectangle(p, s).build(); }
Path Path::rounded_rectangle(const Rect& r, const Radius& radius) { return PathBuilder().rounded_rectangle(r, radius).build(); }
Path Path::build(const std::function<void(PathBuilder&)>& fn) {
  PathBuilder b;
  fn(b);
  return b.build();
}

// --- Frames ---------------------------------------------------------------------------------------

void Frame::fill(const Path& path, Fill fill) {
  // Command is filled in by position: kind, path, fill, stroke, text, translation, clip.
  // Reordering its members would break the initialisers here and below.
  Command c{Command::Kind::Fill, path, std::move(fill), {}, {}, {}, {}};
  commands_.push_back(std::move(c));
}
void Frame::fill_rectangle(Point p, Size s, Fill f) { fill(Path::rectangle(p, s), std::move(f)); }
void Frame::stroke(const Path& path, Stroke stroke) {
  Command c{Command::Kind::Stroke, path, {}, std::move(stroke), {}, {}, {}};
  commands_.push_back(std::move(c));
}
void Frame::fill_text(FrameText text) {
  Command c{Command::Kind::Text, {}, {}, {}, std::move(text), {}, {}};
  commands_.push_back(std::move(c));
}
// What fn adds to the frame lands between the push and the Pop, so calls may be nested.
// replay_frame relies on this pairing, because it turns the two into cairo_save and cairo_restore.
void Frame::with_translation(Vector v, const std::function<void(Frame&)>& fn) {
  Command c{Command::Kind::PushTranslate, {}, {}, {}, {}, v, {}};
  commands_.push_back(std::move(c));
  fn(*this);
  commands_.push_back(Command{Command::Kind::Pop, {}, {}, {}, {}, {}, {}});
}
// The rectangle is in the coordinates current at this point, translations around it included.
// Nested clips intersect when replayed.
void Frame::with_clip(const Rect& r, const std::function<void(Frame&)>& fn) {
  Command c{Command::Kind::PushClip, {}, {}, {}, {}, {}, r};
  commands_.push_back(std::move(c));
  fn(*this);
  commands_.push_back(Command{Command::Kind::Pop, {}, {}, {}, {}, {}, {}});
}

// Expects the context's transform to map frame coordinates to the target. Outside a push and its
// Pop, the source, fill rule and line settings stay changed, so draw_frame wraps the call in a
// save and restore.
void replay_frame(cairo_t* cr, const Frame& frame) {
  for (auto& c : frame.commands()) {
    switch (c.kind) {
      case Frame::Command::Kind::Fill:
        // A context in an error state draws nothing more, ever: leave out what would cause one.
        if (!finite_path(c.path)) break;
        append_path(cr, c.path);
        set_paint(cr, c.fill.style);
        cairo_set_fill_rule(cr, c.fill.rule == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
        break;
      case Frame::Command::Kind::Stroke: {
        const Stroke& s = c.stroke;
        // Leaves out strokes of zero, negative, NaN or infinite width, and those with a path that
        // is not finite.
        if (!(s.width > 0) || !std::isfinite(s.width) || !finite_path(c.path)) break;
        append_path(cr, c.path);
        set_paint(cr, s.style);
        cairo_set_line_width(cr, s.width);
        cairo_set_line_cap(cr, s.cap == LineCap::Round ? CAIRO_LINE_CAP_ROUND
                               : s.cap == LineCap::Square ? CAIRO_LINE_CAP_SQUARE : CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, s.join == LineJoin::Round ? CAIRO_LINE_JOIN_ROUND
                                : s.join == LineJoin::Bevel ? CAIRO_LINE_JOIN_BEVEL : CAIRO_LINE_JOIN_MITER);
        std::vector<double> dashes(s.dash.segments.begin(), s.dash.segments.end());
        bool dash_ok = !dashes.empty();
        // One negative or infinite segment spoils the pattern: {4, 0} is used, while {4, -1} and
        // {0, 0} both end up as a solid line.
        for (double d : dashes) dash_ok = dash_ok && d >= 0 && std::isfinite(d);
        double total = 0;
        for (double d : dashes) total += d;
        // An invalid or all-zero pattern would put cairo in an error state: draw solid instead.
        if (dash_ok && total > 0) cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), s.dash.offset);
        else cairo_set_dash(cr, nullptr, 0, 0);
        cairo_stroke(cr);
        // The dash pattern is part of the context's state, and the border stroke in paint_quad
        // does not set one, so a pattern left behind would show up there.
        cairo_set_dash(cr, nullptr, 0, 0);
        break;
      }
      case Frame::Command::Kind::Text: {
        const FrameText& t = c.text;
        draw_text(cr, t.content, t.font, t.size, t.line_height, __builtin_inff(), Wrapping::None, t.align_x,
                  t.align_y, t.position, t.color);
        break;
      }
      case Frame::Command::Kind::PushTranslate:
        // The state is saved even when the translation is skipped as not finite, because the
        // matching Pop will restore it either way.
        cairo_save(cr);
        if (std::isfinite(c.translation.x) && std::isfinite(c.translation.y))
          cairo_translate(cr, c.translation.x, c.translation.y);
        break;
      case Frame::Command::Kind::PushClip:
        cairo_save(cr);
        cairo_rectangle(cr, c.clip.x, c.clip.y, c.clip.width, c.clip.height);
        cairo_clip(cr);
        break;
      case Frame::Command::Kind::Pop: cairo_restore(cr); break;
    }
  }
}

// --- Cache ----------------------------------------------------------------------------------------

Cache::~Cache() = default;
// To be called when what the drawing function would draw has changed: draw() compares the size and
// scale and cannot see such a change.
void Cache::clear() {
  cached_.reset();
  size_ = {-1, -1};
}

Geometry Cache::draw(Renderer& renderer, Size size, const std::function<void(Frame&)>& fn) {
  float scale = renderer.scale_factor();
  // With the same size and scale the stored raster is handed out again and fn does not run.
  if (cached_ && size == size_ && scale == scale_) return Geometry(cached_);
  Frame frame(size);
  fn(frame);
  ++redraws_;
  auto data = std::make_shared<Geometry::Data>();
  data->scale = scale;
  // Rounding up keeps room for a last partly covered pixel: 100.2 at scale 1.5 is 150.3 and takes
  // 151 pixels. An empty size still gets a 1 x 1 image.
  int w = std::max(1, static_cast<int>(std::ceil(size.width * scale)));
  int h = std::max(1, static_cast<int>(std::ceil(size.height * scale)));
  data->raster = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(data->raster);
  // The frame was recorded in logical units; scaling here gives an image with the device's own
  // resolution, sharp when painted one to one.
  cairo_scale(cr, scale, scale);
  replay_frame(cr, frame);
  cairo_destroy(cr);
  cached_ = data;
  size_ = size;
  scale_ = scale;
  return Geometry(cached_);
}

// --- Renderer -------------------------------------------------------------------------------------

Renderer::Renderer(cairo_t* cr, float scale) : cr_(cr), scale_(scale) {
  // Paired with the cairo_restore in the destructor, so the caller's context gets its state back.
  // The context must therefore outlive the renderer, and other saves made meanwhile have to be
  // undone first.
  cairo_save(cr_);
  cairo_scale(cr_, scale_, scale_);
}
// With a recording, record_or_cull notes the primitives and tells its callers not to draw. A null
// recording leaves an ordinary renderer.
Renderer::Renderer(cairo_t* cr, float scale, FrameRecording* recording) : Renderer(cr, scale) {
  recording_ = recording;
}

// The device pixels a user-space rectangle may touch, rounded outwards and cut to the clip. Two
// opposite corners are enough for transforms that only scale and move; min and max below allow for
// a flipped axis.
DeviceBox Renderer::device_box(const Rect& r) const {
  double x0 = r.x, y0 = r.y, x1 = r.right(), y1 = r.bottom();
  cairo_user_to_device(cr_, &x0, &y0);
  cairo_user_to_device(cr_, &x1, &y1);
  // An unknown position might be anywhere, so the whole clip is assumed.
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return clip_;
  // At scale 1 an edge pair of 10.3 and 20.6 becomes 8 and 23. Values are clamped before the cast,
  // since converting a double beyond the range of int is undefined.
  constexpr double kLimit = 1 << 29, kSlack = 2;  // antialiased and snapped edges
  auto lo = [&](double v) { return static_cast<int>(std::clamp(std::floor(v - kSlack), -kLimit, kLimit)); };
  auto hi = [&](double v) { return static_cast<int>(std::clamp(std::ceil(v + kSlack), -kLimit, kLimit)); };
  DeviceBox b{lo(std::min(x0, x1)), lo(std::min(y0, y1)), hi(std::max(x0, x1)), hi(std::max(y0, y1))};
  return b.intersect(clip_);
}

// True tells the caller not to draw, either because the primitive was recorded or because it lies
// outside the damage. A recording takes precedence over culling.
bool Renderer::record_or_cull(uint64_t fingerprint, const DeviceBox& box) {
  if (recording_) {
    Fingerprint f;
    f.add(fingerprint);
    f.add(box);
    // The antialias settings change pixels without being part of a primitive, so they are mixed
    // into each record.
    f.add(antialiasing_);
    f.add(coarse_);
    recording_->records.push_back({f.h, box});
    return true;
  }
  // No list means no culling. An empty list is different: it has no box to intersect, so
  // everything is skipped.
  if (!cull_) return false;
  if (box.empty()) return true;
  for (const DeviceBox& c : *cull_)
    if (c.intersects(box)) return false;
  return true;
}
Renderer::~Renderer() { cairo_restore(cr_); }

// Notes an area for the recording's moving list; without a recording it does nothing. An area
// wholly outside the clip adds no entry.
void Renderer::moves_within(const Rect& area) {
  if (!recording_) return;
  if (const DeviceBox box = device_box(area); !box.empty()) recording_->moving.push_back(box);
}

void Renderer::set_antialiasing(bool on) {
  antialiasing_ = on;
  cairo_set_antialias(cr_, !on ? CAIRO_ANTIALIAS_NONE : coarse_ ? CAIRO_ANTIALIAS_FAST : CAIRO_ANTIALIAS_DEFAULT);
}

// Goes back through set_antialiasing so that both flags are applied together: the order of the two
// setters does not matter, and coarse has no effect while antialiasing is off.
void Renderer::set_coarse_antialiasing(bool on) {
  coarse_ = on;
  set_antialiasing(antialiasing_);
}

// Recorded with the whole clip as its box, since cairo_paint covers just that.
void Renderer::clear(Color c) {
  Fingerprint f;
  f.add(c);
  if (record_or_cull(f.h, clip_)) return;
  cairo_save(cr_);
  // SOURCE replaces the pixels, alpha included. With the default operator, clearing to a
  // transparent colour would change nothing.
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr_, c.r, c.g, c.b, c.a);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void Renderer::fill_background(const Rect& area, Color c) {
  const Quad q(area, {}, {}, false);
  // A translucent colour needs an emptied surface beneath it, so this is a clear and a quad, which
  // are also recorded as two primitives.
  if (c.a < 1.0f) {
    clear(Color::kTransparent);
    fill_quad(q, c);
    return;
  }
  // An opaque colour replaces the pixels it covers whole, so only the others are cleared first:
  // one pass over the surface instead of a clear and a fill.
  Fingerprint f;
  // The leading number keeps kinds of primitives apart whose other bytes might be the same. 0 to 8
  // are taken: quad, text, frame, raster, image, mask, background, gradient band and draw_kept.
  f.add(6);
  f.add(area);
  f.add(c);
  if (recording_ || cull_) {
    if (record_or_cull(f.h, clip_)) return;
  }
  // The corners are converted while the scale is still set; after cairo_identity_matrix the calls
  // below work in device pixels.
  double x0 = area.x, y0 = area.y, x1 = area.right(), y1 = area.bottom();
  cairo_user_to_device(cr_, &x0, &y0);
  cairo_user_to_device(cr_, &x1, &y1);
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  double cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  cairo_clip_extents(cr_, &cx0, &cy0, &cx1, &cy1);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, cx0, cy0, cx1 - cx0, cy1 - cy0);
  constexpr double kLimit = 1 << 22;
  // Finds the pixels the area covers whole: edges at 10.4 and 50.7 give 11 to 50. The partly
  // covered pixels outside that are cleared, so the quad's soft edge does not blend with old
  // content.
  const double ix0 = std::ceil(std::min(x0, x1)), iy0 = std::ceil(std::min(y0, y1));
  const double ix1 = std::floor(std::max(x0, x1)), iy1 = std::floor(std::max(y0, y1));
  // With no whole pixel, or with coordinates too large for cairo, the inner rectangle is left out
  // and the whole clip is cleared.
  if (ix1 > ix0 && iy1 > iy0 && std::abs(ix0) < kLimit && std::abs(iy0) < kLimit && std::abs(ix1) < kLimit &&
      std::abs(iy1) < kLimit)
    cairo_rectangle(cr_, ix0, iy0, ix1 - ix0, iy1 - iy0);
  // Under the even-odd rule the inner rectangle is a hole in the outer one, so the clear spares
  // it. Where it reaches beyond the clip it would be filled, but the clip stops that.
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr_, 0, 0, 0, 0);
  cairo_fill(cr_);
  cairo_restore(cr_);
  const std::vector<DeviceBox>* cull = cull_;
  cull_ = nullptr;  // decided above for both parts
  fill_quad(q, c);
  cull_ = cull;
}

namespace {

// --- Rasters of small primitives ------------------------------------------------------------------
// cairo spends tens of microseconds on any antialiased fill or stroke, however small (flattening,
// scan conversion, compositing span by span), and a few on painting an image. A frame mostly
// draws what the last one drew, in the same places, so small primitives are drawn into rasters
// kept by everything that decides their pixels, the fraction of a device pixel where they fall
// included, and painted from there. Every eligible primitive goes through a raster, so that a
// frame drawn in parts (the damage) has the very pixels of the whole; beyond the budget the least
// recently painted rasters go first.
class PrimitiveRasters {
 public:
  // 24 MiB of pixel data. The largest raster paint_kept is asked for, 4 Mi pixels of 4 bytes from
  // draw_kept, takes 16 MiB and so fits.
  static constexpr size_t kBudgetBytes = size_t{24} << 20;

  PrimitiveRasters() = default;
  // A copy would hold the same surfaces and destroy them twice.
  PrimitiveRasters(const PrimitiveRasters&) = delete;
  PrimitiveRasters& operator=(const PrimitiveRasters&) = delete;
  ~PrimitiveRasters() {
    for (auto& entry : entries_) cairo_surface_destroy(entry.second.surface);
  }

  // A hit moves the key to the front. splice keeps iterators valid, so Entry::at still points at
  // its node. The surface stays owned by this class and may be destroyed by a later insert.
  cairo_surface_t* find(uint64_t key) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    order_.splice(order_.begin(), order_, it->second.at);
    return it->second.surface;
  }
  // Takes over the caller's reference to the surface. The key must not be present yet, which
  // paint_kept ensures by calling find first; a second insert would put the key in order_ twice
  // but keep the old entry.
  void insert(uint64_t key, cairo_surface_t* surface) {
    const size_t bytes = static_cast<size_t>(cairo_image_surface_get_stride(surface)) *
                         static_cast<size_t>(cairo_image_surface_get_height(surface));
    // Evicts from the back until the new raster fits, before it is added, so a raster cannot evict
    // itself and paint_kept may go on using its pointer.
    while (bytes_ + bytes > kBudgetBytes && !order_.empty()) {
      const auto it = entries_.find(order_.back());
      bytes_ -= it->second.bytes;
      cairo_surface_destroy(it->second.surface);
      entries_.erase(it);
      order_.pop_back();
    }
    order_.push_front(key);
    entries_.emplace(key, Entry{surface, bytes, order_.begin()});
    bytes_ += bytes;
  }

 private:
  struct Entry {
    cairo_surface_t* surface;
    size_t bytes;
    // The raster's place in order_, so that a hit can be moved to the front without a search.
    std::list<uint64_t>::iterator at;
  };
  std::unordered_map<uint64_t, Entry> entries_;
  std::list<uint64_t> order_;  // most recently painted first
  size_t bytes_ = 0;
};
PrimitiveRasters& primitive_rasters() {
  static PrimitiveRasters rasters;
  return rasters;
}

// Paints a primitive from its raster (see PrimitiveRasters): `key` holds all that decides its
// pixels but its place, `extent` is what it covers in user space, `draw` draws it in user space
// on the context given. The raster must lie within `solid` (device pixels the clip covers whole):
// a clip edge through it would cut the painted raster's edge pixels again. False: the caller
// draws it straight.
template <class Draw>
bool paint_kept(cairo_t* cr, uint64_t key, const Rect& extent, const DeviceBox& solid, const Draw& draw,
                double max_pixels = 96 * 1024) {  // beyond this a primitive's cost lies in its pixels anyway
  constexpr double kLimit = 1 << 22;
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // Only plain positive scales with an offset qualify. The key below holds nothing about rotation
  // or skew, and the raster is painted back by moving it alone.
  if (m.xy != 0 || m.yx != 0 || !(m.xx > 0) || !(m.yy > 0)) return false;
  const double x0 = m.xx * extent.x + m.x0, y0 = m.yy * extent.y + m.y0;
  const double x1 = m.xx * extent.right() + m.x0, y1 = m.yy * extent.bottom() + m.y0;
  for (double v : {x0, y0, x1, y1})
    if (!(std::abs(v) < kLimit)) return false;
  // The raster starts on a whole pixel with at least one to spare on each side for antialiasing.
  // An extent from 10.25 to 20.5 gives ox = 9 and a width of 21 + 1 - 9 = 13.
  const double ox = std::floor(x0) - 1, oy = std::floor(y0) - 1;
  const int w = static_cast<int>(std::ceil(x1) + 1 - ox), h = static_cast<int>(std::ceil(y1) + 1 - oy);
  // The product is taken in double, as two large sides could overflow an int.
  if (w <= 0 || h <= 0 || static_cast<double>(w) * h > max_pixels) return false;
  const int ix = static_cast<int>(ox), iy = static_cast<int>(oy);
  if (ix < solid.x0 || iy < solid.y0 || ix + w > solid.x1 || iy + h > solid.y1) return false;
  Fingerprint f;
  f.add(key);
  f.add(m.xx);
  f.add(m.yy);
  // The offset within the raster keeps the fraction of a pixel and drops the whole ones:
  // primitives at 10.25 and 30.25 both give 1.25 and share a raster, while one at 10.5 gets its
  // own.
  f.add(x0 - ox);
  f.add(y0 - oy);
  f.add(w);
  f.add(h);
  f.add(cairo_get_antialias(cr));
  PrimitiveRasters& rasters = primitive_rasters();
  cairo_surface_t* raster = rasters.find(f.h);
  if (!raster) {
    raster = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(raster) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(raster);
      return false;
    }
    cairo_t* rc = cairo_create(raster);
    cairo_set_antialias(rc, cairo_get_antialias(cr));
    // Moving the matrix by whole pixels lets `draw` use its normal user coordinates and fall on
    // the same pixel fractions as on the target.
    cairo_matrix_t shifted = m;
    shifted.x0 -= ox;
    shifted.y0 -= oy;
    cairo_set_matrix(rc, &shifted);
    draw(rc);
    cairo_destroy(rc);
    cairo_surface_flush(raster);
    rasters.insert(f.h, raster);
  }
  cairo_save(cr);
  // Under the identity matrix raster pixels land one to one on device pixels, so nothing is
  // resampled.
  cairo_identity_matrix(cr);
  cairo_set_source_surface(cr, raster, ox, oy);
  cairo_rectangle(cr, ox, oy, w, h);
  cairo_fill(cr);
  cairo_restore(cr);
  return true;
}

// Paints a blurred mask in the shadow's colour. The mask is made in device pixels, so size, radii
// and blur are multiplied by the scale first, and only the position goes through the context's
// transform.
void paint_shadow(cairo_t* cr, float scale, const Quad& q) {
  const Shadow& sh = q.shadow;
  double dx = q.bounds.x + sh.offset.x, dy = q.bounds.y + sh.offset.y;
  cairo_user_to_device(cr, &dx, &dy);
  constexpr float kMaxSidePx = 16384;
  // A mask this large would cost too much memory, so the quad is drawn without its shadow.
  if (q.bounds.width * scale > kMaxSidePx || q.bounds.height * scale > kMaxSidePx) return;
  int w = static_cast<int>(std::lround(q.bounds.width * scale));
  int h = static_cast<int>(std::lround(q.bounds.height * scale));
  if (w <= 0 || h <= 0) return;
  Radius r = clamp_radius(q.border.radius, q.bounds.width, q.bounds.height);
  Radius rd{r.top_left * scale, r.top_right * scale, r.bottom_right * scale, r.bottom_left * scale};
  // Beyond this the mask would be mostly blur of a faint colour; it also bounds the mask's size.
  constexpr float kMaxBlurPx = 256;
  // At the cap of 256 sigma is 128 and the padding 3 * 128 + 1 = 385 pixels on each side. A
  // negative blur counts as 0.
  float blur = std::min(std::max(0.0f, sh.blur_radius) * scale, kMaxBlurPx);
  ShadowMask m = shadow_cache().get(w, h, rd, blur);
  if (!m.surface) return;
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_source_rgba(cr, sh.color.r, sh.color.g, sh.color.b, sh.color.a);
  // The rectangle sits `pad` pixels inside the mask, so the mask starts that much earlier.
  // Rounding to whole pixels avoids resampling it.
  cairo_mask_surface(cr, m.surface, std::round(dx) - m.pad, std::round(dy) - m.pad);
  cairo_restore(cr);
}

// Where a top-to-bottom gradient keeps its last stop's colour, in the device rows of cr.
struct GradientRows {
  bool split = false;  // the flat part is large enough to be filled apart
  // Columns x0 to x1; the gradient takes the rows from top to flat and the last colour those from
  // flat to bottom. They hold real values only once gradient_rows has found the gradient vertical.
  double x0 = 0, x1 = 0, top = 0, flat = 0, bottom = 0;
};
GradientRows gradient_rows(cairo_t* cr, const Rect& bounds, const AngleGradient& gradient) {
  GradientRows rows;
  const LinearGradient line = gradient.to_linear(bounds);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  const std::vector<ColorStop>& stops = gradient.stops;
  // The stops must be in order, since the last one in the list is taken for the lowest. The
  // sideways tolerance is needed because the sine of pi in float is not exactly 0.
  const bool vertical = !stops.empty() && m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0 &&
                        line.end.y > line.start.y &&
                        std::abs(line.end.x - line.start.x) < 1e-3f * (line.end.y - line.start.y) &&
                        std::is_sorted(stops.begin(), stops.end(),
                                       [](const ColorStop& a, const ColorStop& b) { return a.offset < b.offset; });
  if (!vertical) return rows;
  // The quad's device box, and a row of margin below the last stop.
  const float last = std::clamp(stops.back().offset, 0.0f, 1.0f);
  rows.x0 = std::floor(m.xx * bounds.x + m.x0) - 2;
  rows.x1 = std::ceil(m.xx * bounds.right() + m.x0) + 2;
  rows.top = std::floor(m.yy * bounds.y + m.y0) - 2;
  rows.bottom = std::ceil(m.yy * bounds.bottom() + m.y0) + 2;
  // The first row wholly in the last colour. With bounds from y = 0 to 400 at scale 1 and the last
  // stop at 0.25, the gradient ends at 100 and flat is 101.
  rows.flat = std::ceil(m.yy * (line.start.y + last * (line.end.y - line.start.y)) + m.y0) + 1;
  constexpr double kLimit = 1 << 22;  // within cairo's fixed-point range
  constexpr double kMinFlatPixels = 4096;
  // For a quad 300 wide in that example the flat part has (402 - 101) * 304 = 91504 pixels, well
  // over the 4096 needed to repay a second fill.
  rows.split = std::abs(rows.x0) < kLimit && std::abs(rows.x1) < kLimit && std::abs(rows.top) < kLimit &&
               std::abs(rows.bottom) < kLimit && rows.top < rows.flat &&
               (rows.bottom - rows.flat) * (rows.x1 - rows.x0) >= kMinFlatPixels;
  return rows;
}

// Fills the gradient's own rows (`band`) or the flat rows below them, each clipped to its rows.
void fill_gradient_rows(cairo_t* cr, const Rect& bounds, const Radius& radius, const AngleGradient& gradient,
                        bool band) {
  // Computed afresh from cr, which may be a raster's context with a shifted matrix. The shift is
  // in whole pixels, so the rows fall in the same places of the shape.
  const GradientRows rows = gradient_rows(cr, bounds, gradient);
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  const double y0 = band ? rows.top : rows.flat, y1 = band ? rows.flat : rows.bottom;
  cairo_rectangle(cr, rows.x0, y0, rows.x1 - rows.x0, y1 - y0);
  // The clip lies on whole device pixels, so the two parts share no partly covered row and no seam
  // shows between them.
  cairo_clip(cr);
  // Back to user space for the path. Both parts fill the same full outline and the clip picks the
  // rows, so rounded corners come out right in either.
  cairo_set_matrix(cr, &m);
  rounded_rect_path(cr, bounds, radius);
  if (band) {
    cairo_pattern_t* pattern = make_linear(gradient.to_linear(bounds));
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
  } else {
    const Color c = gradient.stops.back().color;
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  }
  cairo_fill(cr);
  cairo_restore(cr);
}

// A top-to-bottom gradient keeps its last stop's colour below it (cards and panels shade only
// their top): the rows wholly below it are filled in that colour, several times faster than a
// gradient composites, and the gradient's rows are kept as a raster (`keep_within` not null: the
// device pixels the clip covers whole, see paint_kept). The two parts
// meet on a device row.
void paint_gradient(cairo_t* cr, const Rect& bounds, const Radius& radius, const AngleGradient& gradient,
                    const DeviceBox* keep_within) {
  const GradientRows rows = gradient_rows(cr, bounds, gradient);
  // Gradients in other directions, and those with too small a flat part, are filled in one go and
  // not kept here.
  if (!rows.split) {
    rounded_rect_path(cr, bounds, radius);
    cairo_pattern_t* pattern = make_linear(gradient.to_linear(bounds));
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
    cairo_fill(cr);
    return;
  }
  // One function draws the band both into the raster and straight to the target, so the two ways
  // cannot differ.
  auto band = [&](cairo_t* c) { fill_gradient_rows(c, bounds, radius, gradient, true); };
  bool kept = false;
  if (keep_within) {
    Fingerprint look;
    look.add(7);
    // The size without the position, so that equal cards in different places share a band;
    // paint_kept adds the fraction of a pixel itself.
    look.add(bounds.size());
    look.add(radius);
    look.add(gradient.angle);
    look.add(gradient.stops);
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Turns the device row back into user space, which is what paint_kept expects: row 101 at
    // scale 2 with no offset is 50.5.
    const float band_bottom = static_cast<float>((rows.flat - m.y0) / m.yy);
    kept = paint_kept(cr, look.h, Rect(bounds.x, bounds.y, bounds.width, std::max(band_bottom - bounds.y, 0.0f)),
                      *keep_within, band);
  }
  if (!kept) band(cr);
  fill_gradient_rows(cr, bounds, radius, gradient, false);
}

// The shadow, background and border of a quad with final (snapped, finite) bounds.
// `keep_within`: see paint_gradient.
void paint_quad(cairo_t* cr, float scale, const Quad& q, const Background& background, const DeviceBox* keep_within) {
  // Drawn first so that it lies beneath. A shadow with neither blur nor offset would fall exactly
  // under the quad's own shape and is skipped.
  if (q.shadow.color.a > 0 && (q.shadow.blur_radius > 0 || q.shadow.offset != Vector{}) &&
      std::isfinite(q.shadow.offset.x) && std::isfinite(q.shadow.offset.y))
    paint_shadow(cr, scale, q);
  if (auto* c = std::get_if<Color>(&background)) {
    if (c->a > 0) {
      rounded_rect_path(cr, q.bounds, q.border.radius);
      cairo_set_source_rgba(cr, c->r, c->g, c->b, c->a);
      cairo_fill(cr);
    }
  } else {
    paint_gradient(cr, q.bounds, q.border.radius, std::get<AngleGradient>(background), keep_within);
  }
  const Border& bd = q.border;
  // At most half the shorter side: a border of 8 on a quad 10 high becomes 5, at which the two
  // sides meet.
  float bw = std::min({bd.width, q.bounds.width / 2, q.bounds.height / 2});
  if (bw > 0 && bd.color.a > 0) {
    // cairo centres a stroke on its path, so the path is set in by half the width to keep the
    // border inside the bounds. A border of 2 on a 100 x 40 quad strokes a 98 x 38 path, and a
    // corner radius of 8 becomes 7 there so that the outer edge keeps 8.
    float h = bw / 2;
    Rect inner = q.bounds.shrink(h, h, h, h);
    Radius r = clamp_radius(bd.radius, q.bounds.width, q.bounds.height);
    Radius ri{std::max(0.0f, r.top_left - h), std::max(0.0f, r.top_right - h), std::max(0.0f, r.bottom_right - h),
              std::max(0.0f, r.bottom_left - h)};
    rounded_rect_path(cr, inner, ri);
    cairo_set_source_rgba(cr, bd.color.r, bd.color.g, bd.color.b, bd.color.a);
    cairo_set_line_width(cr, bw);
    cairo_stroke(cr);
  }
}

// Whether drawing the quad straight costs no more than painting a raster: an unrounded solid
// rectangle without border or shadow whose edges lie on device pixels.
bool cheap_quad(cairo_t* cr, const Quad& q, const Background& background) {
  const auto* c = std::get_if<Color>(&background);
  if (!c || q.shadow.color.a > 0 || (q.border.width > 0 && q.border.color.a > 0) || !(q.border.radius == Radius()))
    return false;
  double x0 = q.bounds.x, y0 = q.bounds.y, x1 = q.bounds.right(), y1 = q.bounds.bottom();
  cairo_user_to_device(cr, &x0, &y0);
  cairo_user_to_device(cr, &x1, &y1);
  // Converted edges may miss a whole number by rounding alone; a thousandth of a pixel changes
  // coverage by less than one step in 255.
  auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-3; };
  return whole(x0) && whole(y0) && whole(x1) && whole(y1);
}

// What a quad covers with its shadow, and the fingerprint of its look (all but its place).
Rect quad_extent(const Quad& q) {
  // The blur's padding in ShadowCache::get is three sigma, or 1.5 times the blur radius, hence the
  // factor here; the 2 covers rounding. A blur of 8 gives a spread of 14. The result holds both
  // the quad and its shadow.
  if (!(q.shadow.color.a > 0)) return q.bounds;
  const float spread = std::max(0.0f, std::isfinite(q.shadow.blur_radius) ? q.shadow.blur_radius : 0.0f) * 1.5f + 2;
  const Rect sb(q.bounds.x + q.shadow.offset.x - spread, q.bounds.y + q.shadow.offset.y - spread,
                q.bounds.width + 2 * spread, q.bounds.height + 2 * spread);
  const float l = std::min(q.bounds.x, sb.x), t = std::min(q.bounds.y, sb.y);
  const float r = std::max(q.bounds.right(), sb.right()), b = std::max(q.bounds.bottom(), sb.bottom());
  return Rect(l, t, r - l, b - t);
}

// Bounds are left to the caller: fill_quad adds the full bounds for a recording, where a move is a
// change, and the size alone for a raster, where it is not.
void add_quad_look(Fingerprint& f, const Quad& q, const Background& background) {
  f.add(q.border.color);
  f.add(q.border.width);
  f.add(q.border.radius);
  f.add(q.shadow.color);
  f.add(q.shadow.offset);
  f.add(q.shadow.blur_radius);
  f.add(background.index());
  if (const auto* c = std::get_if<Color>(&background)) {
    f.add(*c);
  } else {
    f.add(std::get<AngleGradient>(background).angle);
    f.add(std::get<AngleGradient>(background).stops);
  }
}

}  // namespace

void Renderer::fill_quad(const Quad& quad, const Background& background) {
  Quad q = quad;
  if (!(q.bounds.width > 0 && q.bounds.height > 0)) return;
  if (q.snap) {
    // Rounds the edges, not the size, so quads that share an edge still meet after snapping. At
    // scale 1.5, x = 10.3 is 15.45 device pixels, becomes 15 and returns as 10.
    auto snap = [&](float v) { return std::round(v * scale_) / scale_; };
    float l = snap(q.bounds.x), t = snap(q.bounds.y), r = snap(q.bounds.right()), b = snap(q.bounds.bottom());
    q.bounds = Rect(l, t, r - l, b - t);
    // A thin quad can vanish here: edges at 10.1 and 10.3 both snap to 10 at scale 1.
    if (q.bounds.width <= 0 || q.bounds.height <= 0) return;
  }
  if (!std::isfinite(q.bounds.x) || !std::isfinite(q.bounds.y) || !std::isfinite(q.bounds.width) ||
      !std::isfinite(q.bounds.height))
    return;
  if (recording_ || cull_) {
    Fingerprint f;
    if (recording_) {  // culling needs the box only
      f.add(0);
      f.add(q.bounds);
      add_quad_look(f, q, background);
    }
    if (record_or_cull(f.h, device_box(quad_extent(q)))) return;
  }
  if (!cheap_quad(cr_, q, background)) {
    Fingerprint look;
    look.add(0);
    look.add(q.bounds.size());
    add_quad_look(look, q, background);
    const float scale = scale_;
    // The lambda passes null for keep_within: the whole quad is being kept already, so its
    // gradient band needs no raster of its own.
    if (kept_rasters_ && paint_kept(cr_, look.h, quad_extent(q), solid_clip_,
                   [&](cairo_t* cr) { paint_quad(cr, scale, q, background, nullptr); }))
      return;
  }
  // Reached when the quad is cheap, too large or cut by a clip. The band of a gradient may still
  // be kept by itself.
  paint_quad(cr_, scale_, q, background, kept_rasters_ ? &solid_clip_ : nullptr);
}

void Renderer::fill_text(const TextRun& t, Point position, Color color, const Rect& clip) {
  // An infinite width or height stands for no clip.
  bool clipped = std::isfinite(clip.width) && std::isfinite(clip.height);
  const float max_w = t.wrapping == Wrapping::Word ? t.bounds.width : __builtin_inff();
  const Rect extent =
      text_extent(t.content, t.font, t.size, t.line_height, max_w, t.wrapping, t.align_x, t.align_y, position);
  // What decides the text's pixels but its place.
  Fingerprint look;
  look.add(1);
  look.add(t.content);
  look.add(t.font);
  look.add(t.size);
  look.add(t.line_height);
  look.add(t.bounds);
  look.add(t.align_x);
  look.add(t.align_y);
  look.add(t.wrapping);
  look.add(color);
  if (recording_ || cull_) {
    DeviceBox box = device_box(extent);
    if (clipped && std::isfinite(clip.x) && std::isfinite(clip.y)) box = box.intersect(device_box(clip));
    // Position and clip belong to the record but not to `look`, so that moved text counts as
    // changed yet may reuse its raster.
    Fingerprint f = look;
    f.add(position);
    f.add(clipped);
    if (clipped) f.add(clip);
    if (record_or_cull(f.h, box)) return;
  }
  if (clipped) {
    cairo_save(cr_);
    cairo_rectangle(cr_, clip.x, clip.y, clip.width, clip.height);
    cairo_clip(cr_);
  }
  auto draw = [&](cairo_t* cr) {
    draw_text(cr, t.content, t.font, t.size, t.line_height, max_w, t.wrapping, t.align_x, t.align_y, position, color);
  };
  DeviceBox solid = solid_clip_;
  // The text's own clip narrows the whole pixels available, so text that it cuts is drawn straight
  // through the clip.
  if (clipped) solid = solid.intersect(inner_box(clip));
  if (!kept_rasters_ || !paint_kept(cr_, look.h, extent, solid, draw)) draw(cr_);
  if (clipped) cairo_restore(cr_);
}

// The opposite of device_box: rounds inwards without slack, leaving pixels the rectangle covers
// whole. 10.4 to 20.6 gives 11 to 20. A sliver from 10.2 to 10.8 gives 11 to 10, inside which
// paint_kept's test cannot succeed.
DeviceBox Renderer::inner_box(const Rect& r) const {
  double x0 = r.x, y0 = r.y, x1 = r.right(), y1 = r.bottom();
  cairo_user_to_device(cr_, &x0, &y0);
  cairo_user_to_device(cr_, &x1, &y1);
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return DeviceBox{};
  constexpr double kLimit = 1 << 29;
  auto at = [&](double v, bool up) { return static_cast<int>(std::clamp(up ? std::ceil(v) : std::floor(v), -kLimit, kLimit)); };
  return {at(std::min(x0, x1), true), at(std::min(y0, y1), true), at(std::max(x0, x1), false),
          at(std::max(y0, y1), false)};
}

void Renderer::with_layer(const Rect& clip, const std::function<void()>& fn) {
  if (!std::isfinite(clip.x) || !std::isfinite(clip.y) || !std::isfinite(clip.width) || !std::isfinite(clip.height))
    return;  // nothing is visible through an undefined clip
  // clip_ and solid_clip_ mirror cairo's clip in device pixels and must be put back along with it
  // on each way out.
  const DeviceBox saved = clip_, saved_solid = solid_clip_;
  double x0 = clip.x, y0 = clip.y, x1 = clip.right(), y1 = clip.bottom();
  cairo_user_to_device(cr_, &x0, &y0);
  cairo_user_to_device(cr_, &x1, &y1);
  constexpr double kLimit = 1 << 29;
  auto at = [&](double v, bool up) { return static_cast<int>(std::clamp(up ? std::ceil(v) : std::floor(v), -kLimit, kLimit)); };
  // clip_ rounds outwards to the pixels that may be touched and solid_clip_ inwards to those
  // covered whole: 10.4 to 20.6 gives 10 to 21 and 11 to 20.
  clip_ = clip_.intersect({at(std::min(x0, x1), false), at(std::min(y0, y1), false), at(std::max(x0, x1), true),
                           at(std::max(y0, y1), true)});
  solid_clip_ = solid_clip_.intersect(inner_box(clip));
  // Nothing inside shows where nothing is drawn (a recording still walks it).
  if (cull_ && !recording_ && record_or_cull(0, clip_)) {
    clip_ = saved;
    solid_clip_ = saved_solid;
    return;
  }
  cairo_save(cr_);
  cairo_rectangle(cr_, clip.x, clip.y, clip.width, clip.height);
  cairo_clip(cr_);
  fn();
  cairo_restore(cr_);
  clip_ = saved;
  solid_clip_ = saved_solid;
}

// The clip boxes need no change, being in device pixels. With an offset that is not finite fn does
// not run at all, whereas replay_frame still plays the commands inside such a translation.
void Renderer::with_translation(Vector v, const std::function<void()>& fn) {
  if (!std::isfinite(v.x) || !std::isfinite(v.y)) return;
  cairo_save(cr_);
  cairo_translate(cr_, v.x, v.y);
  fn();
  cairo_restore(cr_);
}

void Renderer::draw_frame(const Frame& frame, Point at) {
  const std::optional<Rect> extent = frame_extent(frame);
  if (!extent) return;  // nothing to draw
  // The fingerprint of every point is only for a recording or a kept raster.
  Fingerprint look;
  if (recording_ || kept_rasters_) {
    look.add(2);
    fingerprint_frame(look, frame);
  }
  // The extent is in the frame's own coordinates, so it is moved by `at` before it is culled or
  // kept. `look` leaves `at` out, which lets a moved frame reuse its raster.
  const Rect placed(extent->x + at.x, extent->y + at.y, extent->width, extent->height);
  if (recording_ || cull_) {
    Fingerprint f = look;
    f.add(at);
    if (record_or_cull(f.h, device_box(placed))) return;
  }
  auto draw = [&](cairo_t* cr) {
    cairo_save(cr);
    cairo_translate(cr, at.x, at.y);
    replay_frame(cr, frame);
    cairo_restore(cr);
  };
  if (!kept_rasters_ || !paint_kept(cr_, look.h, placed, solid_clip_, draw)) draw(cr_);
}

// Keeps whatever fn draws as one raster under the caller's key. fn itself is not examined, so the
// key must change whenever its output would, and fn must stay within `extent`.
void Renderer::draw_kept(uint64_t key, const Rect& extent, const std::function<void(Renderer&)>& fn) {
  if (recording_ || cull_) {
    Fingerprint f;
    f.add(8);
    f.add(key);
    f.add(extent);
    if (record_or_cull(f.h, device_box(extent))) return;
  }
  Fingerprint look;
  look.add(8);
  look.add(key);
  look.add(extent.size());
  const float scale = scale_;
  const bool antialias = antialiasing_;
  auto draw = [&](cairo_t* cr) {
    // The raster's context maps user space as this one does, less whole device pixels; the inner
    // renderer applies the scale itself.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Leaves only the offset: the Renderer constructor scales again, and with the old matrix the
    // drawing would be scaled twice.
    cairo_identity_matrix(cr);
    cairo_translate(cr, m.x0, m.y0);
    Renderer inner(cr, scale);
    inner.set_antialiasing(antialias);
    fn(inner);
  };
  constexpr double kMaxPixels = 4 << 20;
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // The inner renderer knows a scale and an offset and nothing more, so the current transform must
  // be exactly that. Otherwise fn draws directly on this renderer.
  if (kept_rasters_ && m.xx == scale_ && m.yy == scale_ &&
      paint_kept(cr_, look.h, extent, solid_clip_, draw, kMaxPixels))
    return;
  fn(*this);
}

void Renderer::draw_geometry(const Geometry& g, Point at) {
  const Geometry::Data* d = g.data();
  if (!d) return;
  if (d->frame) {
    draw_frame(*d->frame, at);
    return;
  }
  if (!d->raster) return;
  if (recording_ || cull_) {
    const float k = scale_ / d->scale;
    // The size in user units comes to pixels divided by the raster's own scale: 300 pixels made at
    // scale 1.5 cover 200 units.
    const Rect r(at.x, at.y, cairo_image_surface_get_width(d->raster) * k / scale_,
                 cairo_image_surface_get_height(d->raster) * k / scale_);
    Fingerprint f;
    f.add(3);
    f.add(d->id);
    f.add(at);
    if (record_or_cull(f.h, device_box(r))) return;
  }
  double dx = at.x, dy = at.y;
  cairo_user_to_device(cr_, &dx, &dy);
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  // Whole device pixels keep the raster sharp when the scales agree. When they differ it is
  // resized: one made at scale 1 is doubled on a renderer at scale 2.
  cairo_translate(cr_, std::round(dx), std::round(dy));
  if (d->scale != scale_) cairo_scale(cr_, scale_ / d->scale, scale_ / d->scale);
  cairo_set_source_surface(cr_, d->raster, 0, 0);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

// Device pixels [x, x + w) × [y, y + h) within the clip, for images placed on device pixels.
namespace {
DeviceBox pixel_box(int x, int y, int w, int h, const DeviceBox& clip) { return DeviceBox{x, y, x + w, y + h}.intersect(clip); }
}  // namespace

void Renderer::draw_image(cairo_surface_t* image, int x, int y, uint64_t version) {
  if (image == nullptr) return;
  if (recording_ || cull_) {
    Fingerprint f;
    f.add(4);
    // The version stands for the image's pixels, which are not hashed. The caller has to pass a
    // new one when they change, or a recording would see the same primitive as before.
    f.add(version);
    f.add(x);
    f.add(y);
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    f.add(w);
    f.add(h);
    if (record_or_cull(f.h, pixel_box(x, y, w, h, clip_))) return;
  }
  cairo_save(cr_);
  // x and y are device pixels: the scale and translations in force do not apply, though the clip
  // does.
  cairo_identity_matrix(cr_);
  cairo_set_source_surface(cr_, image, x, y);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

// Like draw_image, but the mask's alpha decides where the colour goes. The colour is therefore
// part of the fingerprint, and the version needs to change only with the mask.
void Renderer::mask_image(cairo_surface_t* mask, int x, int y, Color colour, uint64_t version) {
  if (mask == nullptr) return;
  if (recording_ || cull_) {
    Fingerprint f;
    f.add(5);
    f.add(version);
    f.add(x);
    f.add(y);
    f.add(colour);
    const int w = cairo_image_surface_get_width(mask), h = cairo_image_surface_get_height(mask);
    f.add(w);
    f.add(h);
    if (record_or_cull(f.h, pixel_box(x, y, w, h, clip_))) return;
  }
  cairo_save(cr_);
  cairo_identity_matrix(cr_);
  cairo_set_source_rgba(cr_, colour.r, colour.g, colour.b, colour.a);
  cairo_mask_surface(cr_, mask, x, y);
  cairo_restore(cr_);
}

}  // namespace ui
