/*
 * Tests font lookup, shaping, measuring, UTF-8 decoding and caret placement against the shared
 * FontSystem. The fixture applies the probe settings before each test, which makes a fixed set of
 * Geist and Geist Mono weights available, and expected faces depend on that set. Widths are mostly
 * compared with other measured widths rather than with constants, so the checks rest on relations
 * between results. Text positions are byte offsets, not character counts, which matters wherever a
 * string holds non-ASCII characters.
 */
#include <gtest/gtest.h>

#include "probe.hpp"
#include "ui/text.hpp"

using namespace ui;

namespace {

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override { apply_settings(probe::test_settings()); }
  // Bound to the single shared instance when the fixture is constructed, before SetUp runs. Faces
  // loaded by one test can still be there in the next, so tests should compare counts and not
  // assume an empty system.
  FontSystem& fs = FontSystem::instance();
  Font geist = Font::with_family("Geist");
  Font mono = Font::with_family("Geist Mono");
};

TEST_F(TextTest, FacesResolveByFamilyAndWeight) {
  struct Case {
    Font font;
    const char* family;
    uint16_t weight;
  };
  // The settings load Geist at 400, 500 and 600 but Geist Mono only at 400 and 500. Semibold
  // therefore gives 600 for the first and 500 for the second, and an unknown family ends at the
  // default font.
  const Case cases[] = {
      {Font{}, "Geist", 400},  // the default font
      {Font::with_family("Geist", Weight::Medium), "Geist", 500},
      {Font::with_family("Geist", Weight::Semibold), "Geist", 600},
      {Font::with_family("Geist", Weight::Bold), "Geist", 600},  // nearest weight
      {Font::with_family("Geist Mono", Weight::Medium), "Geist Mono", 500},
      {Font::with_family("Geist Mono", Weight::Semibold), "Geist Mono", 500},
      {Font::with_family("No Such Family"), "Geist", 400},
  };
  for (const auto& c : cases) {
    const FaceInfo* f = fs.primary_face(c.font);
    EXPECT_EQ(FontSystem::family_of(f), c.family) << c.font.family << " " << int(c.font.weight);
    EXPECT_EQ(FontSystem::weight_of(f), c.weight) << c.font.family << " " << int(c.font.weight);
  }
}

TEST_F(TextTest, MissingGlyphsFallBackToDejaVu) {
  uint32_t gi = 0;
  EXPECT_EQ(FontSystem::family_of(fs.face_for(geist, U'A', gi)), "Geist");
  // The glyph index is written by face_for, and index 0 is a font's missing-glyph slot, so a
  // nonzero value shows that the face really has the character.
  EXPECT_NE(gi, 0u);
  for (char32_t cp : {U'×', U'→', U'—', U'‹', U'±', U'…', U'↓', U'°', U'−'}) {
    EXPECT_EQ(FontSystem::family_of(fs.face_for(geist, cp, gi)), "Geist") << uint32_t(cp);
    EXPECT_NE(gi, 0u);
  }
  EXPECT_EQ(FontSystem::family_of(fs.face_for(geist, U'⠿', gi)), "DejaVu Sans");
  EXPECT_NE(gi, 0u);
  // The icon font's arrow has a stand-in glyph.
  fs.face_for(geist, 0xE800, gi);
  EXPECT_NE(gi, 0u);
}

TEST_F(TextTest, MeasurementTable) {
  struct Case {
    const char* text;
    float max_width;
    size_t lines;
  };
  const Case cases[] = {
      {"", FontSystem::kInf(), 1},
      {"one line", FontSystem::kInf(), 1},
      {"two\nlines", FontSystem::kInf(), 2},
      {"trailing newline\n", FontSystem::kInf(), 2},
      {"alpha beta gamma", 60, 3},
  };
  for (const auto& c : cases) {
    ShapedText st = fs.shape(c.text, geist, 16, 1.3f, c.max_width, Wrapping::Word);
    EXPECT_EQ(st.lines.size(), c.lines) << c.text;
    Size s = fs.measure(c.text, geist, 16, 1.3f, c.max_width);
    EXPECT_FLOAT_EQ(s.height, 16 * 1.3f * c.lines) << c.text;
    if (std::isfinite(c.max_width) && c.lines > 1) {
      // The extra 16 leaves room for a space that stays at the end of a wrapped line and may pass
      // the limit.
      for (auto& l : st.lines) EXPECT_LE(l.width, c.max_width + 16) << c.text;
    }
  }
  EXPECT_FLOAT_EQ(fs.measure("", geist, 16, 1.3f).width, 0);
  // A word wider than the limit is broken between characters, each line within the limit.
  float word = fs.measure("unbreakableword", geist, 16, 1.3f).width;
  // A limit of 0.6 of the word's width needs two lines. The glyph counts must add up to the word's
  // 15 letters, so the break neither loses nor repeats one.
  ShapedText st = fs.shape("unbreakableword", geist, 16, 1.3f, word * 0.6f, Wrapping::Word);
  ASSERT_EQ(st.lines.size(), 2u);
  for (auto& l : st.lines) EXPECT_LE(l.width, word * 0.6f);
  EXPECT_EQ(st.lines[0].glyphs.size() + st.lines[1].glyphs.size(), 15u);
}

