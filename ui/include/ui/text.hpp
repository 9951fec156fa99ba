// Text from embedded font data: the font system (FreeType faces loaded from memory, chosen by
// family, weight and style, with a per-character fallback chain) and line layout with
// measurement. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/geometry.hpp"
#include "ui/renderer.hpp"

namespace ui {

struct FontBlob {
  const unsigned char* data = nullptr;
  size_t size = 0;
};

struct FaceInfo;  // a loaded face (opaque)

struct PositionedGlyph {
  uint32_t index;   // glyph index in its face
  float x;          // pen position from the line start, logical units
  const FaceInfo* face;
  uint32_t byte;    // offset of its character in the source text
};

struct TextLine {
  std::vector<PositionedGlyph> glyphs;
  float width = 0;
  size_t begin = 0, end = 0;  // byte range in the source text
};

struct ShapedText {
  std::vector<TextLine> lines;
  float size = 16;
  float line_height = 20.8f;  // absolute
  float ascent = 0;           // of the primary face, at this size
  float descent = 0;          // positive downwards
  Size bounds() const;
  // Offset from the top of a line box to the baseline: the face's ascent/descent box is centred
  // in the line box.
  float baseline_offset() const { return (line_height - (ascent + descent)) / 2 + ascent; }
};

class FontSystem {
 public:
  static FontSystem& instance();

  // Registers a face from memory that stays valid for the life of the process (embedded data).
  // Loading the same data twice is a no-op. False when FreeType rejects the data.
  bool load(FontBlob blob);
  void set_default_font(Font font) { default_font_ = std::move(font); }
  const Font& default_font() const { return default_font_; }
  void set_default_size(float size) { default_size_ = size; }
  float default_size() const { return default_size_; }
  size_t face_count() const;

  // The face that draws a font's text, before per-character fallback.
  const FaceInfo* primary_face(const Font& font);
  // The face that has a glyph for cp, following the fallback chain; writes the glyph index.
  const FaceInfo* face_for(const Font& font, char32_t cp, uint32_t& glyph_index);

  ShapedText shape(std::string_view text, const Font& font, float size, float line_height,
                   float max_width, Wrapping wrapping);
  Size measure(std::string_view text, const Font& font, float size, float line_height,
               float max_width = kInf(), Wrapping wrapping = Wrapping::Word);
  // The box the glyphs of one line actually ink (their unhinted outlines, so the same at every
  // scale), relative to the pen start at the top of the line box of that line height: x from the
  // first glyph's origin, y from the top of the box. Nothing when no glyph draws anything (empty
  // text, blanks).
  std::optional<Rect> ink_bounds(std::string_view text, const Font& font, float size, float line_height);
  // Pen x of each byte boundary of a single line, for carets: result[i] = x before byte i.
  std::vector<float> caret_positions(std::string_view text, const Font& font, float size);

  // For the renderer: the cairo font face of a loaded face.
  static void* cairo_face(const FaceInfo* face);
  static std::string family_of(const FaceInfo* face);
  static uint16_t weight_of(const FaceInfo* face);

  static constexpr float kInf() { return __builtin_inff(); }

 private:
  FontSystem();
  std::string first_family_;
  Font default_font_;
  float default_size_ = 16;
};

// Where one line of text drawn with fill_text at `anchor` leaves ink: its ink_bounds placed by
// the run's alignment as the renderer places the line (its size, line height, font and
// alignment are read; the run is taken as one line). Nothing when it draws nothing.
std::optional<Rect> text_ink_box(const TextRun& run, Point anchor);

// Decodes UTF-8; invalid bytes become U+FFFD. Advances i past the character.
char32_t next_codepoint(std::string_view s, size_t& i);

}  // namespace ui
