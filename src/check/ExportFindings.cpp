#include "check/ExportFindings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/BitCast.h"
#include "check/NumberText.h"
#include "files/FileChannel.h"
#include "input/CharacterClasses.h"
#include "input/FieldConversion.h"
#include "input/RecordBatches.h"
#include "input/SampleFieldReader.h"

namespace {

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

// A field's text as a message shows it: printable ASCII as it is, every other byte escaped
// as \xHH, never raw bytes.
std::string shownText(ByteView text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text.substr(0, mostTextKept)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      shown += c;
    } else {
      shown += "\\x";
      shown += hex[byte >> 4];
      shown += hex[byte & 0xF];
    }
  }
  return shown;
}

void startLine(Walk& walk) {
  walk.at.lineOpen = true;
  walk.at.line = LineSoFar{};
  walk.at.line.number = walk.found.shape.lines + 1;
  walk.at.line.firstField = walk.batch.fieldIndex;
  walk.at.lineFirstText.clear();
  walk.at.lineWord.clear();
}

// A field that was not read in place as a plain number: whether it holds one, as the
// reader found, and what else it tells of the text.
bool classifyField(Walk& walk, const SeenField& field, bool first) {
  LineSoFar& line = walk.at.line;
  const ByteView text = field.text;
  if (text.empty()) {
    ++line.empty;
    return false;
  }
  // Only quotes hold a comma in a field; a semicolon is no separator to the converter.
  if (text.find(',') != ByteView::npos) line.quotedComma = true;
  if (text.find(';') != ByteView::npos && !text.starts_with(';')) line.semicolons = true;
  if (field.number) return true;
  ExportFindings& found = walk.found;
  if (found.shape.lines == 0 && first && text.starts_with("\xEF\xBB\xBF")) {
    found.text.byteOrderMark = true;
    // The mark may be the only thing wrong with the field.
    if (readsAsNumber(text.substr(3))) return true;
  }
  ++line.words;
  if (walk.at.lineWord.empty()) {
    walk.at.lineWord = shownText(text);
  }
  return false;
}

LineShape shapeOf(const LineSoFar& line) {
  if (line.fields == 1 && line.empty == 1) return LineShape::blank;
  if (line.numbers == 0 || !line.firstIsNumber) return LineShape::noNumber;
  return LineShape::data;
}

// Follows the record boundaries across lines: a line that ends where no record ends moves
// every record after it, until a line ends where one does.
void followRecordBoundaries(Walk& walk, LineShape shape) {
  const LineSoFar& line = walk.at.line;
  const std::uint64_t endField = line.firstField + line.fields;
  const bool endsOnRecord = endField % 3 == 0;
  const bool shortData = shape == LineShape::data && line.fields < 3;
  if (!walk.shifting.shifted) {
    if (endsOnRecord) return;
    walk.shifting.shifted = true;
    walk.shifting.shift = RecordShift{};
    walk.shifting.shift.firstLine = line.number;
    walk.shifting.shift.firstLineValues = line.fields;
    walk.shifting.shift.firstShape = shape;
    walk.found.shape.dataShiftCount += shape == LineShape::data;
    walk.shifting.shift.valuesShifted = static_cast<int>(endField % 3);
    walk.shifting.shift.firstFrame = line.firstField / 3 + 1;
    walk.shifting.shiftAllShortData = shortData;
    walk.shifting.shiftFields = line.fields;
    return;
  }
  walk.shifting.shiftAllShortData = walk.shifting.shiftAllShortData && shortData;
  walk.shifting.shiftFields += line.fields;
  if (!endsOnRecord) return;
  walk.shifting.shifted = false;
  RecordShift& shift = walk.shifting.shift;
  shift.undone = true;
  shift.lastLine = line.number;
  shift.lastLineValues = line.fields;
  shift.lastFrame = (endField - 1) / 3 + 1;
  shift.wrapped = walk.shifting.shiftAllShortData && walk.shifting.shiftFields == 3;
  if (walk.found.shape.shifts.size() < mostShiftsKept) walk.found.shape.shifts.push_back(shift);
  ++walk.found.shape.shiftCount;
}

