#include "run/SampleRate.h"

#include <bit>

namespace {

__extension__ typedef unsigned __int128 Unsigned128;

// A value of the extended format. Finite non-zero values are significand * 2^exponent with
// the significand's top bit set; a NaN keeps its 64-bit significand (integer bit included).
struct Extended {
  enum Kind { zero, finite, infinity, nan } kind = zero;
  bool negative = false;
  bool signaling = false;  // a NaN that arrived signaling (only before the first operation)
  std::uint64_t significand = 0;
  int exponent = 0;
};

constexpr std::uint64_t topBit = std::uint64_t{1} << 63;
constexpr std::uint64_t quietBit = std::uint64_t{1} << 62;

// The result of an invalid operation: negative, quiet, no payload.
Extended defaultNan() {
  return {Extended::nan, true, false, topBit | quietBit, 0};
}

Extended fromDouble(double value) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  const bool negative = (bits >> 63) != 0;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0x7FF) {
    if (fraction == 0) return {Extended::infinity, negative};
    const bool signaling = (fraction >> 51) == 0;
    // Loading a NaN sets its quiet bit; the payload moves to the top of the significand.
    return {Extended::nan, negative, signaling, topBit | quietBit | (fraction << 11), 0};
  }
  if (biased == 0 && fraction == 0) return {Extended::zero, negative};
  const std::uint64_t integer = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  const int exponent = (biased == 0 ? 1 : biased) - 1075;
  const int shift = std::countl_zero(integer);
  return {Extended::finite, negative, false, integer << shift, exponent - shift};
}

// Rounds magnitude * 2^exponent to a 64-bit significand, nearest with ties to even.
// REQUIRES: magnitude != 0.
Extended roundToExtended(bool negative, Unsigned128 magnitude, int exponent) {
  const auto high = static_cast<std::uint64_t>(magnitude >> 64);
  const int length = high != 0 ? 128 - std::countl_zero(high)
                               : 64 - std::countl_zero(static_cast<std::uint64_t>(magnitude));
  if (length <= 64) {
    const auto exact = static_cast<std::uint64_t>(magnitude) << (64 - length);
    return {Extended::finite, negative, false, exact, exponent - (64 - length)};
  }
  const int drop = length - 64;
  const Unsigned128 half = Unsigned128{1} << (drop - 1);
  const Unsigned128 rest = magnitude & ((Unsigned128{1} << drop) - 1);
  auto kept = static_cast<std::uint64_t>(magnitude >> drop);
  exponent += drop;
  if (rest > half || (rest == half && (kept & 1) != 0)) {
    if (++kept == 0) {
      kept = topBit;
      ++exponent;
    }
  }
  return {Extended::finite, negative, false, kept, exponent};
}

// The NaN that the x87 unit delivers for an operation on two NaNs: a quiet one over a
// signaling one, otherwise the larger significand, and the positive one of equal ones.
Extended propagatedNan(const Extended& a, const Extended& b) {
  if (a.kind != Extended::nan) return b;
  if (b.kind != Extended::nan) return a;
  if (a.signaling != b.signaling) return a.signaling ? b : a;
  if (a.significand != b.significand) return a.significand > b.significand ? a : b;
  return a.negative ? b : a;
}

Extended subtract(const Extended& x, const Extended& y) {
  if (x.kind == Extended::nan || y.kind == Extended::nan) return propagatedNan(x, y);
  Extended minusY = y;
  minusY.negative = !y.negative;
  const Extended& a = x;
  const Extended& b = minusY;
  if (a.kind == Extended::infinity || b.kind == Extended::infinity) {
    if (a.kind == Extended::infinity && b.kind == Extended::infinity && a.negative != b.negative) {
      return defaultNan();
    }
    return a.kind == Extended::infinity ? a : b;
  }
  if (a.kind == Extended::zero && b.kind == Extended::zero) {
    return {Extended::zero, a.negative && b.negative};
  }
  if (a.kind == Extended::zero) return b;
  if (b.kind == Extended::zero) return a;

  // Both finite: the exact sum on a common scale. The operand with the larger exponent is
  // shifted up by up to 64 bits; what lies further below only decides the rounding, so it
  // is folded into a sticky bit.
  const Extended& big = a.exponent >= b.exponent ? a : b;
  const Extended& small = a.exponent >= b.exponent ? b : a;
  const int distance = big.exponent - small.exponent;
  constexpr int guard = 62;
  Unsigned128 bigScaled = Unsigned128{big.significand} << guard;
  const int smallShift = guard - distance;
  Unsigned128 smallScaled;
  if (smallShift >= 0) {
    smallScaled = Unsigned128{small.significand} << smallShift;
  } else if (-smallShift < 64) {
    const std::uint64_t lost = small.significand & ((std::uint64_t{1} << -smallShift) - 1);
    smallScaled = Unsigned128{small.significand >> -smallShift} | (lost != 0 ? 1 : 0);
  } else {
    smallScaled = 1;
  }
  const int exponent = big.exponent - guard;
  if (big.negative == small.negative) {
    return roundToExtended(big.negative, bigScaled + smallScaled, exponent);
  }
  if (bigScaled == smallScaled) return {Extended::zero, false};
  if (bigScaled > smallScaled)
    return roundToExtended(big.negative, bigScaled - smallScaled, exponent);
  return roundToExtended(small.negative, smallScaled - bigScaled, exponent);
}

