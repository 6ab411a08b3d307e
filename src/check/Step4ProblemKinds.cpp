/*
 * Maps each kind of problem to fixed words and to yes-or-no answers, and separately puts a list of
 * runs into one phrase. The functions keep no state and do not call one another, so they can be
 * called in any order. What ties them together is the set of kinds: a new one needs a decision in
 * both text switches, in the list of kinds the plan mends and in the level test. A kind left out
 * still compiles and gets the fallback answer of each.
 */
#include "check/Step4Problems.h"

// Returns string literals, which live as long as the program, so a caller may keep the pointer and
// must not free it. Some names do not follow the enumerator (headerLine gives
// "line-without-numbers", endMark gives "ctrl-z"), so they cannot be derived from it. With no
// default label, a compiler can warn about a kind without a case.
const char* problemKindName(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::noRecords:
      return "no-records";
    case ProblemKind::oneRecord:
      return "one-record";
    case ProblemKind::headerLine:
      return "line-without-numbers";
    case ProblemKind::emptyLine:
      return "empty-line";
    case ProblemKind::trailingEmptyLine:
      return "trailing-empty-line";
    case ProblemKind::valuesPerLine:
      return "values-per-line";
    case ProblemKind::shiftedRecords:
      return "shifted-records";
    case ProblemKind::timeGoesBackwards:
      return "time-goes-backwards";
    case ProblemKind::severalRuns:
      return "several-runs";
    case ProblemKind::nonUniformSteps:
      return "non-uniform-steps";
    case ProblemKind::stepGaps:
      return "step-gaps";
    case ProblemKind::unplayableRate:
      return "unplayable-rate";
    case ProblemKind::nonFiniteValues:
      return "non-finite-values";
    case ProblemKind::fieldWithoutNumber:
      return "field-without-number";
    case ProblemKind::byteOrderMark:
      return "byte-order-mark";
    case ProblemKind::wideText:
      return "wide-text";
    case ProblemKind::decimalCommas:
      return "decimal-commas";
    case ProblemKind::carriageReturnTwice:
      return "cr-cr-lf";
    case ProblemKind::dcOffset:
      return "dc-offset";
    case ProblemKind::beyondFullScale:
      return "beyond-full-scale";
    case ProblemKind::outputName:
      return "output-name";
    case ProblemKind::endMark:
      return "ctrl-z";
    case ProblemKind::wrappedValues:
      return "wrapped-values";
    case ProblemKind::notATextExport:
      return "not-a-text-export";
    case ProblemKind::semicolons:
      return "semicolons";
    case ProblemKind::thousandsSeparators:
      return "thousands-separators";
    case ProblemKind::timeUnit:
      return "time-unit";
    case ProblemKind::rateTooHigh:
      return "rate-too-high";
    case ProblemKind::repeatedTime:
      return "repeated-time";
    case ProblemKind::longField:
      return "field-too-long";
    case ProblemKind::fidelity:
      return "fidelity";
  }
  // Reached only by a value that has no case above; without it the function would run off its end,
  // which is undefined.
  return "unknown";
}

