#include "check/Step4Problems.h"

#include <iterator>

namespace {

// The name scripts see and the words for someone who runs no shell, for each kind in the
// order of the enumeration; no words: the fix is the words.
struct KindTexts {
  ProblemKind kind;
  const char* name;
  const char* words;
};

constexpr KindTexts kindTexts[] = {
    {ProblemKind::noRecords, "no-records", "Export the simulation's data into the file."},
    {ProblemKind::oneRecord, "one-record", "Export more than one time step."},
    {ProblemKind::headerLine, "line-without-numbers", "Delete the lines without numbers."},
    {ProblemKind::emptyLine, "empty-line", "Delete the empty lines."},
    {ProblemKind::trailingEmptyLine, "trailing-empty-line", "Delete the empty lines."},
    {ProblemKind::valuesPerLine, "values-per-line",
     "Export exactly three columns: time, left, right; or resample the export."},
    {ProblemKind::shiftedRecords, "shifted-records",
     "Delete the lines with a value too many or too few, or mend them in the simulator's "
     "output."},
    {ProblemKind::timeGoesBackwards, "time-goes-backwards", "Sort the lines by time."},
    {ProblemKind::severalRuns, "several-runs", "Keep one run of the export."},
    {ProblemKind::nonUniformSteps, "non-uniform-steps",
     "Resample the export onto a uniform time grid."},
    {ProblemKind::stepGaps, "step-gaps", "Resample the export onto a uniform time grid."},
    {ProblemKind::unplayableRate, "unplayable-rate",
     "Mend the time column, so that the rate is one players take."},
    {ProblemKind::nonFiniteValues, "non-finite-values",
     "Check the simulation for convergence and export it again."},
    {ProblemKind::fieldWithoutNumber, "field-without-number",
     "Check the simulation for convergence and export it again, or delete the lines."},
    {ProblemKind::byteOrderMark, "byte-order-mark",
     "Remove the byte-order mark at the start of the file."},
    {ProblemKind::wideText, "wide-text", "Convert the text to UTF-8."},
    {ProblemKind::decimalCommas, "decimal-commas", "Use points instead of decimal commas."},
    {ProblemKind::carriageReturnTwice, "cr-cr-lf", "End every line plainly."},
    {ProblemKind::dcOffset, "dc-offset", "Subtract the channel's mean in the simulator."},
    {ProblemKind::beyondFullScale, "beyond-full-scale",
     "Scale the channel down in the simulator, so that it stays within full scale."},
    {ProblemKind::outputName, "output-name",
     "Rename the file, or convert it from its own directory."},
    {ProblemKind::endMark, "ctrl-z", "Cut the file before its Ctrl-Z byte."},
    {ProblemKind::wrappedValues, "wrapped-values",
     "Nothing to do: the converter reads the same records."},
    {ProblemKind::notATextExport, "not-a-text-export", nullptr},
    {ProblemKind::semicolons, "semicolons",
     "Separate the values with blanks instead of semicolons."},
    {ProblemKind::thousandsSeparators, "thousands-separators",
     "Drop the commas between thousands."},
    {ProblemKind::timeUnit, "time-unit", "Make the time column seconds."},
    {ProblemKind::rateTooHigh, "rate-too-high", "Resample the export to a common rate."},
    {ProblemKind::repeatedTime, "repeated-time",
     "Delete the lines that repeat the time stamp before them."},
    {ProblemKind::longField, "field-too-long", "Export the values with fewer digits."},
    {ProblemKind::fidelity, "fidelity",
     "Simulate again with the maximum time step (TMAX) the fix names and export without "
     "linearize; resampling that export (as the repair does) low-passes it to the audio "
     "rate."},
    {ProblemKind::noBreakSpaces, "no-break-spaces",
     "Separate the values with plain blanks instead of no-break spaces."},
    {ProblemKind::minusSigns, "minus-signs", "Write the minus signs as plain hyphens (-)."},
    {ProblemKind::unitPrefixes, "unit-prefixes",
     "Write the numbers without prefixes or units (12.5e-6, not 12.5us)."},
    {ProblemKind::hexFloats, "hex-floats",
     "Write the numbers as decimals, not as hexadecimal floats."},
    {ProblemKind::zeroTail, "zero-tail", "Cut the file where its zero bytes begin."},
    {ProblemKind::constantChannel, "constant-channel",
     "Export the node you mean to hear instead of one that does not move."},
    {ProblemKind::silentChannel, "silent-channel",
     "Nothing to do, unless you meant another vector in that channel."},
    {ProblemKind::quietChannel, "quiet-channel",
     "Scale the channel up in the simulator, so that it can be heard."},
    {ProblemKind::identicalChannels, "identical-channels",
     "Nothing to do, unless you meant another vector in that channel."},
    {ProblemKind::oppositeChannels, "opposite-channels",
     "Nothing to do, unless the file is to be played in mono: then export one of them."},
    {ProblemKind::stepChange, "step-change",
     "Export the parts as files of their own, or resample the export onto one grid."},
    {ProblemKind::columnRoles, "column-roles",
     "Keep only the time, left and right columns, in that order."},
};

constexpr bool inOrder() {
  for (std::size_t i = 0; i < std::size(kindTexts); ++i) {
    if (static_cast<std::size_t>(kindTexts[i].kind) != i) return false;
  }
  return true;
}
static_assert(inOrder(), "one entry for each problem kind, in the enumeration's order");

const KindTexts* textsOf(ProblemKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  return index < std::size(kindTexts) ? &kindTexts[index] : nullptr;
}

}  // namespace

const char* problemKindName(ProblemKind kind) {
  const KindTexts* texts = textsOf(kind);
  return texts != nullptr ? texts->name : "unknown";
}

std::string wordsFor(const Problem& problem) {
  const KindTexts* texts = textsOf(problem.kind);
  if (texts == nullptr) return "See the fix.";
  return texts->words != nullptr ? texts->words : problem.fix;
}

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
    case ProblemKind::noBreakSpaces:
    case ProblemKind::minusSigns:
    case ProblemKind::unitPrefixes:
    case ProblemKind::hexFloats:
    case ProblemKind::zeroTail:
    case ProblemKind::stepChange:
    case ProblemKind::columnRoles:
      return true;
    default:
      return false;
  }
}

bool isLevelProblem(ProblemKind kind) {
  // A fidelity problem stays: no repair gives the points the simulation did not take.
  return isChannelLevel(kind) || kind == ProblemKind::outputName || kind == ProblemKind::fidelity;
}

bool isChannelLevel(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::dcOffset:
    case ProblemKind::beyondFullScale:
    case ProblemKind::constantChannel:
    case ProblemKind::silentChannel:
    case ProblemKind::quietChannel:
    case ProblemKind::identicalChannels:
    case ProblemKind::oppositeChannels:
      return true;
    default:
      return false;
  }
}

std::string runsPhrase(const std::vector<RunFigures>& runs, std::uint64_t runCount) {
  const auto run = [](std::uint64_t number, const RunFigures& figures) {
    return std::to_string(number) + " = lines " + std::to_string(figures.first) + "-" +
           std::to_string(figures.last);
  };
  const std::size_t listed = runCount > 6 ? 5 : runs.size();
  std::string phrase;
  for (std::size_t i = 0; i < listed && i < runs.size(); ++i)
    phrase += (i == 0 ? "" : ", ") + run(i + 1, runs[i]);
  if (runCount > listed && !runs.empty()) phrase += ", ..., " + run(runCount, runs.back());
  return phrase;
}