// Data lines with the same count of values in a row are counted at once.
void countValueRun(Walk& walk) {
  if (walk.at.countRunLength > 0)
    walk.found.shape.valuesPerLine[walk.at.countRunValues] += walk.at.countRunLength;
  walk.at.countRunLength = 0;
}

// Data lines of `fields` values each, the last of them `number`: the lines without numbers
// before them lie between data lines.
[[gnu::always_inline]] inline void countDataLines(Walk& walk, std::uint64_t number,
                                                  std::uint32_t fields, std::uint64_t lines = 1) {
  ExportFindings& found = walk.found;
  if (!walk.at.pending.lines.empty()) {
    LineList& list = walk.at.pending.allBlank ? found.shape.emptyLines : found.shape.textLines;
    for (const std::uint64_t number : walk.at.pending.lines.lines) list.add(number);
    list.total += walk.at.pending.lines.total - walk.at.pending.lines.lines.size();
    walk.at.pending = PendingLines{};
  }
  walk.at.previousDataLine = number;
  if (found.shape.dataLines == 0) found.shape.firstDataLine = number - (lines - 1);
  found.shape.dataLines += lines;
  if (fields == walk.at.countRunValues) {
    walk.at.countRunLength += lines;
  } else {
    countValueRun(walk);
    walk.at.countRunValues = fields;
    walk.at.countRunLength = lines;
  }
}

void finishLine(Walk& walk, FieldEnd end) {
  walk.at.lineOpen = false;
  ExportFindings& found = walk.found;
  const LineSoFar& line = walk.at.line;
  const LineShape shape = shapeOf(line);
  ++found.shape.lines;
  if (line.semicolons) {
    found.text.semicolonLines.add(line.number);
    found.text.semicolonCommas = found.text.semicolonCommas || line.commas;
  }
  if (line.quotedComma) found.text.quotedCommaLines.add(line.number);
  if (line.longField) found.shape.longFieldLines.add(line.number);
  walk.at.linesAtEnd += !endsLine(end);
  // The rest of a record wrapped over lines begins with a value, not a time stamp.
  if (walk.shifting.shifted && walk.shifting.shiftAllShortData && shape == LineShape::data &&
      line.fields < 3 && walk.batch.lineEntry != Walk::noRecord) {
    walk.batch.lineTimes[walk.batch.lineEntry].skip = true;
  }
  followRecordBoundaries(walk, shape);
  // On a system without text mode, CR CR LF ends a line and then an empty one.
  if (shape == LineShape::blank && walk.at.previousEnd == FieldEnd::carriageReturn &&
      (end == FieldEnd::lineFeed || end == FieldEnd::carriageReturnLineFeed) &&
      walk.at.previousDataLine == line.number - 1) {
    found.text.carriageReturnTwice.add(walk.at.previousDataLine);
    walk.at.previousEnd = end;
    return;
  }
  walk.at.previousEnd = end;
  if (shape != LineShape::data) {
    if (found.shape.dataLines == 0) {
      found.shape.headerLines.add(line.number);
    } else {
      walk.at.pending.lines.add(line.number);
      walk.at.pending.allBlank = walk.at.pending.allBlank && shape == LineShape::blank;
      if (shape != LineShape::blank && found.shape.firstText.empty())
        found.shape.firstText = walk.at.lineFirstText;
    }
    return;
  }
  countDataLines(walk, line.number, line.fields);
  if (line.words > 0) {
    found.shape.wordFields.add(line.number);
    if (found.shape.firstWord.empty()) found.shape.firstWord = walk.at.lineWord;
  }
  // Joined, the halves of decimal-comma values would make the usual three.
  // A point after the comma tells thousands apart: a value with a decimal comma has none.
  if (line.commaPairs > 0 && line.fields - line.commaPairs == 3) {
    (line.thousandsPairs > 0 ? found.text.thousandsLines : found.text.decimalCommaLines)
        .add(line.number);
  }
}

