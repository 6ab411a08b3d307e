#include "check/CheckPipeline.h"

#include <algorithm>

#include "check/CheckTexts.h"
#include "check/Step1Reading.h"
#include "check/Step2Recognition.h"
#include "check/Step3Findings.h"
#include "check/Step4Judging.h"
#include "check/Step5Planning.h"
#include "check/Step6Verification.h"
#include "check/Step7Commands.h"
#include "check/Step7Repair.h"

namespace {

// Steps 1 to 3: the first reading of the export, its recognition from its first bytes, and
// the findings of the converter's reading of it. False with result.error set when it cannot
// be read; true with nothing found when it is no text export.
bool readExport(const ByteString& name, const CheckRequest& request, CheckResult& result,
                ByteString& firstBytes, FindingsResult& found) {
  ExportReading reading;
  if (!openExportReading(name, reading, request.repair, result.error)) return false;
  readFirstBytes(reading);
  firstBytes = reading.firstBytes;
  result.recognised = recogniseFile(firstBytes);
  if (result.recognised.kind != FileKind::text) {
    result.first = closeExportReading(reading, false);
    return true;
  }
  HeldChannel channel(openReadingChannel(reading, request.textMode));
  bool read = channel.open();
  if (read) {
    found = findInChannel(*channel.channel);
    read = channel.close();
  }
  result.first = closeExportReading(reading);
  if (!read || result.first.failed) {
    result.error = checkErrorText(CheckError::readingFailed);
    return false;
  }
  // An export that ended before the length it had at open was cut while it was read.
  result.error = readingsDiffer(result.first, result.first);
  return result.error.empty();
}

bool holdsKind(const std::vector<Problem>& problems, ProblemKind kind) {
  return std::any_of(problems.begin(), problems.end(),
                     [&](const Problem& problem) { return problem.kind == kind; });
}

// The text edits that the remedies of `problems` call for, on the lines of `check`.
TextEdits textEditsFor(const std::vector<Problem>& problems, const Judgement& check) {
  Judgement text;
  text.problems = problems;
  text.loneCarriageReturnEnds = check.loneCarriageReturnEnds;
  return textEditsOf(planRepair(text, {}).text);
}

// The text as the plan mends it, found again: on it the records are judged. Decoded, the
// text may show what its wide bytes hid (commas, semicolons), whose problems join the
// text's. False, with the reason in the first text problem's remedy, when it cannot be read.
bool findMendedText(const ByteString& name, const CheckRequest& request, const CheckResult& result,
                    std::vector<Problem>& textProblems, StageFindings& mended) {
  mended = findInEditedExport(name, textEditsFor(textProblems, result.check), result.first,
                              request.textMode);
  if (mended.error.empty()) {
    Judgement more;
    Judge again = judgeOf(mended.findings.found, more, name);
    judgeText(again, FileRecognition{}, {});
    std::erase_if(more.problems,
                  [](const Problem& problem) { return !problem.remedy.edits.textEdited(); });
    if (more.problems.empty()) return true;
    for (Problem& problem : more.problems) {
      if (!holdsKind(textProblems, problem.kind)) textProblems.push_back(std::move(problem));
    }
    mended = findInEditedExport(name, textEditsFor(textProblems, result.check), result.first,
                                request.textMode);
  }
  if (mended.error.empty()) return true;
  textProblems.front().remedy.refusal = mended.error;
  return false;
}

// The time stamps that the records hid while they mixed the columns, judged on the text with
// the columns in the order the plan puts them (every line kept, so that the lines named are
// the export's): runs, a time unit, steps.
void judgeTimesBehindColumns(const ByteString& name, const CheckRequest& request,
                             CheckResult& result, const std::vector<Problem>& textProblems) {
  ExportCheck& check = result.check;
  const auto columns =
      std::find_if(check.problems.begin(), check.problems.end(),
                   [](const Problem& problem) { return problem.kind == ProblemKind::columnRoles; });
  if (columns == check.problems.end()) return;
  TextEdits edits = textEditsFor(textProblems, check);
  edits.columns = columns->remedy.edits.columns;
  const StageFindings ordered = findInEditedExport(name, edits, result.first, request.textMode);
  if (!ordered.error.empty()) return;
  Judgement times;
  Judge judge = judgeOf(ordered.findings.found, times, name);
  judgeTimesOfOrderedColumns(judge);
  check.runs = times.runs;
  check.runCount = times.runCount;
  check.steps = times.steps;
  if (times.suggestedRate != 0) check.suggestedRate = times.suggestedRate;
  for (Problem& problem : times.problems) {
    if (!holdsKind(check.problems, problem.kind)) check.problems.push_back(std::move(problem));
  }
}

// Step 4: the problems of the text, judged on the export as the converter reads it, then
// those of the records, judged on the text as the plan mends it; a text problem that the
// mended text still has is named once.
void judgeExport(const ByteString& name, const CheckRequest& request, ByteView firstBytes,
                 const ExportFindings& found, CheckResult& result) {
  ExportCheck& check = result.check;
  takeFigures(found, check);
  Judge textJudge = judgeOf(found, check, name);
  judgeText(textJudge, result.recognised, firstBytes);
  judgeEndMark(textJudge);
  std::vector<Problem> textProblems = std::move(check.problems);
  check.problems.clear();
  StageFindings mended;
  const ExportFindings* basis = &found;
  if (textEditsFor(textProblems, result.check).any()) {
    if (!findMendedText(name, request, result, textProblems, mended)) {
      check.problems = std::move(textProblems);
      return;
    }
    basis = &mended.findings.found;
  }
  Judge judge = judgeOf(*basis, check, name);
  judge.rateAsked = request.rate;
  judgeRecords(judge);
  judgeName(judge);
  judgeTimesBehindColumns(name, request, result, textProblems);
  std::vector<Problem> problems = textProblems;
  for (Problem& problem : check.problems) {
    if (holdsKind(textProblems, problem.kind)) continue;
    if (!textProblems.empty() && problem.kind == ProblemKind::unplayableRate)
      problem.fix = "mend what the other problems name";
    problems.push_back(std::move(problem));
  }
  check.problems = std::move(problems);
}

// The levels as the repair leaves them: a number on a line that it deletes (a header's
// temperature or resistor value) is no sample, and the levels judged without it are the ones
// to mend.
void takeResultLevels(CheckResult& result) {
  ExportCheck& check = result.check;
  const auto level = [](const Problem& problem) { return isChannelLevel(problem.kind); };
  std::erase_if(check.problems, level);
  std::erase_if(check.notes, level);
  const VerifiedResult& verified = result.verified;
  check.problems.insert(check.problems.end(), verified.levelProblems.begin(),
                        verified.levelProblems.end());
  for (const Problem& note : verified.levelNotes) {
    // Resampled, one value a line goes into both channels: the same by the repair's making.
    if (note.kind == ProblemKind::identicalChannels && check.valuesPerLine == 2) continue;
    check.notes.push_back(note);
  }
}

// The fidelity of an export whose lines or columns kept its points from being estimated (lines
// that shift the records, mixed columns): estimated on the text as the verified plan leaves
// it before any resampling, with the repair in its advice. Only where the plan keeps every
// point of the run it keeps: a record deleted would leave a gap that the estimate takes for
// a coarse step.
void judgeFidelityOfRepair(const ByteString& name, const CheckRequest& request,
                           const ShapeFindings& shape, CheckResult& result) {
  ExportCheck& check = result.check;
  const RepairPlan& plan = check.plan;
  const bool shifted = shape.shiftCount > shape.shifts.size() ||
                       std::any_of(shape.shifts.begin(), shape.shifts.end(),
                                   [](const RecordShift& shift) { return !shift.wrapped; });
  const bool hidden = shifted || holdsKind(check.problems, ProblemKind::columnRoles) ||
                      holdsKind(check.problems, ProblemKind::timeUnit);
  if (!hidden || !plan.verified || !plan.text.linesEdited() ||
      holdsKind(check.problems, ProblemKind::fidelity))
    return;
  const StageFindings edited = findInEditedExport(name, plan.text, result.first, request.textMode);
  if (!edited.error.empty() || edited.deletedInRun != 0) return;
  Judgement judged;
  Judge judge = judgeOf(edited.findings.found, judged, name);
  judge.resampleWith = "--repair";
  if (plan.runCount > 1) judge.resampleWith += " --run " + std::to_string(plan.run);
  judgeRecords(judge);
  for (Problem& problem : judged.problems) {
    if (problem.kind == ProblemKind::fidelity) check.problems.push_back(std::move(problem));
  }
}

}  // namespace

