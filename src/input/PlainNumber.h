// The short way for the numbers that simulators write: [sign] digits [. digits]
// [E|e [sign] digits], read straight from the input buffer and rounded exactly. Anything
// else, and any such number that cannot be rounded exactly here, is left to the general
// field conversion, so the results are always those of fieldToNumber64 and fieldToNumber32.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/ScanPadding.h"
#include "input/CharacterClasses.h"
#include "input/FieldLimits.h"
#include "input/TextToNumber.h"

struct PlainNumber {
  const char* end = nullptr;  // the first byte after the number's text
  double value = 0.0;         // rounded once to a double: the float is rounded from it
};

namespace plain_number {

// 10^k is an exact double up to this power (5^22 < 2^53).
inline constexpr int largestExactPowerOfTen = 22;

// 10^k and -10^k for k up to largestExactPowerOfTen: a power of ten that carries the sign.
// A row is 32 long so that picking it is a shift rather than a multiplication. The entries
// after 10^22 are never read: scaleExactly takes only exponents within
// ±largestExactPowerOfTen, and a decimal without exponent has at most mostDigits fraction
// digits (checked where it is divided).
inline constexpr int signedPowersRow = 32;
static_assert(signedPowersRow > largestExactPowerOfTen);
extern const double signedPowersOfTen[2][signedPowersRow];

// More digits than this (leading zeros included) may not fit 64 bits; such numbers go the
// general way.
inline constexpr int mostDigits = 19;

// 10^k for k = 0..8: the scale of the digits that one eight-byte step takes.
inline constexpr std::uint64_t smallPowersOfTen[] = {1,      10,      100,      1000,     10000,
                                                     100000, 1000000, 10000000, 100000000};

// The value of eight digit values (0..9, the first digit in the lowest byte): pairs, then
// quads, then the whole.
inline std::uint64_t eightDigitsValue(std::uint64_t digits) {
  digits = (digits * 10) + (digits >> 8);
  return (((digits & 0x000000FF000000FF) * 0x000F424000000064) +
          (((digits >> 16) & 0x000000FF000000FF) * 0x0000271000000001)) >>
         32;
}

// Accumulates the digits at p into mantissa; returns the first byte after them.
// REQUIRES: a byte that is not a digit follows, and 7 more readable bytes after it.
static_assert(scanPadding >= sizeof(std::uint64_t));
[[gnu::always_inline]] inline const char* scanDigits(const char* p, std::uint64_t& mantissa) {
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time: every byte minus '0' is a digit exactly when it is below 10;
    // adding 0x76 sets the top bit of each byte that is not. Carries only run from a
    // non-digit upwards, past the first one, which is all that is looked at.
    for (;;) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t values = word ^ 0x3030303030303030;
      const std::uint64_t notDigits = ((values + 0x7676767676767676) | values) & 0x8080808080808080;
      if (notDigits == 0) {
        mantissa = mantissa * 100000000 + eightDigitsValue(values);
        p += 8;
        continue;
      }
      const int count = std::countr_zero(notDigits) / 8;
      if (count > 0) {
        // Shifted up, the missing digits in front read as leading zeros.
        mantissa =
            mantissa * smallPowersOfTen[count] + eightDigitsValue(values << (64 - 8 * count));
      }
      return p + count;
    }
  }
  while (isDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
  return p;
}

// The value of the first `count` (0..8) of eight digit values, as eightDigitsValue reads them.
inline std::uint64_t leadingDigitsValue(std::uint64_t digits, int count) {
  // Shifted up, the missing digits in front read as leading zeros.
  return count == 0 ? 0 : eightDigitsValue(digits << (64 - 8 * count));
}

// The bytes that are not digits among eight, each marked by its top bit (exact for the
// first one; carries only run upwards from it).
inline std::uint64_t notDigitBytes(std::uint64_t values) {
  return ((values + 0x7676767676767676) | values) & 0x8080808080808080;
}

// scanDigits for the digits of a fraction: up to 16 of them without a branch on their
// number, which varies from field to field and so would be guessed wrong often.
// REQUIRES: a byte that is not a digit follows, and 15 more readable bytes after it.
static_assert(scanPadding >= 2 * sizeof(std::uint64_t));
[[gnu::always_inline]] inline const char* scanFraction(const char* p, std::uint64_t& mantissa) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t first;
    std::uint64_t second;
    std::memcpy(&first, p, sizeof first);
    std::memcpy(&second, p + 8, sizeof second);
    first ^= 0x3030303030303030;
    second ^= 0x3030303030303030;
    const int firstCount = std::countr_zero(notDigitBytes(first)) / 8;
    const int secondCount = firstCount == 8 ? std::countr_zero(notDigitBytes(second)) / 8 : 0;
    mantissa = mantissa * smallPowersOfTen[firstCount] + leadingDigitsValue(first, firstCount);
    mantissa = mantissa * smallPowersOfTen[secondCount] + leadingDigitsValue(second, secondCount);
    p += firstCount + secondCount;
    if (secondCount < 8) return p;
  }
  return scanDigits(p, mantissa);
}

