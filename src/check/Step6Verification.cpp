/*
 * Carries out a repair plan on a fresh reading of the export and judges the outcome before the
 * plan may count as verified. verifyPlan takes one of three ways: a resampled result goes through
 * a temporary file, an edited one is judged straight from the stream, and a plan without edits is
 * judged on the findings already made. In the stream, the channel under test pulls its bytes
 * through editedStreamBytes, which reads the edited export and counts what it passes on. A stream
 * is opened, read through a channel and then closed; only the closing gives the figures that are
 * compared with the first reading. Each failure ends in plan.refusal, and plan.verified is set
 * only after the checks of the way taken have passed.
 */
#include "check/Step6Verification.h"

#include <algorithm>
#include <cstring>

#include "check/CheckTexts.h"
#include "check/CommonRates.h"
#include "check/Resample.h"
#include "check/Step2Recognition.h"
#include "check/Step4Judging.h"

namespace {

// A channel that reads the stream, and the findings of its reading.
struct StreamReading {
  // These can be trusted only while error is empty: a stream that fails to open leaves them as
  // they were constructed.
  FindingsResult findings;
  ReadingFigures figures;
  std::string error;
};

// Reads the edited export once and gathers its findings. The caller owns the stream because it
// still needs the digest, the first bytes and the edits' own counts after the reading has ended.
StreamReading findInStream(const ByteString& name, const TextEdits& edits, bool digested,
                           bool textMode, LineValuesAsked values, EditedStream& stream) {
  StreamReading read;
  const StreamAsks asks{digested, values != LineValuesAsked::none};
  if (!openEditedStream(name, edits, asks, stream, read.error)) return read;
  HeldChannel channel(openCheckChannel(editedStreamBytes, &stream, unknownSourceSize, textMode));
  const bool opened = channel.open();
  if (opened) {
    read.findings = findInChannel(*channel.channel, LineTelling::inRuns, values);
    // The channel is closed before the stream under it, since its source points to that stream.
    channel.close();
  }
  read.figures = closeEditedStream(stream);
  // The edits' own error says what went wrong in the text, so it goes before the general message
  // that the reading failed.
  if (!stream.text.reading.error.empty()) {
    read.error = stream.text.reading.error;
  } else if (!opened || read.figures.failed) {
    read.error = checkErrorText(CheckError::readingFailed);
  }
  return read;
}

// The result judged again, as the export was: false with the plan's refusal set when it
// would not be offered.
bool judgeResult(const ByteString& name, const VerificationRequest& request,
                 const ExportFindings& again, ByteView firstBytes, RepairPlan& plan,
                 VerifiedResult& result) {
  // The first bytes are examined as those of any file would be, so a result that no longer looks
  // like UTF-8 text is refused before its records are judged.
  const FileRecognition recognised = recogniseFile(firstBytes);
  if (recognised.kind != FileKind::text || recognised.encoding != TextEncoding::utf8) {
    plan.refusal = "the repaired export would not read as plain text: it would be " +
                   recognised.what + "; export the text again";
    return false;
  }
  Judgement judged;
  // The names come from the request because the repair may have deleted the header line that held
  // them.
  judged.leftVector = request.leftVector;
  judged.rightVector = request.rightVector;
  takeFigures(again, judged);
  Judge judge = judgeOf(again, judged, name);
  // The kind and encoding were settled above, so the text is judged with a default recognition.
  judgeText(judge, FileRecognition{}, {});
  judgeRecords(judge);
  // The levels of the records the repair keeps, without the lines it takes away.
  result.levelsJudged = true;
  // The lists are emptied first, so a result judged again into the same object holds only the
  // latest findings.
  result.levelProblems.clear();
  result.levelNotes.clear();
  for (const Problem& problem : judged.problems) {
    if (isChannelLevel(problem.kind)) result.levelProblems.push_back(problem);
  }
  for (const Problem& note : judged.notes) {
    if (isChannelLevel(note.kind)) result.levelNotes.push_back(note);
  }
  // plan.deleted must be filled in by now: the gaps that deleted records leave are excused by its
  // total.
  const std::vector<Problem> left = problemsBeyondKept(again, judged, plan, plan.leaves);
  if (left.empty()) return true;
  plan.refusal = remainingText(left);
  // True when each remaining problem could be mended by resampling alone, with no further edit of
  // the text. The list isn't empty here, so this can't hold for want of problems.
  const bool onlySteps = std::all_of(left.begin(), left.end(), [](const Problem& problem) {
    return problem.remedy.resampleRate != 0 && !problem.remedy.edits.any();
  });
  // The plan stays refused, but the caller learns a rate at which another plan could succeed. A
  // plan that already resamples gets no such hint, as resampling didn't mend its steps.
  if (onlySteps && plan.resampleRate == 0)
    result.resampleCalledFor = left.front().remedy.resampleRate;
  return false;
}

// The records a result of edits that keep the lines' text is to hold: one for each line
// kept that holds a record, less the lines that records wrapped over lines take beyond one
// each.
bool keepsTheRecords(const ExportFindings& again, const EditsReading& edits, RepairPlan& plan) {
  std::uint64_t expected = edits.keptRecords;
  for (const RecordShift& shift : again.shape.shifts) {
    if (shift.wrapped)
      expected -= (shift.lastLine - shift.firstLine) - (shift.lastFrame - shift.firstFrame);
  }
  if (again.read.records == expected) return true;
  plan.refusal = "the repaired export holds " + std::to_string(again.read.records) +
                 " records where its lines hold " + std::to_string(edits.keptRecords);
  return false;
}

void verifyEdited(const ByteString& name, const VerificationRequest& request, RepairPlan& plan,
                  VerifiedResult& result) {
  // The time column rewritten is the one edit that rewrites lines whose values it keeps:
  // their values are held against the result's. Other edits pass the lines kept on as
  // they are, once their text is mended.
  const bool scaled = plan.text.timeDivisor != 0.0;
  // Stays in this function to the end, because the counts, digest and first bytes used below
  // belong to it.
  EditedStream stream;
  const StreamReading read =
      findInStream(name, plan.text, request.digested, request.textMode,
                   scaled ? LineValuesAsked::withoutTime : LineValuesAsked::none, stream);
  const EditsReading& edits = stream.text.reading;
  // Taken over before any check can return, so a refused plan also tells which records it would
  // delete.
  plan.deleted = edits.deletedRecords;
  result.sedReadsRecordLines = edits.sedReadsRecordLines;
  result.awkReadsTimes = edits.awkReadsTimes;
  result.trReadsLineEnds = !edits.carriageReturnLineFeedMet;
  result.awkReadsColumns = edits.awkReadsColumns;
  result.digest = stream.digest.value();
  plan.refusal = read.error;
  // An export that changed between the readings makes the judgement worthless, so this is settled
  // before the findings are looked at.
  if (plan.refusal.empty()) plan.refusal = readingsDiffer(request.first, read.figures);
  if (!plan.refusal.empty()) return;
  const ExportFindings& again = read.findings.found;
  if (!judgeResult(name, request, again, stream.firstBytes, plan, result)) return;
  if (!keepsTheRecords(again, edits, plan)) return;
  // Compares what the edits meant to keep with what was read back from the result; the time is
  // left out because scaling it is the purpose of the edit.
  if (scaled && read.findings.lineValues != edits.keptValues) {
    plan.refusal = "the repair would not keep the values of the lines it keeps (" +
                   countFigure(edits.keptValues.lines) + " lines of three values to keep, " +
                   countFigure(read.findings.lineValues.lines) +
                   " in the result, or their values changed); mend the export in the simulator";
    return;
  }
  plan.verified = true;
}

// One pass of the resampling over the edited export, `pass` given the channel that reads it.
template <typename Pass>
bool resamplingPass(const ByteString& name, const VerificationRequest& request, RepairPlan& plan,
                    Pass pass) {
  // Each pass opens a stream of its own, because the resampling needs the edited export from its
  // start both times.
  EditedStream stream;
  std::string error;
  if (!openEditedStream(name, plan.text, {request.digested, false}, stream, error)) {
    plan.refusal = error;
    return false;
  }
  HeldChannel channel(
      openCheckChannel(editedStreamBytes, &stream, unknownSourceSize, request.textMode));
  // The pass runs only on an opened channel; the closing below follows in either case, and has to
  // come before the stream's.
  bool ok = channel.open() && pass(*channel.channel, error);
  channel.close();
  const ReadingFigures figures = closeEditedStream(stream);
  plan.deleted = stream.text.reading.deletedRecords;
  // A changed export is reported in place of any error from the pass, which may be no more than a
  // result of that change.
  if (std::string changed = readingsDiffer(request.first, figures); !changed.empty()) {
    plan.refusal = changed;
    return false;
  }
  if (!stream.text.reading.error.empty()) error = stream.text.reading.error;
  // A pass may end well on text that was cut short by a reading error, so such an error fails it
  // afterwards.
  if (ok && !error.empty()) ok = false;
  if (!ok) plan.refusal = error.empty() ? checkErrorText(CheckError::readingFailed) : error;
  return ok;
}

void verifyResampled(const ByteString& name, const VerificationRequest& request, RepairPlan& plan,
                     VerifiedResult& result) {
  // Goes through the edited export twice, first to check that it can be resampled at this rate and
  // then to write it, so a rate that is turned down costs no temporary file. The written file is
  // then read back and judged like any export.
  const double rate = plan.resampleRate;
  if (!resamplingPass(name, request, plan, [&](FileChannel& channel, std::string& error) {
        return checkResampling(channel, rate, error);
      }))
    return;
  TemporaryFile& temporary = result.resampled;
  if (!createTemporaryFile(temporary)) {
    plan.refusal = temporaryFileText(CheckError::noTemporaryFile, temporaryFolder());
    return;
  }
  ByteString firstBytes;
  const OutputWriter write = [&](ByteView bytes) {
    // Collects the start of the result for the recognition while the chunks go by; the chunk that
    // reaches the limit is cut to what is still wanted.
    if (firstBytes.size() < firstBytesExamined)
      firstBytes.append(bytes.substr(0, firstBytesExamined - firstBytes.size()));
    return writeTemporaryFile(temporary, bytes);
  };
  if (!resamplingPass(name, request, plan, [&](FileChannel& channel, std::string& error) {
        return writeResampled(channel, rate, write, error);
      })) {
    // A failed write also makes the pass fail, so the refusal it set is replaced by one that names
    // the temporary folder as the cause.
    if (temporary.failed)
      plan.refusal = temporaryFileText(CheckError::temporaryFileFailed, temporaryFolder());
    return;
  }
  HeldChannel channel(openTemporaryChannel(temporary, request.textMode));
  FindingsResult again;
  const bool opened = channel.open();
  if (opened) {
    again = findInChannel(*channel.channel);
    channel.close();
  }
  // Reading back can fail as well as writing, so the file's state is looked at again before its
  // findings are used.
  if (!opened || temporary.failed) {
    plan.refusal = temporaryFileText(CheckError::temporaryFileFailed, temporaryFolder());
    return;
  }
  if (!judgeResult(name, request, again.found, firstBytes, plan, result)) return;
  // Records aren't counted against the lines here, because the grid writes records of its own
  // instead of keeping one for each line.
  plan.verified = true;
}

}  // namespace

