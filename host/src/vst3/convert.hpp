#pragma once
// Text conversions for the VST3 records: fixed-size 8-bit fields and UTF-16 strings.
#include <cstddef>
#include <string>
#include <string_view>

namespace host::vst3 {

// Copies text into a fixed char field, cut to capacity - 1 bytes, NUL-terminated and zero-filled.
// A cut never splits a UTF-8 sequence.
void copy_text(char* dst, size_t capacity, std::string_view src);

// UTF-8 to UTF-16 into a fixed field (String128 and the like): cut at a whole code point to
// capacity - 1 units, NUL-terminated and zero-filled. Malformed bytes become U+FFFD.
void utf8_to_utf16(std::string_view src, char16_t* dst, size_t capacity);

// UTF-16 up to the first NUL, or at most max_units units, to UTF-8. Unpaired surrogates become
// U+FFFD. A null pointer gives the empty text.
std::string utf16_to_utf8(const char16_t* src, size_t max_units);

}  // namespace host::vst3
