/*
 * Walks UTF-8 text one decoded code point at a time, stepping by the length the decoder reports,
 * to lower-case it or cut it at white space. Lower-casing builds a new string from a table of code
 * point runs. Splitting and trimming return views into the caller's text, which must outlive them.
 */
#include "dravik/src/presets/unicode_text.hpp"

#include <algorithm>
#include <cstdint>

#include "dravik/src/presets/unicode_lower_table.hpp"
#include "host/utf8.hpp"

namespace dravik {

char32_t lower_case(char32_t c) {
  using unicode_detail::kLowerRuns;
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  // The last run starting at or before c.
  auto it = std::upper_bound(kLowerRuns.begin(), kLowerRuns.end(), c,
                             [](char32_t v, const unicode_detail::LowerRun& r) { return v < r.first; });
  // The search needs the runs sorted by first; a code point before the first run has no
  // predecessor to step back to.
  if (it == kLowerRuns.begin()) return c;
  --it;
  // In a run from 0x100 with step 2, 0x102 is shifted by delta, while 0x101 falls between steps
  // and stays unchanged.
  if (c > it->last || (c - it->first) % it->step != 0) return c;
  return static_cast<char32_t>(static_cast<int32_t>(c) + it->delta);
}

std::string lower_case_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const host::Utf8Decoded d = host::decode_utf8(text, i);
    if (!d.valid) {
      out.push_back(text[i]);
    } else if (d.code_point == 0x0130) {
      // Capital I with dot above has the only lower case of two code points.
      out.push_back('i');
      host::append_utf8(out, 0x0307);
    } else {
      host::append_utf8(out, lower_case(d.code_point));
    }
    i += d.length;
  }
  return out;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size();) {
    const host::Utf8Decoded d = host::decode_utf8(text, i);
    if (d.valid && is_white_space(d.code_point)) {
      // For "a", two blanks and "b", the second blank finds i equal to start, so no empty piece is
      // added.
      if (i > start) pieces.push_back(text.substr(start, i - start));
      start = i + d.length;
    }
    i += d.length;
  }
  if (start < text.size()) pieces.push_back(text.substr(start));
  return pieces;
}

std::string_view trim_white_space(std::string_view text) {
  // These starting values cross, so empty or all-blank text fails the final test and gives an
  // empty view.
  std::size_t first = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const host::Utf8Decoded d = host::decode_utf8(text, i);
    if (!(d.valid && is_white_space(d.code_point))) {
      first = std::min(first, i);
      // End moves past each non-blank, so inner blanks stay: " a b " gives first 1, end 4.
      end = i + d.length;
    }
    i += d.length;
  }
  return first < end ? text.substr(first, end - first) : std::string_view{};
}

}  // namespace dravik
