/*
 * Turns the findings on an export into line edits, a run to keep and a resample rate, tries them
 * on a temporary copy and judges that copy as if it were an export of its own. The functions hand
 * one RepairPlan along: planRecords fills its edits, describePlan words them into steps and
 * commands, carryOut applies them and counts what it met, verifyPlan holds the result against
 * those counts and the export, and attachPlan gives the outcome to the problems. Each stage reads
 * what earlier ones left in the plan, so the edits must be settled before they are described or
 * carried out. A stage that fails leaves a refusal in words for the user.
 */
#include "check/RepairPlanning.h"

#include <algorithm>
#include <cstdio>

#include "check/LineValues.h"
#include "check/ProblemKinds.h"
#include "check/Resample.h"
#include "input/FieldLimits.h"

namespace {

// Adds only the line numbers the list holds, which may be fewer than its total; callers ask
// complete() first where a missing line would matter.
void addAll(std::vector<std::uint64_t>& to, const LineList& list) {
  to.insert(to.end(), list.lines.begin(), list.lines.end());
}

// False when more lines were counted than listed, so that deleting by number would miss some.
bool complete(const LineList& list) {
  return list.total == list.lines.size();
}

// Used for the words of a step and for the --resample argument alike, so both show the same
// figure.
std::string figureWord(double value) {
  return shortFigure(value, 12);
}

// The writer handed to resampleExport receives bytes and nothing else, so the stream reaches it
// through this variable. carryOut sets it before each resampling, and only one resampling can use
// it at a time.
std::FILE* temporaryOutput = nullptr;
bool writeTemporary(ByteView bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), temporaryOutput) == bytes.size();
}

}  // namespace

