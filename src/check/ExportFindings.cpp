#include "check/ExportFindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "check/NumberText.h"
#include "files/FileChannel.h"
#include "input/FieldConversion.h"
#include "input/SampleFieldReader.h"

namespace {

constexpr std::size_t recordsAtOnce = 64;
// The usual step is the median of this many first steps.
constexpr std::size_t stepsForMedian = 4095;
constexpr std::size_t mostShiftsKept = 16;
constexpr std::size_t mostRunsKept = 64;
constexpr std::size_t mostTextKept = 40;

// The line being read: what its fields held so far.
struct LineSoFar {
  std::uint64_t number = 0;
  std::uint64_t firstField = 0;  // counting every field of the file from 0
  std::size_t fields = 0;
  std::size_t numbers = 0;  // fields that are one whole number
  std::size_t empty = 0;
  std::size_t words = 0;  // fields with bytes that are not one whole number
  bool firstIsNumber = false;
  bool point = false;         // some field holds a "."
  bool integerComma = false;  // the last field was an integer closed by a comma
  std::size_t commaPairs = 0;
  std::string firstText;
  std::string firstWord;
};

// Lines without a number since the last data line: between data lines, or after the last.
struct PendingLines {
  LineList lines;
  bool allBlank = true;
};

struct Walk {
  explicit Walk(ExportFindings& findings) : found(findings) {}
  ExportFindings& found;
  FileChannel* channel = nullptr;
  std::uint64_t fieldIndex = 0;
  std::uint64_t batchFirstRecord = 0;
  std::uint64_t recordLine[recordsAtOnce] = {};
  // The time stamps of the data lines begun in this batch, in order: from the record whose
  // time the line's first field is, or converted from the text.
  struct LineTime {
    std::uint64_t line;
    std::size_t record;  // in the batch, or noRecord
    double time;
  };
  static constexpr std::size_t noRecord = recordsAtOnce;
  LineTime lineTimes[3 * recordsAtOnce + 3] = {};
  std::size_t lineTimeCount = 0;
  bool lineOpen = false;
  LineSoFar line;
  FieldEnd previousEnd = FieldEnd::lineFeed;
  std::uint64_t previousDataLine = 0;
  PendingLines pending;
  // The record shift being followed, and the fields of its lines so far.
  bool shifted = false;
  RecordShift shift;
  bool shiftAllShortData = true;
  std::size_t shiftFields = 0;
  // The time stamps.
  bool haveTime = false;
  double previousTime = 0.0;
  std::uint64_t previousTimeLine = 0;
  std::vector<double> firstSteps;
  std::vector<std::uint64_t> firstStepLines;
  bool usualStepKnown = false;
};

void startLine(Walk& walk) {
  walk.lineOpen = true;
  walk.line = LineSoFar{};
  walk.line.number = walk.found.lines + 1;
  walk.line.firstField = walk.fieldIndex;
}

const char* wideEncoding(ByteView text) {
  const auto byte = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0x100u;
  };
  if (byte(0) == 0xFF && byte(1) == 0xFE) return byte(2) == 0 && byte(3) == 0 ? "UTF-32" : "UTF-16";
  if (byte(0) == 0xFE && byte(1) == 0xFF) return "UTF-16";
  if (byte(0) == 0 && byte(1) == 0 && byte(2) == 0xFE && byte(3) == 0xFF) return "UTF-32";
  const bool zeroFirst = byte(0) == 0;
  const bool threeZeros = text.find(ByteView("\0\0\0", 3)) != ByteView::npos;
  if (threeZeros) return zeroFirst ? "UTF-32BE" : "UTF-32LE";
  return zeroFirst ? "UTF-16BE" : "UTF-16LE";
}

void addFieldToLine(Walk& walk, const SeenField& field) {
  LineSoFar& line = walk.line;
  const ByteView text = field.text;
  const bool first = line.fields == 0;
  ++line.fields;
  bool number = field.plain;
  if (!number) {
    if (text.empty()) {
      ++line.empty;
    } else if (isWholeNumber(text)) {
      number = true;
    } else {
      ++line.words;
      if (line.firstWord.empty()) line.firstWord = text.substr(0, mostTextKept);
      if (walk.found.wideText == nullptr && text.find('\0') != ByteView::npos) {
        walk.found.wideText = wideEncoding(text);
      }
      if (walk.found.lines == 0 && first && text.starts_with("\xEF\xBB\xBF")) {
        walk.found.byteOrderMark = true;
        if (isWholeNumber(text.substr(3))) {
          // The mark is the only thing wrong with the field.
          --line.words;
          number = true;
        }
      }
    }
  }
  if (number) ++line.numbers;
  if (first) {
    line.firstIsNumber = number;
    line.firstText = text.substr(0, mostTextKept);
  }
  // Decimal commas: an integer closed right at a comma, then a field that begins with a digit.
  if (line.integerComma && !text.empty() && text[0] >= '0' && text[0] <= '9') ++line.commaPairs;
  line.integerComma = field.end == FieldEnd::comma && isPlainInteger(text);
  if (!line.point && std::memchr(text.data(), '.', text.size()) != nullptr) line.point = true;
}

