// The fidelity problem: how far the export is from the circuit, as the fidelity estimate
// reads it from the points, and the simulator settings that reach -80 dB.
#pragma once

#include <string>

#include "check/Step4Judging.h"

// The level from which an export's fidelity is a problem, and the one the advice aims at.
inline constexpr double fidelityProblemDecibels = -60.0;
inline constexpr double fidelityTargetDecibels = -80.0;

// Judges the fidelity of an export whose time stamps the judging of times has found sane
// (one run going forward, in seconds): after judgeTimes, with the problems so far.
void judgeFidelity(Judge& judge);

// A time in seconds as a SPICE number with a unit prefix and `digits` significant digits:
// "651.04n", "20.833333333333332u", "0.1".
std::string spiceTime(double seconds, int digits);
