#include "input/FixedWidthNumber.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/ScanPadding.h"
#include "input/PlainNumber.h"
#include "support/SameBits.h"

namespace {

// The text at the very end of its own allocation, with the zero byte and the padding that
// the input buffer has behind its bytes and nothing more, so that a read beyond it is one
// that the sanitizers see.
struct PaddedText {
  std::vector<char> bytes;
  const char* text() const { return bytes.data(); }
};

PaddedText padded(const std::string& text) {
  PaddedText result;
  result.bytes.assign(text.begin(), text.end());
  result.bytes.resize(text.size() + scanPadding, '\0');
  return result;
}

// The fixed-width way agrees with the plain one wherever it reads a number: the same end,
// the same bits. Returns whether it read one.
template <bool vector>
bool agreesWithPlain(const std::string& text, std::string& failure) {
  const PaddedText bytes = padded(text);
  PlainNumber fixed;
  if (!scanFixedWidth<vector>(bytes.text(), fixed)) return false;
  PlainNumber plain;
  if (!scanPlainNumber(bytes.text(), plain)) {
    failure = "'" + text + "': read fixed-width, not plain";
  } else if (fixed.end != plain.end || !sameBits(fixed.value, plain.value)) {
    failure = "'" + text + "': fixed-width " + bitsText(fixed.value) + " ending at " +
              std::to_string(fixed.end - bytes.text()) + ", plain " + bitsText(plain.value) +
              " ending at " + std::to_string(plain.end - bytes.text());
  }
  return true;
}

// Both ways of reading, on every system that has both.
bool agrees(const std::string& text, std::string& failure, bool& read) {
  const bool byWords = agreesWithPlain<false>(text, failure);
  bool byVectors = byWords;
  if constexpr (fixed_width::haveVectors) byVectors = agreesWithPlain<true>(text, failure);
  if (byWords != byVectors) failure = "'" + text + "': the two readings differ";
  read = byWords;
  return failure.empty();
}

std::string digitsOf(std::mt19937_64& random, int count) {
  std::string digits;
  for (int i = 0; i < count; ++i) digits += static_cast<char>('0' + random() % 10);
  return digits;
}

// [-]d.<15 digits>e±dd, as simulators write it, mostly with the exponents of signals.
std::string fixedWidthText(std::mt19937_64& random) {
  std::string text = random() % 2 ? "-" : "";
  text += digitsOf(random, 1) + "." + digitsOf(random, 15);
  text += random() % 8 == 0 ? 'E' : 'e';
  text += random() % 2 ? '-' : '+';
  return text + (random() % 4 == 0 ? digitsOf(random, 2)
                                   : std::string(1, '0').append(digitsOf(random, 1)));
}

TEST(FixedWidthNumberTest, ReadsTheWrittenShapeAsThePlainWayDoes) {
  struct Case {
    const char* text;
    bool read;
  };
  const Case cases[] = {
      {"0.000000000000000e+00", true},
      {"-0.000000000000000e+00", true},
      {"2.083333333333333e-05", true},
      {"4.605122156765383E-02", true},
      {"9.999999999999999e-05", true},   // beyond 2^53: the extended step
      {"9.999999999999999e+99", false},  // beyond 10^27: the plain way gives up too
      {"1.000000000000000e-99", false},
      {"9.007199254740995e+14", true},
      {"1.000000000000000e+15", true},    // multiplied by no power at all
      {"1.000000000000000e+16", true},    // multiplied
      {"+1.000000000000000e+00", false},  // a "+" in front: the plain way's
      {"1.00000000000000e+00", false},    // 14 digits
      {"1.0000000000000000e+00", false},  // 16 digits
      {"1.000000000000000e+100", false},  // three exponent digits
      {"1.000000000000000e+0", false},
      {"1.000000000000000e00", false},
      {"1.000000000000000d+00", false},
      {"1,000000000000000e+00", false},
      {"10.00000000000000e+00", false},
      {"1.000000000000000e*00", false},
      {"1.000000000000000e,00", false},
      {"1.0000000000000x0e+00", false},
      {"--1.000000000000000e+00", false},
      {"1.000000000000000e+00.5", true},  // the number ends before the point
      {"1.000000000000000e+00e", true},
      {"", false},
      {"1.", false},
      {"1.000000000000000e", false},
  };
  for (const Case& c : cases) {
    std::string failure;
    bool read = false;
    EXPECT_TRUE(agrees(c.text, failure, read)) << failure;
    EXPECT_EQ(read, c.read) << c.text;
  }
}

// Millions of random texts of the written shape, and of shapes one byte away from it: each
// byte replaced, dropped or doubled, the text cut short anywhere before the padding, and
// every byte after the number.
TEST(FixedWidthNumberTest, MatchesThePlainWayOnRandomTexts) {
  std::mt19937_64 random(2901);
  static const char alphabet[] = "0123456789.eE+-, \t\n\r\"x\0";
  std::size_t read = 0;
  for (int round = 0; round < 2000000; ++round) {
    std::string text = fixedWidthText(random);
    switch (round % 5) {
      case 0:
        break;
      case 1:
        text[random() % text.size()] = alphabet[random() % (sizeof alphabet - 1)];
        break;
      case 2:
        text.erase(random() % text.size(), 1);
        break;
      case 3:
        // Cut anywhere: the zero byte and the padding follow at once.
        text.resize(random() % text.size());
        break;
      default:
        text.insert(random() % text.size(), 1, text[random() % text.size()]);
        break;
    }
    text += alphabet[random() % (sizeof alphabet - 1)];
    std::string failure;
    bool wasRead = false;
    ASSERT_TRUE(agrees(text, failure, wasRead)) << failure;
    read += wasRead;
  }
  // Most texts of the written shape are read this way, and the others still agree.
  EXPECT_GT(read, 200000u);
}

}  // namespace
