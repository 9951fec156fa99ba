#include "vst3/convert.hpp"

#include <cstdint>
#include <cstring>

namespace host::vst3 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[pos]; advances pos past it (one byte for a malformed sequence).
char32_t decode_utf8(std::string_view text, size_t& pos) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  if (pos + len > text.size()) {
    ++pos;
    return kReplacement;
  }
  for (size_t i = 1; i < len; ++i) {
    const uint8_t b = byte(pos + i);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += len;
  return cp;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

void copy_text(char* dst, size_t capacity, std::string_view src) {
  if (dst == nullptr || capacity == 0) return;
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
    const char32_t cp = decode_utf8(src, pos);
    const size_t units = cp >= 0x10000 ? 2 : 1;
    if (out + units > capacity - 1) break;
    if (units == 2) {
      const char32_t v = cp - 0x10000;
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
