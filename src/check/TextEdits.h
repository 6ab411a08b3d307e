// The edits a repair makes to the text of an export, and the one place they are carried
// out: line by line, as the shell command of the repair does them, from a channel that
// reads the export in binary mode, into the bytes of another channel's source, so that the
// edited export is read as the converter reads a file and nothing of it is held in memory.
#pragma once

#include <cstdint>
#include <string>

#include "base/ByteString.h"
#include "check/FigureText.h"
#include "check/LineValues.h"
#include "check/NumberStyles.h"
#include "check/Step2Recognition.h"
#include "files/FileChannel.h"

// How commas in the values are mended.
enum class CommaStyle { none, decimal, quotedDecimal, thousands };

inline constexpr std::uint64_t keepToTheEnd = ~std::uint64_t{0};

// The edits, each applied to every line in this order: the bytes from `cutAt` on dropped;
// the text decoded; a lone CR made a line end; the mark taken off line 1; CRs before the line
// end dropped; commas and separators mended; no-break spaces made blanks, minus signs
// hyphens, SI prefixes applied and hexadecimal floats written as decimals; then the lines
// deleted (by number, or every line whose first field holds no number) and the lines of one
// run kept; the columns picked; the time column divided. Line numbers are those of the (decoded)
// export, its lines ended by LF, or by a lone CR once that is a line end.
struct TextEdits {
  std::uint64_t cutAt = keepToTheEnd;  // the offset of the first byte dropped
  bool loneCarriageReturns = false;
  bool decode = false;
  TextEncoding encoding = TextEncoding::utf8;
  bool stripMark = false;
  bool lineEnds = false;
  bool semicolons = false;
  CommaStyle commas = CommaStyle::none;
  NumberStyleEdits styles;
  std::vector<std::uint64_t> deleteLines;  // ascending
  bool deleteWithoutNumber = false;
  std::uint64_t keepFirst = 0;  // 0: every line
  std::uint64_t keepLast = 0;   // keepToTheEnd: the last line of the export
  // The fields a line that holds a record keeps, in their new order, counting from 1, as
  // the converter cuts them; joined by blanks. Empty: the line as it is.
  std::vector<std::uint32_t> columns;
  double timeDivisor = 0.0;  // 0: the time column stays
  int timeDigits = 17;       // significant digits of a divided time stamp

  // The edits of the text of every line, which leave the lines where they are.
  bool textEdited() const {
    return cutAt != keepToTheEnd || loneCarriageReturns || decode || stripMark || lineEnds ||
           semicolons || commas != CommaStyle::none || styles.any();
  }
  // The edits that take lines away or change the time column.
  bool linesEdited() const {
    return !deleteLines.empty() || deleteWithoutNumber || keepFirst != 0 || timeDivisor != 0.0 ||
           !columns.empty();
  }
  bool any() const { return textEdited() || linesEdited(); }
};

// The text edits alone.
TextEdits textEditsOf(const TextEdits& edits);

// What carrying out the edits met.
struct EditsReading {
  std::uint64_t lines = 0;         // of the export read
  std::uint64_t keptLines = 0;     // written
  std::uint64_t keptRecords = 0;   // written lines that hold a record
  LineList deletedRecords;         // deleted lines that held a record
  std::uint64_t deletedInRun = 0;  // of them, inside the run kept (every run when none is)
  // On every line the shell tools read what the converter reads: sed's test of a line that
  // begins with a number agrees with the converter's, and awk's first field is a plain
  // decimal number (or there is none).
  bool sedReadsRecordLines = true;
  bool awkReadsTimes = true;
  // Every line whose columns are picked is cut by awk as the converter cuts it, into plain
  // decimal numbers.
  bool awkReadsColumns = true;
  // With lone CRs made line ends, a CR LF was met: tr, which makes every CR a line feed,
  // would not do the same.
  bool carriageReturnLineFeedMet = false;
  LineValues keptValues;  // of the records of the lines written, before their time is divided
  std::string error;      // why the edits could not be carried out
};

// The edited export as a channel's source (openSourceChannel with unknownSourceSize).
struct EditedText {
  FileChannel* input = nullptr;  // the export, read in binary mode
  TextEdits edits;
  bool valuesAsked = false;
  EditsReading reading;
  // The decoding, the line being edited, and the bytes made and not yet given.
  std::size_t width = 1;
  std::uint64_t offset = 0;  // of the bytes taken from the export, in binary mode
  bool badText = false;
  std::string line;
  std::string made;
  std::size_t nextDeleted = 0;
  bool ended = false;
  ExportLine fields;            // of the line, when it is cut as the converter cuts it
  std::vector<ByteView> words;  // of the line, between its blanks
};

void startEditedText(EditedText& text, FileChannel& input, const TextEdits& edits,
                     bool valuesAsked);
SourceRead editedBytes(void* context, unsigned char* buffer, std::size_t capacity);

// The sed address that keeps a line whose text begins with a number, and what it takes for
// one: blanks, an optional quote, an optional sign, then a digit or a point.
extern const char sedRecordLineAddress[];
bool sedTakesForRecordLine(ByteView line);

// The longest line the edits hold at once; a longer one is refused, so that memory does not
// grow with a file that has no line ends.
inline constexpr std::size_t longestEditedLine = std::size_t{1} << 20;