// numerator / divisor for a whole-number numerator.
Extended divide(std::int64_t numerator, const Extended& divisor) {
  if (divisor.kind == Extended::nan) return divisor;
  const bool negative = (numerator < 0) != divisor.negative;
  if (numerator == 0) {
    if (divisor.kind == Extended::zero) return defaultNan();
    return {Extended::zero, negative};
  }
  if (divisor.kind == Extended::zero) return {Extended::infinity, negative};
  if (divisor.kind == Extended::infinity) return {Extended::zero, negative};

  const std::uint64_t magnitude = numerator < 0
                                      ? std::uint64_t(0) - static_cast<std::uint64_t>(numerator)
                                      : static_cast<std::uint64_t>(numerator);
  const int shift = std::countl_zero(magnitude);
  // Half the normalised numerator, so that the first quotient word stays below 2^64.
  const std::uint64_t dividend = (magnitude << shift) >> 1;
  const Unsigned128 first = (Unsigned128{dividend} << 64) / divisor.significand;
  const Unsigned128 firstRest = (Unsigned128{dividend} << 64) % divisor.significand;
  const Unsigned128 second = (firstRest << 64) / divisor.significand;
  const bool inexact = (firstRest << 64) % divisor.significand != 0;
  // A sticky bit below the 128 quotient bits decides ties that are not exact.
  Unsigned128 quotient = (first << 64) | second;
  const int exponent = 1 - shift - divisor.exponent - 128;
  if (inexact) {
    // The quotient has at least 126 significant bits, so its lowest bit is only sticky.
    quotient |= 1;
  }
  return roundToExtended(negative, quotient, exponent);
}

float toFloat(const Extended& value) {
  const std::uint32_t sign = value.negative ? 0x80000000u : 0u;
  switch (value.kind) {
    case Extended::zero:
      return std::bit_cast<float>(sign);
    case Extended::infinity:
      return std::bit_cast<float>(sign | 0x7F800000u);
    case Extended::nan:
      return std::bit_cast<float>(sign | 0x7F800000u |
                                  static_cast<std::uint32_t>((value.significand >> 40) & 0x7FFFFF));
    case Extended::finite:
      break;
  }
  // Keep 24 bits, or fewer where the result is subnormal; the float's lowest bit is 2^-149.
  constexpr int lowestExponent = -149;
  int drop = 40;
  if (value.exponent + drop < lowestExponent) drop = lowestExponent - value.exponent;
  std::uint64_t kept = 0;
  if (drop <= 64) {
    const Unsigned128 magnitude = value.significand;
    const Unsigned128 half = Unsigned128{1} << (drop - 1);
    const Unsigned128 rest = magnitude & ((Unsigned128{1} << drop) - 1);
    kept = static_cast<std::uint64_t>(magnitude >> drop);
    if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  }
  // kept * 2^(exponent + drop); a carry into the next power of two moves into the exponent
  // field by itself.
  const std::int64_t bits = ((std::int64_t{value.exponent} + drop - lowestExponent) << 23) +
                            static_cast<std::int64_t>(kept);
  if (kept == 0) return std::bit_cast<float>(sign);
  if (bits >= 0x7F800000) return std::bit_cast<float>(sign | 0x7F800000u);
  return std::bit_cast<float>(sign | static_cast<std::uint32_t>(bits));
}

}  // namespace

float deriveSampleRate(std::int32_t recordCount, double startTime, double lastTime) {
  const Extended divisor = subtract(fromDouble(lastTime), fromDouble(startTime));
  return toFloat(divide(std::int64_t{recordCount} - 1, divisor));
}
