#include "base/BitCast.h"
#include "input/TextToNumber.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace {

std::uint64_t bitsOf(double value) {
  return bitCast<std::uint64_t>(value);
}
std::uint32_t bitsOf(float value) {
  return bitCast<std::uint32_t>(value);
}

struct TextCase {
  ByteString text;
  double value;
};

TEST(TextToNumberTest, ConvertsTheLeadingNumberOfTheText) {
  const TextCase cases[] = {
      {"440", 440},
      {"   440", 440},
      {"440Hz", 440},
      {"440 Hz", 440},
      {"1,5", 1},
      {"1.5d3", 1500},
      {"1.5D3", 1500},
      {"abc", 0},
      {"", 0},
      {"   ", 0},
      {"-440", -440},
      {"+44.1", 44.1},
      {"\t440", 440},  // the decimal conversion skips white space of its own
      {"&HFF", 255},
      {"&hff", 255},
      {"&B101", 5},
      {"&O17", 15},
      {"&17", 15},
      {"&18", 1},
      {"&9", 0},
      {"&", 0},
      {"&H", 0},
      {"  &H10", 16},
      {"&HFFFFFFFFFFFFFFFF", -1},
      {"&H8000000000000000", -9223372036854775808.0},
      {"&H10000000000000000", 0},
      {"-&H10", 0},
      {"\t&H10", 0},
      {"0x1p4", 16},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(bitsOf(textToNumber(c.text)), bitsOf(c.value));
  }
}

TEST(TextToNumberTest, ParsesRadixDigitsUpToTheFirstForeignByte) {
  EXPECT_EQ(parseRadix("1012", 2), 5u);
  EXPECT_EQ(parseRadix("777", 8), 511u);
  EXPECT_EQ(parseRadix("fF9g", 16), 0xFF9u);
  EXPECT_EQ(parseRadix("x1", 16), 0u);
  EXPECT_EQ(parseRadix("", 8), 0u);
  EXPECT_EQ(parseRadix("1FFFFFFFFFFFFFFFF", 16), 0xFFFFFFFFFFFFFFFFu);
}

struct FieldCase {
  ByteString field;
  double value64;
  float value32;
};

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(TextToNumberTest, ConvertsFieldsAtBothWidths) {
  const FieldCase cases[] = {
      {"12", 12, 12},
      {"", 0, 0},
      {"-0", 0, 0},  // integer reading: no negative zero
      {"-0.0", -0.0, -0.0f},
      {"0x1e", 30, 30},  // the "e" sends it to the decimal conversion
      {"0x1f", 0, 0},    // integer reading stops at the "x"
      {"&H1E", 30, 30},
      {"&H1D", 29, 29},
      {"1.5D2", 150, 150},
      {"1.5d2", 150, 150},
      {"time", 0, 0},
      {"V(out)", 0, 0},
      {"+7", 7, 7},
      {"16777217", 16777217, 16777216},
      {"1e39", 1e39, std::numeric_limits<float>::infinity()},
      {"-1e39", -1e39, -std::numeric_limits<float>::infinity()},
      {"1e400", inf, std::numeric_limits<float>::infinity()},
      {"1e-400", 0, 0},
      {"123456789012345678", 123456789012345678.0, 123456789012345678.0f},
      {"0123456789012345678", 123456789012345678.0, 123456789012345678.0f},
      {ByteString("12\0"
                  "34",
                  5),
       12, 12},
      {ByteString("1.5\0"
                  "34",
                  6),
       1.5, 1.5f},
      {"&HFFFFFFFFFFFFFFFF", -1, -1},
      {"&HFFFFFF7FFFFFFFFF", -549755813889.0, -549755813888.0f},
      {"\xEF\xBB\xBF"
       "0",
       0, 0},
      {"1,5", 1, 1},
      {" 12", 12, 12},
      // The words have no mark, so they take the integer reading and give 0.
      {"inf", 0, 0},
      {"-Infinity", 0, 0},
      {"inf.", inf, std::numeric_limits<float>::infinity()},
      {"-Infinity.", -inf, -std::numeric_limits<float>::infinity()},
      // An integer rounds to a float in one step; its decimal twin goes through the double,
      // whose rounding lands exactly halfway between two floats and then goes to even.
      {"18014399583223809", 18014399583223808.0, 18014400656965632.0f},
      {"18014399583223809.0", 18014399583223808.0, 18014398509481984.0f},
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(bitsOf(fieldToNumber64(c.field)), bitsOf(c.value64));
    EXPECT_EQ(bitsOf(fieldToNumber32(c.field)), bitsOf(c.value32));
  }
}

TEST(TextToNumberTest, DecimalFieldsRoundTwiceForTheNarrowWidth) {
  // Just above the midpoint between two floats, but within half a double ulp of it, so that
  // the double rounds onto the midpoint and the float then ties to even.
  const ByteString field = "1.000000059604644775390625000000001";
  EXPECT_EQ(fieldToNumber64(field), 1.0000000596046448);
  EXPECT_EQ(bitsOf(fieldToNumber32(field)), bitsOf(1.0f));
  EXPECT_NE(bitsOf(std::strtof(field.c_str(), nullptr)), bitsOf(1.0f));
}

TEST(TextToNumberTest, NanFieldsKeepSignAndPayload) {
  EXPECT_EQ(bitsOf(fieldToNumber64("nan")), 0u);  // no mark: the integer reading
  EXPECT_EQ(bitsOf(fieldToNumber64("nan.")), 0x7FF8000000000000u);
  EXPECT_EQ(bitsOf(fieldToNumber64("-nan.")), 0xFFF8000000000000u);
  EXPECT_EQ(bitsOf(fieldToNumber32("-nan.")), 0xFFC00000u);
  EXPECT_EQ(bitsOf(fieldToNumber64("nan(0x1e)")), 0x7FF800000000001Eu);
}

}  // namespace
