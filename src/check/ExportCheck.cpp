#include "check/ExportCheck.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/FloatChars.h"
#include "check/ExportFindings.h"
#include "check/FigureText.h"
#include "check/ShellCommand.h"
#include "input/TextToNumber.h"
#include "report/NumberToText.h"
#include "report/ReportFigures.h"
#include "run/CommandTail.h"
#include "run/SampleRate.h"
#include "run/WavHeader.h"

namespace {

// Problems list their first few lines only.
constexpr std::size_t mostLinesShown = 5;

// The file as a fix names it: as the user gave it (for the fix's text), and by the name that
// works in its own directory (for the command).
struct FileWords {
  std::string given;
  std::string local;
};

// A fix's command, made for the given name and for the name in the file's directory.
using CommandMaker = std::string (*)(const std::string& file, const void* context);

std::string converterForm(float value) {
  std::string text = printForm(value).value_or("?");
  if (text.starts_with(' ')) text.erase(0, 1);
  return text;
}

std::vector<std::uint64_t> shown(const LineList& list) {
  const std::size_t count = std::min(list.lines.size(), mostLinesShown);
  return {list.lines.begin(), list.lines.begin() + static_cast<std::ptrdiff_t>(count)};
}

// "line 4", or "lines 1, 2, 3, 4, 5 and 7 more".
std::string linesPhrase(const LineList& list) {
  const std::vector<std::uint64_t> lines = shown(list);
  std::string text = list.total == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += i + 1 == lines.size() && list.total == lines.size() ? " and " : ", ";
    text += std::to_string(lines[i]);
  }
  if (list.total > lines.size())
    text += " and " + std::to_string(list.total - lines.size()) + " more";
  return text;
}

std::string count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The command that repairs what can be repaired for certain, into a new file.
std::string repairCommand(const std::string& file, const std::string& output) {
  return "quorlen-check --repair " + file + " > " + output;
}

struct Judge {
  const ExportFindings& found;
  ExportCheck& check;
  FileWords given;          // shell words
  FileWords plain;          // the names themselves
  bool textBroken = false;  // the bytes are not plain text of numbers: figures mean nothing

  void add(ProblemKind kind, std::vector<std::uint64_t> lines, std::string message, std::string fix,
           std::string command = {}) {
    check.problems.push_back(
        {kind, std::move(lines), std::move(message), std::move(fix), std::move(command)});
  }

  // A fix that is the command itself, for the given name; the command for the local one.
  template <typename Make>
  void addWithCommand(ProblemKind kind, std::vector<std::uint64_t> lines, std::string message,
                      std::string before, Make make) {
    add(kind, std::move(lines), std::move(message), before + make(given.given), make(given.local));
  }

  // A new file beside `file` (a shell word of the given or the local name), as a shell word.
  std::string beside(const std::string& file, const std::string& suffix) const {
    return shellWord(besideName(file == given.given ? plain.given : plain.local, suffix));
  }

  // `program` run on `file`, its output put in the file's place.
  std::string rewritten(const std::string& program, const std::string& file,
                        const std::string& suffix) const {
    const std::string temporary = beside(file, suffix);
    return program + " " + file + " > " + temporary + " && mv " + temporary + " " + file;
  }

  std::string repaired(const std::string& file) const {
    return repairCommand(file, beside(file, "-repaired"));
  }
};

// Zero bytes on most lines: UTF-16 or UTF-32 text.
bool isWideText(const ExportFindings& found) {
  return found.wideText != nullptr && found.zeroByteLines * 2 > found.lines;
}

