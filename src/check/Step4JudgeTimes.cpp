// The judgements of the time stamps (runs, order, repeats, the unit, the steps) and of the
// rate the converter derives from them.
#include <algorithm>
#include <cmath>
#include <limits>

#include "base/FloatChars.h"
#include "check/CommonRates.h"
#include "check/NumberText.h"
#include "check/Step4Judging.h"
#include "input/FieldConversion.h"
#include "report/NumberToText.h"
#include "run/WavHeader.h"

namespace {

// The unit of the last digit the time stamps are printed with, near the largest of them.
double printedTimeUnit(const TimeFindings& time) {
  return printedUnit(time.largestTime, time.timeDigits);
}

std::string converterForm(float value) {
  std::string text = printForm(value).value_or("?");
  if (text.starts_with(' ')) text.erase(0, 1);
  return text;
}

// Several runs in one file: where each begins, and the remedy that keeps one.
void judgeRuns(Judge& judge) {
  const ExportFindings& found = judge.found;
  if (found.time.runCount > 1) {
    LineList starts;
    for (std::size_t i = 1; i < found.time.runs.size(); ++i)
      starts.add(found.time.runs[i].firstLine);
    starts.total = found.time.runCount - 1;
    judge
        .add(ProblemKind::severalRuns, shown(starts),
             "several runs in one file: time restarts on " + linesPhrase(starts) +
                 "; the converter joins the runs, and the rate it derives is wrong (two runs "
                 "starting at 0 give twice the real one)",
             "keep one run, named with --run N (runs: " +
                 runsPhrase(judge.check.runs, found.time.runCount) +
                 "); unless one is named, the repair shown keeps the last")
        .remedy.keepOneRun = true;
  }
}

// Several runs, time going backwards, time stamps that repeat. Returns whether the steps
// can be judged.
bool judgeOrder(Judge& judge) {
  const ExportFindings& found = judge.found;
  judgeRuns(judge);
  if (!found.time.backwardLines.empty()) {
    const bool reversed = found.time.backwardLines.total > 1 && found.time.steps == 0;
    const std::string tool = reversed ? "tac " : "sort -g ";
    judge.add(
        ProblemKind::timeGoesBackwards, shown(found.time.backwardLines),
        "the time stamp goes backwards on " + linesPhrase(found.time.backwardLines) +
            (reversed ? " (every step: the lines are in reverse order)" : " (an unsorted table?)"),
        (reversed ? "reverse the lines: " : "sort the lines by time: ") + tool + judge.given.given +
            " > " + judge.beside(judge.given.given, "-sorted"),
        tool + judge.given.local + " > " + judge.beside(judge.given.local, "-sorted"));
  }
  // A time stamp printed with too few digits to tell its steps repeats without harm.
  const bool repeats =
      !found.time.zeroStepLines.empty() && found.time.usualStep > 2 * printedTimeUnit(found.time);
  if (repeats) {
    Problem& problem = judge.add(ProblemKind::repeatedTime, shown(found.time.zeroStepLines),
                                 "the time stamp repeats the one before on " +
                                     linesPhrase(found.time.zeroStepLines) +
                                     ": a step of 0, which the converter plays as a whole step",
                                 "delete the line(s) that repeat a time stamp");
    if (found.time.zeroStepLines.complete()) {
      problem.remedy.edits.deleteLines = found.time.zeroStepLines.lines;
    } else {
      problem.remedy.refusal = "a repeated time stamp on " + linesPhrase(found.time.zeroStepLines) +
                               ", more lines than a repair names; export again";
    }
  }
  // The steps within the runs are judged as those of one: the run kept is resampled too.
  return found.time.steps >= 2 && found.time.backwardLines.empty() && !repeats;
}

}  // namespace

void divideTimeColumn(TextEdits& edits, double divisor, int timeDigits) {
  edits.timeDivisor = divisor;
  // Dividing by a power of ten moves the decimal point and keeps the printed digits; a
  // sample index divided by a rate needs every digit, or the times are rounded to the
  // index's few digits and the derived rate is off. Time stamps whose digits are not told
  // (radix forms) get every digit too.
  edits.timeDigits = divisor == indexRate || timeDigits == 0 ? 17 : std::min(timeDigits, 17);
}

