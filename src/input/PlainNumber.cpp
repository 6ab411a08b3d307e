#include "input/PlainNumber.h"

#include "base/BitCast.h"

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace plain_number {

// The rest of each row stays zero and is never read.
const double signedPowersOfTen[2][signedPowersRow] = {
    {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
     1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22},
    {-1e0,  -1e1,  -1e2,  -1e3,  -1e4,  -1e5,  -1e6,  -1e7,  -1e8,  -1e9,  -1e10, -1e11,
     -1e12, -1e13, -1e14, -1e15, -1e16, -1e17, -1e18, -1e19, -1e20, -1e21, -1e22}};

namespace {

#if LDBL_MANT_DIG == 64
// 10^k is exact in the extended format up to 10^27, since 5^27 fits in 64 bits.
constexpr int largestExactExtendedPowerOfTen = 27;
constexpr long double exactExtendedPowersOfTen[largestExactExtendedPowerOfTen + 1] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
#endif

__extension__ typedef unsigned __int128 Unsigned128;

// 5^k for k up to 27, the largest that fits 64 bits: the integers scale by powers of ten up
// to that.
constexpr int largestIntegerPowerOfTen = 27;
constexpr auto powersOfFive = [] {
  std::array<std::uint64_t, largestIntegerPowerOfTen + 1> powers{};
  powers[0] = 1;
  for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 5;
  return powers;
}();

int bitWidth(Unsigned128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return high != 0 ? 128 - std::countl_zero(high)
                   : 64 - std::countl_zero(static_cast<std::uint64_t>(value));
}

// value * 2^scale rounded once to nearest (ties to even) as a double, where `sticky` says
// that nonzero bits below value were cut off. REQUIRES: value != 0, and the result is a
// normal double.
double roundScaled(Unsigned128 value, bool sticky, int scale) {
  const int bits = bitWidth(value);
  if (bits <= 53 && !sticky) return std::ldexp(static_cast<double>(value), scale);
  const int drop = bits - 53 > 0 ? bits - 53 : 0;
  auto kept = static_cast<std::uint64_t>(value >> drop);
  const Unsigned128 rest = drop == 0 ? 0 : value & ((Unsigned128{1} << drop) - 1);
  const Unsigned128 half = drop == 0 ? 0 : Unsigned128{1} << (drop - 1);
  // With nothing dropped here, only the sticky bits lie below: less than half a unit.
  if (drop > 0 && (rest > half || (rest == half && (sticky || (kept & 1) != 0)))) ++kept;
  return std::ldexp(static_cast<double>(kept), scale + drop);
}

// mantissa / 10^k for k <= 27 by a long division: mantissa shifted as far up as 128 bits
// allow, over 5^k, gives a quotient of at least 63 bits and a remainder that tells whether
// anything is left below it.
double divideLong(std::uint64_t mantissa, int k) {
  const int shift = 127 - (64 - std::countl_zero(mantissa));
  const Unsigned128 dividend = Unsigned128{mantissa} << shift;
  const std::uint64_t divisor = powersOfFive[k];
  return roundScaled(dividend / divisor, dividend % divisor != 0, -k - shift);
}

// a * b in full. WebAssembly has no 64-bit multiply high, and the compiler's library call
// for a 128-bit product costs more than the four 32-bit products written out here.
Unsigned128 multiplyWide(std::uint64_t a, std::uint64_t b) {
#if defined(__wasm__)
  const std::uint64_t aLow = a & 0xFFFFFFFF;
  const std::uint64_t aHigh = a >> 32;
  const std::uint64_t bLow = b & 0xFFFFFFFF;
  const std::uint64_t bHigh = b >> 32;
  const std::uint64_t lowLow = aLow * bLow;
  const std::uint64_t lowHigh = aLow * bHigh;
  const std::uint64_t highLow = aHigh * bLow;
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFF) + (highLow & 0xFFFFFFFF);
  const std::uint64_t high = aHigh * bHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
  return (Unsigned128{high} << 64) | ((middle << 32) | (lowLow & 0xFFFFFFFF));
#else
  return Unsigned128{a} * b;
#endif
}

// The doubles next to a positive normal double, one unit away in its last place.
double nextAbove(double d) {
  return bitCast<double>(bitCast<std::uint64_t>(d) + 1);
}
double nextBelow(double d) {
  return bitCast<double>(bitCast<std::uint64_t>(d) - 1);
}

// The sign of mantissa / 10^k minus the point halfway between the positive normal double
// d and the next one above it, found exactly with integers: with d = s * 2^e, that point is
// (2s + 1) * 2^(e - 1), so mantissa is held against (2s + 1) * 5^k * 2^(e - 1 + k).
int againstUpperMidpoint(std::uint64_t mantissa, int k, double d) {
  const auto bits = bitCast<std::uint64_t>(d);
  const std::uint64_t significand = (bits & ((std::uint64_t{1} << 52) - 1)) | std::uint64_t{1}
                                                                                  << 52;
  const int scale = static_cast<int>(bits >> 52) - 1075 - 1 + k;
  Unsigned128 left = mantissa;
  Unsigned128 right = multiplyWide(2 * significand + 1, powersOfFive[k]);  // below 2^106
  if (scale >= 0) {
    if (bitWidth(right) + scale > 64) return -1;  // beyond any mantissa
    right <<= scale;
  } else {
    left <<= -scale;  // fits: the quotient is near d, so this is near right's width
  }
  return left < right ? -1 : (left > right ? 1 : 0);
}

// mantissa / 10^k for k <= 22, where 10^k is an exact double: the quotient of the rounded
// mantissa lies within two units of the true one, and the exact comparisons with the
// points halfway to its neighbours move it to the nearest double (ties to even). The
// quotient is a positive normal double throughout, since 1 <= mantissa < 2^64.
double divideExactly(std::uint64_t mantissa, int k) {
  double value = static_cast<double>(mantissa) / signedPowersOfTen[0][k];
  const auto even = [](double d) { return (bitCast<std::uint64_t>(d) & 1) == 0; };
  for (int step = 0; step < 8; ++step) {  // two steps at most are ever needed
    const int upper = againstUpperMidpoint(mantissa, k, value);
    if (upper > 0 || (upper == 0 && !even(value))) {
      value = nextAbove(value);
      continue;
    }
    if (upper == 0) return value;
    const double below = nextBelow(value);
    const int lower = againstUpperMidpoint(mantissa, k, below);
    if (lower < 0 || (lower == 0 && !even(value))) {
      value = below;
      continue;
    }
    return value;
  }
  return divideLong(mantissa, k);
}

}  // namespace

