// The fidelity problem: how far an export is from the circuit, as the fidelity estimate
// reads it from the points, and the simulator settings that reach -80 dB. One rule and one
// text for a text export and for the points of a rawfile.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

#include "check/FidelityEstimate.h"
#include "check/Step4Problems.h"

struct Judge;

// The level from which an export's fidelity is a problem, and the one the advice aims at.
inline constexpr double fidelityProblemDecibels = -60.0;
inline constexpr double fidelityTargetDecibels = -80.0;

// The points of one run going forward in seconds, as the fidelity estimate measured them.
struct FidelityPoints {
  const FidelitySums& sums;
  double usualStep = 0.0;  // the step the simulator took most
  bool uneven = false;     // the steps are not uniform
  double finalTime = 0.0;  // the last time stamp: the simulation's stop time
  double rate = 0.0;       // the rate the advice resamples to (fidelityRate)
  std::string resample;    // the command that resamples the export at that rate
};

// The rate the advice resamples to: the first of `candidates` that is a common audio rate
// (the rate the check suggests, then the rates of the usual and of the largest step), else
// 48000 Hz.
double fidelityRate(std::initializer_list<double> candidates);

// Whether the estimate of the points is that of their aliases: steps uniform at a rate that
// players take.
bool fidelityOfAliases(const FidelityPoints& points);

// How far the points are from the circuit by the estimate, in dB: the aliases' floor for
// steps uniform at an audio rate, else the steps' disagreement; none where no channel
// carries a signal to measure.
std::optional<double> fidelityLevel(const FidelityPoints& points);

// The largest maximum step (TMAX) with which a new simulation reaches fidelityTargetDecibels
// by the estimate: tstep / 2^k, tstep the period of the rate the advice resamples to. None
// where the steps reach it already, no halving down to tstep / 4096 does, or nothing is
// measured.
std::optional<double> fidelityMaximumStep(const FidelityPoints& points);

// The fidelity problem of the points, with its message and its fix; none where the estimate
// is better than fidelityProblemDecibels, or no channel carries a signal to measure.
std::optional<Problem> fidelityProblem(const FidelityPoints& points);

// Judges the fidelity of an export whose time stamps the judging of times has found sane
// (one run going forward, in seconds): after judgeTimes, with the problems so far.
void judgeFidelity(Judge& judge);

// A time in seconds as a SPICE number with a unit prefix and `digits` significant digits:
// "651.04n", "20.833333333333332u", "0.1".
std::string spiceTime(double seconds, int digits);