LineShape shapeOf(const LineSoFar& line) {
  if (line.fields == 1 && line.empty == 1) return LineShape::blank;
  if (line.numbers == 0 || !line.firstIsNumber) return LineShape::noNumber;
  return LineShape::data;
}

// Follows the record boundaries across lines: a line that ends where no record ends moves
// every record after it, until a line ends where one does.
void followRecordBoundaries(Walk& walk, LineShape shape) {
  const LineSoFar& line = walk.line;
  const std::uint64_t endField = line.firstField + line.fields;
  const bool endsOnRecord = endField % 3 == 0;
  const bool shortData = shape == LineShape::data && line.fields < 3;
  if (!walk.shifted) {
    if (endsOnRecord) return;
    walk.shifted = true;
    walk.shift = RecordShift{};
    walk.shift.firstLine = line.number;
    walk.shift.firstLineValues = line.fields;
    walk.shift.firstShape = shape;
    walk.shift.valuesShifted = static_cast<int>(endField % 3);
    walk.shift.firstFrame = line.firstField / 3 + 1;
    walk.shiftAllShortData = shortData;
    walk.shiftFields = line.fields;
    return;
  }
  walk.shiftAllShortData = walk.shiftAllShortData && shortData;
  walk.shiftFields += line.fields;
  if (!endsOnRecord) return;
  walk.shifted = false;
  RecordShift& shift = walk.shift;
  shift.undone = true;
  shift.lastLine = line.number;
  shift.lastLineValues = line.fields;
  shift.lastFrame = (endField - 1) / 3 + 1;
  shift.wrapped = walk.shiftAllShortData && walk.shiftFields == 3;
  if (walk.found.shifts.size() < mostShiftsKept) walk.found.shifts.push_back(shift);
  ++walk.found.shiftCount;
}

void finishLine(Walk& walk, FieldEnd end) {
  walk.lineOpen = false;
  ExportFindings& found = walk.found;
  const LineSoFar& line = walk.line;
  const LineShape shape = shapeOf(line);
  ++found.lines;
  followRecordBoundaries(walk, shape);
  // On a system without text mode, CR CR LF ends a line and then an empty one.
  if (shape == LineShape::blank && walk.previousEnd == FieldEnd::carriageReturn &&
      (end == FieldEnd::lineFeed || end == FieldEnd::carriageReturnLineFeed) &&
      walk.previousDataLine == line.number - 1) {
    found.carriageReturnTwice.add(walk.previousDataLine);
    walk.previousEnd = end;
    return;
  }
  walk.previousEnd = end;
  if (shape != LineShape::data) {
    if (found.dataLines == 0) {
      found.headerLines.add(line.number);
    } else {
      walk.pending.lines.add(line.number);
      walk.pending.allBlank = walk.pending.allBlank && shape == LineShape::blank;
      if (shape != LineShape::blank && found.firstText.empty()) found.firstText = line.firstText;
    }
    return;
  }
  if (!walk.pending.lines.empty()) {
    for (const std::uint64_t number : walk.pending.lines.lines) {
      (walk.pending.allBlank ? found.emptyLines : found.textLines).add(number);
    }
    walk.pending = PendingLines{};
  }
  walk.previousDataLine = line.number;
  if (found.dataLines == 0) found.firstDataLine = line.number;
  ++found.dataLines;
  ++found.valuesPerLine[line.fields];
  if (line.words > 0) {
    found.wordFields.add(line.number);
    if (found.firstWord.empty()) found.firstWord = line.firstWord;
  }
  if (line.commaPairs > 0 && !line.point) found.decimalCommaLines.add(line.number);
  found.timeDigits = std::max(found.timeDigits, mantissaDigits(line.firstText));
}

void seeField(void* context, const SeenField& field) {
  Walk& walk = *static_cast<Walk*>(context);
  const bool onALine = field.end != FieldEnd::nothing;
  if (onALine && !walk.lineOpen) startLine(walk);
  const std::size_t record = static_cast<std::size_t>(walk.fieldIndex / 3 - walk.batchFirstRecord);
  const bool timeField = walk.fieldIndex % 3 == 0;
  if (timeField) walk.recordLine[record] = onALine ? walk.line.number : walk.found.lines;
  if (onALine && walk.line.fields == 0 && (field.plain || isWholeNumber(field.text))) {
    // The first field of a data line: its time stamp.
    Walk::LineTime& entry = walk.lineTimes[walk.lineTimeCount++];
    entry.line = walk.line.number;
    entry.record = timeField && field.plain ? record : Walk::noRecord;
    entry.time = entry.record == Walk::noRecord ? convertField64(field.text) : 0.0;
  }
  if (onALine) addFieldToLine(walk, field);
  ++walk.fieldIndex;
  if (onALine && (endsLine(field.end) || field.end == FieldEnd::endOfInput)) {
    finishLine(walk, field.end);
  }
}

