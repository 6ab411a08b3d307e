/*
 * Delivers the repaired export through the caller's writer. writeRepair first turns away a plan
 * that is not settled, then takes one of three ways: it copies the resampled temporary file, makes
 * the edited text again, or copies the export as it is. The last two pass bytes on while they read
 * and compare with the first reading only after closing, so a false result can follow output
 * already written.
 */
#include "check/Step7Repair.h"

#include <algorithm>

#include "check/CheckTexts.h"

namespace {

// The export as it is, from a reading held against the first.
bool copyExport(const ByteString& name, const CheckResult& result, const OutputWriter& write,
                std::string& error) {
  ExportReading reading;
  if (!openExportReading(name, reading, true, error)) return false;
  std::string buffer(outputFlushSize, '\0');
  auto* const bytes = reinterpret_cast<unsigned char*>(buffer.data());
  bool written = true;
  while (written && reading.figures.delivered < reading.figures.size) {
    // A request is capped at what is left of the size: with 100 bytes left and a larger buffer,
    // 100 are asked for.
    const std::uint64_t left = reading.figures.size - reading.figures.delivered;
    const ReadResult got = readExport(
        reading, bytes, static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), left)));
    if (got.count == 0) break;
    written = write(ByteView(buffer.data(), got.count));
  }
  const ReadingFigures figures = closeExportReading(reading, written);
  error = readingsDiffer(result.first, figures);
  if (!error.empty()) return false;
  // A changed export has already returned above. Of these two errors the later assignment wins, so
  // a failed write hides a failed read.
  if (figures.failed) error = checkErrorText(CheckError::readingFailed);
  if (!written) error = checkErrorText(CheckError::cannotWriteOutput);
  return error.empty();
}

// The edited export made again, and held against what was verified.
bool writeEdited(const ByteString& name, const CheckResult& result, const OutputWriter& write,
                 std::string& error) {
  EditedStream stream;
  if (!openEditedStream(name, result.check.plan.text, {true, false}, stream, error)) return false;
  std::string buffer(outputFlushSize, '\0');
  auto* const bytes = reinterpret_cast<unsigned char*>(buffer.data());
  bool written = true;
  for (;;) {
    const SourceRead got = editedStreamBytes(&stream, bytes, buffer.size());
    if (got.count > 0) written = write(ByteView(buffer.data(), got.count));
    // An empty read ends the loop whether the text is finished or has failed; which of them it was
    // is sorted out after closing.
    if (!written || got.count == 0 || got.last) break;
  }
  const ReadingFigures figures = closeEditedStream(stream, written);
  error = readingsDiffer(result.first, figures);
  // The digest says something only about a whole stream, so it is compared only when no write
  // failed and the readings agree.
  if (error.empty() && written && stream.digest.value() != result.verified.digest) {
    error = std::string(checkErrorText(CheckError::changedWhileRead)) +
            " (the repair written is not the one verified); repair it once the simulator has "
            "finished writing it";
  }
  if (!error.empty()) return false;
  if (!stream.text.reading.error.empty()) error = stream.text.reading.error;
  if (figures.failed) error = checkErrorText(CheckError::readingFailed);
  if (!written) error = checkErrorText(CheckError::cannotWriteOutput);
  return error.empty();
}

}  // namespace

bool writeRepair(const ByteString& name, CheckResult& result, bool runNamed,
                 const OutputWriter& write, std::string& error) {
  const ExportCheck& check = result.check;
  const RepairPlan& plan = check.plan;
  // Asked before anything else, so even a verified plan is held back until a run is named.
  if (plan.runCount > 1 && !runNamed) {
    // A run kept is a choice the command line makes.
    error = "it holds " + std::to_string(plan.runCount) + " runs (" +
            runsPhrase(check.runs, plan.runCount) + "); name the one to keep with --run N";
    return false;
  }
  if (!plan.verified) {
    const bool notText =
        !check.problems.empty() && check.problems.front().kind == ProblemKind::notATextExport;
    error =
        notText ? check.problems.front().message + "; " + check.problems.front().fix : plan.refusal;
    if (error.empty()) error = "no repair can be made for certain";
    return false;
  }
  // Tested before the text edits: when a plan has both, the temporary file is copied and the edits
  // are not run again.
  if (plan.resampleRate != 0) {
    TemporaryFile& resampled = result.verified.resampled;
    if (copyTemporaryFile(resampled, write)) return true;
    // The copy sets `failed` for trouble with the temporary file itself; when it is not set, the
    // writer refused the bytes.
    error = resampled.failed ? temporaryFileText(CheckError::temporaryFileFailed, temporaryFolder())
                             : checkErrorText(CheckError::cannotWriteOutput);
    return false;
  }
  if (plan.text.any()) return writeEdited(name, result, write, error);
  return copyExport(name, result, write, error);
}
