// The state of the one pass over an export that gathers its findings, shared by the two
// halves of that pass: the lines and fields (Step3Findings.cpp) and the records, their
// figures and time stamps (Step3FindingsTimes.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "check/Step3Findings.h"
#include "input/RecordBatches.h"
#include "input/SampleFieldReader.h"

namespace findings {

// The usual step is the median of this many first steps.
constexpr std::size_t stepsForMedian = 4095;
constexpr std::size_t mostShiftsKept = 16;
constexpr std::size_t mostRunsKept = 64;
constexpr std::size_t mostTextKept = 40;
// The digits the time stamps are printed with are taken from this many first data lines.
constexpr std::uint64_t timeDigitsLines = 4095;

// The line being read: what its fields held so far.
struct LineSoFar {
  std::uint64_t number = 0;
  std::uint64_t firstField = 0;  // counting every field of the file from 0
  std::uint32_t fields = 0;
  std::uint32_t numbers = 0;  // fields that are one whole number
  std::uint32_t empty = 0;
  std::uint32_t words = 0;  // fields with bytes that are not one whole number
  std::uint32_t commaPairs = 0;
  std::uint32_t thousandsPairs = 0;  // of them, with a point after the comma
  bool semicolons = false;
  bool commas = false;  // a field closed at a comma
  bool quotedComma = false;
  bool longField = false;
  bool firstIsNumber = false;
  bool integerComma = false;  // the last field was an integer closed right at a comma
};

// Lines without a number since the last data line: between data lines, or after the last.
struct PendingLines {
  LineList lines;
  bool allBlank = true;
};

// The fields of the batch being read: where each stands, and the time stamps of its lines.
struct BatchFields {
  std::uint64_t fieldIndex = 0;  // counting every field of the file from 0
  std::size_t recordInBatch = 0;
  int fieldInRecord = 0;
  std::uint64_t recordLine[recordsReadAtOnce] = {};
  // The record's three fields are a line of their own, and all hold numbers.
  bool fillsLine[recordsReadAtOnce] = {};
  // The time stamps of the data lines begun in this batch, in order: from the record whose
  // time the line's first field is, or converted from the text. One entry may stand for a
  // run of lines that each hold one record, the records of the batch in the same order.
  struct LineTime {
    std::uint64_t line;
    std::size_t record;  // in the batch, or noRecord
    double time;
    bool skip;              // the line turned out to hold no time stamp
    std::size_t lines = 1;  // more than one only with a record
  };
  static constexpr std::size_t noRecord = recordsReadAtOnce;
  LineTime lineTimes[3 * recordsReadAtOnce + 3] = {};
  std::size_t lineEntry = noRecord;  // the current line's entry in lineTimes, while it is there
  std::size_t lineTimeCount = 0;
};

// The line being read, and what the lines before it left open.
struct LineWalk {
  bool lineOpen = false;
  LineSoFar line;
  std::string lineFirstText;  // the first field of the line, when it is no number
  std::string lineWord;       // the first field of the line that is no number
  FieldEnd previousEnd = FieldEnd::lineFeed;
  std::uint64_t previousDataLine = 0;
  PendingLines pending;
  std::uint32_t countRunValues = 0;
  std::uint64_t countRunLength = 0;
  std::uint64_t linesAtEnd = 0;  // lines closed by the end of the input, not by a line end
  // A record's time, or one of its values, was an empty field at the end of the data.
  bool emptyTimeAtEnd = false;
  bool emptyValueAtEnd = false;
};

// The record shift being followed, and the fields of its lines so far.
struct ShiftWalk {
  bool shifted = false;
  RecordShift shift;
  bool shiftAllShortData = true;
  std::size_t shiftFields = 0;
};

// The time stamps followed so far.
struct TimeWalk {
  // The lines of the first steps of 0, and how many there are: each step's line is stored
  // in the next free place and kept only when the step is 0, without a branch, as a
  // six-digit export of a long run has such steps all the time.
  std::array<std::uint64_t, mostLinesKept + 1> zeroStepLines{};
  std::uint64_t zeroSteps = 0;
  bool haveTime = false;
  double previousTime = 0.0;
  std::uint64_t previousTimeLine = 0;
  std::vector<double> firstSteps;
  std::vector<std::uint64_t> firstStepLines;
  bool usualStepKnown = false;
  bool lastRunKept = false;  // the run being followed is the last in found.time.runs
  double gapStep = 0.0;      // steps beyond this are gaps
};

struct Walk {
  explicit Walk(ExportFindings& findings) : found(findings) {}
  ExportFindings& found;
  LineValuesAsked lineValuesAsked = LineValuesAsked::none;
  LineValues lineValues;
  BatchFields batch;
  LineWalk at;
  ShiftWalk shifting;
  TimeWalk timing;
  FidelityEstimator fidelity;
  using LineTime = BatchFields::LineTime;
  static constexpr std::size_t noRecord = BatchFields::noRecord;
};

// The records of a batch, and the time stamps of its data lines.
void followRecords(Walk& walk, const SampleRecord* records, std::size_t count);
// What is left to settle once the reading is over: the usual step, the channels' peaks, the
// steps of 0.
void finishTimes(Walk& walk);

}  // namespace findings