void addToChannel(ChannelFigures& channel, float value) {
  if (!std::isfinite(value)) return;
  const double v = value;
  const double magnitude = std::fabs(v);
  channel.peak = std::max(channel.peak, magnitude);
  if (magnitude > 1.0) ++channel.beyondFullScale;
  channel.smallest = channel.finite == 0 ? v : std::min(channel.smallest, v);
  channel.largest = channel.finite == 0 ? v : std::max(channel.largest, v);
  channel.sum += v;
  ++channel.finite;
}

// The median of the first steps; the gaps among them, beyond 1.5 times it.
void settleUsualStep(Walk& walk) {
  walk.usualStepKnown = true;
  if (walk.firstSteps.empty()) return;
  std::vector<double> sorted = walk.firstSteps;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                   sorted.end());
  walk.found.usualStep = sorted[sorted.size() / 2];
  for (std::size_t i = 0; i < walk.firstSteps.size(); ++i) {
    if (walk.firstSteps[i] > 1.5 * walk.found.usualStep)
      walk.found.gapLines.add(walk.firstStepLines[i]);
  }
  walk.firstSteps = {};
  walk.firstStepLines = {};
}

void addRun(ExportFindings& found, std::uint64_t line, double time) {
  if (found.runs.size() < mostRunsKept) found.runs.push_back({line, line, time});
  ++found.runCount;
}

// A record whose time stamp is the first value of a data line.
void followTime(Walk& walk, double time, std::uint64_t line) {
  ExportFindings& found = walk.found;
  found.largestTime = std::max(found.largestTime, std::fabs(time));
  if (!walk.haveTime) {
    walk.haveTime = true;
    found.firstTime = time;
    addRun(found, line, time);
  } else {
    const double step = time - walk.previousTime;
    const double runStart = found.runs.empty() ? found.firstTime : found.runs.back().firstTime;
    if (step < 0 && time <= runStart + 0.01 * (walk.previousTime - runStart) &&
        found.runs.size() == found.runCount) {
      addRun(found, line, time);
    } else if (step < 0 && time <= runStart + 0.01 * (walk.previousTime - runStart)) {
      ++found.runCount;
    } else if (step < 0) {
      found.backwardLines.add(line);
    } else {
      if (found.steps == 0 || step < found.smallestStep) found.smallestStep = step;
      if (found.steps == 0 || step > found.largestStep) {
        found.largestStep = step;
        found.largestStepLine = line;
      }
      ++found.steps;
      if (!walk.usualStepKnown) {
        walk.firstSteps.push_back(step);
        walk.firstStepLines.push_back(line);
        if (walk.firstSteps.size() == stepsForMedian) settleUsualStep(walk);
      } else if (step > 1.5 * found.usualStep) {
        found.gapLines.add(line);
      }
    }
  }
  if (found.runs.size() == found.runCount) found.runs.back().lastLine = line;
  found.finalTime = time;
  walk.previousTime = time;
  walk.previousTimeLine = line;
}

void followRecords(Walk& walk, const SampleRecord* records, std::size_t count) {
  ExportFindings& found = walk.found;
  if (found.records == 0) found.startTime = records[0].time;
  found.lastTime = records[count - 1].time;
  for (std::size_t i = 0; i < count; ++i) {
    const SampleRecord& record = records[i];
    addToChannel(found.left, record.left);
    addToChannel(found.right, record.right);
    if (!std::isfinite(record.time) || !std::isfinite(record.left) ||
        !std::isfinite(record.right)) {
      found.nonFinite.add(walk.recordLine[i]);
    }
  }
  for (std::size_t i = 0; i < walk.lineTimeCount; ++i) {
    const Walk::LineTime& entry = walk.lineTimes[i];
    followTime(walk, entry.record == Walk::noRecord ? entry.time : records[entry.record].time,
               entry.line);
  }
  walk.lineTimeCount = 0;
  found.records += count;
}

}  // namespace

FindingsResult findInExport(const ByteString& name) {
  FindingsResult result;
  const ChannelOpenResult opened = openFileChannel(name, ChannelMode::input);
  if (opened.error != noRuntimeError) {
    result.error = opened.error == fileNotFound ? "cannot open it" : "cannot read it";
    return result;
  }
  FileChannel& channel = *opened.channel;
  Walk walk(result.found);
  walk.channel = &channel;
  const FieldWatcher watcher{seeField, &walk};
  SampleRecord batch[recordsAtOnce];
  while (!atEndOfInput(channel)) {
    walk.batchFirstRecord = walk.fieldIndex / 3;
    const std::size_t count = readWatchedSampleRecords(channel, batch, recordsAtOnce, watcher);
    followRecords(walk, batch, count);
  }
  if (walk.lineOpen) finishLine(walk, FieldEnd::endOfInput);
  if (walk.shifted && result.found.shifts.size() < mostShiftsKept) {
    result.found.shifts.push_back(walk.shift);
    ++result.found.shiftCount;
  }
  if (!walk.usualStepKnown) settleUsualStep(walk);
  result.found.trailingLines = walk.pending.lines;
  result.found.trailingAllBlank = walk.pending.allBlank;
  if (closeFileChannel(channel) != noRuntimeError) {
    result.error = "reading it failed";
    return result;
  }
  result.readable = true;
  return result;
}