// The plan's edits of lines and records, from the findings on the export whose text is
// mended; false with `refusal` when what is wrong cannot be mended by them.
bool planRecords(const ExportFindings& found, const ExportCheck& check, const CheckRequest& request,
                 RepairPlan& plan, std::string& refusal) {
  TextEdits& edits = plan.text;
  // Gathered in the order of the findings, with possible duplicates, and put in order further
  // down.
  std::vector<std::uint64_t> deleted;
  const LineList* without[] = {&found.shape.headerLines, &found.shape.textLines,
                               &found.shape.emptyLines, &found.shape.trailingLines};
  // One incomplete list is enough to give up numbers for all four. With 2 of 2 header lines listed
  // but 50 of 900 text lines, no list is added and the rule on lines without a number takes over.
  // The deletions gathered below still go by number, since such lines can begin with one.
  bool listed = true;
  for (const LineList* list : without) listed = listed && complete(*list);
  if (listed) {
    for (const LineList* list : without) addAll(deleted, *list);
  } else {
    edits.deleteWithoutNumber = true;
  }
  if (!found.shape.longFieldLines.empty()) {
    refusal = "a field longer than " + std::to_string(longestField) + " bytes on " +
              linesPhrase(found.shape.longFieldLines) +
              ", which no edit mends for certain; export the values with fewer digits";
    return false;
  }
  // Counts the listed shifts that a data line began. When dataShiftCount is higher, some shifts
  // have no line number here: 70 counted with 64 listed is refused, because deleting the 64 would
  // leave the rest shifted.
  const auto dataShiftsKept = static_cast<std::uint64_t>(
      std::count_if(found.shape.shifts.begin(), found.shape.shifts.end(),
                    [](const RecordShift& shift) { return shift.firstShape == LineShape::data; }));
  if (check.valuesPerLine == 3 && found.shape.dataShiftCount > dataShiftsKept) {
    refusal = "the records are shifted at " + countFigure(found.shape.dataShiftCount) +
              " places by lines with a value too many or too few, more than a repair names; "
              "mend the export in the simulator (three columns: time, left, right)";
    return false;
  }
  if (check.valuesPerLine == 3) {
    // A wrapped record is whole, only spread over lines, so its lines stay; verifyPlan allows for
    // them when it counts records. Shifts begun by lines of another shape get no deletion here.
    for (const RecordShift& shift : found.shape.shifts) {
      if (shift.wrapped || shift.firstShape != LineShape::data) continue;
      deleted.push_back(shift.firstLine);
      if (shift.undone && shift.lastLine != shift.firstLine) deleted.push_back(shift.lastLine);
    }
  }
  // Asks the judged problems, not the bare findings, so zero steps that were not judged a problem
  // delete nothing.
  const bool repeats =
      std::any_of(check.problems.begin(), check.problems.end(),
                  [](const Problem& p) { return p.kind == ProblemKind::repeatedTime; });
  if (repeats) {
    if (!complete(found.time.zeroStepLines)) {
      refusal = "a repeated time stamp on " + linesPhrase(found.time.zeroStepLines) +
                ", more lines than a repair names; export again";
      return false;
    }
    addAll(deleted, found.time.zeroStepLines);
  }
  // Unlike repeated times, these lines are taken straight from the findings, whatever was judged
  // of them.
  if (!found.shape.wordFields.empty()) {
    if (!complete(found.shape.wordFields)) {
      refusal = "a field without a number on " + linesPhrase(found.shape.wordFields) +
                ", more lines than a repair names; export again after a simulation that "
                "converges";
      return false;
    }
    addAll(deleted, found.shape.wordFields);
  }
  // A line can stand in several lists, so {7, 3, 7} becomes {3, 7}. The ascending order is what
  // the binary search in keepsLineValues relies on.
  std::sort(deleted.begin(), deleted.end());
  deleted.erase(std::unique(deleted.begin(), deleted.end()), deleted.end());
  edits.deleteLines = std::move(deleted);
  if (found.time.runCount > 1) {
    plan.runCount = found.time.runCount;
    // Runs count from 1 and a request of 0 means none was named, which keeps the last run.
    plan.run = request.run != 0 ? request.run : found.time.runCount;
    if (plan.run > found.time.runCount) {
      refusal = "there is no run " + std::to_string(plan.run) + "; the export holds " +
                std::to_string(found.time.runCount) + " (--run 1 to " +
                std::to_string(found.time.runCount) + ")";
      return false;
    }
    // The findings hold the first runs in a list and the last one apart. With 8 listed of 20, run
    // 5 is runs[4], run 20 is lastRun, and run 12 has no known lines and is refused.
    const TimeRun* run = plan.run <= found.time.runs.size() ? &found.time.runs[plan.run - 1]
                         : plan.run == found.time.runCount  ? &found.time.lastRun
                                                            : nullptr;
    if (run == nullptr) {
      refusal = "the check lists the first " + std::to_string(found.time.runs.size()) +
                " runs and the last; keep one of those with --run N";
      return false;
    }
    edits.keepFirst = run->firstLine;
    // The last run is left open at its end, so whatever follows its last line is subject to the
    // deletions rather than cut off by the run.
    edits.keepLast = plan.run == found.time.runCount ? keepToTheEnd : run->lastLine;
    // Lines outside the run are dropped with it; taking them out of the list keeps the deletion
    // step to lines of the kept run.
    std::erase_if(edits.deleteLines, [&](std::uint64_t line) {
      return line < edits.keepFirst || line > edits.keepLast;
    });
  } else if (request.run > 1) {
    // Asking for run 1 of a single run is accepted and changes nothing: plan.run stays 0 and no
    // --run argument is written.
    refusal = "there is no run " + std::to_string(request.run) + "; the export holds one";
    return false;
  }
  const double divisor = timeDivisor(found.time.usualStep, found.time.usualStep == 1.0);
  const auto hasProblem = [&](ProblemKind kind) {
    return std::any_of(check.problems.begin(), check.problems.end(),
                       [&](const Problem& problem) { return problem.kind == kind; });
  };
  if (hasProblem(ProblemKind::timeUnit)) {
    // A divisor of 0 means no unit was recognised. It must not reach the edits, where 0 stands for
    // leaving the time column alone.
    if (divisor == 0) {
      refusal = "the time column is in no unit the repair knows; export it in seconds";
      return false;
    }
    edits.timeDivisor = divisor;
    // Dividing by a power of ten moves the decimal point and keeps the printed digits; a
    // sample index divided by a rate needs every digit, or the times are rounded to the
    // index's few digits and the derived rate is off.
    edits.timeDigits = divisor == indexRate ? 17 : std::clamp(found.time.timeDigits, 1, 17);
  }
  const bool resampleNeeded =
      hasProblem(ProblemKind::nonUniformSteps) || hasProblem(ProblemKind::stepGaps) ||
      hasProblem(ProblemKind::rateTooHigh) || check.valuesPerLine == 2 || check.valuesPerLine == 4;
  // A rate the user named wins over a derived one, and resamples even when no problem calls for
  // it.
  if (request.rate > 0) {
    plan.resampleRate = request.rate;
  } else if (resampleNeeded) {
    // Lines of 2 or 4 values: the step from the first and last time stamps of the lines.
    const double lineStep = found.shape.dataLines > 1
                                ? (found.time.finalTime - found.time.firstTime) /
                                      static_cast<double>(found.shape.dataLines - 1)
                                : 0.0;
    // The check's own suggestion comes first, then the usual step for three values per line, then
    // the average step over the lines. For 1001 lines timed from 0 to 1, that average is 1 / 1000
    // = 0.001.
    plan.resampleRate = check.suggestedRate > 0    ? check.suggestedRate
                        : check.valuesPerLine == 3 ? suggestedRate(found.time.usualStep)
                                                   : suggestedRate(lineStep);
    // Written as a negation so that NaN is refused together with zero and negative rates.
    if (!(plan.resampleRate > 0)) {
      refusal = "no rate can be told from the time steps; name one with --resample RATE";
      return false;
    }
  }
  return true;
}