double scaleWithIntegers(std::uint64_t mantissa, int exponent, bool negative) {
  double magnitude;
  if (exponent >= 0) {
    // mantissa * 5^exponent fits 128 bits; the 2^exponent is a scale.
    magnitude = roundScaled(multiplyWide(mantissa, powersOfFive[exponent]), false, exponent);
  } else if (exponent >= -22) {
    magnitude = divideExactly(mantissa, -exponent);
  } else {
    magnitude = divideLong(mantissa, -exponent);
  }
  return negative ? -magnitude : magnitude;
}

// Where long double is not the extended format, the integers do what the extended step
// does there.
bool scaleExtended(std::uint64_t mantissa, int exponent, bool negative, double& value) {
  if (mantissa == 0) {
    value = negative ? -0.0 : 0.0;
    return true;
  }
#if LDBL_MANT_DIG == 64
  if (exponent < -largestExactExtendedPowerOfTen || exponent > largestExactExtendedPowerOfTen ||
      mantissa > (std::uint64_t{1} << 63) - 1) {
    return false;
  }
  // Rounded once to 64 bits and then to 53: exact unless the 64-bit result lies within one
  // unit of a point halfway between two doubles.
  const auto integer = static_cast<std::int64_t>(mantissa);
  const auto exact = static_cast<long double>(negative ? -integer : integer);
  const long double wide = exponent < 0 ? exact / exactExtendedPowersOfTen[-exponent]
                                        : exact * exactExtendedPowersOfTen[exponent];
  std::uint64_t significand;
  std::memcpy(&significand, &wide, sizeof significand);
  const auto lowBits = static_cast<unsigned>(significand & 0x7FF);
  if (lowBits >= 0x3FF && lowBits <= 0x401) return false;
  value = static_cast<double>(wide);
  return true;
#else
  if (exponent < -largestIntegerPowerOfTen || exponent > largestIntegerPowerOfTen) return false;
  value = scaleWithIntegers(mantissa, exponent, negative);
  return true;
#endif
}

}  // namespace plain_number
