#include "check/Step3Findings.h"

#include <algorithm>
#include <limits>

#include "check/CheckTexts.h"
#include "check/NumberText.h"
#include "check/Step1Reading.h"
#include "check/Step3FindingsWalk.h"
#include "check/TextEscaping.h"
#include "files/FileChannel.h"
#include "input/CharacterClasses.h"
#include "input/FieldConversion.h"

using namespace findings;

namespace {

void startLine(Walk& walk) {
  walk.at.lineOpen = true;
  walk.at.line = LineSoFar{};
  walk.at.line.number = walk.found.shape.lines + 1;
  walk.at.line.firstField = walk.batch.fieldIndex;
  walk.at.lineFirstText.clear();
  walk.at.lineWord.clear();
  if (!walk.at.lineTexts.empty()) walk.at.lineTexts.clear();
  walk.at.sample.fields = 0;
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
  followZeroBytes(walk, field);
  classifyStyles(walk, field);
  // Only quotes hold a comma in a field; a semicolon is no separator to the converter.
  if (text.find(',') != ByteView::npos) line.quotedComma = true;
  if (text.find(';') != ByteView::npos && !text.starts_with(';')) line.semicolons = true;
  if (field.number) return true;
  ExportFindings& found = walk.found;
  if (found.shape.lines == 0 && first && startsWithByteOrderMark(text)) {
    found.text.byteOrderMark = true;
    // The mark may be the only thing wrong with the field.
    if (readsAsNumber(text.substr(utf8ByteOrderMark.size()))) return true;
  }
  ++line.words;
  if (walk.at.lineWord.empty()) {
    walk.at.lineWord = shownText(text, mostTextKept);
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
    if (walk.found.shape.shifts.size() < mostShiftsKept && shape == LineShape::data) {
      FramesCheck check;
      check.firstLine = line.number;
      const std::uint64_t firstFrame = walk.shifting.shift.firstFrame;
      check.firstFrame = firstFrame;
      check.told = firstFrame - 1;
      check.nextFrame = firstFrame > 1 ? firstFrame - 1 : firstFrame;
      walk.shifting.checks.push_back(check);
      // The record before the shift, and those of its first line, may have been read with
      // the batches before.
      FramesCheck& added = walk.shifting.checks.back();
      const std::uint64_t read = walk.found.read.records;
      constexpr std::uint64_t recent = TimeWalk::recentKept;
      const auto recentTime = [&](std::uint64_t frame) {
        return walk.timing.recentTimes[recent - 1 - (read - frame)];
      };
      if (added.nextFrame + recent > read) {
        while (added.nextFrame <= read) lookAtFrame(added, recentTime(added.nextFrame));
      }
      // The batch before ended inside the line, which its time stamp was told with: the
      // records read after it are told here, by their times.
      if (walk.batch.lineEntry == Walk::noRecord && firstFrame <= read && added.steady &&
          added.steps > 0) {
        added.told = firstFrame;
        for (std::uint64_t frame = firstFrame + 1;
             frame <= read && frame + recent > read &&
             walk.batch.lineTimeCount < std::size(walk.batch.lineTimes);
             ++frame) {
          walk.batch.lineTimes[walk.batch.lineTimeCount++] = {
              line.number, Walk::noRecord, recentTime(frame), false, 1, false};
          added.told = frame;
        }
      }
    }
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
  if (walk.found.shape.shifts.size() < mostShiftsKept) {
    if (!walk.shifting.checks.empty() && walk.shifting.checks.back().lastLine == 0) {
      FramesCheck& check = walk.shifting.checks.back();
      check.lastLine = line.number;
      check.lastFrame = shift.lastFrame + 1;
      check.shift = walk.found.shape.shifts.size();
    }
    walk.found.shape.shifts.push_back(shift);
  }
  ++walk.found.shape.shiftCount;
  walk.found.shape.twoLineRecordCount += shift.wrapped && shift.lastLine == shift.firstLine + 1;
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
  // A line without a number is deleted whole, so a field cut at the limit on it moves nothing.
  if (line.longField && shape == LineShape::data) found.shape.longFieldLines.add(line.number);
  // Next to the values: on a line that holds a number (a header's names are deleted anyway).
  if (line.noBreakSpace != NoBreakSpaces::none && line.numbers > 0) {
    found.text.noBreakSpaceLines.add(line.number);
    if (found.text.noBreakSpaces != NoBreakSpaces::utf8)
      found.text.noBreakSpaces = line.noBreakSpace;
  }
  if (line.minusSign) found.text.minusSignLines.add(line.number);
  walk.at.linesAtEnd += !endsLine(end);
  // The rest of a record wrapped over short lines begins with a value, not a time stamp.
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
      if (shape == LineShape::noNumber) found.shape.headerFields = walk.at.lineTexts;
    } else {
      walk.at.pending.lines.add(line.number);
      walk.at.pending.allBlank = walk.at.pending.allBlank && shape == LineShape::blank;
      if (shape != LineShape::blank && found.shape.firstText.empty())
        found.shape.firstText = walk.at.lineFirstText;
    }
    return;
  }
  if (found.shape.columns.size() < columnSampleLines) found.shape.columns.push_back(walk.at.sample);
  countDataLines(walk, line.number, line.fields);
  if (line.unitPrefix) found.text.unitPrefixLines.add(line.number);
  if (line.hexFloat) found.text.hexFloatLines.add(line.number);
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
  if (walk.found.shape.columns.size() < columnSampleLines) sampleField(walk, text, number);
  ++line.fields;
  line.numbers += number;
  if (walk.found.shape.dataLines == 0 && walk.at.lineTexts.size() < mostHeaderFieldsKept)
    walk.at.lineTexts.push_back(shownText(text, mostTextKept));
  if (first) {
    line.firstIsNumber = number;
    if (number) {
      // A data line: its time stamp, from the record when the field is the record's time.
      walk.batch.lineEntry = walk.batch.lineTimeCount;
      Walk::LineTime& entry = walk.batch.lineTimes[walk.batch.lineTimeCount++];
      entry.line = line.number;
      entry.lines = 1;
      entry.midRecord = !timeField;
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
      walk.at.lineFirstText = shownText(text, mostTextKept);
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
  entry.midRecord = false;
  if (found.shape.dataLines < timeDigitsLines) {
    found.time.timeDigits = std::max(found.time.timeDigits, mantissaDigits(fields[0].text));
  }
  found.shape.lines = number;
  if (found.shape.columns.size() < columnSampleLines) {
    walk.at.sample.fields = 0;
    for (int i = 0; i < 3; ++i) sampleField(walk, fields[i].text, true);
    found.shape.columns.push_back(walk.at.sample);
  }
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
  entry.midRecord = false;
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

}  // namespace

FindingsResult findInChannel(FileChannel& channel, LineTelling telling,
                             LineValuesAsked lineValues) {
  FindingsResult result;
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
  if (walk.shifting.shifted) {
    if (result.found.shape.shifts.size() < mostShiftsKept)
      result.found.shape.shifts.push_back(walk.shifting.shift);
    ++result.found.shape.shiftCount;
  }
  if (const ZeroRun& zeros = walk.at.zeros;
      zeros.endsInput && zeros.bytes > 0 && zeros.bytes <= result.found.read.bytesRead) {
    result.found.text.zeroTailBytes = zeros.bytes;
    result.found.text.zeroTailOffset = result.found.read.bytesRead - zeros.bytes;
    result.found.text.zeroTailLine = zeros.line;
  }
  finishTimes(walk);
  result.found.shape.trailingLines = walk.at.pending.lines;
  result.found.shape.trailingAllBlank = walk.at.pending.allBlank;
  result.lineValues = walk.lineValues;
  result.readable = true;
  return result;
}

FindingsResult findInExport(const ByteString& name, bool textMode, LineTelling telling,
                            LineValuesAsked lineValues) {
  FindingsResult result;
  ExportReading reading;
  if (!openExportReading(name, reading, false, result.error)) return result;
  HeldChannel channel(openReadingChannel(reading, textMode));
  if (!channel.open()) {
    result.error = checkErrorText(CheckError::cannotOpen);
    return result;
  }
  result = findInChannel(*channel.channel, telling, lineValues);
  const bool closed = channel.close();
  if (!closed || closeExportReading(reading).failed) {
    result.readable = false;
    result.error = checkErrorText(CheckError::readingFailed);
  }
  return result;
}
