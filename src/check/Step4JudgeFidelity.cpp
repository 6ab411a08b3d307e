/*
 * Turns the fidelity sums gathered over an export into a level in decibels and, where that level
 * is too high, into a problem with a message and advice on new simulation settings. judgeFidelity
 * collects the points and picks the rate, fidelityProblem decides and words the result, and the
 * estimate itself comes from fidelityEstimate. It relies on the step, unit and text judgements
 * already being in the Judge, so it has to run after them.
 */
#include "check/Step4JudgeFidelity.h"

#include <algorithm>
#include <cmath>

#include "check/CommonRates.h"
#include "check/FigureText.h"
#include "check/Step4Judging.h"

namespace {

bool hasProblem(const Judgement& check, ProblemKind kind) {
  return std::any_of(check.problems.begin(), check.problems.end(),
                     [&](const Problem& problem) { return problem.kind == kind; });
}

// Rounds to the nearest whole decibel with halves going up, also below zero: -72.5 gives -72 and
// -72.6 gives -73. A plain cast would cut towards zero instead.
std::string levelText(double decibels) {
  return std::to_string(static_cast<long>(std::floor(decibels + 0.5))) + " dB";
}

double maximumStepOf(const FidelityPoints& points, const FidelityEstimate& estimate) {
  return 1.0 / points.rate / static_cast<double>(1u << estimate.halvings);
}

// The settings that reach the target, for ngspice and LTspice, then the resampling.
std::string advice(const FidelityPoints& points, const FidelityEstimate& estimate) {
  const std::string& resample = points.resample;
  const double tstep = 1.0 / points.rate;
  if (estimate.stepsDecibels <= fidelityTargetDecibels) {
    // Fine enough: the points were only taken at the rate.
    return "export without linearize and resample with the low-pass: " + resample;
  }
  // Reached only when the present steps miss the target, so 0 halvings here means that no halving
  // was found to reach it, not that none is needed.
  if (estimate.halvings == 0) {
    return "no TMAX down to tstep / 4096 reaches " + levelText(fidelityTargetDecibels) +
           " by this estimate (the steps are that short already where the signal jumps); "
           "export without linearize and resample with the low-pass: " +
           resample;
  }
  const std::string tmax = spiceTime(maximumStepOf(points, estimate), 5);
  const std::string tstop = shortFigure(points.finalTime, 6);
  return "simulate with TMAX = " + tmax + " (tstep / " + std::to_string(1u << estimate.halvings) +
         ") and export without linearize, then resample with the low-pass (about " +
         levelText(estimate.predictedDecibels) + " by this estimate): ngspice: tran " +
         spiceTime(tstep, 16) + " " + tstop + " 0 " + tmax + "; LTspice: .tran 0 " + tstop + " 0 " +
         tmax + " with .options plotwinsize=0 (its waveform compression drops points); then " +
         resample;
}

}  // namespace

// The order of the candidates is their preference: the first that exactly equals a common rate
// wins, and 48000 stands in when none does.
double fidelityRate(std::initializer_list<double> candidates) {
  for (const double rate : candidates) {
    if (std::find(std::begin(commonRates), std::end(commonRates), rate) != std::end(commonRates))
      return rate;
  }
  return 48000;
}

// Decides which of the two figures counts: even points at a rate that can be played are judged by
// their aliases, all others by the coarseness of their steps. Level, message and aliasRate must
// agree on this, so they all ask here.
bool fidelityOfAliases(const FidelityPoints& points) {
  return !points.uneven && 1.0 / points.usualStep <= highestPlayedRate;
}

namespace {

FidelityEstimate estimateOf(const FidelityPoints& points) {
  return fidelityEstimate(points.sums, 1.0 / points.rate, 1.0 / points.usualStep,
                          fidelityTargetDecibels);
}

}  // namespace

std::optional<double> fidelityLevel(const FidelityPoints& points) {
  // Written as negated comparisons so that a NaN is turned away along with zero and negative
  // values, before either is divided by.
  if (!(points.usualStep > 0) || !(points.rate > 0)) return std::nullopt;
  const FidelityEstimate estimate = estimateOf(points);
  if (!estimate.measured) return std::nullopt;
  return fidelityOfAliases(points) ? estimate.aliasDecibels : estimate.stepsDecibels;
}