namespace {

// Time stamps that give a rate no audio is meant at, or one beyond what players take.
// Returns whether the steps are still to be judged.
bool judgeUnit(Judge& judge, double usualRate) {
  const ExportFindings& found = judge.found;
  if (usualRate > 0 && usualRate < lowestAudioRate * (1 - commonRateTolerance)) {
    const double divisor = timeDivisor(found.time.usualStep);
    const std::string unit = timeUnitName(divisor);
    Problem& problem = judge.add(
        ProblemKind::timeUnit, {found.shape.firstDataLine},
        "the time stamps give a rate of " + shortFigure(usualRate) +
            " Hz, which no audio is meant at" +
            (unit.empty() ? std::string() : ": they look like " + unit),
        divisor == 0 ? std::string("check the time column: it must be in seconds")
        : divisor == indexRate
            ? "divide the time column by the rate it was sampled at (the repair takes " +
                  shortFigure(indexRate) + " Hz)"
            : "divide the time column by " + shortFigure(divisor) + " to make it seconds");
    Remedy& remedy = problem.remedy;
    if (divisor == 0) {
      remedy.refusal = "the time column is in no unit the repair knows; export it in seconds";
    } else {
      divideTimeColumn(remedy.edits, divisor, found.time.timeDigits);
    }
    return false;
  }
  if (usualRate > highestPlayedRate) {
    const double audioRate = commonAudioRate(usualRate);
    judge.check.suggestedRate = audioRate;
    judge
        .add(ProblemKind::rateTooHigh, {},
             "the time steps give a rate of " + shortFigure(usualRate) + " Hz, beyond the " +
                 shortFigure(highestPlayedRate / 1000) + " kHz that players take",
             "resample it to a common audio rate, which low-passes it first: --resample " +
                 shortFigure(audioRate, 12))
        .remedy.resampleRate = audioRate;
    return false;
  }
  return true;
}

// Two exports joined at different rates: the odd steps are one block of lines, at the start
// or at the end, all of one size. The line where the step changes, and the steps on either
// side of it.
struct StepChange {
  std::uint64_t line = 0;
  double before = 0.0;
  double after = 0.0;
};

bool findStepChange(const ExportFindings& found, StepChange& change) {
  const TimeFindings& time = found.time;
  const LineList& odd = time.oddStepLines;
  if (odd.total < 2 || time.runCount != 1) return false;
  const double oddStep = (time.oddSmallest + time.oddLargest) / 2;
  const bool oneSize = time.oddLargest <= time.oddSmallest * 1.02;
  const bool oneBlock = time.lastOddStepLine - odd.lines.front() + 1 == odd.total;
  if (!oneSize || !oneBlock) return false;
  if (time.lastOddStepLine == time.lastRun.lastLine) {
    change = {odd.lines.front(), time.usualStep, oddStep};
    return true;
  }
  if (odd.lines.front() == found.shape.firstDataLine + 1) {
    change = {time.lastOddStepLine + 1, oddStep, time.usualStep};
    return true;
  }
  return false;
}

std::string stepAndRate(double step) {
  return shortFigure(step) + " s (" + shortFigure(1 / step) + " Hz)";
}

// Where the steps that make them non-uniform stand: the lines of the odd steps, or, when
// every step is within a hundredth of the usual one, the largest.
std::string oddStepsPlace(const TimeFindings& time) {
  if (time.oddStepLines.empty())
    return " (before line " + std::to_string(time.largestStepLine) + ")";
  return " (steps off the usual " + shortFigure(time.usualStep) + " s by more than 1% before " +
         linesPhrase(time.oddStepLines) + ")";
}

// Steps that deviate from the mean beyond what the printed digits explain: two rates joined,
// a few gaps, or steps of another kind.
void judgeSteps(Judge& judge) {
  const ExportFindings& found = judge.found;
  StepFigures& steps = judge.check.steps;
  const double deviation =
      std::max(steps.largest - steps.mean, steps.mean - steps.smallest) / steps.mean;
  steps.largestDeviationPpm = deviation * 1e6;
  // Printed with d significant digits, a time stamp near T is off by up to half a unit of
  // its last digit, so a step by up to one unit; doubles add their own last bits.
  const double largestTime = std::max(found.time.largestTime, 1e-300);
  const double doubleUnit = largestTime * std::numeric_limits<double>::epsilon() * 4;
  steps.roundingPpm = (printedTimeUnit(found.time) + doubleUnit) / steps.mean * 1e6;
  if (steps.largestDeviationPpm <= steps.roundingPpm * 1.01 + 1e-6) return;
  const bool gaps =
      !found.time.gapLines.empty() && found.time.gapLines.total * 100 <= found.time.steps;
  judge.check.suggestedRate = suggestedRate(found.time.usualStep);
  const double rate = judge.check.suggestedRate;
  const std::string rateText = shortFigure(rate, 12);
  if (StepChange change; findStepChange(found, change)) {
    const double finer = suggestedRate(std::min(change.before, change.after));
    judge.check.suggestedRate = finer;
    judge
        .add(ProblemKind::stepChange, {change.line},
             "the time step changes at line " + std::to_string(change.line) + ", from " +
                 stepAndRate(change.before) + " to " + stepAndRate(change.after) +
                 " (two exports joined at different rates?): the converter plays every record "
                 "at one rate, so a part plays at the wrong pitch and speed",
             "export the parts as files of their own; or resample it onto one grid at the finer "
             "step's rate, " +
                 shortFigure(finer, 12) + " Hz")
        .remedy.resampleRate = finer;
    return;
  }
  if (gaps) {
    judge
        .add(ProblemKind::stepGaps, shown(found.time.gapLines),
             "time steps missing: a step beyond 1.5 times the usual " +
                 shortFigure(found.time.usualStep) + " s before " +
                 linesPhrase(found.time.gapLines) + " (the largest, " +
                 shortFigure(found.time.largestStep) + " s, before line " +
                 std::to_string(found.time.largestStepLine) +
                 "); the converter plays every record one step apart, so time jumps there",
             "resample onto a uniform grid at the usual step's rate, " + rateText + " Hz")
        .remedy.resampleRate = rate;
    return;
  }
  judge
      .add(ProblemKind::nonUniformSteps,
           found.time.oddStepLines.empty() ? std::vector<std::uint64_t>{found.time.largestStepLine}
                                           : shown(found.time.oddStepLines),
           "the time steps are not uniform: smallest " + shortFigure(steps.smallest) +
               " s, largest " + shortFigure(steps.largest) + " s" + oddStepsPlace(found.time) +
               ", mean " + shortFigure(steps.mean) + " s, largest deviation from the mean " +
               ppmFigure(steps.largestDeviationPpm) +
               " ppm; the derived rate is only the mean rate, so pitch and timing are off",
           "resample it at the median step's rate, " + rateText +
               " Hz, with the low-pass (linearize would fold what lies beyond half the rate "
               "into the audible band)")
      .remedy.resampleRate = rate;
}

}  // namespace

