// The number styles the converter reads otherwise than their writer meant: each told apart
// and rewritten by one rule, checked against the converter's own reading of the decimal text.
#include "check/NumberStyles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "input/FieldConversion.h"

namespace {

// Each field goes through unitPrefixedNumber, which has to accept or refuse it and, when it
// accepts, give both the rewritten text and the power of ten the prefix stands for.
TEST(NumberStylesTest, UnitPrefixesAreAppliedAsSpiceReadsThem) {
  struct Case {
    const char* field;
    bool prefixed;
    const char* decimal;  // when prefixed
    // The prefix's own power, not the exponent of the result: -1.2e-3m becomes -1.2e-6, yet its
    // power is -3. A bare unit such as the V of 2V gives 0.
    int power;
  };
  const Case cases[] = {
      {"12.5us", true, "12.5e-6", -6},
      {"3.2mV", true, "3.2e-3", -3},
      {"12.5u", true, "12.5e-6", -6},
      {"4.7meg", true, "4.7e6", 6},
      {"4.7MEG", true, "4.7e6", 6},
      {"4.7M", true, "4.7e-3", -3},  // SPICE's M is milli
      {"-1.2e-3m", true, "-1.2e-6", -3},
      {"10F", true, "10e-15", -15},
      {"2.2kOhm", true, "2.2e3", 3},
      {"5\xC2\xB5s", true, "5e-6", -6},
      {"1n", true, "1e-9", -9},
      {"2V", true, "2", 0},
      {"7ps", true, "7e-12", -12},
      {".5T", true, ".5e12", 12},
      // Exponents to the converter, SPICE's mil, no number, no letters, a number after.
      {"1.5d-3", false, "", 0},
      {"2e", false, "", 0},
      {"5mil", false, "", 0},
      {"abc", false, "", 0},
      {"12.5", false, "", 0},
      {"3m2", false, "", 0},
      {"1.5e-3", false, "", 0},
      {"u5", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::string decimal;
    // No case expects 99, so an accepted field whose power was never set fails the comparison
    // below.
    int power = 99;
    ASSERT_EQ(unitPrefixedNumber(c.field, decimal, power), c.prefixed);
    if (!c.prefixed) continue;
    EXPECT_EQ(decimal, c.decimal);
    EXPECT_EQ(power, c.power);
  }
}

// Every double printed with %a reads back exactly; the forms C allows, and what is no hex
// float.
TEST(NumberStylesTest, HexadecimalFloatsBecomeTheirExactDecimals) {
  // The fixed seed makes a failure repeatable.
  std::mt19937_64 random(1887);
  std::uniform_real_distribution<double> exponent(-300, 300);
  for (int i = 0; i < 20000; ++i) {
    // A random sign, a power of two from 2^-300 to 2^300 and a factor from 1 up to 2 keep the
    // value finite and normal, with varied low bits in its significand.
    const double value = (random() % 2 ? -1 : 1) * std::exp2(exponent(random)) *
                         (1 + static_cast<double>(random() % (1ull << 52)) / 0x1p52);
    char hex[64];
    std::snprintf(hex, sizeof hex, "%a", value);
    std::string decimal;
    ASSERT_TRUE(hexFloatNumber(hex, decimal)) << hex;
    // Compared without a tolerance: a decimal that is off by one unit in the last place already
    // fails.
    ASSERT_EQ(convertField<double>(decimal).value, value) << hex << " " << decimal;
  }
  struct Case {
    const char* field;
    bool hex;
    double value;
  };
  // By hand, 0x1.8p-3 is 1.5 / 8 = 0.1875, and 0x0.0000001p0 is 16^-7 = 2^-28. Refused are a
  // prefix without digits, a p without an exponent, and letters left over after the number.
  const Case cases[] = {
      {"0x1.8p-3", true, 0.1875}, {"-0X1P+4", true, -16}, {"0x10", true, 16},
      {"0x.8p1", true, 1},        {"+0x0p0", true, 0},    {"0x0.0000001p0", true, 0x1p-28},
      {"-0x0p+0", true, -0.0},    {"0x", false, 0},       {"0x1.8q", false, 0},
      {"0x1p", false, 0},         {"1.5", false, 0},      {"x1p3", false, 0},
      {"0x1.8p-3V", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::string decimal;
    ASSERT_EQ(hexFloatNumber(c.field, decimal), c.hex);
    if (c.hex) {
      EXPECT_EQ(convertField<double>(decimal).value, c.value) << decimal;
      // -0.0 == 0.0 holds, so the comparison above can't see a lost minus on zero; the sign bit
      // can.
      EXPECT_EQ(std::signbit(convertField<float>(decimal).value), std::signbit(c.value)) << decimal;
    }
  }
}

TEST(NumberStylesTest, CharactersFromDocumentsAreToldByTheirBytes) {
  // The literal is split because a hex escape takes in every hex digit that follows: unsplit, the
  // 0 of 0.5 would become part of \xA0.
  EXPECT_EQ(noBreakSpaceIn("1e-3\xC2\xA0"
                           "0.5"),
            NoBreakSpaces::utf8);
  EXPECT_EQ(noBreakSpaceIn("1e-3\xA0"
                           "0.5"),
            NoBreakSpaces::windows1252);
  EXPECT_EQ(noBreakSpaceIn("1e-3 0.5"), NoBreakSpaces::none);
  EXPECT_TRUE(
      holdsMinusSign("\xE2\x88\x92"
                     "0.5"));
  EXPECT_TRUE(
      holdsMinusSign("1.5e\xE2\x88\x92"
                     "3"));
  EXPECT_FALSE(holdsMinusSign("a \xE2\x88\x92 b"));  // a dash between words
  EXPECT_FALSE(holdsMinusSign("-0.5"));
}

// The edits of one line leave its separators, and each rewritten number reads as meant.
TEST(NumberStylesTest, ALineIsRewrittenFieldByField) {
  struct Case {
    const char* line;
    NumberStyleEdits edits;
    const char* rewritten;
  };
  NumberStyleEdits prefixes;
  prefixes.unitPrefixes = true;
  NumberStyleEdits hexFloats;
  hexFloats.hexFloats = true;
  // Both edits act on one line here, where a no-break space directly precedes a minus sign, so
  // neither may damage the other's bytes.
  NumberStyleEdits signs;
  signs.minusSigns = true;
  signs.noBreakSpaces = NoBreakSpaces::utf8;
  NumberStyleEdits latin;
  latin.noBreakSpaces = NoBreakSpaces::windows1252;
  // Tab, comma, semicolon and quotes stay in place, and so does the word time, which holds no
  // number.
  const Case cases[] = {
      {"12.5us\t3.2mV, -1V", prefixes, "12.5e-6\t3.2e-3, -1"},
      {"\"1ms\";time", prefixes, "\"1e-3\";time"},
      {"0x1.8p-3 0x10 -0x1p1", hexFloats, "0.1875 16 -2"},
      {"1e\xE2\x88\x92"
       "3\xC2\xA0\xE2\x88\x92"
       "0.5",
       signs, "1e-3 -0.5"},
      {"1e-3\xA0"
       "0.5\xA0"
       "0.25",
       latin, "1e-3 0.5 0.25"},
  };
  for (const Case& c : cases) {
    // rewriteNumberStyles changes its argument in place, so it gets a copy.
    std::string line = c.line;
    rewriteNumberStyles(c.edits, line);
    EXPECT_EQ(line, c.rewritten) << c.line;
  }
}

}  // namespace
