/*
 * Turns values into display text and typed text back into numbers through to_chars and from_chars,
 * so the locale plays no part. The fmt_ functions return closures that keep the number of
 * decimals. The parsers trim, cut off a unit suffix and hand the rest to parse_decimal_double,
 * which refuses anything but one complete finite number. No state is shared between calls.
 */
#include "host/formatters.hpp"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <system_error>

namespace host {
namespace {

bool ends_with_icase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         iequals_ascii(text.substr(text.size() - suffix.size()), suffix);
}

// Double to float without the undefined behaviour of an out-of-range conversion.
float to_float_saturating(double v) {
  // An infinity passes through and a finite excess stops at the limit, so 1e39 becomes FLT_MAX.
  // NaN fails both comparisons and is simply converted.
  if (v > FLT_MAX) return v == INFINITY ? INFINITY : FLT_MAX;
  if (v < -FLT_MAX) return v == -INFINITY ? -INFINITY : -FLT_MAX;
  return static_cast<float>(v);
}

}  // namespace

std::string_view trim(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(kSpace);
  return text.substr(first, last - first + 1);
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string format_fixed(double value, int decimals) {
  // Bounds the text: the longest double has 309 digits before the point, so with sign, point and
  // 17 decimals it takes 328 characters and fits the buffer.
  decimals = std::clamp(decimals, 0, 17);
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return "?";
  std::string text(buf, res.ptr);
  // A value that rounds to zero is written without its sign.
  if (!text.empty() && text[0] == '-' &&
      text.find_first_not_of("0.", 1) == std::string::npos) {
    text.erase(0, 1);
  }
  return text;
}

std::optional<double> parse_decimal_double(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text[0] == '+') {
    // from_chars does not accept a leading plus. The second sign is checked because "+-5" would
    // otherwise be read as -5.
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  double v = 0.0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v,
                                   std::chars_format::general);
  // The number must use up the whole text, so "12abc" is refused.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return std::nullopt;
  // from_chars also reads "inf" and "nan".
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<float> parse_decimal(std::string_view text) {
  const auto v = parse_decimal_double(text);
  if (!v) return std::nullopt;
  return static_cast<float>(std::clamp(*v, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
}

std::string float_to_json_text(float value) {
  // JSON has no notation for infinities or NaN.
  if (!std::isfinite(value)) return "null";
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, res.ptr);
  if (text.find_first_of(".eE") == std::string::npos) text += ".0";
  return text;
}

// -100 dB and below is exact silence, and NaN lands there too. -6 dB gives 10^-0.3, about 0.501.
float db_to_gain(float db) { return db > -100.0f ? std::pow(10.0f, db * 0.05f) : 0.0f; }

ValueToText fmt_rounded(int decimals) {
  return [decimals](float v) { return format_fixed(v, decimals); };
}

ValueToText fmt_gain_db(int decimals) {
  return [decimals](float gain) -> std::string {
    if (!(gain > 0.0f)) return "-inf";
    return format_fixed(20.0 * std::log10(static_cast<double>(gain)), decimals);
  };
}

ValueToText fmt_hz_khz(int decimals) {
  return [decimals](float hz) -> std::string {
    const int d = std::clamp(decimals, 0, 9);
    const double scale = std::pow(10.0, d);
    // Rounding comes before the choice of unit: 999.96 at one decimal becomes 1000 and shows as
    // "1.0 kHz", not "1000.0 Hz".
    const double rounded = std::round(static_cast<double>(hz) * scale) / scale;
    if (rounded < 1000.0) return format_fixed(rounded, d) + " Hz";
    return format_fixed(rounded / 1000.0, std::max(d, 1)) + " kHz";
  };
}

std::optional<float> parse_gain_db(std::string_view text) {
  text = trim(text);
  if (ends_with_icase(text, "db")) text = trim(text.substr(0, text.size() - 2));
  // Reads back what fmt_gain_db writes for silence.
  if (iequals_ascii(text, "-inf")) return 0.0f;
  const auto db = parse_decimal(text);
  if (!db) return std::nullopt;
  return db_to_gain(*db);
}

std::optional<float> parse_frequency(std::string_view text) {
  text = trim(text);
  double scale = 1.0;
  // The longest suffix is tried first: "2khz" also ends in "hz", and cutting only that would leave
  // "2k", which does not parse.
  if (ends_with_icase(text, "khz")) {
    text.remove_suffix(3);
    scale = 1000.0;
  } else if (ends_with_icase(text, "hz")) {
    text.remove_suffix(2);
  } else if (ends_with_icase(text, "k")) {
    text.remove_suffix(1);
    scale = 1000.0;
  }
  const auto v = parse_decimal_double(text);
  if (!v) return std::nullopt;
  return to_float_saturating(*v * scale);
}

}  // namespace host