// Gives a step only in the cases where advice() names a TMAX, and the same one; empty when nothing
// was measured, the steps are fine enough already, or no halving reaches the target.
std::optional<double> fidelityMaximumStep(const FidelityPoints& points) {
  if (!fidelityLevel(points)) return std::nullopt;
  const FidelityEstimate estimate = estimateOf(points);
  if (estimate.stepsDecibels <= fidelityTargetDecibels || estimate.halvings == 0)
    return std::nullopt;
  return maximumStepOf(points, estimate);
}

std::optional<Problem> fidelityProblem(const FidelityPoints& points) {
  const std::optional<double> measured = fidelityLevel(points);
  // Lower levels are better, so a level under the threshold is no problem, while one exactly on it
  // is.
  if (!measured || *measured < fidelityProblemDecibels) return std::nullopt;
  const double level = *measured;
  const double usualRate = 1.0 / points.usualStep;
  const bool audioRate = fidelityOfAliases(points);
  const FidelityEstimate estimate = estimateOf(points);
  std::string message =
      audioRate ? "aliases about " + levelText(level) +
                      " below the signal: the band just below half the rate (" +
                      shortFigure(usualRate / 2, 6) +
                      " Hz), which a band-limited export leaves empty, holds energy: harmonics "
                      "beyond it folded into the audible band when the simulator's points were "
                      "taken at " +
                      shortFigure(usualRate, 6) +
                      " Hz (as linearize does), as inharmonic tones that no resampling removes"
                : "about " + levelText(level) +
                      " from the circuit: the time steps are coarse for the signal's curvature (a "
                      "straight line and a curve through the points differ by that much), and the "
                      "simulation errs about as much";
  return Problem{
      ProblemKind::fidelity, {}, std::move(message), advice(points, estimate), {}, {}, {}};
}

std::string spiceTime(double seconds, int digits) {
  static const struct {
    double scale;
    const char* prefix;
  } prefixes[] = {{1e15, "f"}, {1e12, "p"}, {1e9, "n"}, {1e6, "u"}, {1e3, "m"}};
  // The prefixes go from the smallest up and the first that brings the figure below 1000 is taken:
  // 2.6e-6 s is 2600 in n, so it becomes 2.6 with u. From 1 s on none fits and the plain seconds
  // are printed.
  for (const auto& [scale, prefix] : prefixes) {
    if (std::fabs(seconds) * scale < 1000) return shortFigure(seconds * scale, digits) + prefix;
  }
  return shortFigure(seconds, digits);
}

void judgeFidelity(Judge& judge) {
  const ExportFindings& found = judge.found;
  const Judgement& check = judge.check;
  const bool shifted = std::any_of(found.shape.shifts.begin(), found.shape.shifts.end(),
                                   [](const RecordShift& shift) { return !shift.wrapped; });
  // The points mean something only as one run of time stamps in seconds, all finite.
  if (judge.textBroken || shifted || !found.read.nonFinite.empty() || check.steps.count < 2 ||
      hasProblem(check, ProblemKind::timeUnit))
    return;
  // The step tran was given is the largest where the simulator took no other.
  const double rate = fidelityRate({check.suggestedRate, suggestedRate(found.time.usualStep),
                                    suggestedRate(found.time.largestStep)});
  const bool repair = !judge.resampleWith.empty();
  // The output name gets a suffix because a shell empties the target of > before the command
  // starts, so it must differ from the input.
  const std::string resample = "quorlen-check " +
                               (repair ? judge.resampleWith + " " : std::string()) + "--resample " +
                               shortFigure(rate, 12) + " " + judge.given.given + " > " +
                               judge.beside(judge.given.given, repair ? "-repaired" : "-resampled");
  const FidelityPoints points{
      found.fidelity,
      found.time.usualStep,
      hasProblem(check, ProblemKind::nonUniformSteps) || hasProblem(check, ProblemKind::stepGaps),
      found.time.finalTime,
      rate,
      resample};
  if (std::optional<Problem> problem = fidelityProblem(points)) {
    // Set only for aliases, from the step the points really have, which may differ from the rate
    // chosen above for resampling.
    if (fidelityOfAliases(points)) judge.check.aliasRate = suggestedRate(points.usualStep);
    judge.add(ProblemKind::fidelity, {}, std::move(problem->message), std::move(problem->fix));
  }
}
