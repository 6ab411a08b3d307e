#include "input/PlainNumber.h"

#include <cfloat>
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

}  // namespace

// Where long double is not the extended format, only zero is done here (and the exponent
// goes unused).
bool scaleExtended(std::uint64_t mantissa, [[maybe_unused]] int exponent, bool negative,
                   double& value) {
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
  return false;
#endif
}

}  // namespace plain_number
