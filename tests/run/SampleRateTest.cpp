/*
 * Checks the rate derived from a record count and two end times, which is (count - 1) / (last -
 * first) rounded to float. A table fixes the exact bits for ordinary, zero, infinite and reversed
 * spans. Where long double has a 64-bit significand, a randomized test also compares the function
 * with the same steps done in hardware, drawing counts and times from one generator with a fixed
 * seed.
 */
#include "run/SampleRate.h"

#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

#include "support/SameBits.h"

namespace {

struct RateCase {
  std::int32_t count;
  double first;
  double last;
  // The expected float is kept as bits because == would accept -0 for +0 and would reject a NaN
  // even when it is the right one.
  std::uint32_t rateBits;
};

constexpr double inf = std::numeric_limits<double>::infinity();

TEST(SampleRateTest, DerivesRateFromCountAndEndTimes) {
  const RateCase cases[] = {
      {3, 0.0, 1.0, 0x40000000},                  // 2
      {2, 0.0, 0.001, 0x447A0000},                // exactly 1000
      {44100, 0.0, 44099.0 / 44100, 0x472C4400},  // 44100
      {0, 0.0, 0.0, 0xFF800000},                  // -1 / 0: -infinity
      {1, 0.0, 0.0, 0xFFC00000},                  // 0 / 0: the default NaN, negative
      {5, 2.0, 2.0, 0x7F800000},                  // equal end times: +infinity
      {5, -0.0, 0.0, 0x7F800000},                 // +0 - -0 is +0
      {5, 0.0, -0.0, 0xFF800000},                 // -0 - +0 is -0
      {3, 1.0, 0.0, 0xC0000000},                  // reversed: -2
      {2, 1.0, inf, 0x00000000},                  // 1 / inf
      {2, inf, inf, 0xFFC00000},                  // inf - inf is invalid
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.count << " " << c.first << " " << c.last);
    EXPECT_TRUE(
        sameBits(deriveSampleRate(c.count, c.first, c.last), std::bit_cast<float>(c.rateBits)));
  }
}

TEST(SampleRateTest, EightThousandOneRecordsOverOneSecondGiveEightThousand) {
  // Both times and their difference are exact in binary, so 8000 / 1.0 has no rounding and plain
  // equality is enough.
  EXPECT_EQ(deriveSampleRate(8001, 0.25, 1.25), 8000.0f);
}

#if LDBL_MANT_DIG == 64

// The reference: the same steps on the x87 unit, whose long double is the extended format.
float rateInExtendedHardware(std::int32_t recordCount, double startTime, double lastTime) {
  // Each operand is widened before the subtraction, so the difference is rounded to 64 significant
  // bits and not to a double's 53. The quotient is rounded the same way, and only the return
  // narrows to float.
  const long double divisor =
      static_cast<long double>(lastTime) - static_cast<long double>(startTime);
  const long double quotient = static_cast<long double>(std::int64_t{recordCount} - 1) / divisor;
  return static_cast<float>(quotient);
}

// Time stamps chosen to reach every branch of the extended arithmetic: ordinary steps, equal
// and adjacent values, huge and tiny magnitudes, subnormals, zeros, infinities and NaNs.
double randomTime(std::mt19937_64& random) {
  switch (random() % 10) {
    case 0:
      return std::bit_cast<double>(random());  // any bits, NaN payloads included
    case 1: {
      const double specials[] = {0.0,
                                 -0.0,
                                 inf,
                                 -inf,
                                 std::numeric_limits<double>::denorm_min(),
                                 std::numeric_limits<double>::max(),
                                 -1.0,
                                 1.0};
      return specials[random() % 8];
    }
    case 2:
      // The exponent goes down to -1099, past the smallest subnormal at 2^-1074, so results here
      // range from ordinary values through subnormals to zero.
      return std::ldexp(static_cast<double>(random() % 1000000),
                        -static_cast<int>(random() % 1100));
    default:
      // The cast to int comes before the - 20, since an unsigned remainder below 20 would wrap
      // around. The powers run from 10^-20 to 10^19.
      return std::uniform_real_distribution<double>(-2.0, 2.0)(random) *
             std::pow(10.0, static_cast<int>(random() % 40) - 20);
  }
}

std::int32_t randomCount(std::mt19937_64& random) {
  switch (random() % 4) {
    case 0:
      // Counts 0 to 3 include the dividends -1 and 0; the next case takes the four largest counts.
      return static_cast<std::int32_t>(random() % 4);
    case 1:
      return std::numeric_limits<std::int32_t>::max() - static_cast<std::int32_t>(random() % 4);
    default:
      return static_cast<std::int32_t>(random() % 100000000);
  }
}

double neighbour(double value, std::mt19937_64& random) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  // Moves the bit pattern by -2 to +2, which for most finite values means at most two
  // representable steps. The unsigned sum may wrap: one below the bits of +0 is all ones, a NaN.
  return std::bit_cast<double>(bits + random() % 5 - 2);
}

TEST(SampleRateTest, SoftwareRoundingMatchesExtendedHardware) {
  setUpProcess();  // full precision, round to nearest, no traps: the reference's setting
  std::mt19937_64 random(20261222);
  int mismatches = 0;
  // Stops after ten mismatches, so a broken build does not report a failure for each of the 1.5
  // million rounds.
  for (int i = 0; i < 1'500'000 && mismatches < 10; ++i) {
    const std::int32_t count = randomCount(random);
    const double first = randomTime(random);
    double last;
    // A quarter of the rounds use equal times and a quarter nearly equal ones, because independent
    // draws would seldom give a zero or tiny divisor.
    switch (random() % 4) {
      case 0:
        last = first;
        break;
      case 1:
        last = neighbour(first, random);
        break;
      default:
        last = randomTime(random);
        break;
    }
    const ::testing::AssertionResult same =
        sameBits(deriveSampleRate(count, first, last), rateInExtendedHardware(count, first, last));
    if (!same) {
      ++mismatches;
      ADD_FAILURE() << "count " << count << " first " << bitsText(first) << " last "
                    << bitsText(last) << ": " << same.message();
    }
  }
}

#endif

}  // namespace