void seeField(void* context, const SeenField& field) {
  Walk& walk = *static_cast<Walk*>(context);
  const bool onALine = field.end != FieldEnd::nothing;
  if (onALine && !walk.at.lineOpen) startLine(walk);
  LineSoFar& line = walk.at.line;
  const bool timeField = walk.batch.fieldInRecord == 0;
  const std::size_t record = walk.batch.recordInBatch;
  if (timeField) walk.batch.recordLine[record] = onALine ? line.number : walk.found.shape.lines;
  if (++walk.batch.fieldInRecord == 3) {
    walk.batch.fieldInRecord = 0;
    ++walk.batch.recordInBatch;
  }
  ++walk.batch.fieldIndex;
  const ByteView text = field.text;
  if (text.empty() && (field.end == FieldEnd::endOfInput || field.end == FieldEnd::nothing)) {
    (timeField ? walk.at.emptyTimeAtEnd : walk.at.emptyValueAtEnd) = true;
  }
  bool& fillsLine = walk.batch.fillsLine[record];
  if (!onALine) {
    fillsLine = false;
    return;
  }
  // A field as long as a field can be, and the next begun right after it: cut at the limit.
  if (text.size() == longestField && field.end == FieldEnd::nextField) line.longField = true;
  const bool first = line.fields == 0;
  const bool number = field.plain || classifyField(walk, field, first);
  if (timeField) fillsLine = first;
  fillsLine = fillsLine && number &&
              (walk.batch.fieldInRecord != 0
                   ? field.end == FieldEnd::nextField || field.end == FieldEnd::comma
                   : endsLine(field.end) || field.end == FieldEnd::endOfInput);
  ++line.fields;
  line.numbers += number;
  if (first) {
    line.firstIsNumber = number;
    if (number) {
      // A data line: its time stamp, from the record when the field is the record's time.
      walk.batch.lineEntry = walk.batch.lineTimeCount;
      Walk::LineTime& entry = walk.batch.lineTimes[walk.batch.lineTimeCount++];
      entry.line = line.number;
      entry.lines = 1;
      // Behind a byte-order mark the time stamp reads 0: it tells nothing of the steps.
      entry.skip = line.number == 1 && walk.found.text.byteOrderMark;
      // A time stamp cut at the field limit is not the time of the line.
      entry.skip = entry.skip || text.size() == longestField;
      entry.record = timeField && field.plain ? record : Walk::noRecord;
      entry.time = entry.record == Walk::noRecord ? convertField<double>(text).value : 0.0;
      // The precision of the export, from its first lines.
      if (walk.found.shape.dataLines < timeDigitsLines) {
        walk.found.time.timeDigits = std::max(walk.found.time.timeDigits, mantissaDigits(text));
      }
    } else {
      walk.at.lineFirstText = shownText(text);
    }
  }
  // Decimal commas: an integer closed right at a comma, then a field that begins with a
  // digit and ends at a blank or a line end.
  if (line.integerComma) {
    line.integerComma = false;
    if (field.end != FieldEnd::comma && !text.empty() && isDigit(text[0])) {
      ++line.commaPairs;
      line.thousandsPairs += text.find('.') != ByteView::npos;
    }
  } else if (field.end == FieldEnd::comma) {
    line.integerComma = isPlainInteger(text);
  }
  line.commas = line.commas || field.end == FieldEnd::comma;
  if (endsLine(field.end) || field.end == FieldEnd::endOfInput) finishLine(walk, field.end);
}