void judgeTimesOfOrderedColumns(Judge& judge) {
  takeRunFigures(judge.found, judge.check);
  judge.check.valuesPerLine = 3;
  judgeTimes(judge);
}

void judgeTimes(Judge& judge) {
  const ExportFindings& found = judge.found;
  if (judge.textBroken || (judge.check.valuesPerLine != 3 && !judge.recordsWhole)) return;
  if (!judgeOrder(judge)) return;
  StepFigures& steps = judge.check.steps;
  steps.count = found.time.steps;
  steps.smallest = found.time.smallestStep;
  steps.largest = found.time.largestStep;
  const double seconds =
      found.time.finalTime - found.time.lastRun.firstTime + found.time.earlierRunsSeconds;
  steps.mean = seconds / static_cast<double>(steps.count);
  if (!(steps.mean > 0)) return;
  const double usualRate = found.time.usualStep > 0 ? 1.0 / found.time.usualStep : 0.0;
  if (!judgeUnit(judge, usualRate)) return;
  judgeSteps(judge);
}

void judgeFigures(Judge& judge) {
  Judgement& check = judge.check;
  if (check.recordCount == 0) {
    judge.add(ProblemKind::noRecords, {},
              "no record: the file gets no sample and the rate -inf, which no player opens",
              "export the simulation's data into " + judge.given.given);
    return;
  }
  if (check.recordCount == 1) {
    judge.add(ProblemKind::oneRecord, {1}, "one record: the rate is nan, which no player opens",
              "export more than one time step");
    return;
  }
  const float rate = check.sampleRate;
  std::string cause;
  if (!std::isfinite(rate)) {
    cause = std::isnan(rate) ? "the rate is nan"
                             : "the rate is infinite: the first and last time stamps are equal";
  } else if (rate <= 0) {
    cause = "the rate is not positive: the last time stamp lies before the first";
  } else if (sampleRateField(rate) == 0) {
    cause = "the rate rounds to 0 Hz: the steps are longer than a second";
  } else if (sampleRateField(rate) == outOfRangeField || byteRateField(rate) == outOfRangeField) {
    cause = "the rate is beyond what a WAV header's 32-bit fields hold";
  } else {
    return;
  }
  std::string fix = "mend what the other problems name";
  if (!judge.found.shape.trailingLines.empty()) {
    fix = "remove the line(s) after the data, which make the last record one at time 0";
  } else if (check.valuesPerLine == 4) {
    fix = "ngspice: set wr_singlescale before wrdata";
  } else if (check.problems.empty()) {
    fix =
        "check the time column: quorlen takes the first value of the file as the first time "
        "stamp, the last as the last";
  }
  judge.add(ProblemKind::unplayableRate, {},
            cause + " (sr " + converterForm(rate) + " Hz): almost every player refuses the file",
            fix);
}