// The steps of the plan in the order they apply, its arguments and its commands.
void describePlan(RepairPlan& plan, const Judge& judge) {
  const TextEdits& edits = plan.text;
  // Steps and arguments are both built afresh, so a plan whose edits have changed can be described
  // again.
  plan.steps.clear();
  const auto step = [&](EditKind kind, std::string words) {
    plan.steps.push_back({kind, std::move(words)});
  };
  if (edits.decode)
    step(EditKind::decode,
         std::string("decode the ") + iconvEncodingName(edits.encoding) + " text into UTF-8");
  if (edits.stripMark) step(EditKind::stripByteOrderMark, "remove the byte-order mark");
  if (!edits.deleteLines.empty() || edits.deleteWithoutNumber) {
    // The phrase receives at most mostLinesShown numbers but the full count, so a long list stays
    // short in words while its size is still told.
    step(EditKind::deleteLines,
         edits.deleteWithoutNumber
             ? std::string("delete every line that does not begin with a number")
             : "delete " + linesPhrase(std::vector<std::uint64_t>(
                                           edits.deleteLines.begin(),
                                           edits.deleteLines.begin() +
                                               static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                   edits.deleteLines.size(), mostLinesShown))),
                                       edits.deleteLines.size()));
  }
  if (edits.keepFirst != 0) {
    step(EditKind::keepRun,
         "keep run " + std::to_string(plan.run) + " of " + std::to_string(plan.runCount) +
             " (lines " + std::to_string(edits.keepFirst) +
             (edits.keepLast == keepToTheEnd ? std::string(" to the end")
                                             : " to " + std::to_string(edits.keepLast)) +
             ")");
  }
  if (edits.lineEnds) step(EditKind::lineEnds, "end every line with a plain line feed");
  if (edits.semicolons) step(EditKind::changeSeparators, "make the semicolons blanks");
  if (edits.commas == CommaStyle::decimal || edits.commas == CommaStyle::quotedDecimal)
    step(EditKind::decimalCommas, edits.commas == CommaStyle::quotedDecimal
                                      ? "unquote the values and make their commas points"
                                      : "make the decimal commas points");
  if (edits.commas == CommaStyle::thousands)
    step(EditKind::thousandsSeparators, "drop the commas between thousands");
  if (edits.timeDivisor != 0)
    step(EditKind::scaleTime,
         "divide the time column by " + figureWord(edits.timeDivisor) +
             (edits.timeDivisor == indexRate
                  ? " (a sample index at " + figureWord(indexRate) + " Hz; name the real rate)"
                  : ""));
  if (plan.resampleRate != 0)
    step(EditKind::resample,
         "resample onto a uniform grid at " + figureWord(plan.resampleRate) + " Hz");
  // The arguments spell out the run and rate this plan settled on, even when they were derived, so
  // the command does not depend on deriving them again. They are set before commandFor hands the
  // plan to planCommand.
  plan.arguments = {"--repair"};
  if (plan.runCount > 1)
    plan.arguments.insert(plan.arguments.end(), {"--run", std::to_string(plan.run)});
  if (plan.resampleRate != 0)
    plan.arguments.insert(plan.arguments.end(), {"--resample", figureWord(plan.resampleRate)});
  const auto commandFor = [&](const std::string& file) {
    return planCommand(plan, file, judge.beside(file, "-repaired"));
  };
  plan.command = commandFor(judge.given.local);
  plan.givenCommand = commandFor(judge.given.given);
}

