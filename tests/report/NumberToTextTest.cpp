#include "report/NumberToText.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

struct FloatCase {
  double value;
  const char* as32;
  const char* as64;
};

TEST(NumberToTextTest, FloatTextsAtSevenAndSixteenDigits) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const FloatCase cases[] = {
      {0, " 0", " 0"},
      {1000, " 1000", " 1000"},
      {44100, " 44100", " 44100"},
      {0.5, " 0.5", " 0.5"},
      {-2.5, "-2.5", "-2.5"},
      {0.00001, " 1e-05", " 1e-05"},
      {0.0001, " 0.0001", " 0.0001"},
      {123456789, " 1.234568e+08", " 123456789"},
      {1.0 / 3, " 0.3333333", " 0.3333333333333333"},
      {0.1, " 0.1", " 0.1"},
      {1.0 / 44100, " 2.267574e-05", " 2.267573696145125e-05"},
      {9999999, " 9999999", " 9999999"},
      {10000000, " 1e+07", " 10000000"},
      {0.1 + 0.2, " 0.3", " 0.3"},
      {-0.0, "-0", "-0"},
      {inf, " inf", " inf"},
      {-inf, "-inf", "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), " nan", " nan"},
      {-std::numeric_limits<double>::quiet_NaN(), "-nan", "-nan"},
      {-3.4028234663852886e38, "-3.402823e+38", "-3.402823466385289e+38"},
      {-1.401298464324817e-45, "-1.401298e-45", "-1.401298464324817e-45"},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.as64);
    const auto narrow = static_cast<float>(c.value);
    EXPECT_EQ(printForm(narrow).value_or("(none)"), c.as32);
    EXPECT_EQ(shortForm(narrow), c.as32);
    EXPECT_EQ(printForm(c.value).value_or("(none)"), c.as64);
    EXPECT_EQ(shortForm(c.value), c.as64);
  }
}

TEST(NumberToTextTest, LongestFiniteTextsStillFit) {
  EXPECT_EQ(printForm(-2.2250738585072014e-308).value_or("(none)"), "-2.225073858507201e-308");
}

TEST(NumberToTextTest, IntegerTextsWithTheirFlags) {
  EXPECT_EQ(printForm(44100, false, false), " 44100");
  EXPECT_EQ(printForm(44100, true, false), " 44100 ");
  EXPECT_EQ(printForm(44100, false, true), " 44100\r\n");
  EXPECT_EQ(printForm(44100, true, true), " 44100 \r\n");
  EXPECT_EQ(printForm(std::numeric_limits<std::int32_t>::min(), false, false), "-2147483648");
  EXPECT_EQ(printForm(0, true, false), " 0 ");
}

}  // namespace
