/*
 * Checks the conversions between parameter values and the text shown to or typed by a user, along
 * with the number text used in JSON. Formatters are made once with a number of decimals and then
 * called with values, while parsers return an empty optional for text they reject. The cases sit
 * in tables, and most gather around rounding limits, signs, units and malformed text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "host/formatters.hpp"

TEST(Formatters, Rounded) {
  struct Case {
    int decimals;
    float value;
    const char* text;
  };
  // A negative value that rounds to zero loses its sign: -0.001 with two decimals gives "0.00",
  // while -0.5 stays "-0.50".
  const std::vector<Case> cases = {
      {2, -0.001f, "0.00"}, {1, -24.0f, "-24.0"}, {0, 1500.0f, "1500"}, {3, 0.0f, "0.000"},
      {1, 8.0f, "8.0"},     {2, 1.0002f, "1.00"}, {2, 90.0f, "90.00"}, {3, 0.3f, "0.300"},
      {2, 0.8f, "0.80"},    {2, 4.2665f, "4.27"}, {0, -0.4f, "0"},     {1, -0.04f, "0.0"},
      {2, -0.5f, "-0.50"},  {0, 2537.5f, "2538"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::fmt_rounded(c.decimals)(c.value), c.text) << c.value;
}

TEST(Formatters, GainDb) {
  const auto one = host::fmt_gain_db(1);
  EXPECT_EQ(one(1.0f), "0.0");
  EXPECT_EQ(one(0.001f), "-60.0");
  // The gain is 10 to the power 1.2, and 20 times its base-10 logarithm is 24.
  EXPECT_EQ(one(static_cast<float>(std::pow(10.0, 1.2))), "24.0");
  EXPECT_EQ(one(0.5f), "-6.0");
  EXPECT_EQ(one(0.99999f), "0.0");  // not "-0.0"
  // Zero and negative gains have no logarithm in decibels, so both are shown as "-inf".
  EXPECT_EQ(one(0.0f), "-inf");
  EXPECT_EQ(one(-1.0f), "-inf");
  EXPECT_EQ(host::fmt_gain_db(2)(1.0f), "0.00");
  EXPECT_EQ(host::fmt_gain_db(2)(0.125893f), "-18.00");
}

TEST(Formatters, HzKhz) {
  struct Case {
    int decimals;
    float value;
    const char* text;
  };
  // The unit follows the rounded value: 999.4 gives "999 Hz", but 999.6 rounds to 1000 and becomes
  // "1.0 kHz". With 0 decimals, kHz still gets one, so 1500 stays readable as "1.5 kHz".
  const std::vector<Case> cases = {
      {0, 150.0f, "150 Hz"},     {0, 2000.0f, "2.0 kHz"},  {0, 19990.0f, "20.0 kHz"},
      {0, 20.4f, "20 Hz"},       {0, 999.4f, "999 Hz"},    {0, 999.6f, "1.0 kHz"},
      {0, 20000.0f, "20.0 kHz"}, {0, 1500.0f, "1.5 kHz"},  {2, 440.123f, "440.12 Hz"},
      {2, 12346.0f, "12.35 kHz"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::fmt_hz_khz(c.decimals)(c.value), c.text) << c.value;
}

TEST(Parsers, GainDb) {
  struct Case {
    const char* text;
    std::optional<double> db;  // nullopt: rejected; -1000: gain 0
  };
  // Units may be in either case and spaces around the text are ignored, but a decimal comma, a
  // doubled sign or anything after the unit rejects the whole text.
  const std::vector<Case> cases = {
      {"0", 0.0},        {"-6 dB", -6.0},   {" -60dB ", -60.0}, {"+24 DB", 24.0},
      {"-18.5db", -18.5}, {"-100", -1000.0}, {"-inf", -1000.0},  {"-INF dB", -1000.0},
      {"abc", {}},       {"", {}},          {"dB", {}},         {"12 dBx", {}},
      {"nan", {}},       {"1,5", {}},       {"--3", {}},
  };
  for (const Case& c : cases) {
    const auto g = host::parse_gain_db(c.text);
    if (!c.db) {
      EXPECT_FALSE(g.has_value()) << c.text;
    } else if (*c.db <= -100.0) {
      ASSERT_TRUE(g.has_value()) << c.text;
      EXPECT_EQ(*g, 0.0f) << c.text;
    } else {
      ASSERT_TRUE(g.has_value()) << c.text;
      // The tolerance is relative. At -60 dB the gain is 0.001, where a fixed 1e-5 would allow an
      // error of one percent.
      EXPECT_NEAR(*g, std::pow(10.0, *c.db / 20.0), 1e-5 * std::pow(10.0, *c.db / 20.0)) << c.text;
    }
  }
}

TEST(Parsers, Frequency) {
  struct Case {
    const char* text;
    std::optional<float> hz;
  };
  // A "k" multiplies by 1000 with or without "Hz", so "2.5k" is 2500. A unit needs a number before
  // it and may appear only once.
  const std::vector<Case> cases = {
      {"440", 440.0f},  {"440 Hz", 440.0f}, {"440hz", 440.0f},     {"2.5k", 2500.0f},
      {"2.5 kHz", 2500.0f}, {"2.5KHZ", 2500.0f}, {" 1e3 ", 1000.0f}, {"+50", 50.0f},
      {".5k", 500.0f},  {"abc", {}},        {"", {}},              {"k", {}},
      {"Hz", {}},       {"10 Hz Hz", {}},   {"off", {}},           {"inf", {}},
  };
  for (const Case& c : cases) {
    const auto v = host::parse_frequency(c.text);
    // Stops the test on a mismatch, so c.hz surely holds a value when it is read below.
    ASSERT_EQ(v.has_value(), c.hz.has_value()) << c.text;
    if (v) {
      EXPECT_FLOAT_EQ(*v, *c.hz) << c.text;
    }
  }
}

TEST(Formatters, JsonNumberTextAndDecimals) {
  EXPECT_EQ(host::float_to_json_text(1.0f), "1.0");
  EXPECT_EQ(host::float_to_json_text(1.25f), "1.25");
  // The shortest text that identifies the float, not its longer value as a double.
  EXPECT_EQ(host::float_to_json_text(0.3f), "0.3");
  EXPECT_EQ(host::float_to_json_text(-2.0f), "-2.0");
  EXPECT_EQ(host::float_to_json_text(1e-7f), "1e-07");
  // JSON has no NaN or infinity, so both are written as null.
  EXPECT_EQ(host::float_to_json_text(std::numeric_limits<float>::quiet_NaN()), "null");
  EXPECT_EQ(host::float_to_json_text(std::numeric_limits<float>::infinity()), "null");

  EXPECT_EQ(host::parse_decimal(" 1.5 "), 1.5f);
  EXPECT_EQ(host::parse_decimal("+2"), 2.0f);
  // Too large a number is limited to the largest float instead of being rejected.
  EXPECT_EQ(host::parse_decimal("1e60"), std::numeric_limits<float>::max());
  EXPECT_FALSE(host::parse_decimal("1.5x"));
  EXPECT_FALSE(host::parse_decimal("+-1"));
  EXPECT_FALSE(host::parse_decimal("nan"));
  EXPECT_FALSE(host::parse_decimal("0x10"));
  EXPECT_EQ(host::trim("\t a b \n"), "a b");
  EXPECT_TRUE(host::iequals_ascii("kHz", "KHZ"));
  EXPECT_FLOAT_EQ(host::db_to_gain(-6.0f), static_cast<float>(std::pow(10.0, -0.3)));
  // -100 dB counts as silence and gives exactly 0, not 0.00001; parse_gain_db treats "-100" the
  // same way.
  EXPECT_EQ(host::db_to_gain(-100.0f), 0.0f);
}
