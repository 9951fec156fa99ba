#pragma once
// UTF-8 decoding and encoding, shared by the host layer's text conversions and the product's
// text handling.
#include <cstddef>
#include <string>
#include <string_view>

namespace host {

struct Utf8Decoded {
  char32_t code_point;  // the code point; for an invalid sequence, its first byte's value
  std::size_t length;   // bytes taken: 1 for an invalid sequence
  bool valid;
};

// Decodes the sequence starting at text[pos] (pos < text.size()). Overlong forms, surrogates,
// values past U+10FFFF, truncated and stray bytes are invalid and take one byte.
Utf8Decoded decode_utf8(std::string_view text, std::size_t pos);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace host