// The three fields of a record read in place; most often a whole line of three numbers.
void seeRecord(void* context, const SeenField* fields) {
  Walk& walk = *static_cast<Walk*>(context);
  // (Three fields are never the halves of decimal-comma values that make three values.)
  const auto between = [](FieldEnd end) {
    return end == FieldEnd::nextField || end == FieldEnd::comma;
  };
  const bool wholeLine = !walk.at.lineOpen && walk.batch.fieldInRecord == 0 &&
                         between(fields[0].end) && between(fields[1].end) &&
                         endsLine(fields[2].end);
  if (!wholeLine) {
    for (int i = 0; i < 3; ++i) seeField(context, fields[i]);
    return;
  }
  // A data line of three values that begins and ends with the record. The line being read
  // is not kept: the next starts afresh, and only a shift being followed looks at it.
  ExportFindings& found = walk.found;
  const std::uint64_t number = found.shape.lines + 1;
  const std::size_t record = walk.batch.recordInBatch++;
  walk.batch.recordLine[record] = number;
  walk.batch.fillsLine[record] = true;
  Walk::LineTime& entry = walk.batch.lineTimes[walk.batch.lineTimeCount++];
  entry.line = number;
  entry.record = record;
  entry.skip = false;
  entry.lines = 1;
  if (found.shape.dataLines < timeDigitsLines) {
    found.time.timeDigits = std::max(found.time.timeDigits, mantissaDigits(fields[0].text));
  }
  found.shape.lines = number;
  if (walk.shifting.shifted) {
    walk.at.line = LineSoFar{number, walk.batch.fieldIndex, 3, 3};
    walk.at.line.firstIsNumber = true;
    followRecordBoundaries(walk, LineShape::data);
  }
  walk.batch.fieldIndex += 3;
  walk.at.previousEnd = fields[2].end;
  countDataLines(walk, number, 3);
}

// Records read in place that each fill a line of three values, after a line that ended with
// the record before: the whole-line case of seeRecord, for many lines at once. Told only
// once the time stamps' digits are known, which seeRecord takes from the first lines.
void seeLines(void* context, std::size_t records, FieldEnd lastEnd) {
  Walk& walk = *static_cast<Walk*>(context);
  ExportFindings& found = walk.found;
  const std::uint64_t first = found.shape.lines + 1;
  const std::size_t record = walk.batch.recordInBatch;
  walk.batch.recordInBatch += records;
  for (std::size_t i = 0; i < records; ++i) {
    walk.batch.recordLine[record + i] = first + i;
    walk.batch.fillsLine[record + i] = true;
  }
  Walk::LineTime& entry = walk.batch.lineTimes[walk.batch.lineTimeCount++];
  entry.line = first;
  entry.record = record;
  entry.skip = false;
  entry.lines = records;
  if (walk.shifting.shifted) {
    for (std::size_t i = 0; i < records; ++i) {
      walk.at.line = LineSoFar{first + i, walk.batch.fieldIndex + 3 * i, 3, 3};
      walk.at.line.firstIsNumber = true;
      followRecordBoundaries(walk, LineShape::data);
    }
  }
  found.shape.lines += records;
  walk.batch.fieldIndex += 3 * records;
  walk.at.previousEnd = lastEnd;
  countDataLines(walk, found.shape.lines, 3, records);
}

// Smallest and largest start at the infinities and the peak is taken from them at the end.
// Returns whether the value is finite. Called on a copy held in registers over a batch.
[[gnu::always_inline]] inline bool addToChannel(ChannelFigures& channel, float value) {
  const double v = value;
  const double magnitude = std::fabs(v);
  if (!(magnitude <= std::numeric_limits<double>::max())) return false;
  channel.smallest = std::min(channel.smallest, v);
  channel.largest = std::max(channel.largest, v);
  channel.beyondFullScale += magnitude > 1.0;
  channel.sum += v;
  ++channel.finite;
  return true;
}

// The figures of a batch whose values and times are all finite, in registers: false, with
// the figures unchanged, when one is not. A sum of finite floats cannot overflow a double, so
// a sum that is not finite tells of a value that was not; a time that is not finite makes
// its product with 0 NaN.
bool addFiniteRecords(ChannelFigures& leftFigures, ChannelFigures& rightFigures,
                      const SampleRecord* records, std::size_t count) {
  double leftSmallest = leftFigures.smallest;
  double leftLargest = leftFigures.largest;
  double leftSum = leftFigures.sum;
  std::uint64_t leftBeyond = leftFigures.beyondFullScale;
  double rightSmallest = rightFigures.smallest;
  double rightLargest = rightFigures.largest;
  double rightSum = rightFigures.sum;
  std::uint64_t rightBeyond = rightFigures.beyondFullScale;
  double timesTimesZero = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double left = records[i].left;
    const double right = records[i].right;
    leftSmallest = std::min(leftSmallest, left);
    leftLargest = std::max(leftLargest, left);
    leftBeyond += std::fabs(left) > 1.0;
    leftSum += left;
    rightSmallest = std::min(rightSmallest, right);
    rightLargest = std::max(rightLargest, right);
    rightBeyond += std::fabs(right) > 1.0;
    rightSum += right;
    timesTimesZero += records[i].time * 0.0;
  }
  if (!(std::isfinite(leftSum) && std::isfinite(rightSum) && timesTimesZero == 0.0)) return false;
  leftFigures.smallest = leftSmallest;
  leftFigures.largest = leftLargest;
  leftFigures.sum = leftSum;
  leftFigures.beyondFullScale = leftBeyond;
  leftFigures.finite += count;
  rightFigures.smallest = rightSmallest;
  rightFigures.largest = rightLargest;
  rightFigures.sum = rightSum;
  rightFigures.beyondFullScale = rightBeyond;
  rightFigures.finite += count;
  return true;
}

