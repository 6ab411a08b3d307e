// The one repair plan of an export: the ordered edits that the check's findings call for.
// `--repair` carries it out, the shell commands of the fixes are written from it, and it is
// verified by carrying it out into a temporary file and checking that file again before it
// is offered.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "check/FileRecognition.h"

// The edits, in the order they apply.
enum class EditKind {
  decode,
  stripByteOrderMark,
  deleteLines,
  changeSeparators,
  decimalCommas,
  thousandsSeparators,
  joinWrapped,
  keepRun,
  scaleTime,
  resample,
  lineEnds,
};

// The name scripts see: "decode", "strip-byte-order-mark", ...
const char* editKindName(EditKind kind);

struct Edit {
  EditKind kind;
  std::string words;  // what it does, in plain words
};

// How commas in the values are mended.
enum class CommaStyle { none, decimal, quotedDecimal, thousands };

// The first few of many line numbers, and how many in all.
struct NamedLines {
  std::vector<std::uint64_t> lines;
  std::uint64_t count = 0;
};

inline constexpr std::uint64_t keepToTheEnd = ~std::uint64_t{0};

// The text edits, each applied to every line in this order: the mark taken off line 1; the
// lines deleted (by number, or every line that does not begin with a number); the lines of
// one run kept; CRs before the line end dropped; commas and separators mended; the time
// column divided. Line numbers are those of the (decoded) export.
struct TextEdits {
  bool decode = false;
  TextEncoding encoding = TextEncoding::utf8;
  bool stripMark = false;
  std::vector<std::uint64_t> deleteLines;  // ascending
  bool deleteWithoutNumber = false;
  std::uint64_t keepFirst = 0;  // 0: every line
  std::uint64_t keepLast = 0;   // keepToTheEnd: the last line of the export
  bool lineEnds = false;
  bool semicolons = false;
  CommaStyle commas = CommaStyle::none;
  double timeDivisor = 0.0;  // 0: the time column stays
  int timeDigits = 17;       // significant digits of a divided time stamp
  bool any() const {
    return decode || stripMark || !deleteLines.empty() || deleteWithoutNumber || keepFirst != 0 ||
           lineEnds || semicolons || commas != CommaStyle::none || timeDivisor != 0.0;
  }
};

struct RepairPlan {
  std::vector<Edit> steps;
  TextEdits text;
  double resampleRate = 0.0;  // 0: no resampling
  std::uint64_t run = 0;      // the run kept, counting from 1, when there are several
  std::uint64_t runCount = 0;
  NamedLines deleted;                  // lines with records that the plan deletes
  std::vector<std::string> arguments;  // for quorlen-check, before the file's name
  std::string command;                 // for the file in its own directory
  std::string givenCommand;            // for the file by the name it was given
  bool verified = false;
  std::vector<std::string> leaves;  // level problems that remain
  std::string refusal;              // why it is not offered, and what would make it possible
  bool empty() const { return steps.empty(); }
};

// What carrying out the text edits met.
struct EditsReading {
  std::uint64_t lines = 0;        // of the export read
  std::uint64_t bytes = 0;        // of the export read
  std::uint64_t keptLines = 0;    // written
  std::uint64_t keptRecords = 0;  // written lines that begin with a number
  NamedLines deletedRecords;      // deleted lines that begin with a number
  std::string error;              // why the edits could not be carried out
};

// Carries out the text edits on the file `name`, writing the result to `out`; false with
// reading.error set when the file cannot be read, its text cannot be decoded, or a line is
// too long to be held.
bool applyTextEdits(const ByteString& name, const TextEdits& edits, std::FILE* out,
                    EditsReading& reading);

// The shell command of the plan for the file (a shell word) into `output` (a shell word).
std::string planCommand(const RepairPlan& plan, const std::string& file, const std::string& output);

// True when the line (with its blanks) begins with a number as the deletion of lines
// without numbers tells it: an optional quote, an optional sign, then a digit or a point.
bool beginsWithNumber(ByteView line);