void judgeText(Judge& judge) {
  const ExportFindings& found = judge.found;
  if (isWideText(found)) {
    judge.textBroken = true;
    const std::string encoding = found.wideText;
    judge.addWithCommand(
        ProblemKind::wideText, {1},
        "the file is " + encoding.substr(0, 6) +
            " text (zero bytes between the characters): the converter reads bytes, so no "
            "value comes out right",
        "convert it to UTF-8: ", [&](const std::string& file) {
          return judge.rewritten("iconv -f " + encoding + " -t UTF-8", file, "-utf8");
        });
    return;
  }
  if (found.byteOrderMark) {
    judge.addWithCommand(ProblemKind::byteOrderMark, {1},
                         "a UTF-8 byte-order mark before the first value: the first time stamp "
                         "reads 0, so the start time and the rate are wrong",
                         "remove it: ", [](const std::string& file) {
                           return "sed -i '1s/^\\xEF\\xBB\\xBF//' " + file;
                         });
  }
  if (found.decimalCommaLines.total * 2 > found.dataLines && found.dataLines > 0) {
    judge.textBroken = true;
    judge.addWithCommand(
        ProblemKind::decimalCommas, shown(found.decimalCommaLines),
        "decimal commas on " + linesPhrase(found.decimalCommaLines) +
            ": a comma ends a field, so each value becomes two and every record is wrong",
        "use points: ", [](const std::string& file) { return "sed -i 's/,/./g' " + file; });
  }
  if (!found.carriageReturnTwice.empty()) {
    judge.addWithCommand(
        ProblemKind::carriageReturnTwice, shown(found.carriageReturnTwice),
        "lines end CR CR LF (" + linesPhrase(found.carriageReturnTwice) +
            "): here that is a line end and then an empty line, an empty field that shifts "
            "the records",
        "end the lines plainly: ", [](const std::string& file) {
          return "sed -i 's/\\r*$//' " + file;
        });
  }
}

// What a line that moves the record boundaries does to the records after it.
std::string shiftEffect(int valuesShifted) {
  return std::string("the records after it are shifted by ") +
         (valuesShifted == 1 ? "one value" : "two values") + ", so time stamps land in the " +
         (valuesShifted == 1 ? "left" : "right") + " channel";
}

void judgeLines(Judge& judge) {
  const ExportFindings& found = judge.found;
  if (isWideText(found)) return;  // no line of such text holds a number
  const auto lineFix = [&](const LineList& lines, const std::string& what) {
    if (lines.total <= mostLinesKept) {
      judge.add(ProblemKind::headerLine, shown(lines), what,
                sedDeleteLines(lines.lines, judge.given.given),
                sedDeleteLines(lines.lines, judge.given.local));
    } else {
      judge.add(ProblemKind::headerLine, shown(lines), what,
                "keep only the data lines: " + judge.repaired(judge.given.given),
                judge.repaired(judge.given.local));
    }
  };
  if (!found.headerLines.empty()) {
    lineFix(found.headerLines,
            "no number on " + linesPhrase(found.headerLines) +
                " (a header?): such a line is read as fields of value 0, which become a "
                "record that counts like any other, so the start time reads 0 and the rate is "
                "wrong");
    judge.check.problems.back().fix += " (ngspice: export without set wr_vecnames)";
  }
  if (!found.textLines.empty()) {
    std::string first = found.firstText;
    lineFix(found.textLines,
            "lines of another shape inside the data, on " + linesPhrase(found.textLines) +
                (first.empty() ? std::string() : " (the first begins \"" + first + "\")") +
                ": their words read as values of 0, and a line whose count of fields is not "
                "3 shifts every record after it");
  }
  if (!found.emptyLines.empty()) {
    judge.addWithCommand(ProblemKind::emptyLine, shown(found.emptyLines),
                         "an empty line between the data, on " + linesPhrase(found.emptyLines) +
                             ": it is an empty field of value 0 that shifts the records after "
                             "it by one value",
                         "delete empty lines: ", [](const std::string& file) {
                           return "sed -i '/^[[:space:]]*$/d' " + file;
                         });
  }
  if (!found.trailingLines.empty()) {
    const std::string what =
        std::string(found.trailingAllBlank ? "an empty line" : "a line without numbers") +
        " after the last data line, on " + linesPhrase(found.trailingLines) +
        ": it becomes a last record at time 0, which decides the rate (sr inf when the data "
        "start at 0)";
    const ProblemKind kind =
        found.trailingAllBlank ? ProblemKind::trailingEmptyLine : ProblemKind::headerLine;
    if (found.trailingLines.total <= mostLinesKept) {
      judge.add(kind, shown(found.trailingLines), what,
                sedDeleteLines(found.trailingLines.lines, judge.given.given),
                sedDeleteLines(found.trailingLines.lines, judge.given.local));
    } else {
      judge.add(kind, shown(found.trailingLines), what,
                "keep only the data lines: " + judge.repaired(judge.given.given),
                judge.repaired(judge.given.local));
    }
  }
  if (!found.wordFields.empty() && !judge.textBroken) {
    judge.add(ProblemKind::fieldWithoutNumber, shown(found.wordFields),
              "a field that holds no number (\"" + found.firstWord + "\") on " +
                  linesPhrase(found.wordFields) +
                  ": the converter reads it as 0 (or as the digits it begins with), a click "
                  "each",
              found.wordFields.total <= mostLinesKept
                  ? "check the simulation for convergence and export again; or drop the lines: " +
                        sedDeleteLines(found.wordFields.lines, judge.given.given)
                  : "check the simulation for convergence and export again",
              found.wordFields.total <= mostLinesKept
                  ? sedDeleteLines(found.wordFields.lines, judge.given.local)
                  : std::string());
  }
}

