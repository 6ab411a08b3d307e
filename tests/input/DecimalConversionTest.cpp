/*
 * Holds the conversions from text to double and float against a reference, bit for bit, on random
 * fields, edge cases and exact ties. The plain-number path may decline a field, so it is wrong
 * only when it takes one and its result differs. Tests that need the reference skip themselves
 * where it is not available, while those with expected values written out run everywhere. The
 * random generators have fixed seeds, so a failing field comes up again in the next run.
 */
#include "input/DecimalConversion.h"

#include "input/PaddedPlainNumber.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "base/BitCast.h"
#include "input/FieldConversion.h"
#include "input/ReferenceConversion.h"
#include "input/TextToNumber.h"

namespace {

// Results are compared as bits because == calls 0 and -0 equal and a NaN unequal to itself. The
// sign of a zero and the payload of a NaN thus count too.
std::uint64_t bitsOf(double value) {
  return bitCast<std::uint64_t>(value);
}
std::uint32_t bitsOf(float value) {
  return bitCast<std::uint32_t>(value);
}

// The count runs from 0 to most inclusive, so the result may be empty. Callers use that to get
// forms such as "." or a bare exponent.
std::string randomDigits(std::mt19937_64& random, std::size_t most) {
  std::string digits;
  const std::size_t count = random() % (most + 1);
  for (std::size_t i = 0; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
  return digits;
}

// Takes each entry with about equal chance, so a table gives a choice more weight by repeating it.
// The result refers into the table, which must outlive its use.
template <typename T, std::size_t N>
const T& pick(std::mt19937_64& random, const T (&choices)[N]) {
  return choices[random() % N];
}

// Fields of every kind a real or a broken export may hold, at most 67 bytes long.
std::string randomField(std::mt19937_64& random) {
  // Five of the twelve entries are empty, so that many fields begin directly with their number.
  static const char* const leads[] = {"", "", "", "", "", " ", "\t", "\v", "+", "-", "-", "+-"};
  static const char* const words[] = {
      "inf", "INF", "Infinity", "infinit", "nan",  "NaN", "-nan", "nan(0x7ff)", "nan(",
      "in",  "0x",  "0X1.8p3",  "0x1e",    "0x.8", "&H",  "&h1D", "&B101",      "&O17",
      "&17", "&",   "&z",       "e5",      ".",    "-.",  "time", "V(out)"};
  static const char* const exponents[] = {"e", "E", "d", "D"};
  // These are std::string because one tail holds a zero byte. That literal is split, as "\05"
  // would be a single octal escape, and its length of 2 is given explicitly.
  static const std::string tails[] = {"",
                                      "",
                                      "",
                                      "",
                                      ",",
                                      "x",
                                      "Hz",
                                      "&H1",
                                      "e",
                                      "e+",
                                      ".5",
                                      "d",
                                      std::string("\0"
                                                  "5",
                                                  2),
                                      "\xEF\xBB\xBF",
                                      "\"",
                                      "1e1"};
  std::string field = pick(random, leads);
  // One field in six is built on a fixed word and one on a bare run of digits. The other four get
  // the general form of digits, point and exponent.
  switch (random() % 6) {
    case 0:
      field += pick(random, words);
      break;
    case 1:
      field += randomDigits(random, 30);
      break;
    default: {
      // Only whether this is zero matters: in a quarter of the fields no digits are drawn before
      // the point, which gives forms such as ".25" or "e5".
      const std::size_t leading = random() % 4 == 0 ? 0 : 1 + random() % 3;
      field += std::string(random() % 3 == 0 ? random() % 5 : 0, '0');
      field += randomDigits(random, leading == 0 ? 0 : 20);
      if (random() % 4 != 0) {
        field += '.';
        field += randomDigits(random, 24);
      }
      if (random() % 2 == 0) {
        field += pick(random, exponents);
        if (random() % 2 == 0) field += random() % 2 == 0 ? "-" : "+";
        // A quarter of the exponents range up to 499, far enough to overflow or underflow a
        // double. The others stay below 40, where the fast paths do most of their work.
        field += std::to_string(random() % (random() % 4 == 0 ? 500 : 40));
      }
    }
  }
  field += pick(random, tails);
  // One field in fifty gets an arbitrary last byte, which may be zero or outside ASCII.
  if (random() % 50 == 0) field += static_cast<char>(random() % 256);
  if (field.size() > 67) field.resize(67);
  return field;
}

// Whether the plain-number path takes the whole field, and what it makes of it.
struct PlainReading {
  bool taken = false;
  double value64 = 0;
  float value32 = 0;
};

PlainReading readPlain(const std::string& field) {
  PlainNumber number;
  const char* const end = field.data() + field.size();
  // A number that stops before the end of the field does not count as taken: in "1.5x" the end
  // would lie at the x, and the general conversion has to judge the whole field.
  if (!readPlainNumber(field.data(), end, number) || number.end != end) return {};
  return {true, plainNumber64(number), plainNumber32(number)};
}

// Passes when the plain path leaves the field alone or agrees with the reference bit for bit.
::testing::AssertionResult plainAgrees(const std::string& field) {
  const PlainReading plain = readPlain(field);
  if (!plain.taken) return ::testing::AssertionSuccess();
  if (bitsOf(plain.value64) == bitsOf(referenceFieldToNumber64(field)) &&
      bitsOf(plain.value32) == bitsOf(referenceFieldToNumber32(field))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "plain path differs on \"" << field << "\"";
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave the helper and let the test run on.
#define SKIP_WITHOUT_REFERENCE() \
  if (!referenceLibraryAvailable) GTEST_SKIP() << "needs the C library of Linux as the reference"

TEST(DecimalConversionTest, FastConversionsMatchTheCLibraryOnRandomFields) {
  SKIP_WITHOUT_REFERENCE();
  std::mt19937_64 random(1234567);
  int mismatches = 0;
  // The loop gives up after ten mismatches, so a broad error does not flood the log with a million
  // reports.
  for (int i = 0; i < 1'000'000 && mismatches < 10; ++i) {
    const std::string field = randomField(random);
    const bool same = bitsOf(decimalToDouble(field)) == bitsOf(referenceDecimalToDouble(field)) &&
                      bitsOf(fieldToNumber64(field)) == bitsOf(referenceFieldToNumber64(field)) &&
                      bitsOf(fieldToNumber32(field)) == bitsOf(referenceFieldToNumber32(field)) &&
                      plainAgrees(field);
    if (!same) {
      ++mismatches;
      ADD_FAILURE() << "field \"" << field << "\" (" << field.size() << " bytes)";
    }
  }
}

// The one field conversion for the layers above: the values of the field conversions, and
// the end of the number's text where the C library puts it, on random fields.
TEST(DecimalConversionTest, FieldConversionEndsWhereTheCLibraryStops) {
  SKIP_WITHOUT_REFERENCE();
  std::mt19937_64 random(2930);
  int mismatches = 0;
  for (int i = 0; i < 300'000 && mismatches < 10; ++i) {
    const std::string field = randomField(random);
    const FieldNumber<double> wide = convertField<double>(field);
    const FieldNumber<float> narrow = convertField<float>(field);
    const std::size_t end = referenceFieldEnd(field);
    // The values are compared with the field conversions, which the test before this one ties to
    // the reference. What is new here is the end, compared as an offset from the start of the
    // field.
    if (bitsOf(wide.value) != bitsOf(fieldToNumber64(field)) ||
        bitsOf(narrow.value) != bitsOf(fieldToNumber32(field)) ||
        static_cast<std::size_t>(wide.end - field.data()) != end ||
        static_cast<std::size_t>(narrow.end - field.data()) != end) {
      ++mismatches;
      ADD_FAILURE() << "field \"" << field << "\": ends at " << wide.end - field.data() << " and "
                    << narrow.end - field.data() << ", the C library at " << end;
    }
  }
}

TEST(DecimalConversionTest, AgreesWithStrtodAtTheEdgesOfTheRange) {
  SKIP_WITHOUT_REFERENCE();
  // Many entries sit on either side of a rounding limit. 1.7976931348623158e308 still rounds to
  // the largest double, while the same text with 159 becomes infinity. 9007199254740993 is 2^53 +
  // 1, a tie that goes to the even ...992, and the long version with a final 1 lies just above the
  // tie and goes to ...994. Broken forms such as "1e+" check that the number ends before the
  // incomplete exponent.
  const char* const texts[] = {"1.7976931348623157e308",
                               "1.7976931348623158e308",
                               "1.7976931348623159e308",
                               "2e308",
                               "-2e308",
                               "4.9406564584124654e-324",
                               "2.4703282292062327e-324",
                               "2.4703282292062328e-324",
                               "1e-320",
                               "2.2250738585072011e-308",
                               "-0",
                               "-0e5",
                               "0e999999",
                               "1e-999999",
                               "9007199254740993",
                               "9007199254740993.0000000000000000000000000001",
                               "123456789012345678901234567890e-10",
                               ".5",
                               "5.",
                               "-.5e1",
                               "1e",
                               "1e+",
                               "1e+-1",
                               "00000000000000000000000000001",
                               " 1",
                               "\n1",
                               "+1",
                               "0x10",
                               "-0X1P-1",
                               "infinity",
                               "-INFINITY",
                               "nan(123)",
                               "-nan(0x7ff)",
                               "nan(077)",
                               "nan(08)",
                               "nan(0x)",
                               "nan(_a1)",
                               "nan(123456789012345678901234567890)",
                               "nan(0x8000000000000)",
                               "nan(",
                               "nan()",
                               "nanx",
                               "0x",
                               "-0xg",
                               "0x.",
                               "0x.8p1",
                               "0x1p",
                               "0x1p+",
                               "0x1.fffffffffffff8p0",
                               "0x1.fffffffffffff7ffffp0",
                               "0x1.00000000000008p0",
                               "0x1.00000000000008000001p0",
                               "0x1.00000000000018p0",
                               "0x1p1023",
                               "0x1.fffffffffffff8p1023",
                               "0x1p1024",
                               "0x1p-1074",
                               "0x1p-1075",
                               "0x1.0000001p-1075",
                               "0x1p-1076",
                               "0x0.0000000000001p-1022",
                               "0x0.00000000000018p-1022",
                               "0x1.fffffffffffffp-1023",
                               "0x0000000000000000000001p0",
                               "0x123456789abcdef0123p-40",
                               "0x6789075551858ap-1078",
                               "0xccccccccccccccp-1078",
                               "0x1p99999999999",
                               "0x1p-99999999999",
                               "1e99999999999",
                               "1e-99999999999"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(bitsOf(decimalToDouble(text)), bitsOf(referenceDecimalToDouble(text)));
    EXPECT_TRUE(plainAgrees(text));
  }
}

TEST(DecimalConversionTest, PlainPathTakesTheUsualExportForms) {
  for (const char* text : {"2.083333333333333e-05", "-4.605122156765383e-02", "0.0460512216",
                           "2.08333e-05", "17", "-0", "+3.5", "1e5", "1.", ".5"}) {
    EXPECT_TRUE(readPlain(text).taken) << text;
  }
  // Not taken covers both a refusal and a reading that stops early. Some of these are valid
  // numbers, such as "1.5D3", and simply belong to the general conversion.
  for (const char* text : {"1.5D3", "&H10", "inf", "1e", "-", ".", "0x1p3"}) {
    EXPECT_FALSE(readPlain(text).taken) << text;
  }
}

// Subnormal results of the hexadecimal form where the last kept bit is decided by the
// bits below it; the expected bits come from an exact rational computation.
TEST(DecimalConversionTest, SubnormalHexadecimalFormsRoundToNearest) {
  // The last place of a subnormal is worth 2^-1074, so a text with p-1078 loses its last four
  // bits. In the first case that is the digit a, 10 of 16, so ...858 goes up to ...859. 0x3p-1075
  // is 1.5 units and 0x5p-1075 is 2.5, and both round to the even 2. The last case is 2^52 - 0.5
  // units and rounds up to 2^52, the smallest normal number.
  const struct {
    const char* text;
    std::uint64_t bits;
  } cases[] = {
      {"0x6789075551858ap-1078", 0x0006789075551859},   // more than half: up
      {"0xccccccccccccccp-1078", 0x000ccccccccccccd},   // more than half: up
      {"0x6789075551858p-1074", 0x0006789075551858},    // exact
      {"0x3p-1075", 0x0000000000000002},                // halfway, to even: up
      {"0x5p-1075", 0x0000000000000002},                // halfway, to even: down
      {"0x1p-1075", 0x0000000000000000},                // halfway to the least: zero
      {"0x1.000001p-1075", 0x0000000000000001},         // just above halfway
      {"-0x1fffffffffffffp-1075", 0x8010000000000000},  // up into the normal range
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bitsOf(decimalToDouble(c.text)), c.bits) << c.text;
  }
}

// Hexadecimal texts of random bits at every scale, normal and subnormal, long and short.
TEST(DecimalConversionTest, HexadecimalFormRoundsAsStrtod) {
  SKIP_WITHOUT_REFERENCE();
  std::mt19937_64 random(5);
  for (int i = 0; i < 200'000; ++i) {
    std::string text = random() % 2 == 0 ? "0x" : "-0X";
    const int digits = 1 + static_cast<int>(random() % 24);
    // The point may stand before any digit. When the value equals digits, the loop never reaches
    // it and the text has no point.
    const int point = static_cast<int>(random() % (digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      // A third of the digits are drawn from 0 and 1 only, which makes zeros more frequent and so
      // the sparse bit patterns near a tie.
      text += "0123456789abcdef"[random() % (random() % 3 == 0 ? 2 : 16)];
    }
    // Exponents run from -1150 to 1149, past both ends of the range of a double. The cast comes
    // before the subtraction, which would wrap around in unsigned arithmetic.
    text += 'p' + std::to_string(static_cast<int>(random() % 2300) - 1150);
    SCOPED_TRACE(text);
    ASSERT_EQ(bitsOf(decimalToDouble(text)), bitsOf(referenceDecimalToDouble(text)));
  }
}

// Exports print 15 to 19 significant digits; every such text must round exactly as strtod
// rounds it, including those close to a point halfway between two doubles.
TEST(DecimalConversionTest, LongMantissasRoundExactly) {
  SKIP_WITHOUT_REFERENCE();
  std::mt19937_64 random(99);
  char text[64];
  int taken = 0;
  for (int i = 0; i < 1'000'000; ++i) {
    // Shifting by 11 leaves 53 random bits, which a double holds exactly. Scaling by 2^0 down to
    // 2^-119 then changes only the exponent.
    const double value =
        std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 120));
    const int digits = 15 + static_cast<int>(random() % 5);
    // In the %e form, 17 digits mean a precision of 16: one digit before the point and 16 after
    // it.
    std::snprintf(text, sizeof text, random() % 2 == 0 ? "%.*e" : "%.*g", digits - 1, value);
    // Counted because plainAgrees also passes a declined field: a path that declined everything
    // would otherwise pass this test.
    taken += readPlain(text).taken ? 1 : 0;
    ASSERT_TRUE(plainAgrees(text));
  }
  // Most of them lie in the range that the plain path takes, so the check has teeth.
#if LDBL_MANT_DIG == 64
  EXPECT_GT(taken, 500'000);
#else
  EXPECT_GT(taken, 50'000);
#endif
}

// Halfway texts: the exact midpoint between two adjacent doubles, and texts just beside it.
TEST(DecimalConversionTest, MidpointsBetweenDoublesRoundToEven) {
  SKIP_WITHOUT_REFERENCE();
  std::mt19937_64 random(7);
  char text[96];
  for (int i = 0; i < 200'000; ++i) {
    // The final | 1 keeps low from being zero, where 2 * low would give nextafter no direction.
    // When all 53 bits are in use it also makes low odd, so the tie must go up. A shorter value
    // has a zero in its last place, and the tie stays at low.
    const double low =
        std::ldexp(static_cast<double>((random() >> 11) | 1), -static_cast<int>(random() % 80));
    // The midpoint needs 54 bits, one more than a double has. For low = 9007199254740991 it is
    // 9007199254740991.5, which a 64-bit significand holds exactly.
    const long double midpoint = (static_cast<long double>(low) + std::nextafter(low, 2 * low)) / 2;
    // The text has 18 to 21 significant digits. That is exact for a midpoint with few decimals and
    // otherwise lands slightly above or below the tie.
    std::snprintf(text, sizeof text, "%.*Le", static_cast<int>(17 + random() % 4), midpoint);
    ASSERT_TRUE(plainAgrees(text));
  }
}

}  // namespace

// The integer rounding that serves systems without the 64-bit-significand format (built
// and checked everywhere): random mantissas of up to 19 digits at every exponent it takes,
// and exact ties, both where the mantissa is scaled up and where it is divided.
TEST(DecimalConversionTest, IntegerScalingRoundsAsStrtod) {
  SKIP_WITHOUT_REFERENCE();
  std::mt19937_64 random(2121);
  // The same mantissa and exponent go to the integer rounding as numbers and to the reference as
  // text such as "-123e-5". An assertion that fails here leaves only the lambda, so the loops
  // carry on with the next value.
  const auto check = [](std::uint64_t mantissa, int exponent, bool negative) {
    std::string text = negative ? "-" : "";
    text += std::to_string(mantissa);
    text += 'e';
    text += std::to_string(exponent);
    SCOPED_TRACE(text);
    ASSERT_EQ(bitsOf(plain_number::scaleWithIntegers(mantissa, exponent, negative)),
              bitsOf(referenceDecimalToDouble(text)));
  };
  for (int i = 0; i < 300'000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 19);
    // The first digit is never zero, so the mantissa has exactly the drawn number of digits. The
    // largest, 19 nines, is still below 2^64, so nothing overflows.
    std::uint64_t mantissa = 1 + random() % 9;
    for (int d = 1; d < digits; ++d) mantissa = mantissa * 10 + random() % 10;
    // 55 possible values shifted by 27 give exponents from -27 to 27.
    check(mantissa, static_cast<int>(random() % 55) - 27, random() % 2 == 0);
  }
  for (int i = 0; i < 20'000; ++i) {
    // Halfway between two doubles: an odd number just above 2^53, times 2^j or 5^k.
    const std::uint64_t odd = (std::uint64_t{1} << 53) + 2 * (random() % (1u << 20)) + 1;
    // Shifting keeps the tie, as it only changes the power of two. At most 10 places bring the
    // value to just above 2^63, which still fits 64 bits.
    const int j = static_cast<int>(random() % 11);
    const int k = static_cast<int>(random() % 4);
    std::uint64_t divisible = odd;
    // Multiplying by 5^k and then scaling by 10^-k leaves odd / 2^k, which is still a tie. With k
    // = 1, 9007199254740993 becomes 45035996273704965, and e-1 makes it 4503599627370496.5, to be
    // rounded to the even ...496.
    for (int n = 0; n < k; ++n) divisible *= 5;
    // Step 0 is the tie itself. Step 1 moves past it, so the result must be the upper neighbour
    // even where the lower one is even.
    for (const std::uint64_t step : {std::uint64_t{0}, std::uint64_t{1}}) {
      check((odd << j) + step, 0, false);
      check(divisible + step, -k, true);
    }
  }
}
