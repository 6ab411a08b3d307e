// Bit-for-bit comparison of floating-point values. A failure shows both bit patterns in hex
// beside the values, so that a NaN payload, the sign of a zero or a difference in the last
// bit stays visible where the decimal texts of the two values would read the same.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

// "0x3ff8000000000000 (1.5)": the bits in hex and the value with all its digits.
inline std::string bitsText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "0x%016" PRIx64 " (%.17g)", std::bit_cast<std::uint64_t>(value),
                value);
  return text;
}

inline std::string bitsText(float value) {
  char text[48];
  std::snprintf(text, sizeof text, "0x%08" PRIx32 " (%.9g)", std::bit_cast<std::uint32_t>(value),
                static_cast<double>(value));
  return text;
}

// True when `actual` holds exactly the bits of `expected`.
template <typename Float>
::testing::AssertionResult sameBitsOfWidth(Float actual, Float expected) {
  using Bits = std::conditional_t<sizeof(Float) == 4, std::uint32_t, std::uint64_t>;
  if (std::bit_cast<Bits>(actual) == std::bit_cast<Bits>(expected)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "bits " << bitsText(actual) << ", expected " << bitsText(expected);
}

// Both values must have the same width: a float is never compared with a double.
inline ::testing::AssertionResult sameBits(float actual, float expected) {
  return sameBitsOfWidth(actual, expected);
}
inline ::testing::AssertionResult sameBits(double actual, double expected) {
  return sameBitsOfWidth(actual, expected);
}
template <typename A, typename B>
::testing::AssertionResult sameBits(A actual, B expected) = delete;
