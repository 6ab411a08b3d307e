/*
 * Checks the texts made for floats, doubles and 32-bit integers. Fixed tables pin the chosen
 * digits, signs and line endings, and a random run then compares the short forms with the C
 * library's printf. Floats are held to seven significant digits and doubles to sixteen, with a
 * blank standing where a minus would go.
 */
#include "base/BitCast.h"
#include "report/NumberToText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>

namespace {

struct FloatCase {
  double value;
  const char* as32;
  const char* as64;
};

TEST(NumberToTextTest, FloatTextsAtSevenAndSixteenDigits) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The exponent form starts when the decimal exponent is below -4 or reaches the digit count. So
  // 0.0001 stays plain and 0.00001 does not; 9999999 is plain at both widths, but 10000000 has
  // exponent 7 and becomes 1e+07 at seven digits. The sum 0.1 + 0.2 differs from 0.3 only in its
  // seventeenth digit, which is rounded away.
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
    // The fallback text makes a missing result fail as a readable mismatch.
    EXPECT_EQ(printForm(narrow).value_or("(none)"), c.as32);
    EXPECT_EQ(shortForm(narrow), c.as32);
    EXPECT_EQ(printForm(c.value).value_or("(none)"), c.as64);
    EXPECT_EQ(shortForm(c.value), c.as64);
  }
}

TEST(NumberToTextTest, LongestFiniteTextsStillFit) {
  // Sign, sixteen digits, point and a three-digit exponent make 23 characters, the most that
  // sixteen digits can need.
  EXPECT_EQ(printForm(-2.2250738585072014e-308).value_or("(none)"), "-2.225073858507201e-308");
}

TEST(NumberToTextTest, IntegerTextsWithTheirFlags) {
  EXPECT_EQ(printForm(44100, false, false), " 44100");
  EXPECT_EQ(printForm(44100, true, false), " 44100 ");
  EXPECT_EQ(printForm(44100, false, true), " 44100\r\n");
  // With both flags set, the blank comes before the line end.
  EXPECT_EQ(printForm(44100, true, true), " 44100 \r\n");
  // This value has no positive counterpart in 32 bits, so negating it as an int32 would overflow.
  EXPECT_EQ(printForm(std::numeric_limits<std::int32_t>::min(), false, false), "-2147483648");
  EXPECT_EQ(printForm(0, true, false), " 0 ");
}

// The texts are built without the C library's printf; on Linux they must be its texts.
TEST(NumberToTextTest, ShortFormsMatchPrintfOnRandomBits) {
  if (!QUORLEN_REFERENCE_LIBRARY) GTEST_SKIP() << "needs the C library of Linux as the reference";
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(2024);
  char expected[64];
  for (int i = 0; i < 300'000; ++i) {
    // The shift leaves 53 bits, which a double holds exactly. For odd i the last factor is -0.5 or
    // 1.5, so both signs occur, with sizes up to about 13511.
    const std::uint64_t bits = random();
    // Random bit patterns cover NaNs, infinities and subnormals; scaled ones the usual range.
    const double wide = i % 2 == 0 ? bitCast<double>(bits)
                                   : static_cast<double>(bits >> 11) * 1e-12 * ((i % 4) - 1.5);
    const auto narrow = bitCast<float>(static_cast<std::uint32_t>(bits));
    std::snprintf(expected, sizeof expected, "% .16g", wide);
    ASSERT_EQ(shortForm(wide), expected) << std::hexfloat << wide;
    std::snprintf(expected, sizeof expected, "% .7g", static_cast<double>(narrow));
    ASSERT_EQ(shortForm(narrow), expected) << std::hexfloat << narrow;
  }
}

}  // namespace
