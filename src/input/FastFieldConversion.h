// The field conversions for the common shapes of simulator output, chosen by the byte
// classes that the field scan already collected: plain decimals such as "-1.25e-03" and
// plain integers. Every other field, and every decimal that cannot be converted exactly
// here, takes the general conversion, so the results are always those of fieldToNumber.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

#include "input/ByteClasses.h"
#include "input/TextToNumber.h"
#include "run/ByteString.h"

namespace fast_field {

inline constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

#if LDBL_MANT_DIG == 64
// 10^k is exact in the extended format up to 10^27 (5^27 fits in 64 bits).
inline constexpr long double exactExtendedPowersOfTen[] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
    1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
#endif

// Converts [sign] digits [. digits] [e [sign] digits] filling the whole text, with at most
// 19 significant digits. Returns false, leaving `value` alone, for anything else and for
// values that this cannot round exactly; the caller then takes the general way.
inline bool plainDecimal(const char* p, const char* end, double& value) {
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  std::uint64_t mantissa = 0;
  int significant = 0;
  int exponent = 0;
  const char* const digitsStart = p;
  while (p != end && static_cast<unsigned>(*p - '0') < 10) {
    const unsigned digit = static_cast<unsigned>(*p++ - '0');
    if (mantissa != 0 || digit != 0) {
      if (++significant > 19) return false;
      mantissa = mantissa * 10 + digit;
    }
  }
  bool anyDigit = p != digitsStart;
  if (p != end && *p == '.') {
    const char* const fractionStart = ++p;
    while (p != end && static_cast<unsigned>(*p - '0') < 10) {
      const unsigned digit = static_cast<unsigned>(*p++ - '0');
      if (mantissa != 0 || digit != 0) {
        if (++significant > 19) return false;
        mantissa = mantissa * 10 + digit;
      }
    }
    exponent -= static_cast<int>(p - fractionStart);
    anyDigit = anyDigit || p != fractionStart;
  }
  if (!anyDigit) return false;
  if (p != end) {
    if ((*p | 0x20) != 'e') return false;
    ++p;
    bool negativeExponent = false;
    if (p != end && (*p == '-' || *p == '+')) negativeExponent = *p++ == '-';
    if (p == end) return false;
    int written = 0;
    while (p != end && static_cast<unsigned>(*p - '0') < 10) {
      if (written > 9999) return false;
      written = written * 10 + (*p++ - '0');
    }
    if (p != end) return false;
    exponent += negativeExponent ? -written : written;
  }
  if (mantissa == 0) {
    value = negative ? -0.0 : 0.0;
    return true;
  }
  double magnitude;
  if (mantissa <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
    // Both operands are exact doubles, so one correctly rounded operation gives the result.
    const auto exact = static_cast<double>(mantissa);
    magnitude =
        exponent < 0 ? exact / exactPowersOfTen[-exponent] : exact * exactPowersOfTen[exponent];
  } else {
#if LDBL_MANT_DIG == 64
    if (exponent < -27 || exponent > 27 || mantissa > (std::uint64_t{1} << 63) - 1) return false;
    // One rounding to 64 bits, then one to 53: exact unless the 64-bit result lies within
    // one unit of a point halfway between two doubles.
    const auto exact = static_cast<long double>(static_cast<std::int64_t>(mantissa));
    const long double wide = exponent < 0 ? exact / exactExtendedPowersOfTen[-exponent]
                                          : exact * exactExtendedPowersOfTen[exponent];
    std::uint64_t significand;
    std::memcpy(&significand, &wide, sizeof significand);
    const unsigned lowBits = static_cast<unsigned>(significand & 0x7FF);
    if (lowBits >= 0x3FF && lowBits <= 0x401) return false;
    magnitude = static_cast<double>(wide);
#else
    return false;
#endif
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

// A field of digits and signs only, at most the integer length: the integer reading.
inline bool plainInteger(unsigned classes, std::size_t length) {
  return (classes & ~(digitByte | signByte)) == 0 && length <= longestIntegerField;
}

// A field that may be a plain decimal: digits, signs, points and exponent letters.
inline bool maybePlainDecimal(unsigned classes) {
  return (classes & ~(digitByte | signByte | pointByte | exponentByte)) == 0 &&
         (classes & (pointByte | exponentByte)) != 0;
}

inline std::int64_t plainIntegerValue(const char* p, const char* end) {
  bool negative = false;
  if (p != end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  std::uint64_t value = 0;
  while (p != end && static_cast<unsigned>(*p - '0') < 10)
    value = value * 10 + static_cast<unsigned>(*p++ - '0');
  return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

}  // namespace fast_field

// fieldToNumber64 and fieldToNumber32 for a field whose byte classes are `classes`.
inline double fieldToNumber64(ByteView field, unsigned classes) {
  const char* const begin = field.data();
  const char* const end = begin + field.size();
  if (fast_field::maybePlainDecimal(classes)) {
    double value;
    if (fast_field::plainDecimal(begin, end, value)) return value;
  } else if (fast_field::plainInteger(classes, field.size())) {
    return static_cast<double>(fast_field::plainIntegerValue(begin, end));
  }
  return fieldToNumber64(field);
}

inline float fieldToNumber32(ByteView field, unsigned classes) {
  const char* const begin = field.data();
  const char* const end = begin + field.size();
  if (fast_field::maybePlainDecimal(classes)) {
    double value;
    if (fast_field::plainDecimal(begin, end, value)) return static_cast<float>(value);
  } else if (fast_field::plainInteger(classes, field.size())) {
    return static_cast<float>(fast_field::plainIntegerValue(begin, end));
  }
  return fieldToNumber32(field);
}