void judgeShape(Judge& judge) {
  const ExportFindings& found = judge.found;
  if (found.valuesPerLine.empty() || judge.textBroken) return;
  const auto common =
      std::max_element(found.valuesPerLine.begin(), found.valuesPerLine.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  const std::size_t values = common->first;
  judge.check.valuesPerLine = values;
  const std::string file = judge.given.given;
  if (values != 3) {
    std::string message = std::to_string(values) + " values per line: ";
    std::string fix;
    std::string command;
    if (values == 4) {
      message += "every record after the first mixes two lines (plain wrdata writes t, a, t, b)";
      fix = "ngspice: set wr_singlescale before wrdata; or quorlen-check --resample RATE " + file +
            " > fixed.txt";
    } else if (values == 2) {
      message += "each record takes one and a half lines (one channel only?)";
      fix = "ngspice: set wr_singlescale, then wrdata " + file +
            " v(out) v(out) (one vector for both channels); or quorlen-check --resample RATE " +
            file + " > fixed.txt (the value goes to both channels)";
    } else {
      message +=
          "the converter reads three at a time (time, left, right), so records mix the lines";
      fix = "export exactly three columns: time, left, right";
    }
    judge.add(ProblemKind::valuesPerLine, {found.firstDataLine}, message, fix);
    return;
  }
  for (const RecordShift& shift : found.shifts) {
    if (shift.firstShape != LineShape::data) continue;  // its own problem names that line
    if (shift.wrapped) {
      judge.check.notes.push_back({ProblemKind::wrappedValues,
                                   {shift.firstLine, shift.lastLine},
                                   "the values of one record are wrapped over lines " +
                                       std::to_string(shift.firstLine) + " to " +
                                       std::to_string(shift.lastLine) +
                                       ": harmless, the converter reads the same records",
                                   "nothing to do",
                                   {}});
      continue;
    }
    std::string message = "line " + std::to_string(shift.firstLine) + " holds " +
                          count(shift.firstLineValues, "value", "values") + ": " +
                          shiftEffect(shift.valuesShifted);
    std::vector<std::uint64_t> lines{shift.firstLine};
    if (shift.undone) {
      lines.push_back(shift.lastLine);
      message += "; line " + std::to_string(shift.lastLine) + " holds " +
                 count(shift.lastLineValues, "value", "values") + " and undoes it, so frames " +
                 std::to_string(shift.firstFrame) + " to " + std::to_string(shift.lastFrame) +
                 " carry wrong values (clicks)";
    } else {
      message += ", to the end of the file (frames " + std::to_string(shift.firstFrame) + " on)";
    }
    judge.add(ProblemKind::shiftedRecords, lines, message,
              "mend the line(s) in the simulator's output, or delete them: " +
                  sedDeleteLines(lines, judge.given.given),
              sedDeleteLines(lines, judge.given.local));
  }
}

// 10 to the power `exponent`, the same bits everywhere: read from its text.
double powerOfTen(int exponent) {
  return fieldToNumber64("1e" + std::to_string(exponent));
}

// The decimal exponent of a positive finite value, from its shortest exact text, which is
// written either with an exponent or plain ("123.4", "0.001234").
int decimalExponent(double value) {
  char text[40];
  const std::string written(text, shortestFloatChars(text, text + sizeof text, value).ptr);
  const std::size_t letter = written.find('e');
  if (letter != std::string::npos) return std::stoi(written.substr(letter + 1));
  const std::size_t point = written.find('.');
  const std::string whole = written.substr(0, point);
  if (whole != "0") return static_cast<int>(whole.size()) - 1;
  return -static_cast<int>(written.find_first_not_of('0', point + 1) - point);
}

// The rate a resampled export is to have: for steps that are uniform but for a few gaps,
// the one of the usual step; for steps that wander, the first audio rate that keeps what
// the export holds.
std::string rateText(double step, bool uniform) {
  const double rate = std::round(1.0 / step);
  if (!uniform) {
    for (const double common : {8000.0, 16000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
      if (common >= 0.9 * rate) return shortFigure(common, 12);
    }
  }
  return shortFigure(rate, 12);
}

void judgeTimes(Judge& judge) {
  const ExportFindings& found = judge.found;
  ExportCheck& check = judge.check;
  if (judge.textBroken || check.valuesPerLine != 3) return;
  if (found.runCount > 1) {
    std::string message = "several runs in one file: time restarts on ";
    LineList starts;
    for (std::size_t i = 1; i < found.runs.size(); ++i) starts.add(found.runs[i].firstLine);
    starts.total = found.runCount - 1;
    message += linesPhrase(starts) +
               "; the converter joins the runs, and the rate it derives is wrong (two runs "
               "starting at 0 give twice the real one)";
    const TimeRun& first = found.runs.front();
    const auto keep = [&](const std::string& file) {
      return "sed -i -n '" + std::to_string(first.firstLine) + "," +
             std::to_string(first.lastLine) + "p' " + file;
    };
    std::string runs = " (runs:";
    for (std::size_t i = 0; i < found.runs.size(); ++i) {
      runs += std::string(i == 0 ? " " : ", ") + std::to_string(i + 1) + " = lines " +
              std::to_string(found.runs[i].firstLine) + "-" +
              std::to_string(found.runs[i].lastLine);
    }
    runs += "; or quorlen-check --repair --run N)";
    judge.add(ProblemKind::severalRuns, shown(starts), message,
              "keep one run, the first for example: " + keep(judge.given.given) + runs,
              keep(judge.given.local));
  }
  if (!found.backwardLines.empty()) {
    judge.add(ProblemKind::timeGoesBackwards, shown(found.backwardLines),
              "the time stamp goes backwards on " + linesPhrase(found.backwardLines) +
                  " (an unsorted table?)",
              "sort the lines by time: sort -g -o " + judge.given.given + " " + judge.given.given,
              "sort -g -o " + judge.given.local + " " + judge.given.local);
  }
  if (found.steps < 2 || found.runCount > 1 || !found.backwardLines.empty()) return;
  StepFigures& steps = check.steps;
  steps.count = found.steps;
  steps.smallest = found.smallestStep;
  steps.largest = found.largestStep;
  steps.mean = (found.finalTime - found.firstTime) / static_cast<double>(steps.count);
  if (!(steps.mean > 0)) return;
  const double deviation =
      std::max(steps.largest - steps.mean, steps.mean - steps.smallest) / steps.mean;
  steps.largestDeviationPpm = deviation * 1e6;
  // Printed with d significant digits, a time stamp near T is off by up to half a unit of
  // its last digit, so a step by up to one unit; doubles add their own last bits.
  const double largestTime = std::max(found.largestTime, 1e-300);
  const double printedUnit =
      powerOfTen(decimalExponent(largestTime) - (std::clamp(found.timeDigits, 1, 17) - 1));
  const double doubleUnit = largestTime * std::numeric_limits<double>::epsilon() * 4;
  steps.roundingPpm = (printedUnit + doubleUnit) / steps.mean * 1e6;
  if (steps.largestDeviationPpm <= steps.roundingPpm * 1.01 + 1e-6) return;
  // A few steps far beyond the usual one are gaps; many are steps of another kind.
  const bool gaps = !found.gapLines.empty() && found.gapLines.total * 100 <= found.steps;
  const std::string rate =
      rateText(gaps && found.usualStep > 0 ? found.usualStep : steps.mean, gaps);
  const auto resample = [&](const std::string& file) {
    return "quorlen-check --resample " + rate + " " + file + " > " + judge.beside(file, "-" + rate);
  };
  if (gaps) {
    judge.add(ProblemKind::stepGaps, shown(found.gapLines),
              "time steps missing: a step beyond 1.5 times the usual " +
                  shortFigure(found.usualStep) + " s before " + linesPhrase(found.gapLines) +
                  " (the largest, " + shortFigure(found.largestStep) + " s, before line " +
                  std::to_string(found.largestStepLine) +
                  "); the converter plays every record one step apart, so time jumps there",
              "resample onto a uniform grid: " + resample(judge.given.given),
              resample(judge.given.local));
    return;
  }
  judge.add(ProblemKind::nonUniformSteps, {found.largestStepLine},
            "the time steps are not uniform: smallest " + shortFigure(steps.smallest) +
                " s, largest " + shortFigure(steps.largest) + " s (before line " +
                std::to_string(found.largestStepLine) + "), mean " + shortFigure(steps.mean) +
                " s, largest deviation from the mean " + ppmFigure(steps.largestDeviationPpm) +
                " ppm; the derived rate is only the mean rate, so pitch and timing are off",
            "ngspice: linearize before wrdata (its step is tran's tstep); or " +
                resample(judge.given.given),
            resample(judge.given.local));
}

// A 0x1A byte where the reading has not reached the input's end: the data end at the byte,
// and the converter makes up a record, or the rest of one, from nothing.
void judgeEndMark(Judge& judge) {
  const ExportFindings& found = judge.found;
  if (!found.recordAfterEndMark && !found.recordCutByEndMark) return;
  const std::string where = "a 0x1A byte (Ctrl-Z) on line " + std::to_string(found.endMarkLine) +
                            " (at byte offset " + std::to_string(found.endMarkOffset) + ")";
  if (found.recordAfterEndMark) {
    const std::string offset = std::to_string(found.endMarkOffset);
    judge.addWithCommand(
        ProblemKind::endMark, {found.endMarkLine},
        where +
            " ends the text, but the bytes from it on still count as input: the converter "
            "makes one record more, 0 0 0 at time 0, that belongs to no line, so the last time "
            "stamp and the rate are wrong",
        "cut the file before the byte: ", [&](const std::string& file) {
          return judge.rewritten("head -c " + offset, file, "-cut");
        });
    return;
  }
  judge.addWithCommand(
      ProblemKind::endMark, {found.endMarkLine},
      where + " inside a record ends the text there: the values after it are lost and read as 0",
      "remove the byte, then check the line: ", [&](const std::string& file) {
        return judge.rewritten("tr -d '\\032' <", file, "-cut");
      });
}

void judgeFigures(Judge& judge) {
  ExportCheck& check = judge.check;
  if (check.recordCount == 0) {
    judge.add(ProblemKind::noRecords, {},
              "no record: the file gets no sample and the rate -inf, which no player opens",
              "export the simulation's data into " + judge.given.given);
    return;
  }
  if (check.recordCount == 1) {
    judge.add(ProblemKind::oneRecord, {1}, "one record: the rate is nan, which no player opens",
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
  if (!judge.found.trailingLines.empty()) {
    fix = "remove the line(s) after the data, which make the last record one at time 0";
  } else if (check.valuesPerLine == 4) {
    fix = "ngspice: set wr_singlescale before wrdata";
  } else if (check.problems.empty()) {
    fix =
        "check the time column: quorlen takes the first value of the file as the first time "
        "stamp, the last as the last";
  }
  judge.add(ProblemKind::unplayableRate, {},
            cause + " (sr " + converterForm(rate) + " Hz): almost every player refuses the file",
            fix);
}

const char* channelName(bool left) {
  return left ? "left" : "right";
}

void judgeChannel(Judge& judge, const ChannelFigures& channel, bool left) {
  if (channel.finite == 0) return;
  const double mean = channel.sum / static_cast<double>(channel.finite);
  const double swing = std::max(channel.largest - mean, mean - channel.smallest);
  const std::string name = channelName(left);
  const std::string vector = left ? "v(out)" : "v(out2)";
  // A level larger than the swing around it: a biased stage, not a signal that wanders.
  // A channel that does not move is silent whatever its level.
  const bool offset = std::fabs(mean) > 0.05 && std::fabs(mean) > swing && swing > 0;
  if (offset) {
    judge.add(ProblemKind::dcOffset, {},
              "the " + name + " channel sits on a DC level of " + shortFigure(mean, 4) +
                  " (its mean; it swings by " + shortFigure(swing, 4) +
                  " around it): players and speakers take the level as an offset, and it eats "
                  "the headroom",
              "subtract the mean, in ngspice for example: let " + name + " = " + vector +
                  " - mean(" + vector + ")");
  }
  const double peak = offset ? swing : channel.peak;
  if (peak <= 1.0 || (!offset && channel.beyondFullScale == 0)) return;
  const double scale = std::ceil(peak);
  judge.add(ProblemKind::beyondFullScale, {},
            "the " + name + " channel goes beyond full scale (" +
                count(channel.beyondFullScale, "sample", "samples") + ", peak " +
                shortFigure(channel.peak) +
                (offset ? ", and " + shortFigure(swing) + " once its mean is taken away" : "") +
                "): 1.0 is full scale, and every player clips it",
            "scale the " + name + " channel, in ngspice for example: let " + name + " = " +
                (offset ? "(" + vector + " - mean(" + vector + "))" : vector) + "/" +
                shortFigure(scale));
}

void judgeName(Judge& judge) {
  const std::string& name = judge.plain.given;
  const std::size_t slash = name.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "" : name.substr(0, slash + 1);
  const std::string base = name.substr(directory.size());
  if (name.find(' ') != std::string::npos) {
    std::string renamed = base;
    std::replace(renamed.begin(), renamed.end(), ' ', '_');
    judge.add(ProblemKind::outputName, {},
              "the name holds a blank: quorlen takes everything after the first blank as the "
              "frequency, so it cannot be given this name",
              "rename it: mv " + judge.given.given + " " + shellWord(directory + renamed),
              "mv " + shellWord(base) + " " + shellWord(renamed));
    return;
  }
  const std::string output = outputNameFor(name);
  const std::size_t dot = base.find('.');
  const std::string expected = directory + base.substr(0, dot) + ".wav";
  if (output == expected && dot != 0) return;
  judge.add(
      ProblemKind::outputName, {},
      "quorlen cuts the name at its first dot, so it writes the WAV file to " + output +
          (dot == 0 ? " (the name begins with a dot)" : ", not beside the file"),
      dot == 0 ? "rename it: mv " + judge.given.given + " " + shellWord(directory + "export" + base)
               : "run quorlen in the file's directory: cd " + shellWord(directory) +
                     " && quorlen " + shellWord(base),
      dot == 0 ? "mv " + shellWord(base) + " " + shellWord("export" + base)
               : "quorlen " + shellWord(base));
}

std::string localName(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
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
    case ProblemKind::shiftedRecords:
      return "shifted-records";
    case ProblemKind::timeGoesBackwards:
      return "time-goes-backwards";
    case ProblemKind::severalRuns:
      return "several-runs";
    case ProblemKind::nonUniformSteps:
      return "non-uniform-steps";
    case ProblemKind::stepGaps:
      return "step-gaps";
    case ProblemKind::unplayableRate:
      return "unplayable-rate";
    case ProblemKind::nonFiniteValues:
      return "non-finite-values";
    case ProblemKind::fieldWithoutNumber:
      return "field-without-number";
    case ProblemKind::byteOrderMark:
      return "byte-order-mark";
    case ProblemKind::wideText:
      return "wide-text";
    case ProblemKind::decimalCommas:
      return "decimal-commas";
    case ProblemKind::carriageReturnTwice:
      return "cr-cr-lf";
    case ProblemKind::dcOffset:
      return "dc-offset";
    case ProblemKind::beyondFullScale:
      return "beyond-full-scale";
    case ProblemKind::outputName:
      return "output-name";
    case ProblemKind::endMark:
      return "ctrl-z";
    case ProblemKind::wrappedValues:
      return "wrapped-values";
  }
  return "unknown";
}

CheckResult checkExport(const ByteString& name, bool textMode) {
  CheckResult result;
  FindingsResult walked = findInExport(name, textMode);
  if (!walked.readable) {
    result.error = walked.error;
    return result;
  }
  result.readable = true;
  const ExportFindings& found = walked.found;
  ExportCheck& check = result.check;
  check.recordCount = static_cast<std::int32_t>(found.records);
  check.startTime = found.startTime;
  check.sampleRate = deriveSampleRate(check.recordCount, found.startTime, found.lastTime);
  check.reportFigures = reportFiguresText(check.recordCount, check.sampleRate, check.startTime);
  check.lineCount = found.lines;
  check.dataLineCount = found.dataLines;
  check.left = {
      found.left.peak, found.left.beyondFullScale,
      found.left.finite > 0 ? found.left.sum / static_cast<double>(found.left.finite) : 0};
  check.right = {
      found.right.peak, found.right.beyondFullScale,
      found.right.finite > 0 ? found.right.sum / static_cast<double>(found.right.finite) : 0};
  const std::string local = localName(name);
  Judge judge{found, check, {shellWord(name), shellWord(local)}, {name, local}};
  judgeText(judge);
  judgeEndMark(judge);
  judgeLines(judge);
  judgeShape(judge);
  judgeTimes(judge);
  if (!found.nonFinite.empty()) {
    judge.add(ProblemKind::nonFiniteValues, shown(found.nonFinite),
              "a value beyond the range of a float (it becomes inf or -inf) on " +
                  linesPhrase(found.nonFinite) + ": players make noise or silence of it",
              "check the simulation for convergence (ngspice: .options reltol, a smaller tstep) "
              "and export again");
  }
  judgeFigures(judge);
  const bool shifted = std::any_of(found.shifts.begin(), found.shifts.end(),
                                   [](const RecordShift& shift) { return !shift.wrapped; });
  if (!judge.textBroken && !shifted) {
    judgeChannel(judge, found.left, true);
    judgeChannel(judge, found.right, false);
  }
  judgeName(judge);
  return result;
}