// On false nothing is left open: the reading is closed again when its channel can't be opened, and
// exportChannel stays null.
bool openEditedStream(const ByteString& name, const TextEdits& edits, StreamAsks asks,
                      EditedStream& stream, std::string& error) {
  if (!openExportReading(name, stream.reading, asks.digest, error)) return false;
  const ChannelOpenResult opened = openReadingChannel(stream.reading, false);
  if (opened.error != noRuntimeError) {
    closeExportReading(stream.reading);
    error = checkErrorText(CheckError::cannotOpen);
    return false;
  }
  stream.exportChannel = opened.channel;
  // The edits read through this channel from now on, so it has to stay open until
  // closeEditedStream.
  startEditedText(stream.text, *opened.channel, edits, asks.values);
  return true;
}

// Digest and first bytes are taken here, at the one place all edited bytes pass, so they describe
// just what the channel was given. They cover the whole result only if the channel reads to the
// end.
SourceRead editedStreamBytes(void* context, unsigned char* buffer, std::size_t capacity) {
  EditedStream& stream = *static_cast<EditedStream*>(context);
  const SourceRead got = editedBytes(&stream.text, buffer, capacity);
  const ByteView bytes(reinterpret_cast<const char*>(buffer), got.count);
  stream.digest.add(bytes);
  if (stream.firstBytes.size() < firstBytesExamined)
    stream.firstBytes.append(bytes.substr(0, firstBytesExamined - stream.firstBytes.size()));
  return got;
}

