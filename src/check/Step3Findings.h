// The third step of the check: one pass over an export through the converter's own reader,
// its records, and for each field the line where it stands, gathered into what the judging
// needs. Memory does not grow with the length of the file.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "check/FidelityEstimate.h"
#include "check/FigureText.h"
#include "check/LineValues.h"
#include "check/TextEdits.h"
#include "files/FileChannel.h"
#include "platform/Platform.h"

enum class LineShape { data, blank, noNumber };

// Where the records stop following the lines (a line whose count of values moves the
// record boundaries), and where a later line puts them back, if one does.
struct RecordShift {
  std::uint64_t firstLine = 0;
  std::size_t firstLineValues = 0;
  LineShape firstShape = LineShape::data;
  int valuesShifted = 0;         // 1 or 2: the next line's time stamp is a record's left or right
  std::uint64_t firstFrame = 0;  // the first record that mixes lines, counting from 1
  bool undone = false;
  std::uint64_t lastLine = 0;  // the line after which the records follow the lines again
  std::size_t lastLineValues = 0;
  std::uint64_t lastFrame = 0;
  // The records stay intact across the lines: their time stamps go on by the step before
  // them (a value wrapped onto the next line), or short data lines hold exactly one record.
  // Harmless to the converter.
  bool wrapped = false;
  bool operator==(const RecordShift&) const = default;
};

// A run of time stamps: from a data line to the last data line before time restarts.
struct TimeRun {
  std::uint64_t firstLine = 0;
  std::uint64_t lastLine = 0;
  double firstTime = 0.0;
  bool operator==(const TimeRun&) const = default;
};

struct ChannelFigures {
  double peak = 0.0;                  // the largest magnitude of a finite value
  std::uint64_t beyondFullScale = 0;  // finite samples beyond +-1
  double sum = 0.0;                   // of the finite values
  std::uint64_t finite = 0;
  double smallest = 0.0;
  double largest = 0.0;
  bool operator==(const ChannelFigures&) const = default;
};

// What the converter reads: its records, as its report line counts them.
struct RecordFindings {
  std::uint64_t records = 0;
  std::uint64_t bytesRead = 0;  // of the file, as the reading consumed them
  double startTime = 0.0;
  double lastTime = 0.0;
  ChannelFigures left;
  ChannelFigures right;
  LineList nonFinite;  // records with a value beyond a float's range, by the line of their time
  // Every record's right value equals its left one, or is its negative.
  bool equalChannels = true;
  bool oppositeChannels = true;
  bool operator==(const RecordFindings&) const = default;
};

// The fields of one of the first data lines, column by column: what the roles of the
// columns are told from (the time rising steadily, a line counter, a copy of the time, an
// empty field after a separator at the end, a comment).
enum class FieldKind : std::uint8_t { number, empty, words };
inline constexpr std::size_t mostSampledColumns = 8;
struct ColumnSample {
  std::uint32_t fields = 0;  // of the line, which may be more than those sampled
  std::array<FieldKind, mostSampledColumns> kinds{};
  std::array<double, mostSampledColumns> values{};  // of the numbers, as the converter reads a time
  bool operator==(const ColumnSample&) const = default;
};

// The lines and the records' place on them.
struct ShapeFindings {
  std::uint64_t lines = 0;
  std::uint64_t dataLines = 0;
  std::uint64_t firstDataLine = 0;
  std::map<std::size_t, std::uint64_t> valuesPerLine;  // count of values -> data lines
  LineList headerLines;                   // without a number, before the first data line
  std::vector<std::string> headerFields;  // of the last of them, the first few
  LineList textLines;                     // without a number, between data lines
  std::string firstText;                  // the first field of the first of those
  LineList emptyLines;                    // blank, between data lines
  LineList trailingLines;                 // without a number after the last data line
  bool trailingAllBlank = true;
  LineList wordFields;                // data lines with a field that holds no number
  std::string firstWord;              // the first such field
  LineList longFieldLines;            // lines with a field cut at the longest a field can be
  std::vector<ColumnSample> columns;  // of the first data lines
  std::vector<RecordShift> shifts;
  std::uint64_t shiftCount = 0;
  std::uint64_t dataShiftCount = 0;      // of them, begun by a data line
  std::uint64_t twoLineRecordCount = 0;  // of them, two short data lines that hold one record
  bool operator==(const ShapeFindings&) const = default;
};

