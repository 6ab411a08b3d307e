#include "check/ExportCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "check/FigureText.h"
#include "check/LineView.h"
#include "files/FileChannel.h"
#include "input/SampleFieldReader.h"
#include "report/NumberToText.h"
#include "run/SampleRate.h"
#include "run/WavHeader.h"

namespace {

// Problems list their first few lines only.
constexpr std::size_t mostLinesShown = 5;

// The converter's own form of a rate, without the blank it puts before one that is not
// negative.
std::string converterForm(float value) {
  std::string text = printForm(value).value_or("?");
  if (text.starts_with(' ')) text.erase(0, 1);
  return text;
}

// "line 4", or "lines 1, 2, 3, 4, 5 and 7 more".
std::string linesPhrase(const std::vector<std::uint64_t>& lines, std::uint64_t total) {
  std::string list = total == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) list += ", ";
    list += std::to_string(lines[i]);
  }
  if (total > lines.size()) list += " and " + std::to_string(total - lines.size()) + " more";
  return list;
}

void addLine(std::vector<std::uint64_t>& lines, std::uint64_t number) {
  if (lines.size() < mostLinesShown) lines.push_back(number);
}

// The name as one word of a shell command line, never taken for an option.
std::string shellWord(const std::string& given) {
  const std::string name = given.starts_with('-') ? "./" + given : given;
  const bool plain = !name.empty() &&
                     name.find_first_not_of(
                         "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._/+-:") ==
                         std::string::npos;
  if (plain) return name;
  std::string word = "'";
  for (const char c : name) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// A sed command that deletes the given lines of `file`.
std::string sedDelete(const std::vector<std::uint64_t>& lines, const std::string& file) {
  std::string script;
  for (const std::uint64_t line : lines) {
    if (!script.empty()) script += ';';
    script += std::to_string(line) + "d";
  }
  return "sed -i '" + script + "' " + file;
}

void addToPeak(ChannelPeak& channel, float value) {
  if (!std::isfinite(value)) return;
  const double magnitude = std::fabs(static_cast<double>(value));
  channel.peak = std::max(channel.peak, magnitude);
  if (magnitude > 1.0) ++channel.beyondFullScale;
}

// The converter's own records, taken a batch at a time as the lines are followed: count,
// first and last time stamps and the samples' peaks, with no sample kept.
struct RecordStream {
  FileChannel* channel = nullptr;
  SampleRecord batch[64];
  std::size_t count = 0;
  std::size_t at = 0;
  std::uint64_t records = 0;
  double lastTime = 0.0;
};

bool refillRecords(RecordStream& stream, ExportCheck& check) {
  if (atEndOfInput(*stream.channel)) return false;
  stream.count = readSampleRecords(*stream.channel, stream.batch, 64);
  stream.at = 0;
  if (stream.records == 0) check.startTime = stream.batch[0].time;
  stream.lastTime = stream.batch[stream.count - 1].time;
  for (std::size_t i = 0; i < stream.count; ++i) {
    addToPeak(check.left, stream.batch[i].left);
    addToPeak(check.right, stream.batch[i].right);
  }
  stream.records += stream.count;
  return true;
}

bool nextRecord(RecordStream& stream, ExportCheck& check, SampleRecord& record) {
  if (stream.at == stream.count && !refillRecords(stream, check)) return false;
  record = stream.batch[stream.at++];
  return true;
}

void finishRecords(RecordStream& stream, ExportCheck& check) {
  while (refillRecords(stream, check)) {
  }
  check.recordCount = static_cast<std::int32_t>(stream.records);
  check.sampleRate = deriveSampleRate(check.recordCount, check.startTime, stream.lastTime);
  check.reportFigures = printForm(check.recordCount, true, false) + "samples, sr" +
                        printForm(check.sampleRate).value_or("") + " Hz, starttime" +
                        printForm(check.startTime).value_or("");
}

struct LineFindings {
  std::vector<std::uint64_t> headerLines;
  std::uint64_t headerCount = 0;
  std::vector<std::uint64_t> emptyLines;  // blank lines between data lines
  std::uint64_t emptyCount = 0;
  std::vector<std::uint64_t> trailingLines;  // lines without numbers after the last data line
  std::uint64_t trailingCount = 0;
  bool trailingAllBlank = true;
  std::map<std::size_t, std::uint64_t> fieldCounts;  // field count -> data lines
  // The data lines since the field count last changed, not yet in fieldCounts.
  std::size_t runFieldCount = 0;
  std::uint64_t runLength = 0;
  std::vector<std::uint64_t> backwardLines;
  std::uint64_t backwardCount = 0;
  std::vector<std::uint64_t> nonFiniteLines;
  std::uint64_t nonFiniteCount = 0;
  std::uint64_t firstDataLine = 0;
  double firstTime = 0.0;
  double lastTime = 0.0;
  double smallestStep = std::numeric_limits<double>::infinity();
  double largestStep = -std::numeric_limits<double>::infinity();
  double largestTime = 0.0;
  int timeDigits = 0;  // the most significant digits any time stamp is printed with
};

void countFieldRun(LineFindings& found) {
  if (found.runLength > 0) found.fieldCounts[found.runFieldCount] += found.runLength;
  found.runLength = 0;
}

// Follows the lines while the converter's reader takes the records from the same file. As
// long as every line has given three fields, record k is line k, and its numbers are the
// line's: they are taken from the record instead of being converted a second time.
bool readFile(const ByteString& name, ExportCheck& check, LineFindings& found, std::string& error) {
  const ChannelOpenResult opened = openFileChannel(name, ChannelMode::input);
  if (opened.error == fileNotFound) {
    error = "cannot open it";
    return false;
  }
  if (opened.error != noRuntimeError) {
    error = "cannot measure its length (a pipe or a device?)";
    return false;
  }
  RecordStream stream;
  stream.channel = opened.channel;
  LineReader reader(name);
  if (!reader.opened()) {
    closeFileChannel(*stream.channel);
    error = "cannot open it";
    return false;
  }
  bool recordIsLine = true;
  ExportLine line;
  std::vector<std::uint64_t> pendingBlank;  // blank or text lines since the last data line
  std::uint64_t pendingCount = 0;
  bool pendingAllBlank = true;
  while (reader.nextUnconverted(line)) {
    ++check.lineCount;
    SampleRecord record;
    if (recordIsLine && line.fieldCount == 3 && nextRecord(stream, check, record)) {
      line.time = record.time;
      line.values[0] = record.left;
      line.values[1] = record.right;
      line.allFinite =
          std::isfinite(record.time) && std::isfinite(record.left) && std::isfinite(record.right);
    } else {
      recordIsLine = false;
      reader.convertFields(line);
    }
    if (!line.hasNumber) {
      if (check.dataLineCount == 0) {
        addLine(found.headerLines, line.number);
        ++found.headerCount;
      } else {
        addLine(pendingBlank, line.number);
        ++pendingCount;
        pendingAllBlank = pendingAllBlank && line.blank;
      }
      continue;
    }
    // Lines without numbers between two data lines.
    if (pendingCount > 0) {
      for (const std::uint64_t number : pendingBlank) {
        addLine(pendingAllBlank ? found.emptyLines : found.headerLines, number);
      }
      (pendingAllBlank ? found.emptyCount : found.headerCount) += pendingCount;
      pendingBlank.clear();
      pendingCount = 0;
      pendingAllBlank = true;
    }
    if (line.fieldCount == found.runFieldCount) {
      ++found.runLength;
    } else {
      countFieldRun(found);
      found.runFieldCount = line.fieldCount;
      found.runLength = 1;
    }
    if (!line.allFinite) {
      addLine(found.nonFiniteLines, line.number);
      ++found.nonFiniteCount;
    }
    if (check.dataLineCount == 0) {
      found.firstDataLine = line.number;
      found.firstTime = line.time;
    } else {
      const double step = line.time - found.lastTime;
      if (step < 0) {
        addLine(found.backwardLines, line.number);
        ++found.backwardCount;
      }
      found.smallestStep = std::min(found.smallestStep, step);
      found.largestStep = std::max(found.largestStep, step);
    }
    found.largestTime = std::max(found.largestTime, std::fabs(line.time));
    // Shortest forms drop trailing zeros, so the precision of the export is the most
    // digits any of its time stamps shows.
    found.timeDigits = std::max(found.timeDigits, line.timeDigits);
    found.lastTime = line.time;
    ++check.dataLineCount;
  }
  countFieldRun(found);
  found.trailingLines = pendingBlank;
  found.trailingCount = pendingCount;
  found.trailingAllBlank = pendingAllBlank;
  finishRecords(stream, check);
  if (closeFileChannel(*stream.channel) != noRuntimeError || reader.failed()) {
    error = "reading it failed";
    return false;
  }
  return true;
}

void addProblem(ExportCheck& check, ProblemKind kind, std::vector<std::uint64_t> lines,
                std::string message, std::string fix) {
  check.problems.push_back({kind, std::move(lines), std::move(message), std::move(fix)});
}

void judgeLines(ExportCheck& check, const LineFindings& found, const std::string& file) {
  if (found.headerCount > 0) {
    addProblem(check, ProblemKind::headerLine, found.headerLines,
               "no number on " + linesPhrase(found.headerLines, found.headerCount) +
                   " (a header?): such a line is read as empty fields, which become a record "
                   "(0, 0, 0) that counts like any other, so the start time reads 0 and the "
                   "rate is wrong",
               sedDelete(found.headerLines, file) + " (ngspice: export without set wr_vecnames)");
  }
  if (found.emptyCount > 0) {
    addProblem(check, ProblemKind::emptyLine, found.emptyLines,
               "an empty line between the data, on " +
                   linesPhrase(found.emptyLines, found.emptyCount) +
                   ": it becomes a record (0, 0, 0) and shifts the time stamps",
               "sed -i '/^[[:space:]]*$/d' " + file);
  }
  if (found.trailingCount > 0) {
    addProblem(check,
               found.trailingAllBlank ? ProblemKind::trailingEmptyLine : ProblemKind::headerLine,
               found.trailingLines,
               std::string(found.trailingAllBlank ? "an empty line" : "a line without numbers") +
                   " after the last data line, on " +
                   linesPhrase(found.trailingLines, found.trailingCount) +
                   ": it becomes a last record at time 0, which decides the rate (sr inf when "
                   "the data start at 0)",
               found.trailingAllBlank ? "sed -i '/^[[:space:]]*$/d' " + file
                                      : sedDelete(found.trailingLines, file));
  }
  if (!found.fieldCounts.empty()) {
    const auto common =
        std::max_element(found.fieldCounts.begin(), found.fieldCounts.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    check.valuesPerLine = common->first;
    const std::size_t values = common->first;
    if (values != 3) {
      std::string message = std::to_string(values) + " values per line: ";
      std::string fix;
      if (values == 4) {
        message +=
            "every record after the first mixes two lines (plain wrdata writes "
            "t, a, t, b)";
        fix = "ngspice: set wr_singlescale before wrdata; or quorlen-check --resample RATE " +
              file + " > fixed.txt";
      } else if (values == 2) {
        message += "each record takes one and a half lines (one channel only?)";
        fix = "ngspice: set wr_singlescale, then wrdata " + file +
              " v(out) v(out) (one vector for both channels); or quorlen-check --resample "
              "RATE " +
              file + " > fixed.txt (the value goes to both channels)";
      } else {
        message +=
            "the converter reads three at a time (time, left, right), so records "
            "mix the lines";
        fix = "export exactly three columns: time, left, right";
      }
      addProblem(check, ProblemKind::valuesPerLine, {found.firstDataLine}, message, fix);
    }
  }
  if (found.backwardCount > 0) {
    addProblem(check, ProblemKind::timeGoesBackwards, found.backwardLines,
               "the time stamp goes backwards on " +
                   linesPhrase(found.backwardLines, found.backwardCount) +
                   " (several runs in one file, or an unsorted table)",
               "export one run only; or sort -g " + file + " > sorted.txt");
  }
  if (found.nonFiniteCount > 0) {
    addProblem(check, ProblemKind::nonFiniteValues, found.nonFiniteLines,
               "a value beyond the range of a float (it becomes inf or -inf) on " +
                   linesPhrase(found.nonFiniteLines, found.nonFiniteCount) +
                   ": players make noise or silence of it",
               "check the simulation for convergence (ngspice: .options reltol, a smaller "
               "tstep) and export again");
  }
}

void judgeSteps(ExportCheck& check, const LineFindings& found, const std::string& file) {
  if (check.dataLineCount < 3 || found.backwardCount > 0 || check.valuesPerLine != 3) return;
  StepFigures& steps = check.steps;
  steps.count = check.dataLineCount - 1;
  steps.smallest = found.smallestStep;
  steps.largest = found.largestStep;
  steps.mean = (found.lastTime - found.firstTime) / static_cast<double>(steps.count);
  if (!(steps.mean > 0)) return;
  const double deviation =
      std::max(steps.largest - steps.mean, steps.mean - steps.smallest) / steps.mean;
  steps.largestDeviationPpm = deviation * 1e6;
  // Printed with d significant digits, a time stamp near T is off by up to half a unit of
  // its last digit, so a step by up to one unit; doubles add their own last bits.
  const double printedUnit =
      std::pow(10.0, std::floor(std::log10(std::max(found.largestTime, 1e-300))) -
                         (std::clamp(found.timeDigits, 1, 17) - 1));
  const double doubleUnit = found.largestTime * std::numeric_limits<double>::epsilon() * 4;
  steps.roundingPpm = (printedUnit + doubleUnit) / steps.mean * 1e6;
  if (steps.largestDeviationPpm <= steps.roundingPpm * 1.01 + 1e-6) return;
  addProblem(check, ProblemKind::nonUniformSteps, {},
             "the time steps are not uniform: smallest " + shortFigure(steps.smallest) +
                 " s, largest " + shortFigure(steps.largest) + " s, mean " +
                 shortFigure(steps.mean) + " s, largest deviation from the mean " +
                 ppmFigure(steps.largestDeviationPpm) +
                 " ppm; the derived rate is only the mean rate, so pitch and timing are off",
             "ngspice: linearize before wrdata (its step is tran's tstep); or quorlen-check "
             "--resample RATE " +
                 file + " > fixed.txt");
}

void judgeFigures(ExportCheck& check, const LineFindings& found, const std::string& file) {
  if (check.recordCount == 0) {
    addProblem(check, ProblemKind::noRecords, {},
               "no record: the file gets no sample and the rate -inf, which no player opens",
               "export the simulation's data into " + file);
    return;
  }
  if (check.recordCount == 1) {
    addProblem(check, ProblemKind::oneRecord, {},
               "one record: the rate is nan, which no player opens",
               "export more than one time step");
    return;
  }
  const float rate = check.sampleRate;
  std::string cause;
  if (!std::isfinite(rate)) {
    cause = std::isnan(rate) ? "the rate is nan"
                             : "the rate is infinite: the first and last time stamps are equal";
  } else if (rate <= 0) {
    cause = "the rate is not positive: the last time stamp lies before the first";
  } else if (sampleRateField(rate) == 0) {
    cause = "the rate rounds to 0 Hz: the steps are longer than a second";
  } else if (sampleRateField(rate) == std::numeric_limits<std::int32_t>::min() ||
             byteRateField(rate) == std::numeric_limits<std::int32_t>::min()) {
    cause = "the rate is beyond what a WAV header's 32-bit fields hold";
  } else {
    return;
  }
  std::string fix = "mend what the other problems name";
  if (found.trailingCount > 0) {
    fix = "remove the line(s) after the data, which make the last record one at time 0";
  } else if (check.valuesPerLine == 4) {
    fix = "ngspice: set wr_singlescale before wrdata";
  } else if (check.problems.empty()) {
    fix =
        "check the time column: quorlen takes the first value of the file as the first "
        "time stamp";
  }
  addProblem(check, ProblemKind::unplayableRate, {},
             cause + " (sr " + converterForm(rate) + " Hz): almost every player refuses the file",
             fix);
}

void judgeLevels(ExportCheck& check) {
  const double peak = std::max(check.left.peak, check.right.peak);
  if (peak <= 1.0) return;
  const std::uint64_t beyond = check.left.beyondFullScale + check.right.beyondFullScale;
  const double scale = std::ceil(peak);
  char scaleText[32];
  std::snprintf(scaleText, sizeof scaleText, "%g", scale);
  addProblem(check, ProblemKind::beyondFullScale, {},
             std::to_string(beyond) + " samples lie beyond full scale (peak left " +
                 shortFigure(check.left.peak) + ", right " + shortFigure(check.right.peak) +
                 "): 1.0 is full scale, and every player clips them",
             std::string("scale the export, in ngspice for example: let left = v(out)/") +
                 scaleText + " (and likewise the right channel)");
}

}  // namespace

const char* problemKindName(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::noRecords:
      return "no-records";
    case ProblemKind::oneRecord:
      return "one-record";
    case ProblemKind::headerLine:
      return "line-without-numbers";
    case ProblemKind::emptyLine:
      return "empty-line";
    case ProblemKind::trailingEmptyLine:
      return "trailing-empty-line";
    case ProblemKind::valuesPerLine:
      return "values-per-line";
    case ProblemKind::timeGoesBackwards:
      return "time-goes-backwards";
    case ProblemKind::nonUniformSteps:
      return "non-uniform-steps";
    case ProblemKind::unplayableRate:
      return "unplayable-rate";
    case ProblemKind::nonFiniteValues:
      return "non-finite-values";
    case ProblemKind::beyondFullScale:
      return "beyond-full-scale";
  }
  return "unknown";
}

CheckResult checkExport(const ByteString& name) {
  const std::string word = shellWord(name);
  CheckResult result;
  ExportCheck& check = result.check;
  LineFindings found;
  if (!readFile(name, check, found, result.error)) return result;
  result.readable = true;
  judgeLines(check, found, word);
  judgeSteps(check, found, word);
  judgeFigures(check, found, word);
  judgeLevels(check);
  return result;
}