// Closes the channel before the reading it belongs to, and counts a failure to close as a failed
// reading.
ReadingFigures closeEditedStream(EditedStream& stream, bool toTheEnd) {
  bool failed = false;
  if (stream.exportChannel != nullptr)
    failed = closeFileChannel(*stream.exportChannel) != noRuntimeError;
  // Set to null so that neither the destructor nor a second call closes the channel again.
  stream.exportChannel = nullptr;
  ReadingFigures figures = closeExportReading(stream.reading, toTheEnd);
  figures.failed = figures.failed || failed;
  return figures;
}

// Callers must look at error first: findings are handed over even when the reading failed or the
// export changed. No digest is asked for, so the comparison rests on the other figures.
StageFindings findInEditedExport(const ByteString& name, const TextEdits& edits,
                                 const ReadingFigures& first, bool textMode) {
  StageFindings stage;
  EditedStream stream;
  StreamReading read = findInStream(name, edits, false, textMode, LineValuesAsked::none, stream);
  stage.error = read.error;
  if (stage.error.empty()) stage.error = readingsDiffer(first, read.figures);
  stage.findings = std::move(read.findings);
  stage.firstBytes = std::move(stream.firstBytes);
  stage.deletedInRun = stream.text.reading.deletedInRun;
  return stage;
}

