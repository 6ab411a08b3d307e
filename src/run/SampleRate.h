// The sample rate derived from the record count and the first and last time stamps:
// (count - 1) / (last - first) in the 64-bit-significand extended format, each step rounded
// once to nearest, then rounded to a float. Division by zero and invalid operations give
// infinities and NaN rather than traps.
#pragma once

#include <cstdint>

// The extended-format arithmetic carried out with integers, so that every platform gives the
// same bits whatever its floating-point unit and control settings: the results of the x87
// unit at full precision, NaN signs and payloads included.
float deriveSampleRate(std::int32_t recordCount, double startTime, double lastTime);
