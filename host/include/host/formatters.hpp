#pragma once
// Value-to-text and text-to-value functions for parameters, and the locale-independent number
// helpers they share. Every number is written with std::to_chars and read with std::from_chars, so
// the process locale never changes a text.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace host {

// Plain value -> text (without the unit, which the parameter appends).
using ValueToText = std::function<std::string(float)>;
// Text -> plain value; no value means the typed text is rejected and the parameter stays as it is.
using TextToValue = std::function<std::optional<float>(std::string_view)>;

// Exactly `decimals` decimals (0..9); a value that rounds to zero is written without a sign.
ValueToText fmt_rounded(int decimals);
// 20 log10(gain) with `decimals` decimals, no "-0"; a gain <= 0 reads "-inf".
ValueToText fmt_gain_db(int decimals);
// Rounded to `decimals`; below 1000 "{v} Hz" with `decimals` decimals, else "{v/1000} kHz" with
// max(decimals, 1) decimals.
ValueToText fmt_hz_khz(int decimals);

// Decibels (optionally followed by "dB" in any case, or "-inf") to a linear gain, 0 at -100 dB or below.
std::optional<float> parse_gain_db(std::string_view text);
// "440", "440 Hz", "2.5k", "2.5 kHz" (units in any case) to Hz.
std::optional<float> parse_frequency(std::string_view text);

// Helpers the formatters share.
std::string format_fixed(double value, int decimals);  // no "-0.00"
// Trimmed decimal number with an optional leading '+' or '-'; finite values only.
std::optional<float> parse_decimal(std::string_view text);
std::optional<double> parse_decimal_double(std::string_view text);
// Shortest text that reads back as the same float, always with a decimal point ("1.0", "0.3",
// "1e-07" keeps its exponent); "null" when not finite. Usable as JSON number text.
std::string float_to_json_text(float value);
std::string_view trim(std::string_view text);  // ASCII white space at both ends
bool iequals_ascii(std::string_view a, std::string_view b);
// g(d) = 10^(0.05 d) for d > -100, else 0.
float db_to_gain(float db);

}  // namespace host
