// What the converter will make of an export, and what in the export makes a wrong or
// unplayable file: the figures of the converter's report line, taken with its own reader,
// and the problems found by judging its records and naming the lines behind them, each with
// a fix a SPICE user knows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "check/FileRecognition.h"
#include "check/RepairPlan.h"
#include "platform/Platform.h"

enum class ProblemKind {
  noRecords,
  oneRecord,
  headerLine,
  emptyLine,
  trailingEmptyLine,
  valuesPerLine,
  shiftedRecords,
  timeGoesBackwards,
  severalRuns,
  nonUniformSteps,
  stepGaps,
  unplayableRate,
  nonFiniteValues,
  fieldWithoutNumber,
  byteOrderMark,
  wideText,
  decimalCommas,
  carriageReturnTwice,
  dcOffset,
  beyondFullScale,
  outputName,
  endMark,
  wrappedValues,  // a note: harmless
  notATextExport,
  semicolons,
  thousandsSeparators,
  timeUnit,
  rateTooHigh,
  repeatedTime,
  longField,
  fidelity,
};

// The name scripts see in the JSON output.
const char* problemKindName(ProblemKind kind);

struct Problem {
  ProblemKind kind;
  std::vector<std::uint64_t> lines;  // where it stands (the first few), may be empty
  std::string message;
  std::string fix;
  // The fix as one shell command that works in the file's directory, when there is one.
  std::string command;
  // What to do in plain words, for someone who runs no shell.
  std::string words;
};

struct ChannelPeak {
  double peak = 0.0;                  // the largest magnitude of a finite value
  std::uint64_t beyondFullScale = 0;  // finite samples beyond +-1
};

// A run of time stamps, when the export holds several.
struct RunFigures {
  std::uint64_t first = 0;  // lines
  std::uint64_t last = 0;
  double startTime = 0.0;
};

struct StepFigures {
  std::uint64_t count = 0;  // steps between consecutive data lines
  double smallest = 0.0;
  double largest = 0.0;
  double mean = 0.0;
  double largestDeviationPpm = 0.0;  // from the mean, in parts per million
  double roundingPpm = 0.0;          // what the printed digits of the times alone explain
};

struct ExportCheck {
  // The report line's figures, exactly as the converter gives them.
  std::int32_t recordCount = 0;
  float sampleRate = 0.0f;
  double startTime = 0.0;
  std::string reportFigures;  // " N samples, sr R Hz, starttime T" as the converter prints it

  std::uint64_t lineCount = 0;
  std::uint64_t dataLineCount = 0;
  std::size_t valuesPerLine = 0;  // the most common field count of the data lines
  StepFigures steps;
  ChannelPeak left;
  ChannelPeak right;
  std::vector<Problem> problems;
  std::vector<Problem> notes;  // harmless findings, which leave the status 0
  std::vector<RunFigures> runs;
  double suggestedRate = 0.0;  // when resampling is advised, else 0
  RepairPlan plan;             // empty when there is nothing to repair
};

struct CheckResult {
  bool readable = false;
  FileRecognition recognised;
  std::string error;  // why the file could not be read
  ExportCheck check;
  // With CheckRequest::keepResult and a verified plan: the temporary file that holds the
  // repaired export, for the caller to copy and remove.
  ByteString repaired;
};

// The choices a plan is made for.
struct CheckRequest {
  std::uint64_t run = 0;  // the run to keep, counting from 1; 0: the last of several
  double rate = 0.0;      // resample at this rate; 0: only when the steps call for it
  bool textMode = systemHasTextMode;
  bool keepResult = false;  // keep the verified result, and verify even an empty plan
};

// Checks the file `name` (bytes, as the converter takes its input name), read in text mode
// where the system has one, as the converter reads it, or as `textMode` says.
CheckResult checkExport(const ByteString& name, bool textMode = systemHasTextMode);
// The same for the choices of `request`: the plan is made for them and verified.
CheckResult checkExportFor(const ByteString& name, const CheckRequest& request);