// Carries out the plan into a temporary file, whose name `result` takes; false with the
// refusal set when it cannot be.
bool carryOut(const ByteString& name, const RepairPlan& plan, const ExportFindings& first,
              TemporaryFile& result, EditsReading& reading, std::string& refusal) {
  // This function owns the edited file until it moves into `result`; every failing return after
  // its creation removes it, and `result` is assigned only on success.
  TemporaryFile edited;
  if (!createTemporaryFile(edited)) {
    refusal = "no temporary file can be made to verify the repair in";
    return false;
  }
  const bool applied = applyTextEdits(name, plan.text, edited.file, reading);
  // The close stands first in the condition so that it runs even when the edits failed. It also
  // counts as part of the writing, since buffered bytes may fail only then; reading.error is empty
  // in that case, hence the general wording.
  if (!closeTemporaryWrite(edited) || !applied) {
    refusal = reading.error.empty() ? "the repaired text cannot be written" : reading.error;
    removeTemporaryFile(edited);
    return false;
  }
  // The plan's line numbers come from the first reading. If that met 4096 bytes and this one 5120,
  // the simulator may still be writing, and the findings no longer describe the whole file.
  if (reading.bytes != first.read.bytesRead) {
    refusal = "the export changed while it was read (" + std::to_string(first.read.bytesRead) +
              " bytes, then " + std::to_string(reading.bytes) +
              "); repair it once the simulator has finished writing it";
    removeTemporaryFile(edited);
    return false;
  }
  if (plan.resampleRate == 0) {
    result = std::move(edited);
    return true;
  }
  // Resampling reads the edited file by name while it writes, so it needs a second file for its
  // output.
  TemporaryFile resampled;
  if (!createTemporaryFile(resampled)) {
    refusal = "no temporary file can be made to verify the repair in";
    removeTemporaryFile(edited);
    return false;
  }
  temporaryOutput = resampled.file;
  std::string error;
  const bool written = resampleExport(edited.name, plan.resampleRate, writeTemporary, error);
  // The edited text has served its purpose whether or not the resampling succeeded, so it goes
  // before the outcome is looked at.
  removeTemporaryFile(edited);
  if (!closeTemporaryWrite(resampled) || !written) {
    refusal = error.empty() ? "the resampled text cannot be written" : error;
    removeTemporaryFile(resampled);
    return false;
  }
  result = std::move(resampled);
  return true;
}

