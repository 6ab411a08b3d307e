#include "check/Step4JudgeFidelity.h"

#include <algorithm>
#include <cmath>

#include "check/CommonRates.h"
#include "check/FidelityEstimate.h"
#include "check/FigureText.h"

namespace {

bool hasProblem(const Judgement& check, ProblemKind kind) {
  return std::any_of(check.problems.begin(), check.problems.end(),
                     [&](const Problem& problem) { return problem.kind == kind; });
}

// The rate to resample to: the one the check suggests, or the rate of the usual or the
// largest step (the step tran was given, where the simulator took no other), if it is a
// common one; else 48000 Hz.
double adviceRate(const Judgement& check, const TimeFindings& time) {
  for (const double rate :
       {check.suggestedRate, suggestedRate(time.usualStep), suggestedRate(time.largestStep)}) {
    if (std::find(std::begin(commonRates), std::end(commonRates), rate) != std::end(commonRates))
      return rate;
  }
  return 48000;
}

std::string levelText(double decibels) {
  return std::to_string(static_cast<long>(std::floor(decibels + 0.5))) + " dB";
}

// The settings that reach the target, for ngspice and LTspice, then the resampling.
std::string advice(const Judge& judge, const FidelityEstimate& estimate, double rate) {
  const ExportFindings& found = judge.found;
  const std::string resample = "quorlen-check --resample " + shortFigure(rate, 12) + " " +
                               judge.given.given + " > " +
                               judge.beside(judge.given.given, "-resampled");
  const double tstep = 1.0 / rate;
  if (estimate.stepsDecibels <= fidelityTargetDecibels) {
    // Fine enough: the points were only taken at the rate.
    return "export without linearize and resample with the low-pass: " + resample;
  }
  if (estimate.halvings == 0) {
    return "no TMAX down to tstep / 4096 reaches " + levelText(fidelityTargetDecibels) +
           " by this estimate (the steps are that short already where the signal jumps); "
           "export without linearize and resample with the low-pass: " +
           resample;
  }
  const double maximumStep = tstep / static_cast<double>(1u << estimate.halvings);
  const std::string tmax = spiceTime(maximumStep, 5);
  const std::string tstop = shortFigure(found.time.finalTime, 6);
  return "simulate with TMAX = " + tmax + " (tstep / " + std::to_string(1u << estimate.halvings) +
         ") and export without linearize, then resample with the low-pass (about " +
         levelText(estimate.predictedDecibels) + " by this estimate): ngspice: tran " +
         spiceTime(tstep, 16) + " " + tstop + " 0 " + tmax + "; LTspice: .tran 0 " + tstop + " 0 " +
         tmax + " with .options plotwinsize=0 (its waveform compression drops points); then " +
         resample;
}

}  // namespace

std::string spiceTime(double seconds, int digits) {
  static const struct {
    double scale;
    const char* prefix;
  } prefixes[] = {{1e15, "f"}, {1e12, "p"}, {1e9, "n"}, {1e6, "u"}, {1e3, "m"}};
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
      hasProblem(check, ProblemKind::timeUnit) || !(found.time.usualStep > 0))
    return;
  const double usualStep = found.time.usualStep;
  const double usualRate = 1.0 / usualStep;
  const bool uneven =
      hasProblem(check, ProblemKind::nonUniformSteps) || hasProblem(check, ProblemKind::stepGaps);
  const bool audioRate = !uneven && usualRate <= highestPlayedRate;
  const double rate = adviceRate(check, found.time);
  const FidelityEstimate estimate =
      fidelityEstimate(found.fidelity, 1.0 / rate, usualRate, fidelityTargetDecibels);
  if (!estimate.measured) return;
  const double level = audioRate ? estimate.aliasDecibels : estimate.stepsDecibels;
  if (level < fidelityProblemDecibels) return;
  const std::string message =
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
  judge.add(ProblemKind::fidelity, {}, message, advice(judge, estimate, rate));
}
