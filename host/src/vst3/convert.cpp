/*
 * Converts text between std::string_view or std::string and the fixed-size char and UTF-16 fields
 * of the records. The two writers reserve one unit for the terminator and zero the rest, so no old
 * bytes stay in a field; the reader stops at a zero or at its limit.
 */
#include "vst3/convert.hpp"

#include <cstdint>
#include <cstring>

#include "host/utf8.hpp"

namespace host::vst3 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

void copy_text(char* dst, size_t capacity, std::string_view src) {
  if (dst == nullptr || capacity == 0) return;
  // "abé" is 4 bytes; with capacity 4, n starts at 3, lands on the second byte of é and steps back
  // to 2, leaving "ab".
  size_t n = src.size() < capacity - 1 ? src.size() : capacity - 1;
  // Step back over continuation bytes so a cut lands on a sequence start.
  if (n < src.size()) {
    while (n > 0 && (static_cast<uint8_t>(src[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(dst, src.data(), n);
  std::memset(dst + n, 0, capacity - n);
}

void utf8_to_utf16(std::string_view src, char16_t* dst, size_t capacity) {
  if (dst == nullptr || capacity == 0) return;
  size_t out = 0;
  size_t pos = 0;
  while (pos < src.size()) {
    const Utf8Decoded d = decode_utf8(src, pos);
    pos += d.length;
    const char32_t cp = d.valid ? d.code_point : kReplacement;
    const size_t units = cp >= 0x10000 ? 2 : 1;
    // A pair that would fit only by half is dropped whole, and the text ends there.
    if (out + units > capacity - 1) break;
    if (units == 2) {
      const char32_t v = cp - 0x10000;
      // U+1F600 gives v = 0xF600, hence 0xD83D here and 0xDE00 next.
      dst[out++] = static_cast<char16_t>(0xD800 + (v >> 10));
      dst[out++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      dst[out++] = static_cast<char16_t>(cp);
    }
  }
  for (size_t i = out; i < capacity; ++i) dst[i] = 0;
}

std::string utf16_to_utf8(const char16_t* src, size_t max_units) {
  std::string out;
  if (src == nullptr) return out;
  size_t i = 0;
  while (i < max_units && src[i] != 0) {
    const char16_t u = src[i++];
    char32_t cp = u;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i < max_units && src[i] >= 0xDC00 && src[i] <= 0xDFFF) {
        cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (src[i] - 0xDC00);
        ++i;
      } else {
        // The unit after the lone high surrogate is not consumed, so the next round decodes it on
        // its own.
        cp = kReplacement;
      }
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      cp = kReplacement;
    }
    append_utf8(out, cp);
  }
  return out;
}

}  // namespace host::vst3
