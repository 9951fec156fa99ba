#pragma once
// The Unicode text rules of the preset search: full lower-case mapping and white space, on UTF-8.
// Bytes that are not valid UTF-8 pass through unchanged and count as no white space.
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// Every code point replaced by its lower-case mapping (U+0130 becomes "i" and U+0307). A capital
// sigma always becomes U+03C3: the word-final form would only keep a search for "σ" from finding
// the end of a word.
std::string lower_case_utf8(std::string_view text);
char32_t lower_case(char32_t c);

// The White_Space property.
bool is_white_space(char32_t c);
// The non-empty pieces between runs of white space.
std::vector<std::string_view> split_white_space(std::string_view text);
// Without leading and trailing white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace dravik
