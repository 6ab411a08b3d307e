// The sample rate derived from the record count and the first and last time stamps:
// (count - 1) / (last - first) in the 64-bit-significand extended format, each step rounded
// once to nearest, then rounded to a float. Division by zero and invalid operations give
// infinities and NaN rather than traps.
#pragma once

#include <cfloat>
#include <cstdint>

// The rate as this build computes it: in hardware where long double is the extended
// format, otherwise in software. Both give the same bits.
float deriveSampleRate(std::int32_t recordCount, double startTime, double lastTime);

// The extended-format arithmetic carried out with integers; it reproduces the x87 results,
// NaN signs and payloads included.
float deriveSampleRateInSoftware(std::int32_t recordCount, double startTime, double lastTime);

#if LDBL_MANT_DIG == 64
#define QUORLEN_HAS_EXTENDED_LONG_DOUBLE 1
float deriveSampleRateInHardware(std::int32_t recordCount, double startTime, double lastTime);
#endif