// How the text is written: separators, number styles, marks and line ends.
struct TextFindings {
  LineList carriageReturnTwice;  // data lines ending CR CR LF
  LineList decimalCommaLines;    // data lines whose values use decimal commas
  LineList thousandsLines;       // data lines whose values use commas between thousands
  LineList semicolonLines;       // lines with a field of numbers joined by semicolons
  bool semicolonCommas = false;  // those lines also hold commas: decimal commas
  LineList quotedCommaLines;     // lines with a quoted field holding a comma
  bool byteOrderMark = false;    // UTF-8
  // Number styles the converter reads otherwise than their writer meant.
  LineList noBreakSpaceLines;  // no-break spaces next to numbers
  NoBreakSpaces noBreakSpaces = NoBreakSpaces::none;
  LineList minusSignLines;   // U+2212 before a digit
  LineList unitPrefixLines;  // data lines with a number that an SI prefix scales
  std::string firstUnitPrefixed;
  LineList hexFloatLines;  // data lines with a hexadecimal float
  std::string firstHexFloat;
  // Zero bytes from `zeroTailOffset` to the end of the file, beginning on `zeroTailLine`:
  // a file preallocated and cut short, or never written to its end.
  std::uint64_t zeroTailBytes = 0;
  std::uint64_t zeroTailOffset = 0;
  std::uint64_t zeroTailLine = 0;
  // Read in text mode, a 0x1A byte ends the data, but the end-of-input test still counts
  // the bytes after it: where the reading has not reached the end by then, the converter
  // reads one more record from nothing (0 0 0), or the record the byte cuts short gets 0
  // for the values it lacks.
  bool endMark = false;
  bool recordAfterEndMark = false;
  bool recordCutByEndMark = false;
  std::uint64_t endMarkLine = 0;
  std::uint64_t endMarkOffset = 0;  // of the byte in the file
  bool operator==(const TextFindings&) const = default;
};

// The time stamps of the records whose time is the first value of a data line.
struct TimeFindings {
  std::vector<TimeRun> runs;
  TimeRun lastRun;  // kept even when there are more than the runs listed
  std::uint64_t runCount = 0;
  LineList backwardLines;
  LineList zeroStepLines;  // a time stamp that repeats the one before
  std::uint64_t steps = 0;
  double firstTime = 0.0;
  double finalTime = 0.0;
  double earlierRunsSeconds = 0.0;  // the runs before the last, end to end
  double smallestStep = 0.0;
  double largestStep = 0.0;
  std::uint64_t largestStepLine = 0;
  double usualStep = 0.0;  // the median of the first steps
  LineList gapLines;       // steps beyond 1.5 times the usual one
  // Steps off the usual one by more than a hundredth, by the line they end at; the smallest
  // and the largest of them.
  LineList oddStepLines;
  std::uint64_t lastOddStepLine = 0;
  double oddSmallest = 0.0;
  double oddLargest = 0.0;
  double largestTime = 0.0;
  int timeDigits = 0;  // the most significant digits any time stamp is printed with
  bool operator==(const TimeFindings&) const = default;
};

struct ExportFindings {
  RecordFindings read;
  ShapeFindings shape;
  TextFindings text;
  TimeFindings time;
  FidelitySums fidelity;  // of the records, in file order
  bool operator==(const ExportFindings&) const = default;
};

// Whether the reading also takes the values of the lines that each hold one record, as
// lineValuesOf does on a file whose records follow its lines.
enum class LineValuesAsked { none, withTime, withoutTime };

struct FindingsResult {
  bool readable = false;
  std::string error;
  ExportFindings found;
  LineValues lineValues;  // when asked
};

// How the reading tells the findings of the records that each fill a line: many at once,
// or one by one as every other record (the same findings, more slowly, for comparing).
enum class LineTelling { inRuns, oneByOne };

// Reads the channel to its end as the converter reads its input, and gathers the findings;
// the channel stays open (its close tells whether a read failed).
FindingsResult findInChannel(FileChannel& channel, LineTelling telling = LineTelling::inRuns,
                             LineValuesAsked lineValues = LineValuesAsked::none);

// The same for the file `name` (bytes, as the converter takes its input name), read in text
// mode where the system has one, as the converter reads it, or as `textMode` says.
FindingsResult findInExport(const ByteString& name, bool textMode = systemHasTextMode,
                            LineTelling telling = LineTelling::inRuns,
                            LineValuesAsked lineValues = LineValuesAsked::none);
