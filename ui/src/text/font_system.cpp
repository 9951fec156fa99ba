/*
 * Turns UTF-8 text into positioned glyphs and measures the result, using FreeType for metrics and
 * cairo font faces for drawing. Fonts enter through load, which fills a process-wide registry;
 * shape then decodes each codepoint, picks a face for it, and advances a pen in units of the
 * requested size. Measuring, ink boxes and caret positions all build on shape, so they agree with
 * one another. The FontSystem constructor loads a built-in face first, and the last steps of face
 * lookup rely on the registry not being empty. Registry and per-face caches are shared without a
 * lock, so calls must not overlap across threads.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_TABLES_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <cairo-ft.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ui/fonts.hpp"
#include "ui/text.hpp"

namespace ui {

// One loaded face with its metrics divided by the em size, so multiplying by a font size gives
// layout units. The two maps are mutable because const lookups fill them on first use. Shaped
// glyphs hold plain pointers to this struct, so an instance must not move or be freed while shaped
// text is around.
struct FaceInfo {
  FT_Face face = nullptr;
  cairo_font_face_t* cairo = nullptr;
  std::string family;
  uint16_t weight = 400;
  bool italic = false;
  bool fallback = false;
  const unsigned char* data = nullptr;
  float units_per_em = 1000;
  float ascent = 0, descent = 0;  // per unit size
  mutable std::unordered_map<uint32_t, float> advances;  // per unit size
  mutable std::unordered_map<uint32_t, std::optional<FT_BBox>> boxes;  // font units

  // Unscaled loading yields font units, so one cached value serves every size: 1229 units in a
  // 2048 em gives about 0.6, or 12 at size 20. If FreeType fails, adv stays 0 and that zero is
  // cached too.
  float advance(uint32_t glyph) const {
    auto it = advances.find(glyph);
    if (it != advances.end()) return it->second;
    FT_Fixed adv = 0;
    FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &adv);
    float a = static_cast<float>(adv) / units_per_em;
    advances.emplace(glyph, a);
    return a;
  }
  // The glyph outline's exact box in font units (y up); nothing for a glyph without an outline.
  std::optional<FT_BBox> outline_box(uint32_t glyph) const {
    auto it = boxes.find(glyph);
    if (it != boxes.end()) return it->second;
    // The empty result is stored as well, so a space or a glyph that fails to load is tried only
    // once. FT_Load_Glyph overwrites the face's single glyph slot, which is why the box is
    // computed and copied out straight away.
    std::optional<FT_BBox> box;
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0) {
      FT_BBox b{};
      if (FT_Outline_Get_BBox(&face->glyph->outline, &b) == 0 && b.xMax > b.xMin && b.yMax > b.yMin) box = b;
    }
    boxes.emplace(glyph, box);
    return box;
  }
  // Both indices must come from this same face, since glyph numbers mean nothing across faces;
  // shape checks that before calling. A missing kerning table or a failed lookup counts as no
  // adjustment.
  float kerning(uint32_t left, uint32_t right) const {
    if (!FT_HAS_KERNING(face)) return 0;
    FT_Vector k{};
    if (FT_Get_Kerning(face, left, right, FT_KERNING_UNSCALED, &k) != 0) return 0;
    return static_cast<float>(k.x) / units_per_em;
  }
};

namespace {
struct Registry {
  FT_Library lib = nullptr;
  // Held by pointer so that growing the vector leaves every FaceInfo at its address.
  std::vector<std::unique_ptr<FaceInfo>> faces;
  std::unordered_map<std::string, Size> measures;
  Registry() { FT_Init_FreeType(&lib); }
  // Faces and the library live as long as the process: cairo may hold glyph caches of them.
  // Only this bookkeeping goes when the library is unloaded (a plug-in), so unloads leak nothing
  // of ours.
};
Registry& registry() {
  static Registry r;
  return r;
}

constexpr char32_t kIconArrow = 0xE800;
constexpr char32_t kArrowSubstitute = 0x25BE;  // ▾, a small down-pointing triangle

// The lowest score wins: weight distance, plus 1000 when the slant differs. Asking for 700 italic,
// a 400 italic scores 300 and beats a 700 upright at 1000. Ties go to the face loaded first, and
// an unknown family gives null.
const FaceInfo* best_in_family(const std::string& family, uint16_t weight, bool italic) {
  const FaceInfo* best = nullptr;
  int best_score = 1 << 30;
  for (auto& f : registry().faces) {
    if (f->family != family) continue;
    int score = std::abs(static_cast<int>(f->weight) - static_cast<int>(weight)) + (f->italic != italic ? 1000 : 0);
    if (score < best_score) {
      best_score = score;
      best = f.get();
    }
  }
  return best;
}
}  // namespace

// Decodes one codepoint at i and moves i past it; i must be below s.size(). It moves at least one
// byte even on bad input, so a caller's loop always ends.
char32_t next_codepoint(std::string_view s, size_t& i) {
  auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](size_t k) -> int {
    if (i + k >= s.size()) return -1;
    auto c = static_cast<unsigned char>(s[i + k]);
    return (c & 0xC0) == 0x80 ? (c & 0x3F) : -1;
  };
  if (b0 < 0x80) { i += 1; return b0; }
  int n = (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : (b0 & 0xF8) == 0xF0 ? 3 : 0;
  if (n == 0) { i += 1; return 0xFFFD; }
  // The shift keeps just the lead byte's payload bits: 0x1F, 0x0F or 0x07. For E2 96 BE, the lead
  // gives 2, then 0x16 and 0x3E are shifted in, making 0x25BE.
  char32_t cp = b0 & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    int c = cont(k);
    // A broken or cut-off sequence consumes only its lead byte, so a valid character right after
    // it is still decoded.
    if (c < 0) { i += 1; return 0xFFFD; }
    cp = (cp << 6) | static_cast<char32_t>(c);
  }
  i += n + 1;
  // Smallest value that needs each sequence length. C0 80 decodes to 0, below 0x80, so this
  // overlong form becomes U+FFFD, with both bytes consumed.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

Size ShapedText::bounds() const {
  float w = 0;
  for (auto& l : lines) w = std::max(w, l.width);
  // Text without lines still takes up the height of one.
  return {w, line_height * static_cast<float>(std::max<size_t>(1, lines.size()))};
}

FontSystem& FontSystem::instance() {
  static FontSystem fs;
  return fs;
}

// The built-in face is marked as fallback and kept out of first_family_, so the first font loaded
// afterwards becomes the implicit default family.
FontSystem::FontSystem() {
  load(fonts::dejavu_sans());
  registry().faces.back()->fallback = true;
  first_family_.clear();
}

size_t FontSystem::face_count() const { return registry().faces.size(); }

// Registers the first face in the blob. FreeType reads from the caller's memory without copying
// it, so the bytes must stay valid as long as the face does. Repeats are recognised by address,
// not content, and report success.
bool FontSystem::load(FontBlob blob) {
  auto& reg = registry();
  if (!blob.data || blob.size == 0) return false;
  for (auto& f : reg.faces)
    if (f->data == blob.data) return true;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(reg.lib, blob.data, static_cast<FT_Long>(blob.size), 0, &face) != 0) return false;
  auto info = std::make_unique<FaceInfo>();
  info->face = face;
  info->data = blob.data;
  info->family = face->family_name ? face->family_name : "";
  info->italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  // The numeric weight from the OS/2 table is preferred; when the table is absent or holds zero,
  // the bold flag decides between 700 and 400.
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->usWeightClass)
    info->weight = os2->usWeightClass;
  else
    info->weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
  info->units_per_em = face->units_per_EM ? face->units_per_EM : 1000;
  info->ascent = static_cast<float>(face->ascender) / info->units_per_em;
  // FreeType's descender is normally negative, below the baseline; the sign is flipped so descent
  // is a positive distance.
  info->descent = -static_cast<float>(face->descender) / info->units_per_em;
  // Unhinted outlines and metrics: the layout is the same at every scale.
  info->cairo = cairo_ft_font_face_create_for_ft_face(face, FT_LOAD_NO_HINTING);
  if (first_family_.empty() && reg.faces.size() > 0) first_family_ = info->family;
  reg.faces.push_back(std::move(info));
  // A new face can change which face a font resolves to, so sizes measured earlier may no longer
  // hold.
  reg.measures.clear();
  return true;
}

// Tries the requested family, then the default font's, then the first loaded one, and finally the
// first registered face, so the result is never null once the constructor has run.
const FaceInfo* FontSystem::primary_face(const Font& font) {
  std::string family = !font.family.empty() ? font.family
                       : !default_font_.family.empty() ? default_font_.family
                                                       : first_family_;
  auto weight = static_cast<uint16_t>(font.weight);
  bool italic = font.style == FontStyle::Italic;
  if (auto* f = best_in_family(family, weight, italic)) return f;
  if (!default_font_.family.empty())
    if (auto* f = best_in_family(default_font_.family, weight, italic)) return f;
  if (auto* f = best_in_family(first_family_, weight, italic)) return f;
  return registry().faces.front().get();
}

// Searches from the closest match outward: the primary face, its family in regular style, the
// default font, fallback faces, then every face in load order. Index 0 means the face lacks the
// character.
const FaceInfo* FontSystem::face_for(const Font& font, char32_t cp, uint32_t& glyph_index) {
  auto try_face = [&](const FaceInfo* f) {
    if (!f) return false;
    glyph_index = FT_Get_Char_Index(f->face, cp);
    return glyph_index != 0;
  };
  const FaceInfo* primary = primary_face(font);
  if (try_face(primary)) return primary;
  Font regular = font;
  regular.weight = Weight::Normal;
  regular.style = FontStyle::Normal;
  if (const FaceInfo* f = primary_face(regular); f != primary && try_face(f)) return f;
  Font def = default_font_;
  if (const FaceInfo* f = primary_face(def); try_face(f)) return f;
  for (auto& f : registry().faces)
    if (f->fallback && try_face(f.get())) return f.get();
  for (auto& f : registry().faces)
    if (try_face(f.get())) return f.get();
  // Recurses at most once, because the substitute is a different codepoint.
  if (cp == kIconArrow) return face_for(font, kArrowSubstitute, glyph_index);
  glyph_index = 0;  // .notdef of the primary face
  return primary;
}

// Lays out one glyph per codepoint, left to right. Empty text gives one empty line, and a trailing
// newline adds one more, so there is always at least one line.
ShapedText FontSystem::shape(std::string_view text, const Font& font, float size, float line_height,
                             float max_width, Wrapping wrapping) {
  ShapedText out;
  out.size = size;
  out.line_height = line_height * size;
  const FaceInfo* primary = primary_face(font);
  out.ascent = primary->ascent * size;
  out.descent = primary->descent * size;
  bool wrap = wrapping == Wrapping::Word && std::isfinite(max_width);

  TextLine line;
  float pen = 0;
  const FaceInfo* prev_face = nullptr;
  uint32_t prev_glyph = 0;
  size_t break_glyph = 0;      // index of the first glyph after the last space, 0 = none
  float break_width = 0;       // line width before that space
  // Closes the current line at byte end and starts the next there. Clearing prev_face stops
  // kerning across the break.
  auto finish = [&](size_t end) {
    line.end = end;
    if (line.width < pen) line.width = pen;
    out.lines.push_back(std::move(line));
    line = TextLine{};
    line.begin = end;
    pen = 0;
    prev_face = nullptr;
    break_glyph = 0;
  };
  size_t i = 0;
  while (i < text.size()) {
    size_t at = i;
    char32_t cp = next_codepoint(text, i);
    if (cp == '\n') {
      line.width = pen;
      finish(at);
      // Skips the newline byte, which belongs to neither line.
      line.begin = i;
      continue;
    }
    uint32_t gi = 0;
    const FaceInfo* face = face_for(font, cp, gi);
    float adv = face->advance(gi) * size;
    float kern = (face == prev_face) ? face->kerning(prev_glyph, gi) * size : 0;
    // A space never triggers a break, so it may hang past max_width, and an empty line accepts any
    // glyph, however wide.
    if (wrap && cp != ' ' && !line.glyphs.empty() && pen + kern + adv > max_width) {
      if (break_glyph > 0 && break_glyph < line.glyphs.size() + 1) {
        // Move the current word to a new line.
        std::vector<PositionedGlyph> carry(line.glyphs.begin() + static_cast<long>(break_glyph), line.glyphs.end());
        line.glyphs.resize(break_glyph);
        float shift = carry.empty() ? pen : carry.front().x;
        size_t carry_begin = carry.empty() ? at : carry.front().byte;
        // With advances of 10 and max_width 45, "ab cd" overflows at d. The glyph c, at x 30, is
        // carried over and moved to 0, the pen resumes at 10, and the first line's width is 20,
        // without its space.
        float carried_pen = pen - shift;
        line.width = break_width;
        pen = 0;
        finish(carry_begin);
        for (auto& g : carry) { g.x -= shift; line.glyphs.push_back(g); }
        pen = carried_pen;
        kern = 0;
      } else {
        // No space on this line to break at, so the word itself is split before this glyph.
        line.width = pen;
        finish(at);
        kern = 0;
      }
    }
    pen += kern;
    line.glyphs.push_back({gi, pen, face, static_cast<uint32_t>(at)});
    pen += adv;
    prev_face = face;
    prev_glyph = gi;
    if (cp == ' ') {
      break_glyph = line.glyphs.size();
      break_width = line.glyphs.back().x;
    }
    line.width = pen;
  }
  line.width = pen;
  finish(text.size());
  return out;
}

Size FontSystem::measure(std::string_view text, const Font& font, float size, float line_height,
                         float max_width, Wrapping wrapping) {
  auto& cache = registry().measures;
  // The key has to cover every argument that shape receives, or two different layouts would share
  // one entry.
  std::string key(text);
  key += '\x1f';
  key += font.family;
  // The numbers' bytes, not their text: exact, and free of the process's locale.
  const float nums[3] = {size, line_height, max_width};
  const uint16_t codes[4] = {static_cast<uint16_t>(font.weight), static_cast<uint16_t>(font.stretch),
                             static_cast<uint16_t>(font.style), static_cast<uint16_t>(wrapping)};
  key += '\x1f';
  key.append(reinterpret_cast<const char*>(nums), sizeof nums);
  key.append(reinterpret_cast<const char*>(codes), sizeof codes);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  Size s = shape(text, font, size, line_height, max_width, wrapping).bounds();
  // Dropping everything at once bounds memory without tracking use; the entry just computed is
  // added afterwards.
  if (cache.size() > 4096) cache.clear();
  cache.emplace(std::move(key), s);
  return s;
}

// Box of the drawn outlines on the first line, which differs from the advance box that measure
// returns. Blank text gives nothing.
std::optional<Rect> FontSystem::ink_bounds(std::string_view text, const Font& font, float size,
                                           float line_height) {
  const ShapedText st = shape(text, font, size, line_height, kInf(), Wrapping::None);
  if (st.lines.empty()) return std::nullopt;
  const float baseline = st.baseline_offset();
  float x0 = kInf(), y0 = kInf(), x1 = -kInf(), y1 = -kInf();
  for (const PositionedGlyph& g : st.lines.front().glyphs) {
    const std::optional<FT_BBox> box = g.face->outline_box(g.index);
    if (!box) continue;
    const float k = size / g.face->units_per_em;
    x0 = std::min(x0, g.x + static_cast<float>(box->xMin) * k);
    x1 = std::max(x1, g.x + static_cast<float>(box->xMax) * k);
    // Font units point up while layout y points down, so yMax yields the top edge. At size 20, em
    // 1000 and baseline 18, a yMax of 700 lands at 4 and a yMin of -200 at 22.
    y0 = std::min(y0, baseline - static_cast<float>(box->yMax) * k);
    y1 = std::max(y1, baseline - static_cast<float>(box->yMin) * k);
  }
  // With no outline found the limits are still infinite and inverted, so this test catches that
  // case too.
  if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
  return Rect(x0, y0, x1 - x0, y1 - y0);
}

std::optional<Rect> text_ink_box(const TextRun& run, Point anchor) {
  auto& fs = FontSystem::instance();
  const std::optional<Rect> ink = fs.ink_bounds(run.content, run.font, run.size, run.line_height);
  if (!ink) return std::nullopt;
  // The line's place as draw_text gives it: its advance width across, its line box down.
  const ShapedText st = fs.shape(run.content, run.font, run.size, run.line_height, FontSystem::kInf(), Wrapping::None);
  const float width = st.lines.empty() ? 0.0f : st.lines.front().width;
  const float height = st.line_height;
  // The anchor is the left edge, middle or right edge of the advance width: centred at 300 with
  // width 100, the line starts at 250. The ink offset is added only afterwards, so alignment
  // ignores side bearings.
  const float left = run.align_x == HAlign::Left     ? anchor.x
                     : run.align_x == HAlign::Center ? anchor.x - width / 2
                                                     : anchor.x - width;
  const float top = run.align_y == VAlign::Top      ? anchor.y
                    : run.align_y == VAlign::Center ? anchor.y - height / 2
                                                    : anchor.y - height;
  return Rect(left + ink->x, top + ink->y, ink->width, ink->height);
}

// Returns one x for each byte offset, plus the line width at the end. Only the first line is read,
// so the text should hold no newline. The line height passed to shape has no effect on x.
std::vector<float> FontSystem::caret_positions(std::string_view text, const Font& font, float size) {
  ShapedText st = shape(text, font, size, 1.3f, kInf(), Wrapping::None);
  std::vector<float> out(text.size() + 1, 0);
  const auto& glyphs = st.lines.empty() ? std::vector<PositionedGlyph>{} : st.lines.front().glyphs;
  float width = st.lines.empty() ? 0 : st.lines.front().width;
  size_t g = 0;
  for (size_t b = 0; b <= text.size(); ++b) {
    while (g < glyphs.size() && glyphs[g].byte < b) ++g;
    if (b == text.size()) out[b] = width;
    else if (g < glyphs.size() && glyphs[g].byte == b) out[b] = glyphs[g].x;
    else out[b] = g > 0 ? glyphs[g - 1].x : 0;  // inside a multi-byte character
  }
  return out;
}

// Hands out the stored cairo_font_face_t pointer without adding a reference, so the caller must
// not destroy it.
void* FontSystem::cairo_face(const FaceInfo* face) { return face->cairo; }
std::string FontSystem::family_of(const FaceInfo* face) { return face->family; }
uint16_t FontSystem::weight_of(const FaceInfo* face) { return face->weight; }

}  // namespace ui