// The refusal of a plan whose result still has problems beyond levels.
std::string remainingText(const std::vector<Problem>& problems) {
  std::string text = "after the repair the export would still have ";
  bool first = true;
  // Level problems are passed over because they do not stand in the way of a repair. The list is
  // expected to hold at least one other problem, or the sentence would end after "have".
  for (const Problem& problem : problems) {
    if (isLevelProblem(problem.kind)) continue;
    text +=
        (first ? "" : "; ") + std::string(problemKindName(problem.kind)) + ": " + problem.message;
    first = false;
  }
  return text;
}

// Whether the plan's edits keep the text of the values, so that every line of the export
// that holds one whole record and that the plan keeps must reach the result with its values
// (the time aside, when the time column is divided). The plans that rewrite the values
// are checked by their records alone.
bool keepsValueText(const RepairPlan& plan) {
  const TextEdits& edits = plan.text;
  // Edits that only drop lines by number, keep a run, take off the mark, mend line ends or divide
  // the time pass this test. Deleting every line without a number does not, as it leaves no list
  // of numbers for keepsLineValues to skip.
  return plan.resampleRate == 0 && !edits.decode && !edits.semicolons &&
         edits.commas == CommaStyle::none && !edits.deleteWithoutNumber;
}

// Whether the lines of the export that the plan keeps have the values `result` holds, in
// the same order; false with the refusal set otherwise.
bool keepsLineValues(const ByteString& exportName, const LineValues& result, RepairPlan& plan) {
  const TextEdits& edits = plan.text;
  LineValuesRequest kept;
  // Must agree with the LineValuesAsked that verifyPlan chose for the result; with the time on one
  // side only, the two could not be compared.
  kept.withTime = edits.timeDivisor == 0;
  kept.markOnFirstLine = edits.stripMark;
  kept.counted = [&edits](std::uint64_t line) {
    const bool inRun = edits.keepFirst == 0 || (line >= edits.keepFirst && line <= edits.keepLast);
    return inRun && !std::binary_search(edits.deleteLines.begin(), edits.deleteLines.end(), line);
  };
  LineValues before;
  std::string error;
  if (!lineValuesOf(exportName, kept, before, error)) {
    plan.refusal = "the export cannot be read again to compare it with its repair: " + error;
    return false;
  }
  if (before == result) return true;
  plan.refusal = "the repair would not keep the values of the lines it keeps (" +
                 countFigure(before.lines) + " lines of three values to keep, " +
                 countFigure(result.lines) +
                 " in the result, or their values changed); mend the export in the simulator";
  return false;
}