void verifyPlan(const ByteString& name, const VerificationRequest& request, const Judgement& judged,
                RepairPlan& plan, VerifiedResult& result) {
  // Resampling is asked about first because that way carries out the text edits too; the other
  // order would verify the edits and skip the grid.
  if (plan.resampleRate != 0) {
    verifyResampled(name, request, plan, result);
  } else if (plan.text.any()) {
    verifyEdited(name, request, plan, result);
  } else {
    // Nothing to edit: the export itself is the result, as it was judged.
    const std::vector<Problem> left = problemsBeyondKept({}, judged, plan, plan.leaves);
    plan.verified = left.empty();
    if (!left.empty()) plan.refusal = remainingText(left);
  }
}

// Sorts the problems of a result into those that may stay, whose names go to leaves, and those
// that are returned and block the plan.
std::vector<Problem> problemsBeyondKept(const ExportFindings& again, const Judgement& judged,
                                        const RepairPlan& plan, std::vector<std::string>& leaves) {
  // Each kind is left once, however many channels or places it stands in.
  const auto leave = [&leaves](ProblemKind kind) {
    const std::string name = problemKindName(kind);
    if (std::find(leaves.begin(), leaves.end(), name) == leaves.end()) leaves.push_back(name);
  };
  std::vector<Problem> left;
  for (const Problem& problem : judged.problems) {
    // Deleted records between others leave a step missing each, on an even grid.
    const bool gapsOfDeleted =
        (problem.kind == ProblemKind::stepGaps || problem.kind == ProblemKind::nonUniformSteps) &&
        again.time.gapLines.total > 0 && again.time.gapLines.total <= plan.deleted.total &&
        again.time.smallestStep >= again.time.usualStep * (1 - commonRateTolerance);
    // Deleting records can only lengthen steps, so a step clearly shorter than the usual one means
    // the grid was uneven anyway. With 3 records deleted, up to 3 gaps are excused; a fourth has
    // another cause and blocks the plan.
    if (gapsOfDeleted) {
      leave(ProblemKind::stepGaps);
    } else if (plan.rateNamed && problem.kind == ProblemKind::timeUnit) {
      // The rate of a result resampled at a rate named for it is the one asked for; one that
      // the plan chose must be an audio rate.
    } else if (isLevelProblem(problem.kind)) {
      // The output name isn't a property of the result's content, so it neither blocks the plan
      // nor is named among what remains.
      if (problem.kind != ProblemKind::outputName) leave(problem.kind);
    } else {
      left.push_back(problem);
    }
  }
  return left;
}

// Joins the problems as "kind: message" with semicolons between them. Callers pass a list that
// isn't empty, since the opening words need something to follow.
std::string remainingText(const std::vector<Problem>& problems) {
  std::string text = "after the repair the export would still have ";
  for (std::size_t i = 0; i < problems.size(); ++i) {
    text += (i == 0 ? "" : "; ") + std::string(problemKindName(problems[i].kind)) + ": " +
            problems[i].message;
  }
  return text;
}