void finishChannel(ChannelFigures& channel) {
  if (channel.finite == 0) {
    channel.smallest = channel.largest = 0.0;
    return;
  }
  channel.peak = std::max(std::fabs(channel.smallest), std::fabs(channel.largest));
}

// The median of the first steps; the gaps among them, beyond 1.5 times it.
void settleUsualStep(Walk& walk) {
  walk.timing.usualStepKnown = true;
  if (walk.timing.firstSteps.empty()) return;
  std::vector<double> sorted = walk.timing.firstSteps;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                   sorted.end());
  walk.found.time.usualStep = sorted[sorted.size() / 2];
  walk.timing.gapStep = 1.5 * walk.found.time.usualStep;
  for (std::size_t i = 0; i < walk.timing.firstSteps.size(); ++i) {
    if (walk.timing.firstSteps[i] > 1.5 * walk.found.time.usualStep)
      walk.found.time.gapLines.add(walk.timing.firstStepLines[i]);
  }
  walk.timing.firstSteps = {};
  walk.timing.firstStepLines = {};
}

[[gnu::always_inline]] inline void noteZeroStep(TimeWalk& timing, double step, std::uint64_t line) {
  timing.zeroStepLines[std::min<std::uint64_t>(timing.zeroSteps, mostLinesKept)] = line;
  timing.zeroSteps += step == 0;
}

void addRun(Walk& walk, std::uint64_t line, double time) {
  ExportFindings& found = walk.found;
  walk.timing.lastRunKept = found.time.runs.size() < mostRunsKept;
  if (walk.timing.lastRunKept) found.time.runs.push_back({line, line, time});
  found.time.lastRun = {line, line, time};
  ++found.time.runCount;
}

// A record whose time stamp is the first value of a data line.
void followTime(Walk& walk, double time, std::uint64_t line) {
  // A time stamp that is no finite number takes no part in the steps and runs: the records'
  // own judgement names its line.
  if (!std::isfinite(time)) return;
  ExportFindings& found = walk.found;
  found.time.largestTime = std::max(found.time.largestTime, std::fabs(time));
  if (!walk.timing.haveTime) {
    walk.timing.haveTime = true;
    found.time.firstTime = time;
    addRun(walk, line, time);
  } else if (const double step = time - walk.timing.previousTime; step >= 0) {
    noteZeroStep(walk.timing, step, line);
    if (step < found.time.smallestStep) found.time.smallestStep = step;
    if (step > found.time.largestStep) {
      found.time.largestStep = step;
      found.time.largestStepLine = line;
    }
    ++found.time.steps;
    if (!walk.timing.usualStepKnown) {
      walk.timing.firstSteps.push_back(step);
      walk.timing.firstStepLines.push_back(line);
      if (walk.timing.firstSteps.size() == stepsForMedian) settleUsualStep(walk);
    } else if (step > walk.timing.gapStep) {
      found.time.gapLines.add(line);
    }
  } else {
    const double runStart = found.time.lastRun.firstTime;
    // A run that went forward, then time back near where it began: lines in reverse order
    // are no runs of one line each.
    if (walk.timing.previousTime > runStart &&
        time <= runStart + 0.01 * (walk.timing.previousTime - runStart)) {
      // Time restarts near where the run began: a new run.
      addRun(walk, line, time);
    } else {
      found.time.backwardLines.add(line);
    }
  }
  if (walk.timing.lastRunKept) found.time.runs.back().lastLine = line;
  found.time.lastRun.lastLine = line;
  found.time.finalTime = time;
  walk.timing.previousTime = time;
  walk.timing.previousTimeLine = line;
}