// scaleExactly where the doubles alone cannot give the result: a mantissa beyond 2^53, a
// power of ten beyond largestExactPowerOfTen. Out of line, since few numbers take it.
// REQUIRES: where long double is the x87 extended format, the unit set to round to nearest
// at its full 64-bit precision, as start-up sets it. Under another precision or rounding the
// extended step gives other bits, and its low bits no longer tell whether the result is
// exact.
bool scaleExtended(std::uint64_t mantissa, int exponent, bool negative, double& value);

// ±mantissa * 10^exponent for |exponent| <= 27, rounded once to nearest with integers
// alone: exact on every system, with or without a wider floating-point format. Where long
// double is not the extended format, scaleExtended scales with it.
double scaleWithIntegers(std::uint64_t mantissa, int exponent, bool negative);

// ±mantissa * 10^exponent, rounded once to nearest, its sign kept (zero included); false
// when that cannot be done exactly. REQUIRES: what scaleExtended requires.
[[gnu::always_inline]] inline bool scaleExactly(std::uint64_t mantissa, int exponent, bool negative,
                                                double& value) {
  if (mantissa <= (std::uint64_t{1} << 53) &&
      static_cast<unsigned>(exponent + largestExactPowerOfTen) <= 2 * largestExactPowerOfTen) {
    // Both operands are exact doubles, so one correctly rounded operation gives the result.
    const auto exact = static_cast<double>(static_cast<std::int64_t>(mantissa));
    const double* const powers = signedPowersOfTen[negative];
    value = exponent < 0 ? exact / powers[-exponent] : exact * powers[exponent];
    return true;
  }
  return scaleExtended(mantissa, exponent, negative, value);
}

}  // namespace plain_number

// Reads a plain number at p. Returns false when the bytes there do not begin such a number
// (an exponent letter must be followed by digits), when it has more than 19 digits or more
// bytes than a field, when it is an integer field beyond 2^53, or when it cannot be rounded
// exactly here.
// REQUIRES: the text is followed by scanPadding readable bytes, the first of which cannot
// continue a number (a zero byte, say).
[[gnu::always_inline]] inline bool scanPlainNumber(const char* p, PlainNumber& number) {
  using namespace plain_number;
  const char* const start = p;
  const bool negative = *p == '-';
  p += negative || *p == '+';
  std::uint64_t mantissa = 0;
  const char* const integerStart = p;
  // Simulators write one integer digit before the point, so a byte at a time is quickest
  // there; fractions are long and go eight bytes at a time.
  if (isDigit(*p)) {
    mantissa = static_cast<unsigned>(*p++ - '0');
    if (*p != '.') {
      while (isDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    }
  }
  int digits = static_cast<int>(p - integerStart);
  int fractionDigits = 0;
  if (*p == '.') {
    const char* const fractionStart = ++p;
    p = scanFraction(p, mantissa);
    fractionDigits = static_cast<int>(p - fractionStart);
    digits += fractionDigits;
  } else if ((*p | 0x20) != 'e' && p - start <= static_cast<std::ptrdiff_t>(longestIntegerField)) {
    // An integer field (so at most 18 digits) rounds once to each width, and "-0" is zero.
    // Up to 2^53 the double is exact, so the float rounded from it is the float rounded
    // from the integer.
    if (digits == 0 || mantissa > (std::uint64_t{1} << 53)) return false;
    const auto integer = static_cast<std::int64_t>(mantissa);
    number.end = p;
    number.value = static_cast<double>(negative ? -integer : integer);
    return true;
  }
  if (static_cast<unsigned>(digits - 1) >= mostDigits) return false;  // none, or too many
  // So fractionDigits, at most digits, indexes signedPowersOfTen below.
  static_assert(mostDigits <= largestExactPowerOfTen);
  if ((*p | 0x20) != 'e') {
    if (mantissa <= (std::uint64_t{1} << 53)) {
      // The usual decimal: both operands are exact doubles, so one correctly rounded
      // division gives the result, and the divisor carries the sign (zero included).
      number.end = p;
      const auto exact = static_cast<double>(static_cast<std::int64_t>(mantissa));
      number.value = exact / signedPowersOfTen[negative][fractionDigits];
      return true;
    }
  }
  int exponent = -fractionDigits;
  if ((*p | 0x20) == 'e') {
    ++p;
    const bool negativeExponent = *p == '-';
    p += negativeExponent || *p == '+';
    int written;
    if (isDigit(p[0]) && isDigit(p[1]) && !isDigit(p[2])) {
      // Two digits, as simulators write them.
      written = (p[0] - '0') * 10 + (p[1] - '0');
      p += 2;
    } else {
      if (!isDigit(*p)) return false;
      written = 0;
      while (isDigit(*p)) {
        if (written > 99999) return false;
        written = written * 10 + (*p++ - '0');
      }
    }
    exponent += negativeExponent ? -written : written;
    // Only the zeros an exponent may lead with can make a number longer than a field.
    if (p - start > static_cast<std::ptrdiff_t>(longestField)) return false;
  }
  number.end = p;
  double value;
  if (!scaleExactly(mantissa, exponent, negative, value)) return false;
  number.value = value;
  return true;
}

inline double plainNumber64(const PlainNumber& number) {
  return number.value;
}

inline float plainNumber32(const PlainNumber& number) {
  return static_cast<float>(number.value);
}
