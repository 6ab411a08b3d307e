// The sixth step of the check: a plan is carried out on the export, and the result is read
// and judged again, before it is offered. The edits are carried out on a reading of the
// export into a channel that the converter's reader reads, so that no copy of the export is
// made; a resampled result, which the grid writes out as it goes, is written to a temporary
// file first. Each reading of the export is held against the first.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/FileNames.h"
#include "check/Step1Reading.h"
#include "check/Step3Findings.h"
#include "check/Step4Problems.h"
#include "check/Step5Planning.h"
#include "check/TemporaryFile.h"
#include "check/TextEdits.h"

// The export read with edits carried out: a reading of it, the binary channel the edits read
// it through, and the edited bytes, counted into a digest with the first of them kept.
struct EditedStream {
  ExportReading reading;
  FileChannel* exportChannel = nullptr;
  EditedText text;
  BytesDigest digest;
  ByteString firstBytes;

  EditedStream() = default;
  EditedStream(const EditedStream&) = delete;
  EditedStream& operator=(const EditedStream&) = delete;
  ~EditedStream() {
    if (exportChannel != nullptr) closeFileChannel(*exportChannel);
  }
};

// What a stream is to tell besides its bytes: a digest of the reading's bytes, to be held
// against another reading's; the values of the lines it keeps, to be held against the
// result's.
struct StreamAsks {
  bool digest = false;
  bool values = false;
};

// Opens the stream on the export `name`; false with `error` set when it cannot be read. The
// stream must stay where it is until it is closed.
bool openEditedStream(const ByteString& name, const TextEdits& edits, StreamAsks asks,
                      EditedStream& stream, std::string& error);
// The next edited bytes, as a channel's source takes them.
SourceRead editedStreamBytes(void* context, unsigned char* buffer, std::size_t capacity);
// Closes the reading (closeExportReading); what it met.
ReadingFigures closeEditedStream(EditedStream& stream, bool toTheEnd = true);

// The findings of the export with the text edits of a plan carried out, on which its
// records are judged.
struct StageFindings {
  FindingsResult findings;
  ByteString firstBytes;
  std::string error;  // why it could not be read, or the export changed since the first reading
  std::uint64_t deletedInRun = 0;  // records the edits deleted inside the run they keep
};
StageFindings findInEditedExport(const ByteString& name, const TextEdits& edits,
                                 const ReadingFigures& first, bool textMode);

// What the verification of a plan leaves for the repair that writes it.
struct VerifiedResult {
  std::uint64_t digest = 0;  // of the result's bytes
  TemporaryFile resampled;   // the result of a plan that resamples
  // The edits as the shell tools would carry them out: they read what the converter reads.
  bool sedReadsRecordLines = true;
  bool awkReadsTimes = true;
  bool trReadsLineEnds = true;
  bool awkReadsColumns = true;
  // The level problems and notes of the result, judged on the records it keeps.
  bool levelsJudged = false;
  std::vector<Problem> levelProblems;
  std::vector<Problem> levelNotes;
  // Where only the result's steps keep a plan that does not resample from being offered
  // (steps the export's columns or runs hid until the plan mended them): the rate their
  // remedy resamples at.
  double resampleCalledFor = 0.0;
};

// Carries out the plan on the export `name` and checks the result: it must read as plain
// text and pass, or keep only what a verified result may keep, with one record for each data
// line kept and the values of every line kept, and every reading of the export must be
// the one `first` made. Sets plan.verified, or plan.refusal; plan.deleted and plan.leaves.
struct VerificationRequest {
  ReadingFigures first;
  bool textMode = true;
  bool digested = false;  // the readings are compared by digest too: a repair is written
  // The vectors the export's header names, which a result without the header still holds.
  std::string leftVector;
  std::string rightVector;
};
void verifyPlan(const ByteString& name, const VerificationRequest& request, const Judgement& judged,
                RepairPlan& plan, VerifiedResult& result);

// The problems of a repaired export, judged again, beyond what a verified result may keep:
// levels, the gaps left by records the plan deleted, the time unit of a resampled one. The
// kept ones that a person is told of go to `leaves` by name.
std::vector<Problem> problemsBeyondKept(const ExportFindings& again, const Judgement& judged,
                                        const RepairPlan& plan, std::vector<std::string>& leaves);

// Why a result with these problems is not offered.
std::string remainingText(const std::vector<Problem>& problems);