// The time stamps of the batch's data lines. Steps forward, once the usual step is known,
// are followed in registers; the first steps and time going back go through followTime.
void followTimes(Walk& walk, const SampleRecord* records) {
  ExportFindings& found = walk.found;
  const std::size_t count = walk.batch.lineTimeCount;
  const Walk::LineTime* const entries = walk.batch.lineTimes;
  const auto timeOf = [&](const Walk::LineTime& entry, std::size_t line) {
    return entry.record == Walk::noRecord ? entry.time : records[entry.record + line].time;
  };
  const auto largestDoubleBits = bitCast<std::uint64_t>(std::numeric_limits<double>::max());
  // The entry, and the line within it, to follow next.
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < count) {
    if (walk.timing.haveTime && walk.timing.usualStepKnown) {
      const double gap = walk.timing.gapStep;
      double previous = walk.timing.previousTime;
      std::uint64_t previousLine = walk.timing.previousTimeLine;
      double smallest = found.time.smallestStep;
      double largest = found.time.largestStep;
      std::uint64_t largestLine = found.time.largestStepLine;
      std::uint64_t steps = found.time.steps;
      double largestTime = found.time.largestTime;
      std::uint64_t* const zeroLines = walk.timing.zeroStepLines.data();
      std::uint64_t zeroSteps = walk.timing.zeroSteps;
      bool back = false;
      for (; i < count; ++i, j = 0) {
        const Walk::LineTime& entry = entries[i];
        if (entry.skip) continue;
        for (; j < entry.lines; ++j) {
          const double time = timeOf(entry, j);
          const std::uint64_t line = entry.line + j;
          const double step = time - previous;
          // A step of +0 up to the largest double, in one test of its bits: a step back, a
          // time that is no finite number and -0 (a time of -0 after +0) go to followTime.
          if (bitCast<std::uint64_t>(step) > largestDoubleBits) {
            back = true;
            break;
          }
          zeroLines[std::min<std::uint64_t>(zeroSteps, mostLinesKept)] = line;
          zeroSteps += bitCast<std::uint64_t>(step) == 0;  // x - x is +0
          if (step > gap) found.time.gapLines.add(line);
          smallest = std::min(smallest, step);
          if (step > largest) {
            largest = step;
            largestLine = line;
          }
          ++steps;
          previous = time;
          previousLine = line;
        }
        if (back) break;
      }
      walk.timing.zeroSteps = zeroSteps;
      walk.timing.previousTime = found.time.finalTime = previous;
      walk.timing.previousTimeLine = previousLine;
      if (walk.timing.lastRunKept) found.time.runs.back().lastLine = previousLine;
      found.time.lastRun.lastLine = previousLine;
      found.time.smallestStep = smallest;
      found.time.largestStep = largest;
      found.time.largestStepLine = largestLine;
      found.time.steps = steps;
      // The times went forward from one already counted: the last is the largest in size
      // unless the first was.
      found.time.largestTime = std::max(largestTime, std::fabs(previous));
      if (i == count) break;
    }
    const Walk::LineTime& entry = entries[i];
    if (!entry.skip) followTime(walk, timeOf(entry, j), entry.line + j);
    if (entry.skip || ++j == entry.lines) {
      ++i;
      j = 0;
    }
  }
}