// Checks the result of the plan: it must pass, or keep only level problems, and keep the
// values of the lines it keeps; the lines it deleted between data lines may leave gaps in
// the steps there, which it names.
void verifyPlan(const ByteString& exportName, const ByteString& resultName, RepairPlan& plan,
                const EditsReading& reading, const FileWords& given) {
  // Taken before the first possible refusal, so the deleted records are known even for a plan that
  // is not verified.
  plan.deleted = reading.deletedRecords;
  ByteString firstBytes;
  const FileRecognition recognised =
      readFirstBytes(resultName, firstBytes) ? recogniseFile(firstBytes) : FileRecognition{};
  if (recognised.kind != FileKind::text || recognised.encoding != TextEncoding::utf8) {
    plan.refusal = "the repaired export would not read as plain text: it would be " +
                   recognised.what + "; export the text again";
    return;
  }
  const bool valueText = keepsValueText(plan);
  // The line values are gathered in the same reading as the findings, and only when the edits left
  // the values' text alone.
  const FindingsResult again =
      findInExport(resultName, systemHasTextMode, LineTelling::inRuns,
                   !valueText                     ? LineValuesAsked::none
                   : plan.text.timeDivisor == 0.0 ? LineValuesAsked::withTime
                                                  : LineValuesAsked::withoutTime);
  if (!again.readable) {
    plan.refusal = "the repaired export cannot be read again";
    return;
  }
  // A fresh check, so judging the result adds nothing to the problems of the export itself. The
  // figures are taken before the judges run.
  ExportCheck check;
  takeFigures(again.found, check);
  Judge judge{again.found, check, given, given};
  // Text edits the result might call for are not carried out; what counts here is the problems the
  // judges add to the check.
  TextEdits unused;
  judgeText(judge, FileRecognition{}, {}, unused);
  judgeRecords(judge);
  std::vector<Problem> left;
  for (const Problem& problem : check.problems) {
    // Deleted records between others leave a step missing each, on an even grid.
    const ExportFindings& found = again.found;
    // Deleting one record on a grid of 0.001 leaves one step of 0.002: one gap for one deleted
    // record, and no step shorter than usual, so it is accepted. More gaps than deleted records,
    // or a step below the tolerance, means the grid was uneven for another reason and the problem
    // stands.
    const bool gapsOfDeleted =
        (problem.kind == ProblemKind::stepGaps || problem.kind == ProblemKind::nonUniformSteps) &&
        found.time.gapLines.total > 0 &&
        found.time.gapLines.total <= reading.deletedRecords.count &&
        found.time.smallestStep >= found.time.usualStep * (1 - commonRateTolerance);
    if (gapsOfDeleted) {
      // Both kinds of step problem are reported as gaps here, since missing records are their
      // cause.
      plan.leaves.push_back(problemKindName(ProblemKind::stepGaps));
    } else if (plan.resampleRate != 0 && problem.kind == ProblemKind::timeUnit) {
      // The rate of a resampled result is the one the plan was made for.
    } else if (isLevelProblem(problem.kind)) {
      // A problem with the output's name neither blocks the plan nor appears among what it leaves.
      if (problem.kind != ProblemKind::outputName)
        plan.leaves.push_back(problemKindName(problem.kind));
    } else {
      left.push_back(problem);
    }
  }
  if (!left.empty()) {
    plan.refusal = remainingText(left);
    return;
  }
  std::uint64_t expected = reading.keptRecords;
  for (const RecordShift& shift : again.found.shape.shifts) {
    if (shift.wrapped) expected -= shift.lastLine - shift.firstLine;
  }
  // Resampling makes records on a new grid, so their number says nothing about the lines kept and
  // is not compared.
  if (plan.resampleRate == 0 && again.found.read.records != expected) {
    plan.refusal = "the repaired export holds " + std::to_string(again.found.read.records) +
                   " records where its lines hold " + std::to_string(reading.keptRecords);
    return;
  }
  // keepsLineValues writes the refusal itself. It comes last because it reads the whole export
  // once more.
  if (valueText && !keepsLineValues(exportName, again.lineValues, plan)) return;
  // Reached only when every test above has passed; each earlier return leaves `verified` as it
  // was.
  plan.verified = true;
}

// Each problem the plan mends gets the plan's command, when the plan is verified; words
// for every problem.
void attachPlan(ExportCheck& check) {
  const RepairPlan& plan = check.plan;
  for (Problem& problem : check.problems) {
    // Set before the skip below, so problems that no plan mends get their words too.
    problem.words = wordsFor(problem);
    if (!mendedByPlan(problem.kind)) continue;
    // Without steps there is either a refusal to pass on or nothing to add; the problem's own
    // command stays as it is in both cases.
    if (plan.empty()) {
      if (!plan.refusal.empty()) problem.fix += "; no repair can be offered: " + plan.refusal;
      continue;
    }
    // Cleared first so that a plan that failed verification leaves no command behind to be run.
    problem.command.clear();
    if (plan.verified) {
      problem.command = plan.command;
      problem.fix += "; the whole repair: " + plan.givenCommand;
    } else {
      problem.fix += "; no repair can be offered: " + plan.refusal;
    }
  }
  // Notes receive words but no command or addition to their fix.
  for (Problem& note : check.notes) note.words = wordsFor(note);
}