CheckResult checkExportFor(const ByteString& name, const CheckRequest& request) {
  CheckResult result;
  ByteString firstBytes;
  FindingsResult found;
  if (!readExport(name, request, result, firstBytes, found)) return result;
  result.readable = true;
  const std::string local = localName(name);
  const FileWords given{shellWord(name), shellWord(local)};
  const FileWords plain{name, local};
  if (result.recognised.kind != FileKind::text) {
    judgeNotText(result.recognised, given, result.check);
    return result;
  }
  judgeExport(name, request, firstBytes, found.found, result);
  RepairPlan& plan = result.check.plan;
  plan = planRepair(result.check, PlanRequest{request.run, request.rate});
  plan.rateNamed = request.rate != 0;
  const bool edits = plan.text.any() || plan.resampleRate != 0;
  const VerificationRequest verifying{result.first, request.textMode, request.repair,
                                      result.check.leftVector, result.check.rightVector};
  if (plan.refusal.empty() && (edits || request.repair)) {
    verifyPlan(name, verifying, result.check, plan, result.verified);
    // Steps that the plan's edits first let be seen (the time in another column, runs
    // parted) are resampled as the result's own judgement says.
    if (const double rate = result.verified.resampleCalledFor; rate != 0 && request.rate == 0) {
      plan = planRepair(result.check, PlanRequest{request.run, rate});
      result.verified = {};
      if (plan.refusal.empty()) verifyPlan(name, verifying, result.check, plan, result.verified);
    }
  }
  if (plan.verified && result.verified.levelsJudged) takeResultLevels(result);
  judgeFidelityOfRepair(name, request, found.found.shape, result);
  attachPlan(result.check, result.verified, given, plain);
  return result;
}

CheckResult checkExport(const ByteString& name, bool textMode) {
  CheckRequest request;
  request.textMode = textMode;
  return checkExportFor(name, request);
}

bool repairExport(const ByteString& name, const CheckRequest& request, const OutputWriter& write,
                  std::string& error, bool& rawfile) {
  CheckRequest asked = request;
  asked.repair = true;
  CheckResult result = checkExportFor(name, asked);
  rawfile = result.readable && result.recognised.kind == FileKind::rawfile;
  if (rawfile) return false;
  if (!result.readable) {
    error = result.error;
    return false;
  }
  return writeRepair(name, result, request.run != 0, write, error);
}
