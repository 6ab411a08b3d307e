// The lines of an export, as a reader of the file sees them: which lines hold numbers, how
// many fields each gives the converter, and its first values. The fields are cut with the
// converter's rules (blanks and tabs, commas, double quotes, the longest field) and
// converted with the converter's own conversions; only the splitting into lines is added,
// so that a problem can be shown where it stands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <vector>

#include "base/ByteString.h"
#include "input/FieldConversion.h"

struct ExportLine {
  std::uint64_t number = 0;  // counting from 1
  // Fields the converter cuts from this line, a trailing empty one included (an empty or
  // blank line gives one empty field; blanks after the last value give none).
  std::size_t fieldCount = 0;
  bool hasNumber = false;  // some field begins a number
  bool blank = false;      // nothing but blanks and tabs
  int timeDigits = 0;      // significant digits written in the first field's mantissa
  // The first field converted as the converter converts a time stamp (64-bit), the next
  // three as it converts a value (32-bit); missing fields read 0.
  double time = 0.0;
  float values[3] = {0.0f, 0.0f, 0.0f};
  double thirdTime = 0.0;  // on a line of four values, the third as a time stamp
  bool allFinite = true;   // every field's value is finite
};

// The fields of one line: views into the line, or into `unquoted` for a field whose
// quotes were taken out. Valid until the next line is cut.
struct LineFields {
  std::vector<ByteView> fields;
  std::deque<ByteString> unquoted;
};

// Cuts one line's text (without its line end) into fields by the converter's rules.
// `endsWithLineEnd` tells whether a line end followed it in the file.
void cutLineFields(ByteView text, bool endsWithLineEnd, LineFields& cut);

// Reads a file line by line (LF, CR LF or a lone CR end a line). Memory does not grow with
// the file.
class LineReader {
 public:
  // Opens the file `name` (bytes, as the converter takes its input name).
  explicit LineReader(const ByteString& name);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;
  bool opened() const { return file_ != nullptr; }
  // The next line, or false at the end of the file. A last line without a line end counts
  // when it holds any byte.
  bool next(ExportLine& line);
  // The same without converting the fields: `time`, `values`, `thirdTime` and `allFinite`
  // keep their defaults until convertFields is called, before the next line is read.
  bool nextUnconverted(ExportLine& line);
  void convertFields(ExportLine& line) const;
  bool failed() const { return failed_; }

 private:
  bool refill();
  bool inBuffer(ByteView field) const;
  double timeOf(ByteView field) const;
  float valueOf(ByteView field) const;
  // The next line's text in `line` (valid until the next call); false when no line end
  // followed it.
  bool readLine(ByteView& line);
  std::FILE* file_;
  // Zero bytes follow the bytes read, so that a field here is converted where it lies.
  char buffer_[(1 << 16) + fieldConversionPadding];
  std::size_t filled_ = 0;
  std::size_t at_ = 0;
  bool ended_ = false;
  std::uint64_t number_ = 0;
  bool failed_ = false;
  ByteString text_;  // a line that crosses the buffer's end
  LineFields cut_;
};