// Takes the whole problem, not just its kind, because one case hands back the problem's own fix.
// The other sentences are the same for every problem of a kind and carry no line numbers or
// figures.
std::string wordsFor(const Problem& problem) {
  switch (problem.kind) {
    case ProblemKind::noRecords:
      return "Export the simulation's data into the file.";
    case ProblemKind::oneRecord:
      return "Export more than one time step.";
    case ProblemKind::headerLine:
      return "Delete the lines without numbers.";
    case ProblemKind::emptyLine:
    case ProblemKind::trailingEmptyLine:
      return "Delete the empty lines.";
    case ProblemKind::valuesPerLine:
      return "Export exactly three columns: time, left, right; or resample the export.";
    case ProblemKind::shiftedRecords:
      return "Delete the lines with a value too many or too few, or mend them in the simulator's "
             "output.";
    case ProblemKind::timeGoesBackwards:
      return "Sort the lines by time.";
    case ProblemKind::severalRuns:
      return "Keep one run of the export.";
    case ProblemKind::nonUniformSteps:
    case ProblemKind::stepGaps:
      return "Resample the export onto a uniform time grid.";
    case ProblemKind::unplayableRate:
      return "Mend the time column, so that the rate is one players take.";
    case ProblemKind::nonFiniteValues:
      return "Check the simulation for convergence and export it again.";
    case ProblemKind::fieldWithoutNumber:
      return "Check the simulation for convergence and export it again, or delete the lines.";
    case ProblemKind::byteOrderMark:
      return "Remove the byte-order mark at the start of the file.";
    case ProblemKind::wideText:
      return "Convert the text to UTF-8.";
    case ProblemKind::decimalCommas:
      return "Use points instead of decimal commas.";
    case ProblemKind::thousandsSeparators:
      return "Drop the commas between thousands.";
    case ProblemKind::semicolons:
      return "Separate the values with blanks instead of semicolons.";
    case ProblemKind::carriageReturnTwice:
      return "End every line plainly.";
    case ProblemKind::dcOffset:
      return "Subtract the channel's mean in the simulator.";
    case ProblemKind::beyondFullScale:
      return "Scale the channel down in the simulator, so that it stays within full scale.";
    case ProblemKind::outputName:
      return "Rename the file, or convert it from its own directory.";
    case ProblemKind::endMark:
      return "Cut the file before its Ctrl-Z byte.";
    case ProblemKind::wrappedValues:
      return "Nothing to do: the converter reads the same records.";
    case ProblemKind::notATextExport:
      // What to do depends on what the file turned out to be, so no fixed sentence fits; an empty
      // fix comes back empty.
      return problem.fix;
    case ProblemKind::timeUnit:
      return "Make the time column seconds.";
    case ProblemKind::rateTooHigh:
      return "Resample the export to a common rate.";
    case ProblemKind::repeatedTime:
      return "Delete the lines that repeat the time stamp before them.";
    case ProblemKind::longField:
      return "Export the values with fewer digits.";
    case ProblemKind::fidelity:
      return "Simulate again with the maximum time step (TMAX) the fix names and export without "
             "linearize; resampling that export (as the repair does) low-passes it to the audio "
             "rate.";
  }
  return "See the fix.";
}

// Answers by kind alone. A repeatedTime problem whose remedy holds a refusal, as judgeOrder gives
// it when the list of lines is not complete, still gets true, so the remedy has to be read as
// well.
bool mendedByPlan(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::headerLine:
    case ProblemKind::emptyLine:
    case ProblemKind::trailingEmptyLine:
    case ProblemKind::valuesPerLine:
    case ProblemKind::shiftedRecords:
    case ProblemKind::severalRuns:
    case ProblemKind::nonUniformSteps:
    case ProblemKind::stepGaps:
    // Listed although judgeFigures puts no edit in its remedy: the rate follows from the time
    // stamps and records, which the edits of other problems change.
    case ProblemKind::unplayableRate:
    case ProblemKind::fieldWithoutNumber:
    case ProblemKind::byteOrderMark:
    case ProblemKind::wideText:
    case ProblemKind::decimalCommas:
    case ProblemKind::thousandsSeparators:
    case ProblemKind::semicolons:
    case ProblemKind::carriageReturnTwice:
    case ProblemKind::timeUnit:
    case ProblemKind::rateTooHigh:
    case ProblemKind::repeatedTime:
      return true;
    // A new kind counts as not mended until it is listed above, and the default keeps the compiler
    // from pointing it out. timeGoesBackwards and endMark land here: their judgements give a shell
    // command instead of edits.
    default:
      return false;
  }
}

// Wider than levels: the output name and the fidelity advice belong to the set too. mendedByPlan
// answers false for all four.
bool isLevelProblem(ProblemKind kind) {
  return kind == ProblemKind::dcOffset || kind == ProblemKind::beyondFullScale ||
         kind == ProblemKind::outputName || kind == ProblemKind::fidelity;
}

// The last element of runs has to be the file's last run, even where the middle ones are not held,
// because it is printed under the number runCount.
std::string runsPhrase(const std::vector<RunFigures>& runs, std::uint64_t runCount) {
  const auto run = [](std::uint64_t number, const RunFigures& figures) {
    return std::to_string(number) + " = lines " + std::to_string(figures.first) + "-" +
           std::to_string(figures.last);
  };
  const std::size_t listed = runCount > 6 ? 5 : runs.size();
  std::string phrase;
  // Numbers start at 1, as --run N counts them. The second bound matters when runCount is above
  // six but fewer than five runs are held.
  for (std::size_t i = 0; i < listed && i < runs.size(); ++i)
    phrase += (i == 0 ? "" : ", ") + run(i + 1, runs[i]);
  // The test for empty guards back(), which is undefined on an empty vector; without runs the
  // phrase stays empty. With 6 runs held of 6, 6 > 6 fails and no dots appear.
  if (runCount > listed && !runs.empty()) phrase += ", ..., " + run(runCount, runs.back());
  return phrase;
}