TEST_F(TextTest, WidthScalesWithSizeAndMonoIsMonospaced) {
  float w10 = fs.measure("Resonator 440 Hz", geist, 10, 1.3f).width;
  float w20 = fs.measure("Resonator 440 Hz", geist, 20, 1.3f).width;
  EXPECT_GT(w10, 40);
  EXPECT_NEAR(w20, 2 * w10, 1e-3);  // unhinted: the same layout at any size
  float narrow = fs.measure("iiii", mono, 12, 1.3f).width;
  float wide = fs.measure("MMMM", mono, 12, 1.3f).width;
  EXPECT_FLOAT_EQ(narrow, wide);
  EXPECT_LT(fs.measure("iiii", geist, 12, 1.3f).width, fs.measure("MMMM", geist, 12, 1.3f).width);
  EXPECT_GT(fs.measure("Medium", Font::with_family("Geist", Weight::Semibold), 16, 1.3f).width,
            fs.measure("Medium", geist, 16, 1.3f).width * 0.99f);
}

TEST_F(TextTest, WrappedLinesKeepWordsWhole) {
  ShapedText st = fs.shape("ab cd ef", geist, 16, 1.3f, fs.measure("ab cd", geist, 16, 1.3f).width + 1, Wrapping::Word);
  ASSERT_EQ(st.lines.size(), 2u);
  EXPECT_EQ(st.lines[0].glyphs.size(), 6u);  // "ab cd " (the space stays on the first line)
  // The second line begins at byte 6 of the source, right after the space, while its glyph
  // positions start again from 0.
  EXPECT_EQ(st.lines[1].begin, 6u);
  EXPECT_FLOAT_EQ(st.lines[1].glyphs.front().x, 0);
}

TEST_F(TextTest, Utf8DecodingIsSafe) {
  struct Case {
    std::string bytes;
    std::vector<char32_t> cps;
  };
  // A truncated sequence gives one replacement for each of its bytes, so E2 A0 yields two. The
  // overlong form and the surrogate are complete sequences, and each is consumed whole for a
  // single replacement.
  const Case cases[] = {
      {"a\xC3\xA9", {U'a', U'é'}},
      {"\xE2\xA0\xBF", {U'⠿'}},
      {"\xC3", {0xFFFD}},                 // truncated
      {"\xE2\xA0", {0xFFFD, 0xFFFD}},     // truncated in the middle
      {"\xC0\xAF", {0xFFFD}},             // overlong
      {"\xED\xA0\x80", {0xFFFD}},         // a surrogate
      {"\xFF", {0xFFFD}},
  };
  for (const auto& c : cases) {
    std::vector<char32_t> got;
    size_t i = 0;
    while (i < c.bytes.size()) got.push_back(next_codepoint(c.bytes, i));
    // The index must stop exactly at the end; running past it on a truncated sequence would mean
    // reading beyond the string.
    EXPECT_EQ(i, c.bytes.size());
    EXPECT_EQ(got, c.cps) << testing::PrintToString(c.bytes);
  }
  // Shaping invalid text draws replacement glyphs instead of failing.
  EXPECT_GT(fs.measure("\xFF\xFE", geist, 16, 1.3f).width, 0);
}

TEST_F(TextTest, CaretPositionsRiseAcrossTheText) {
  std::string s = "aé b";
  auto pos = fs.caret_positions(s, geist, 16);
  // There is one position for each byte offset plus one for the end: "aé b" is 5 bytes, because é
  // takes two, and so has 6 positions.
  ASSERT_EQ(pos.size(), s.size() + 1);
  EXPECT_EQ(pos[0], 0);
  EXPECT_EQ(pos[1], pos[2]);  // inside "é" maps to its start
  for (size_t i = 1; i < pos.size(); ++i) EXPECT_GE(pos[i], pos[i - 1]);
  EXPECT_FLOAT_EQ(pos.back(), fs.measure(s, geist, 16, 1.3f).width);
  // Positions left of the text or beyond its end are clamped to the first and last offsets.
  EXPECT_EQ(caret_at(s, geist, 16, -5), 0u);
  EXPECT_EQ(caret_at(s, geist, 16, 1000), s.size());
}

TEST_F(TextTest, LoadingRejectsGarbageAndIgnoresRepeats) {
  size_t before = fs.face_count();
  static const unsigned char kJunk[64] = {1, 2, 3};
  EXPECT_FALSE(fs.load({kJunk, sizeof kJunk}));
  EXPECT_FALSE(fs.load({nullptr, 0}));
  // SetUp has already loaded this font, so a repeat reports success but must not add a face. The
  // count was taken after SetUp, so it includes it.
  EXPECT_TRUE(fs.load(fonts::geist_regular()));
  EXPECT_EQ(fs.face_count(), before);
}

}  // namespace
