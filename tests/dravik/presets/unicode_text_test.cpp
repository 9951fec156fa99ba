// Lower-casing and white space of the preset search, on UTF-8.
#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>
#include <locale.h>
#include <string>
#include <vector>

#include "dravik/src/presets/unicode_text.hpp"

using namespace dravik;

TEST(UnicodeText, LowerCaseTable) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Results can differ in length from their input: the Kelvin sign shrinks from three bytes to
  // one, and U+0130 grows from two to three. Broken bytes are copied while valid letters around
  // them are still lowered. The literals are split after \xFF because a hex escape would otherwise
  // take the following C as another digit.
  const Case cases[] = {
      {"", ""},
      {"AIR Drone 64", "air drone 64"},
      {"\u00C0\u00C9\u00CE\u00D5\u00DC\u00DE", "\u00E0\u00E9\u00EE\u00F5\u00FC\u00FE"},  // Latin-1
      {"\u00D7\u00F7\u00DF", "\u00D7\u00F7\u00DF"},                                      // signs and sharp s stay
      {"\u0100\u0101\u0178", "\u0101\u0101\u00FF"},                                      // Latin Extended
      {"\u01C4\u01C5\u01C6", "\u01C6\u01C6\u01C6"},                                      // DŽ, Dž, dž
      {"\u0391\u0392\u0393\u03A3\u03A9", "\u03B1\u03B2\u03B3\u03C3\u03C9"},              // Greek
      {"\u0414\u0420\u041E\u041D \u0401", "\u0434\u0440\u043E\u043D \u0451"},            // Cyrillic
      {"\u0130", "i\u0307"},                                                             // dotted capital I
      {"\u212Aoto", "koto"},                                                             // Kelvin sign
      {"\u212B", "\u00E5"},                                                              // Angstrom sign
      {"\u1E9E", "\u00DF"},                                                              // capital sharp s
      {"\uFF21\uFF3A", "\uFF41\uFF5A"},                                                  // full-width
      {"\U00010400\U00010427", "\U00010428\U0001044F"},                                  // Deseret
      {"\u6F22\u5B57 \u3042", "\u6F22\u5B57 \u3042"},                                    // no case
      {"A\xC3(B\xFF" "C\xE2\x82", "a\xC3(b\xFF" "c\xE2\x82"},                            // broken UTF-8 kept
      {"\xC0\x81Z\xED\xA0\x80", "\xC0\x81z\xED\xA0\x80"},                                // overlong, surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(lower_case_utf8(c.in), c.out) << c.in;
}

// Every one-code-point mapping against the C library's own Unicode tables, where it has them.
TEST(UnicodeText, LowerCaseAgreesWithTheCLibraryOverAllCodePoints) {
  // The locale object is passed explicitly to towlower_l, so the locale of the process is left as
  // it was.
  locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (loc == static_cast<locale_t>(0)) GTEST_SKIP() << "no C.UTF-8 locale";
  std::vector<unsigned> differ;
  for (char32_t c = 0; c < 0x110000; ++c) {
    // Surrogates are not characters, and U+0130 lowers to two code points, which a function
    // returning a single one cannot express.
    if ((c >= 0xD800 && c <= 0xDFFF) || c == 0x0130) continue;
    const auto want = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc));
    if (lower_case(c) != want) differ.push_back(static_cast<unsigned>(c));
  }
  // Released before the check, since nothing below needs it.
  freelocale(loc);
  // The message after the macro is evaluated only on failure, so front() is never called on an
  // empty vector.
  EXPECT_TRUE(differ.empty()) << differ.size() << " differ, first U+" << std::hex << differ.front();
}

TEST(UnicodeText, WhiteSpaceProperty) {
  for (char32_t c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A, 0x2028, 0x2029,
                     0x202F, 0x205F, 0x3000})
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  // Several of these sit right beside real white space, such as 0x08 and 0x0E around the range
  // 0x09 to 0x0D, and would catch a range that is one too wide.
  for (char32_t c : {0x00, 0x08, 0x0E, 0x1F, 0x21, 0x84, 0x180E, 0x200B, 0x200C, 0x2060, 0xFEFF, 0x3001, 0x61})
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(UnicodeText, SplitAndTrim) {
  struct Case {
    const char* in;
    std::vector<std::string> pieces;
    const char* trimmed;
  };
  // Splitting drops empty pieces, so runs of white space and blank input add nothing. Trimming
  // cuts only the ends and leaves inner runs as they are. A lone byte A0 is not the UTF-8 form of
  // U+00A0, which is C2 A0, and so stays part of the word.
  const std::vector<Case> cases = {
      {"", {}, ""},
      {"   \t\n", {}, ""},
      {"\u00A0\u2003\u3000", {}, ""},
      {"drone", {"drone"}, "drone"},
      {"DRONE    air", {"DRONE", "air"}, "DRONE    air"},
      {"\t drone \r\n air \v", {"drone", "air"}, "drone \r\n air"},
      {"a\u00A0b\u2028c\u3000d", {"a", "b", "c", "d"}, "a\u00A0b\u2028c\u3000d"},
      {"\u2003caf\u00E9\u2003", {"caf\u00E9"}, "caf\u00E9"},
      {"air\u200Bdrone", {"air\u200Bdrone"}, "air\u200Bdrone"},  // zero width space is no white space
      {" \xA0x ", {"\xA0x"}, "\xA0x"},                           // a stray byte is no white space
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    // Each piece is copied into a std::string so that the result can be compared with the expected
    // vector.
    for (const auto piece : split_white_space(c.in)) got.emplace_back(piece);
    EXPECT_EQ(got, c.pieces) << c.in;
    EXPECT_EQ(trim_white_space(c.in), c.trimmed) << c.in;
  }
}