void followRecords(Walk& walk, const SampleRecord* records, std::size_t count) {
  ExportFindings& found = walk.found;
  if (found.read.records == 0) found.read.startTime = records[0].time;
  found.read.lastTime = records[count - 1].time;
  ChannelFigures leftFigures = found.read.left;
  ChannelFigures rightFigures = found.read.right;
  if (!addFiniteRecords(leftFigures, rightFigures, records, count)) [[unlikely]] {
    for (std::size_t i = 0; i < count; ++i) {
      const SampleRecord& record = records[i];
      const bool left = addToChannel(leftFigures, record.left);
      const bool right = addToChannel(rightFigures, record.right);
      if (!(left && right && std::isfinite(record.time)))
        found.read.nonFinite.add(walk.batch.recordLine[i]);
    }
  }
  found.read.left = leftFigures;
  found.read.right = rightFigures;
  if (walk.lineValuesAsked != LineValuesAsked::none) {
    const bool withTime = walk.lineValuesAsked == LineValuesAsked::withTime;
    for (std::size_t i = 0; i < count; ++i) {
      if (walk.batch.fillsLine[i])
        addLineValues(walk.lineValues, withTime, records[i].time, records[i].left,
                      records[i].right);
    }
  }
  followTimes(walk, records);
  addFidelityRecords(walk.fidelity, records, count);
  walk.batch.lineTimeCount = 0;
  walk.batch.lineEntry = Walk::noRecord;
  found.read.records += count;
}

}  // namespace

FindingsResult findInExport(const ByteString& name, bool textMode, LineTelling telling,
                            LineValuesAsked lineValues) {
  FindingsResult result;
  const ChannelOpenResult opened =
      openFileChannelNumber(inputChannelNumber, name, ChannelMode::input, textMode);
  if (opened.error != noRuntimeError) {
    result.error = opened.error == fileNotFound ? "cannot open it" : "cannot read it";
    return result;
  }
  FileChannel& channel = *opened.channel;
  Walk walk(result.found);
  walk.lineValuesAsked = lineValues;
  FieldWatcher watcher{seeField, seeRecord, &walk};
  result.found.time.smallestStep = std::numeric_limits<double>::infinity();
  result.found.time.largestStep = -std::numeric_limits<double>::infinity();
  result.found.read.left.smallest = result.found.read.right.smallest =
      std::numeric_limits<double>::infinity();
  result.found.read.left.largest = result.found.read.right.largest =
      -std::numeric_limits<double>::infinity();
  walk.batch.recordInBatch = 0;
  readWatchedRecordBatches(channel, watcher, [&](const SampleRecord* batch, std::size_t count) {
    followRecords(walk, batch, count);
    walk.batch.recordInBatch = 0;
    if (telling == LineTelling::inRuns && result.found.shape.dataLines >= timeDigitsLines)
      watcher.seenLines = seeLines;
    return true;
  });
  if (walk.at.lineOpen) finishLine(walk, FieldEnd::endOfInput);
  countValueRun(walk);
  result.found.read.bytesRead = channelReadPosition(channel);
  if (const ChannelEndMark mark = channelEndMark(channel); mark.found) {
    result.found.text.endMark = true;
    result.found.text.endMarkOffset = mark.offset;
    result.found.text.recordAfterEndMark = walk.at.emptyTimeAtEnd;
    result.found.text.recordCutByEndMark = walk.at.emptyValueAtEnd;
    result.found.text.endMarkLine = result.found.shape.lines - walk.at.linesAtEnd + 1;
  }
  finishChannel(result.found.read.left);
  finishChannel(result.found.read.right);
  if (walk.shifting.shifted && result.found.shape.shifts.size() < mostShiftsKept) {
    result.found.shape.shifts.push_back(walk.shifting.shift);
    ++result.found.shape.shiftCount;
  }
  if (!walk.timing.usualStepKnown) settleUsualStep(walk);
  finishFidelity(walk.fidelity);
  result.found.fidelity = walk.fidelity.sums;
  LineList& zeroSteps = result.found.time.zeroStepLines;
  zeroSteps.lines.assign(
      walk.timing.zeroStepLines.begin(),
      walk.timing.zeroStepLines.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(
                                              walk.timing.zeroSteps, mostLinesKept)));
  zeroSteps.total = walk.timing.zeroSteps;
  if (result.found.time.steps == 0)
    result.found.time.smallestStep = result.found.time.largestStep = 0.0;
  result.found.shape.trailingLines = walk.at.pending.lines;
  result.found.shape.trailingAllBlank = walk.at.pending.allBlank;
  if (closeFileChannel(channel) != noRuntimeError) {
    result.error = "reading it failed";
    return result;
  }
  result.lineValues = walk.lineValues;
  result.readable = true;
  return result;
}
