/*
 * Turns the findings gathered from a simulator's text export into problems with a message and a
 * fix, and into a repair plan. checkExportFor drives it: it recognises the file by its first
 * bytes, walks it, judges the text, and, where the text needs mending, judges the records on a
 * mended temporary copy. The judge functions share one Judge, which carries the findings, the
 * check they fill and the textBroken flag. Their order matters: takeFigures comes before
 * judgeRecords, and judgeShape before judgeTimes and judgeFigures, since the later ones read
 * fields of the check that the earlier ones set.
 */
#include "check/ExportCheck.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "base/FloatChars.h"
#include "check/ExportFindings.h"
#include "check/FidelityJudging.h"
#include "check/FigureText.h"
#include "check/Judging.h"
#include "check/ProblemKinds.h"
#include "check/RepairPlan.h"
#include "check/RepairPlanning.h"
#include "check/Resample.h"
#include "check/ShellCommand.h"
#include "check/TemporaryFile.h"
#include "input/FieldConversion.h"
#include "input/FieldLimits.h"
#include "report/NumberToText.h"
#include "report/ReportFigures.h"
#include "run/CommandTail.h"
#include "run/SampleRate.h"
#include "run/WavHeader.h"

// What the text of the export needs before its fields mean anything: found on the export
// as the converter reads it, mended by the plan's first edits.
void judgeText(Judge& judge, const FileRecognition& recognised, ByteView firstBytes,
               TextEdits& edits) {
  const ExportFindings& found = judge.found;
  // An encoding wider than one byte is judged alone and ends the function. The comma, semicolon
  // and line-end findings were made on the raw bytes, so they say little about the characters;
  // checkExportFor calls this function a second time on the decoded text to judge those.
  const std::size_t width = encodingWidth(recognised.encoding);
  if (width > 1) {
    judge.textBroken = true;
    edits.decode = true;
    edits.encoding = recognised.encoding;
    // iconv keeps the mark of an encoding named with its byte order, as UTF-8's.
    edits.stripMark = byteOrderMarkLength(firstBytes, recognised.encoding) > 0;
    const std::string encoding = iconvEncodingName(recognised.encoding);
    judge.add(ProblemKind::wideText, {1},
              "the file is " + encoding +
                  " text (zero bytes between the characters): the converter reads bytes, so "
                  "no value comes out right",
              "convert it to UTF-8 (iconv -f " + encoding + " -t UTF-8)");
    return;
  }
  if (recognised.encoding == TextEncoding::utf8WithMark) {
    edits.stripMark = true;
    // The mark takes three bytes, so index 3 is the first byte after it, and the size test keeps a
    // file that holds nothing but the mark from being read past its end. A mark glued to the first
    // value spoils that value alone and leaves textBroken as it was; a mark followed by a blank is
    // a whole extra field, which moves every record.
    const bool alone = firstBytes.size() > 3 && (firstBytes[3] == ' ' || firstBytes[3] == '\t');
    judge.textBroken = judge.textBroken || alone;
    judge.add(ProblemKind::byteOrderMark, {1},
              alone ? "a UTF-8 byte-order mark, then a blank, at the start: the mark is a field "
                      "of its own that reads 0, so every record after it is shifted by one value"
                    : "a UTF-8 byte-order mark before the first value: the first time stamp "
                      "reads 0, so the start time and the rate are wrong",
              "remove the mark");
  }
  const std::uint64_t lines = std::max<std::uint64_t>(found.shape.lines, 1);
  // A style counts as the file's own only when more than half of the lines show it: of 10 lines, 5
  // are not enough (10 > 10 fails) and 6 are. The styles form one chain, so at most one of them is
  // reported and edits.commas is set at most once here.
  if (found.text.semicolonLines.total * 2 > lines) {
    judge.textBroken = true;
    edits.semicolons = true;
    if (found.text.semicolonCommas) edits.commas = CommaStyle::decimal;
    judge.add(ProblemKind::semicolons, shown(found.text.semicolonLines),
              std::string("semicolons between the values") +
                  (found.text.semicolonCommas ? " and decimal commas" : "") + " on " +
                  linesPhrase(found.text.semicolonLines) +
                  " (a spreadsheet's export): the converter does not cut fields at a "
                  "semicolon, so the values of a line read as one",
              std::string("make the semicolons blanks") +
                  (found.text.semicolonCommas ? " and the commas points" : ""));
  } else if (found.text.quotedCommaLines.total * 2 > lines) {
    judge.textBroken = true;
    edits.commas = CommaStyle::quotedDecimal;
    judge.add(ProblemKind::decimalCommas, shown(found.text.quotedCommaLines),
              "decimal commas inside quoted fields on " + linesPhrase(found.text.quotedCommaLines) +
                  ": the converter reads \"0,5\" as 0, so every value is lost",
              "unquote the values and use points");
  } else if (found.shape.dataLines > 0 &&
             found.text.decimalCommaLines.total * 2 > found.shape.dataLines) {
    // This branch and the next are measured against the data lines rather than all lines, so that
    // a long block of header text cannot hide a comma style that the values themselves share.
    judge.textBroken = true;
    edits.commas = CommaStyle::decimal;
    judge.add(ProblemKind::decimalCommas, shown(found.text.decimalCommaLines),
              "decimal commas on " + linesPhrase(found.text.decimalCommaLines) +
                  ": a comma ends a field, so each value becomes two and every record is wrong",
              "use points");
  } else if (found.shape.dataLines > 0 &&
             found.text.thousandsLines.total * 2 > found.shape.dataLines) {
    judge.textBroken = true;
    edits.commas = CommaStyle::thousands;
    judge.add(ProblemKind::thousandsSeparators, shown(found.text.thousandsLines),
              "commas between thousands (1,020.5) on " + linesPhrase(found.text.thousandsLines) +
                  ": a comma ends a field, so each such value becomes two and every record is "
                  "wrong",
              "drop the commas");
  }
  // Doubled carriage returns can occur with any separator, so this test stands outside the chain
  // above and can add its edit to a comma or semicolon edit. It does not set textBroken.
  if (!found.text.carriageReturnTwice.empty()) {
    edits.lineEnds = true;
    judge.add(ProblemKind::carriageReturnTwice, shown(found.text.carriageReturnTwice),
              "lines end CR CR LF (" + linesPhrase(found.text.carriageReturnTwice) +
                  "): here that is a line end and then an empty line, an empty field that "
                  "shifts the records",
              "end the lines plainly");
  }
}

namespace {

// What a line that moves the record boundaries does to the records after it.
std::string shiftEffect(int valuesShifted) {
  // Fields are read in the order time, left, right. With one extra value in front, a record takes
  // the previous right value, then a time, then a left value, so the time sits in the left slot;
  // with two extra, it takes left, right, time, and the time sits in the right slot. Any number
  // other than 1 is worded as two.
  return std::string("the records after it are shifted by ") +
         (valuesShifted == 1 ? "one value" : "two values") + ", so time stamps land in the " +
         (valuesShifted == 1 ? "left" : "right") + " channel";
}

// Each group of odd lines becomes one problem that names its lines, however many they are, because
// one kind of line has one cause and one mend. The groups are tested independently, so a file can
// get several of these problems at once.
void judgeLines(Judge& judge) {
  const ExportFindings& found = judge.found;
  if (!found.shape.headerLines.empty()) {
    judge.add(ProblemKind::headerLine, shown(found.shape.headerLines),
              "no number on " + linesPhrase(found.shape.headerLines) +
                  " (a header?): such a line is read as fields of value 0, which become a "
                  "record that counts like any other, so the start time reads 0 and the rate "
                  "is wrong",
              "delete the line(s) (ngspice: export without set wr_vecnames)");
  }
  if (!found.shape.textLines.empty()) {
    const std::string& first = found.shape.firstText;
    judge.add(ProblemKind::headerLine, shown(found.shape.textLines),
              "lines of another shape inside the data, on " + linesPhrase(found.shape.textLines) +
                  (first.empty() ? std::string() : " (the first begins \"" + first + "\")") +
                  ": their words read as values of 0, and a line whose count of fields is not "
                  "3 shifts every record after it",
              "delete the line(s)");
  }
  if (!found.shape.emptyLines.empty()) {
    judge.add(ProblemKind::emptyLine, shown(found.shape.emptyLines),
              "an empty line between the data, on " + linesPhrase(found.shape.emptyLines) +
                  ": it is an empty field of value 0 that shifts the records after it by one "
                  "value",
              "delete the empty line(s)");
  }
  // Lines after the data share one problem. It counts as trailing empty lines only if all of them
  // are blank; a single line with words among them turns the whole group into the headerLine kind.
  if (!found.shape.trailingLines.empty()) {
    judge.add(
        found.shape.trailingAllBlank ? ProblemKind::trailingEmptyLine : ProblemKind::headerLine,
        shown(found.shape.trailingLines),
        std::string(found.shape.trailingAllBlank ? "an empty line" : "a line without numbers") +
            " after the last data line, on " + linesPhrase(found.shape.trailingLines) +
            ": it becomes a last record at time 0, which decides the rate (sr inf when "
            "the data start at 0)",
        "delete the line(s) after the data");
  }
  // While the text is broken, a field without a number may be no more than a value with the wrong
  // separator in it, so this problem waits for a text that reads properly.
  if (!found.shape.wordFields.empty() && !judge.textBroken) {
    judge.add(ProblemKind::fieldWithoutNumber, shown(found.shape.wordFields),
              "a field that holds no number (\"" + found.shape.firstWord + "\") on " +
                  linesPhrase(found.shape.wordFields) +
                  ": the converter reads it as 0, a click each",
              "check the simulation for convergence and export again; or delete the line(s)");
  }
}

// Judges how many values the lines hold and leaves the usual number in check.valuesPerLine, which
// judgeTimes and judgeFigures read later. Harmless layouts go to check.notes and not to
// check.problems, so that they do not count against the export.
void judgeShape(Judge& judge) {
  const ExportFindings& found = judge.found;
  if (found.shape.valuesPerLine.empty() || judge.textBroken) return;
  const auto common =
      std::max_element(found.shape.valuesPerLine.begin(), found.shape.valuesPerLine.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  // Each entry pairs a number of values per line with how many lines have it, so the largest
  // second member gives the usual layout. On a tie, max_element keeps the entry that comes first.
  const std::size_t values = common->first;
  judge.check.valuesPerLine = values;
  const bool wholeRecords =
      std::all_of(found.shape.valuesPerLine.begin(), found.shape.valuesPerLine.end(),
                  [](const auto& entry) { return entry.first % 3 == 0; });
  // Lines of 6 or 9 values pass here, since the converter cuts the stream of fields every three
  // values wherever the lines end. A single line of 4 among lines of 6 makes wholeRecords false,
  // and the file falls through to the problem below.
  if (values != 3 && wholeRecords) {
    // Lines of whole records, or one line of all of them: the converter reads fields, so
    // the records are the same as three to a line.
    judge.check.notes.push_back({ProblemKind::wrappedValues,
                                 {found.shape.firstDataLine},
                                 std::to_string(values) +
                                     " values per line, whole records on every line: harmless, "
                                     "the converter reads the same records as from three a line",
                                 "nothing to do",
                                 {},
                                 "Nothing to do: the converter reads the same records."});
    return;
  }
  // Once the usual line does not hold three values, the layout itself is the problem. Long fields
  // and single shifted lines are not looked at, because the shift messages below make sense only
  // against a layout of three.
  if (values != 3) {
    std::string message = std::to_string(values) + " values per line: ";
    std::string fix;
    // Two lines t1 a1 t1 b1 and t2 a2 t2 b2 are read as the records (t1, a1, t1), (b1, t2, a2) and
    // (t2, b2, and the next line's time), so only the first record stays within one line.
    if (values == 4) {
      message += "every record after the first mixes two lines (plain wrdata writes t, a, t, b)";
      fix = "ngspice: set wr_singlescale before wrdata; or resample it, which takes t a t b";
    } else if (values == 2) {
      message += "each record takes one and a half lines (one channel only?)";
      fix =
          "ngspice: set wr_singlescale, then wrdata with one vector twice (one for each "
          "channel); or resample it, which puts the value into both channels";
    } else {
      message +=
          "the converter reads three at a time (time, left, right), so records mix the lines";
      fix = "export exactly three columns: time, left, right";
    }
    judge.add(ProblemKind::valuesPerLine, {found.shape.firstDataLine}, message, fix);
    return;
  }
  if (!found.shape.longFieldLines.empty()) {
    judge.add(ProblemKind::longField, shown(found.shape.longFieldLines),
              "a field longer than " + std::to_string(longestField) + " bytes on " +
                  linesPhrase(found.shape.longFieldLines) +
                  ": the converter cuts it there, and the "
                  "rest becomes a field of its own that shifts the records",
              "export the values with fewer digits");
  }
  // Tells whether a line is already blamed for a field that is too long. The converter cuts such a
  // field in two, so its line also appears as a shift; without this test the same line would be
  // reported twice, the second time with the wrong cause.
  const auto longLine = [&](std::uint64_t line) {
    return std::find(found.shape.longFieldLines.lines.begin(),
                     found.shape.longFieldLines.lines.end(),
                     line) != found.shape.longFieldLines.lines.end();
  };
  // Past a few, the shifts are one problem that names their first lines.
  constexpr std::size_t mostShiftsNamedApart = 3;
  // Collects the shifts that deserve a problem of their own: they begin at a data line, do harm,
  // and are not due to a long field. dataShiftsKept counts all data shifts in the list, the
  // wrapped and long ones too, so that the ones counted but not listed can be worked out below.
  std::vector<const RecordShift*> shifts;
  std::uint64_t dataShiftsKept = 0;
  for (const RecordShift& shift : found.shape.shifts) {
    dataShiftsKept += shift.firstShape == LineShape::data;
    if (shift.firstShape == LineShape::data && !shift.wrapped && !longLine(shift.firstLine))
      shifts.push_back(&shift);
  }
  if (shifts.size() > mostShiftsNamedApart) {
    LineList lines;
    for (const RecordShift* shift : shifts) lines.add(shift->firstLine);
    // found.shape.shifts may hold fewer shifts than were counted. With a dataShiftCount of 500 and
    // 20 data shifts in the list, 480 more are added to the total, so the phrase gives the real
    // extent although only the listed lines can be named.
    lines.total += found.shape.dataShiftCount - dataShiftsKept;
    judge.add(ProblemKind::shiftedRecords, shown(lines),
              "the records are shifted from " + linesPhrase(lines) +
                  " on, each time by a line with a value too many or too few, until a later "
                  "line undoes it: time stamps land in the channels and frames carry wrong "
                  "values (clicks)",
              "mend the lines in the simulator's output, or delete them");
  }
  // This loop runs even after the joint problem above, because wrapped records still need their
  // notes; the harmful shifts are then skipped, having been named already.
  for (const RecordShift& shift : found.shape.shifts) {
    if (shift.firstShape != LineShape::data) continue;  // its own problem names that line
    if (longLine(shift.firstLine)) continue;            // cut, not a value too many
    if (shifts.size() > mostShiftsNamedApart && !shift.wrapped) continue;
    // A wrapped record is spread over several lines but has no value too many or too few, so the
    // fields still fall into the right slots and a note is enough.
    if (shift.wrapped) {
      judge.check.notes.push_back({ProblemKind::wrappedValues,
                                   {shift.firstLine, shift.lastLine},
                                   "the values of one record are wrapped over lines " +
                                       std::to_string(shift.firstLine) + " to " +
                                       std::to_string(shift.lastLine) +
                                       ": harmless, the converter reads the same records",
                                   "nothing to do",
                                   {},
                                   "Nothing to do: the converter reads the same records."});
      continue;
    }
    std::string message = "line " + std::to_string(shift.firstLine) + " holds " +
                          count(shift.firstLineValues, "value", "values") + ": " +
                          shiftEffect(shift.valuesShifted);
    std::vector<std::uint64_t> lines{shift.firstLine};
    // A shift ends when a later line makes the count whole again: a line of 4 values and a later
    // one of 2 hold 6 together, which is two records. Only the frames between the two lines are
    // wrong then, and both lines are named; otherwise the damage runs to the end of the file.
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
              "mend the line(s) in the simulator's output, or delete them");
  }
}

// 10 to the power `exponent`, the same bits everywhere: read from its text.
double powerOfTen(int exponent) {
  return convertField<double>("1e" + std::to_string(exponent)).value;
}

// The decimal exponent of a positive finite value, from its shortest exact text, which is
// written either with an exponent or plain ("123.4", "0.001234").
int decimalExponent(double value) {
  char text[40];
  const std::string written(text, shortestFloatChars(text, text + sizeof text, value).ptr);
  // Traced: "1e-05" gives -5 from the text after the letter; "123.4" has the whole part "123", so
  // 3 - 1 = 2; "0.001234" has its point at index 1 and its first other digit at index 4, so -(4 -
  // 1) = -3. A text without a point, such as "100", is all whole part and gives 2. The value must
  // be above zero, since a plain 0 has no such digit to find.
  const std::size_t letter = written.find('e');
  if (letter != std::string::npos) return std::stoi(written.substr(letter + 1));
  const std::size_t point = written.find('.');
  const std::string whole = written.substr(0, point);
  if (whole != "0") return static_cast<int>(whole.size()) - 1;
  return -static_cast<int>(written.find_first_not_of('0', point + 1) - point);
}

}  // namespace

// The rate a resampled export is to have: the export's own step rate (one over the median
// step), the common rate it lies within 0.1 % of, if any.
double suggestedRate(double usualStep) {
  // Written as a negated comparison so that a NaN step is turned away together with zero and
  // negative ones; 0 means that no rate can be suggested. A step of 2.0833e-5 s gives about
  // 48000.8 Hz, which becomes 48000 if that is among commonRates, as it lies within 48 Hz of it. A
  // rate near no common one is rounded to whole hertz.
  if (!(usualStep > 0)) return 0.0;
  const double rate = 1.0 / usualStep;
  for (const double common : commonRates) {
    if (std::fabs(rate - common) <= common * commonRateTolerance) return common;
  }
  return std::round(rate);
}

// A derived rate no audio is meant at: time stamps in milliseconds, microseconds, or a
// sample index. The divisor that makes them seconds, or 0 when none is plain.
double timeDivisor(double usualStep, bool integerSteps) {
  if (!(usualStep > 0)) return 0.0;
  const double rate = 1.0 / usualStep;
  // A rate at or just below the lowest audio rate is taken as seconds already; the tolerance keeps
  // a rate that falls short by rounding alone from being read as a wrong unit.
  if (rate >= lowestAudioRate * (1 - commonRateTolerance)) return 0.0;
  // This test comes before the divisors because a step of exactly 1 could also be one millisecond
  // or one microsecond. Whole steps of 1 are taken as a count of samples, and the answer is then a
  // sampling rate to divide by, not a power of ten.
  if (integerSteps && usualStep == 1.0) return indexRate;
  // A step of 0.0208333 gives a rate of 48, and 48 * 1e3 = 48000 points to milliseconds. A step of
  // 20.8333 gives 0.048, which is still only 48 after 1e3 but 48000 after 1e6, so microseconds.
  // The smaller divisor is tried first and wins if both would fit.
  for (const double divisor : {1e3, 1e6}) {
    if (rate * divisor >= lowestAudioRate && rate * divisor <= highestPlayedRate) return divisor;
  }
  return 0.0;
}

namespace {

// The unit of the last digit the time stamps are printed with, near the largest of them.
double printedTimeUnit(const TimeFindings& time) {
  // The largest time has the coarsest last digit, so it sets the unit. A largest time of 0.05
  // printed with 6 digits has the exponent -2, and -2 - 5 gives a unit of 1e-7. The floor of
  // 1e-300 keeps a file whose times are all 0 from handing decimalExponent a zero, and the clamp
  // stops at 17 because that many digits tell any two doubles apart.
  const double largestTime = std::max(time.largestTime, 1e-300);
  return powerOfTen(decimalExponent(largestTime) - (std::clamp(time.timeDigits, 1, 17) - 1));
}

void judgeTimes(Judge& judge) {
  const ExportFindings& found = judge.found;
  ExportCheck& check = judge.check;
  // The time column is known only when a line is time, left, right, so any other layout ends the
  // judgement here. The checks below run from the coarsest fault to the finest, and most of them
  // return, because the step figures mean little once an earlier fault is found.
  if (judge.textBroken || check.valuesPerLine != 3) return;
  if (found.time.runCount > 1) {
    std::string message = "several runs in one file: time restarts on ";
    LineList starts;
    // The first run's beginning is no restart, so the loop starts at 1. The list of runs may be
    // shorter than the number of runs, so the total is set from runCount and the phrase can tell
    // how many restarts it leaves out.
    for (std::size_t i = 1; i < found.time.runs.size(); ++i)
      starts.add(found.time.runs[i].firstLine);
    starts.total = found.time.runCount - 1;
    message += linesPhrase(starts.lines, starts.total) +
               "; the converter joins the runs, and the rate it derives is wrong (two runs "
               "starting at 0 give twice the real one)";
    judge.add(ProblemKind::severalRuns, shown(starts), message,
              "keep one run, named with --run N (runs: " +
                  runsPhrase(runFigures(found.time), found.time.runCount) +
                  "); unless one is named, the repair shown keeps the last");
  }
  if (!found.time.backwardLines.empty()) {
    // Times 3, 2, 1 give two backward lines and no forward step, which tac puts right. A single
    // backward line is treated as an unsorted table even in a file of two lines, where sorting
    // gives the same result as reversing.
    const bool reversed = found.time.backwardLines.total > 1 && found.time.steps == 0;
    // The fix shown to the reader uses the path as it was given, while the separate command uses
    // the name without its directory, so that command is meant to run beside the file.
    const std::string sorted = judge.beside(judge.given.local, "-sorted");
    judge.add(
        ProblemKind::timeGoesBackwards, shown(found.time.backwardLines),
        "the time stamp goes backwards on " + linesPhrase(found.time.backwardLines) +
            (reversed ? " (every step: the lines are in reverse order)" : " (an unsorted table?)"),
        reversed ? "reverse the lines: tac " + judge.given.given + " > " +
                       judge.beside(judge.given.given, "-sorted")
                 : "sort the lines by time: sort -g " + judge.given.given + " > " +
                       judge.beside(judge.given.given, "-sorted"),
        (reversed ? "tac " : "sort -g ") + judge.given.local + " > " + sorted);
  }
  // A time stamp printed with too few digits to tell its steps repeats without harm.
  const bool repeats =
      !found.time.zeroStepLines.empty() && found.time.usualStep > 2 * printedTimeUnit(found.time);
  // With a printed unit of 1e-6 s and a usual step of 1e-6 s, two equal stamps are only rounding,
  // and nothing is reported. With a usual step of 2e-5 s the digits could have told the two apart,
  // so the line is a real repeat.
  if (repeats) {
    judge.add(ProblemKind::repeatedTime, shown(found.time.zeroStepLines),
              "the time stamp repeats the one before on " + linesPhrase(found.time.zeroStepLines) +
                  ": a step of 0, which the converter plays as a whole step",
              "delete the line(s) that repeat a time stamp");
  }
  // Step statistics need at least two steps in one forward run. A restart, a backward step or a
  // repeated stamp has its own problem by now and would distort the smallest step and the mean.
  if (found.time.steps < 2 || found.time.runCount > 1 || !found.time.backwardLines.empty() ||
      repeats)
    return;
  StepFigures& steps = check.steps;
  steps.count = found.time.steps;
  steps.smallest = found.time.smallestStep;
  steps.largest = found.time.largestStep;
  // The mean comes from the two ends of the time column and not from a sum of steps, so rounding
  // does not build up over a long file. A mean that is not above zero, or is NaN, stops the
  // judgement before anything is divided by it.
  steps.mean = (found.time.finalTime - found.time.firstTime) / static_cast<double>(steps.count);
  if (!(steps.mean > 0)) return;
  const double usualRate = found.time.usualStep > 0 ? 1.0 / found.time.usualStep : 0.0;
  const double divisor =
      timeDivisor(found.time.usualStep, found.time.timeDigits > 0 && found.time.usualStep == 1);
  // The limit is the one timeDivisor uses, so a divisor of 0 in here means that no known unit
  // explains the rate, and not that the rate is fine. A usual step of 0 gives a usualRate of 0,
  // which the first test lets pass.
  if (usualRate > 0 && usualRate < lowestAudioRate * (1 - commonRateTolerance)) {
    const std::string unit = divisor == 1e3   ? "milliseconds"
                             : divisor == 1e6 ? "microseconds"
                             : divisor != 0   ? "a sample index"
                                              : "";
    judge.add(ProblemKind::timeUnit, {found.shape.firstDataLine},
              "the time stamps give a rate of " + shortFigure(usualRate) +
                  " Hz, which no audio is "
                  "meant at" +
                  (unit.empty() ? std::string() : ": they look like " + unit),
              divisor == 0 ? std::string("check the time column: it must be in seconds")
              : divisor == indexRate
                  ? "divide the time column by the rate it was sampled at (the repair "
                    "takes " +
                        shortFigure(indexRate) + " Hz)"
                  : "divide the time column by " + shortFigure(divisor) + " to make it seconds");
    return;
  }
  if (usualRate > highestPlayedRate) {
    check.suggestedRate = commonAudioRate(usualRate);
    judge.add(ProblemKind::rateTooHigh, {},
              "the time steps give a rate of " + shortFigure(usualRate) +
                  " Hz, beyond the 384 kHz that players take",
              "resample it to a common audio rate, which low-passes it first: --resample " +
                  shortFigure(check.suggestedRate, 12));
    return;
  }
  // The farther of the two extremes counts. Steps from 1e-5 to 3e-5 s around a mean of 2e-5 s give
  // 0.5, which is 500000 ppm.
  const double deviation =
      std::max(steps.largest - steps.mean, steps.mean - steps.smallest) / steps.mean;
  steps.largestDeviationPpm = deviation * 1e6;
  // Printed with d significant digits, a time stamp near T is off by up to half a unit of
  // its last digit, so a step by up to one unit; doubles add their own last bits.
  const double largestTime = std::max(found.time.largestTime, 1e-300);
  const double printedUnit = printedTimeUnit(found.time);
  const double doubleUnit = largestTime * std::numeric_limits<double>::epsilon() * 4;
  // For times up to 0.1 s printed with 6 digits, the unit is 1e-6 s; against a mean step of 2e-5 s
  // that allows 50000 ppm. Steps between 19 and 21 microseconds therefore pass as uniform, since
  // the printing alone can cause them.
  steps.roundingPpm = (printedUnit + doubleUnit) / steps.mean * 1e6;
  // The extra one percent and the tiny constant are slack for the arithmetic itself, so that a
  // deviation exactly as large as the rounding does not tip over into a problem.
  if (steps.largestDeviationPpm <= steps.roundingPpm * 1.01 + 1e-6) return;
  // A few steps far beyond the usual one are gaps; many are steps of another kind.
  const bool gaps =
      !found.time.gapLines.empty() && found.time.gapLines.total * 100 <= found.time.steps;
  // The usual step is used here and not the mean, because a few long gaps stretch the mean and
  // would suggest a rate below the one the data were made at.
  check.suggestedRate = suggestedRate(found.time.usualStep);
  const std::string rate = shortFigure(check.suggestedRate, 12);
  // Gaps may be at most one step in a hundred: with 1000 steps, 10 long ones are gaps (1000 <=
  // 1000), while 11 make the file one of uneven steps. The gap problem names every such place, the
  // other one just the line of the largest step.
  if (gaps) {
    judge.add(ProblemKind::stepGaps, shown(found.time.gapLines),
              "time steps missing: a step beyond 1.5 times the usual " +
                  shortFigure(found.time.usualStep) + " s before " +
                  linesPhrase(found.time.gapLines) + " (the largest, " +
                  shortFigure(found.time.largestStep) + " s, before line " +
                  std::to_string(found.time.largestStepLine) +
                  "); the converter plays every record one step apart, so time jumps there",
              "resample onto a uniform grid at the usual step's rate, " + rate + " Hz");
    return;
  }
  judge.add(ProblemKind::nonUniformSteps, {found.time.largestStepLine},
            "the time steps are not uniform: smallest " + shortFigure(steps.smallest) +
                " s, largest " + shortFigure(steps.largest) + " s (before line " +
                std::to_string(found.time.largestStepLine) + "), mean " + shortFigure(steps.mean) +
                " s, largest deviation from the mean " + ppmFigure(steps.largestDeviationPpm) +
                " ppm; the derived rate is only the mean rate, so pitch and timing are off",
            "resample it at the median step's rate, " + rate +
                " Hz, with the low-pass (linearize would fold what lies beyond half the rate "
                "into the audible band)");
}

// A 0x1A byte where the reading has not reached the input's end: the data end at the byte,
// and the converter makes up a record, or the rest of one, from nothing.
void judgeEndMark(Judge& judge) {
  // Runs on the export as it is and again through judgeRecords; checkExportFor drops the second
  // problem because its kind is already among the text problems.
  const ExportFindings& found = judge.found;
  if (!found.text.recordAfterEndMark && !found.text.recordCutByEndMark) return;
  const std::string where = "a 0x1A byte (Ctrl-Z) on line " +
                            std::to_string(found.text.endMarkLine) + " (at byte offset " +
                            std::to_string(found.text.endMarkOffset) + ")";
  if (found.text.recordAfterEndMark) {
    const std::string offset = std::to_string(found.text.endMarkOffset);
    // The offset doubles as a length: head -c keeps exactly the bytes in front of the mark, so the
    // mark and all that follows it go, and with them the made-up record.
    judge.addWithCommand(
        ProblemKind::endMark, {found.text.endMarkLine},
        where +
            " ends the text, but the bytes from it on still count as input: the converter "
            "makes one record more, 0 0 0 at time 0, that belongs to no line, so the last time "
            "stamp and the rate are wrong",
        "cut the file before the byte: ", [&](const std::string& file) {
          return judge.rewritten("head -c " + offset, file, "-cut");
        });
    return;
  }
  // Here there are values after the mark that are worth keeping, so only the byte is removed.
  // Octal 032 is 0x1A, and tr deletes every such byte in the file, not just the first; the line
  // still needs a look, since the two sides of the byte may now join into one value.
  judge.addWithCommand(
      ProblemKind::endMark, {found.text.endMarkLine},
      where + " inside a record ends the text there: the values after it are lost and read as 0",
      "remove the byte, then check the line: ", [&](const std::string& file) {
        return judge.rewritten("tr -d '\\032' <", file, "-cut");
      });
}

// Judges the rate the converter will write. It relies on takeFigures having filled recordCount and
// sampleRate, and it must follow the other judgements because it picks its advice by which
// problems they have already found. No record and one record are taken first, as the rate then
// says nothing about the time column.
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
  // The non-finite rates have to be caught first: NaN fails every comparison, so it would slip
  // past the test for a rate that is not positive and reach the conversions to a header field. A
  // rate that passes all the tests returns without a problem.
  if (!std::isfinite(rate)) {
    cause = std::isnan(rate) ? "the rate is nan"
                             : "the rate is infinite: the first and last time stamps are equal";
  } else if (rate <= 0) {
    cause = "the rate is not positive: the last time stamp lies before the first";
  } else if (sampleRateField(rate) == 0) {
    cause = "the rate rounds to 0 Hz: the steps are longer than a second";
  } else if (sampleRateField(rate) == outOfRangeField || byteRateField(rate) == outOfRangeField) {
    cause = "the rate is beyond what a WAV header's 32-bit fields hold";
  } else {
    return;
  }
  std::string fix = "mend what the other problems name";
  // The advice goes to the likeliest cause: trailing lines put a record at time 0 last, four
  // values per line put other values where the times belong, and only a file with no other problem
  // is sent to check its time column. In every remaining case the rate is a consequence of the
  // problems already listed.
  if (!judge.found.shape.trailingLines.empty()) {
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
  // Only finite values enter the mean, so a channel without any is left out before the division.
  // The swing is the larger distance from the mean to either extreme, which makes it the peak the
  // channel would have once its level is taken away.
  if (channel.finite == 0) return;
  const double mean = channel.sum / static_cast<double>(channel.finite);
  const double swing = std::max(channel.largest - mean, mean - channel.smallest);
  const std::string name = channelName(left);
  const std::string vector = left ? "v(out)" : "v(out2)";
  // A level larger than the swing around it: a biased stage, not a signal that wanders.
  // A channel that does not move is silent whatever its level.
  const bool offset = std::fabs(mean) > 0.05 && std::fabs(mean) > swing && swing > 0;
  // A channel around 2.5 that swings by 0.5 has an offset; one around 0.2 that swings by 0.8 does
  // not, since its level is smaller than its movement.
  if (offset) {
    judge.add(ProblemKind::dcOffset, {},
              "the " + name + " channel sits on a DC level of " + shortFigure(mean, 4) +
                  " (its mean; it swings by " + shortFigure(swing, 4) +
                  " around it): players and speakers take the level as an offset, and it eats "
                  "the headroom",
              "subtract the mean, in ngspice for example: let " + name + " = " + vector +
                  " - mean(" + vector + ")");
  }
  // With an offset, full scale is judged on the swing, so that a channel around 2.5 swinging by
  // 0.5 is told only about its level and not about clipping that would vanish with it. If it
  // swings by 1.5, both problems are given, and the second formula subtracts the mean before it
  // scales.
  const double peak = offset ? swing : channel.peak;
  if (peak <= 1.0 || (!offset && channel.beyondFullScale == 0)) return;
  // Rounding up gives a plain divisor that is sure to suffice: a peak of 1.2 is divided by 2, one
  // of exactly 3 by 3.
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
  // A blank is handled first and ends the function, because a name that cannot be passed to the
  // converter at all makes the question of where the output goes pointless.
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
  // This is where a reader would look for the result: beside the export, its own name cut at the
  // first dot. "data/run1.5.txt" gives "data/run1.wav", and a name without a dot is kept whole. If
  // the converter's name differs, a dot in the directory part has usually cut the path short, and
  // running in that directory avoids it.
  const std::string expected = directory + base.substr(0, dot) + ".wav";
  // A name that begins with a dot is reported even when the two names agree, since nothing would
  // be left of it before ".wav". Putting "export" in front turns ".sig.txt" into "export.sig.txt",
  // which has something before its first dot.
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

// These kinds concern loudness, naming and fidelity and leave the records and their times as they
// are. checkExportFor lets an export that needs no edit pass as its own result even when it has
// some of them.
bool isLevelProblem(ProblemKind kind) {
  return kind == ProblemKind::dcOffset || kind == ProblemKind::beyondFullScale ||
         kind == ProblemKind::outputName || kind == ProblemKind::fidelity;
}

// Every judgement of the records and lines of an export that reads as text.
void judgeRecords(Judge& judge) {
  const ExportFindings& found = judge.found;
  // The order matters. judgeShape sets the values per line that judgeTimes and judgeFigures test,
  // and judgeFigures asks whether any problem has been found so far, so a new judgement that can
  // explain a bad rate belongs before it.
  judgeEndMark(judge);
  judgeLines(judge);
  judgeShape(judge);
  judgeTimes(judge);
  if (!found.read.nonFinite.empty()) {
    judge.add(ProblemKind::nonFiniteValues, shown(found.read.nonFinite),
              "a value or time stamp that is no finite number (a value beyond the range of a "
              "float becomes inf or -inf; nan) on " +
                  linesPhrase(found.read.nonFinite) + ": players make noise or silence of it",
              "check the simulation for convergence (ngspice: .options reltol, a smaller tstep) "
              "and export again");
  }
  judgeFigures(judge);
  // After a real shift the channels hold time stamps and each other's values, so their mean and
  // peak tell nothing about the signal. Wrapped records are left out of this test, as they move
  // nothing.
  const bool shifted = std::any_of(found.shape.shifts.begin(), found.shape.shifts.end(),
                                   [](const RecordShift& shift) { return !shift.wrapped; });
  if (!judge.textBroken && !shifted) {
    judgeChannel(judge, found.read.left, true);
    judgeChannel(judge, found.read.right, false);
  }
  judgeFidelity(judge);
}

// The converter's figures of the export, as its report line gives them.
void takeFigures(const ExportFindings& found, ExportCheck& check) {
  // The count is narrowed to 32 bits before the rate is derived from it, so the rate and the
  // report text rest on the same number.
  check.recordCount = static_cast<std::int32_t>(found.read.records);
  check.startTime = found.read.startTime;
  check.sampleRate = deriveSampleRate(check.recordCount, found.read.startTime, found.read.lastTime);
  check.reportFigures = reportFiguresText(check.recordCount, check.sampleRate, check.startTime);
}

// The line figures, from the export whose text the plan has mended.
void takeLineFigures(const ExportFindings& found, ExportCheck& check) {
  check.lineCount = found.shape.lines;
  check.dataLineCount = found.shape.dataLines;
  check.left = {found.read.left.peak, found.read.left.beyondFullScale};
  check.right = {found.read.right.peak, found.read.right.beyondFullScale};
  // The list is emptied first and filled only for more than one run, so an empty list stands for
  // an export that is a single run.
  check.runs.clear();
  if (found.time.runCount > 1) check.runs = runFigures(found.time);
}

std::vector<RunFigures> runFigures(const TimeFindings& time) {
  std::vector<RunFigures> runs;
  for (const TimeRun& run : time.runs) runs.push_back({run.firstLine, run.lastLine, run.firstTime});
  // When more runs were counted than kept, the last one is added at the end, so back() is always
  // the file's last run. Its position in the list is then lower than its number, which is why
  // runsPhrase passes that number separately.
  if (time.runCount > time.runs.size()) {
    const TimeRun& run = time.lastRun;
    runs.push_back({run.firstLine, run.lastLine, run.firstTime});
  }
  return runs;
}

std::string runsPhrase(const std::vector<RunFigures>& runs, std::uint64_t runCount) {
  const auto run = [](std::uint64_t number, const RunFigures& figures) {
    return std::to_string(number) + " = lines " + std::to_string(figures.first) + "-" +
           std::to_string(figures.last);
  };
  // Up to six runs are listed in full. With 8 runs the phrase names runs 1 to 5, then dots, then
  // "8 = lines ..." from the last entry, because the last run is the one the repair keeps unless
  // another is named.
  const std::size_t listed = runCount > 6 ? 5 : runs.size();
  std::string phrase;
  for (std::size_t i = 0; i < listed && i < runs.size(); ++i)
    phrase += (i == 0 ? "" : ", ") + run(i + 1, runs[i]);
  if (runCount > listed && !runs.empty()) phrase += ", ..., " + run(runCount, runs.back());
  return phrase;
}

namespace {

// A file that is not a text export: what it is, and what to do.
void judgeNotText(const FileRecognition& recognised, const FileWords& given, ExportCheck& check) {
  // The compressed kinds, each with the command that unpacks it.
  struct Unpacking {
    FileKind kind;
    const char* how;
    const char* tool;
  };
  static constexpr Unpacking unpackings[] = {
      {FileKind::gzip, "decompress it and check the text", "gunzip"},
      {FileKind::xz, "decompress it and check the text", "unxz"},
      {FileKind::bzip2, "decompress it and check the text", "bunzip2"},
      {FileKind::zstd, "decompress it and check the text", "unzstd"},
      {FileKind::zip, "unpack it and check the text export it holds", "unzip"},
  };
  std::string fix = "export the simulation's vectors as text (ngspice: wrdata)";
  std::string command;
  // Kinds missing from the table keep the general advice and an empty command, since no single
  // command turns them into a text export. A rawfile gets its own advice after the loop.
  for (const Unpacking& unpacking : unpackings) {
    if (unpacking.kind != recognised.kind) continue;
    fix = std::string(unpacking.how) + ": " + unpacking.tool + " " + given.given;
    command = std::string(unpacking.tool) + " " + given.local;
  }
  if (recognised.kind == FileKind::rawfile) {
    fix =
        "export the vectors as text, or give the rawfile to quorlen-check --repair "
        "--vectors: quorlen-check --repair --vectors LEFT,RIGHT " +
        given.given + " > sig.txt";
  }
  check.problems.push_back({ProblemKind::notATextExport,
                            {},
                            "the file is " + recognised.what +
                                ", not a text export: the converter would read its bytes as "
                                "numbers and make noise of them",
                            fix,
                            command,
                            {}});
  Problem& problem = check.problems.back();
  // The last branch speaks of decompressing and takes every kind not named before it, so a new
  // kind of file that is not compressed needs a branch of its own here.
  problem.words = "This is " + recognised.what + ", not a text export. " +
                  (recognised.kind == FileKind::rawfile
                       ? std::string("Export the vectors as text, or give the rawfile to "
                                     "quorlen-check --repair --vectors.")
                   : recognised.kind == FileKind::image || recognised.kind == FileKind::binary
                       ? std::string("Export the simulation's vectors as text.")
                       : std::string("Decompress it, then check the text it holds."));
}

}  // namespace

CheckResult checkExport(const ByteString& name, bool textMode) {
  CheckRequest request;
  request.textMode = textMode;
  return checkExportFor(name, request);
}

CheckResult checkExportFor(const ByteString& name, const CheckRequest& request) {
  CheckResult result;
  ByteString firstBytes;
  const bool opened = readFirstBytes(name, firstBytes);
  const std::string local = localName(name);
  const FileWords given{shellWord(name), shellWord(local)};
  const FileWords plain{name, local};
  ExportCheck& check = result.check;
  // A failure to read the first bytes is not reported here: the recognition keeps its default, and
  // findInExport below tries the file itself and supplies the error. A file that is no text ends
  // here as readable, with one problem and no walk through its bytes.
  if (opened) {
    result.recognised = recogniseFile(firstBytes);
    if (result.recognised.kind != FileKind::text) {
      result.readable = true;
      judgeNotText(result.recognised, given, check);
      return result;
    }
  }
  FindingsResult walked = findInExport(name, request.textMode);
  if (!walked.readable) {
    result.error = walked.error;
    return result;
  }
  result.readable = true;
  // Taken from the untouched export, before any mending, because these are the figures the
  // converter would report for the file as it stands.
  takeFigures(walked.found, check);
  RepairPlan& plan = check.plan;
  // The text first: what the converter's reading of the bytes shows, mended by text edits.
  Judge textJudge{walked.found, check, given, plain};
  judgeText(textJudge, result.recognised, firstBytes, plan.text);
  judgeEndMark(textJudge);
  // The text problems are set aside so that the record judgements start with an empty list, which
  // judgeFigures depends on. A moved-from vector has no promised content, hence the explicit
  // clear.
  std::vector<Problem> textProblems = std::move(check.problems);
  check.problems.clear();
  // Then the records, on the mended text when it needed mending: its lines are the
  // export's lines.
  TemporaryFile mended;
  FindingsResult mendedWalk;
  // basis points at whichever findings the records are judged on and owns nothing. It may point
  // into mendedWalk, which therefore has to live as long; when mendedWalk is assigned again below,
  // basis sees the new findings without being set again.
  const ExportFindings* basis = &walked.found;
  EditsReading reading;
  if (plan.text.any()) {
    // If the text edits cannot be carried out, the records cannot be judged on a readable text.
    // The check then ends with the text problems alone, and plan.refusal, which carryOut is given
    // to fill, goes with the plan.
    if (!carryOut(name, plan, walked.found, mended, reading, plan.refusal)) {
      check.problems = textProblems;
      describePlan(plan, textJudge);
      attachPlan(check);
      return result;
    }
    mendedWalk = findInExport(mended.name);
    basis = &mendedWalk.found;
    // Decoded, the text may show what its wide bytes hid: commas, semicolons.
    ExportCheck scratch;
    // The second look writes into a scratch check so that its problems can be sorted before any
    // reaches the result: only kinds not yet among the text problems are taken over. Of its edits,
    // just the semicolons, the comma style and the line ends are merged into the plan.
    Judge again{*basis, scratch, given, plain};
    TextEdits more;
    judgeText(again, FileRecognition{}, {}, more);
    if (more.semicolons || more.commas != CommaStyle::none || more.lineEnds) {
      plan.text.semicolons = plan.text.semicolons || more.semicolons;
      if (more.commas != CommaStyle::none) plan.text.commas = more.commas;
      plan.text.lineEnds = plan.text.lineEnds || more.lineEnds;
      for (Problem& problem : scratch.problems) {
        if (std::none_of(textProblems.begin(), textProblems.end(),
                         [&](const Problem& text) { return text.kind == problem.kind; }))
          textProblems.push_back(std::move(problem));
      }
      removeTemporaryFile(mended);
      // The mended file is made anew from the original with the whole plan, not by a second edit
      // on top of the first. One plan applied to the export must give the final text, because that
      // plan is what the reader is shown.
      if (!carryOut(name, plan, walked.found, mended, reading, plan.refusal)) {
        check.problems = textProblems;
        describePlan(plan, textJudge);
        attachPlan(check);
        return result;
      }
      mendedWalk = findInExport(mended.name);
    }
  }
  Judge judge{*basis, check, given, plain};
  // A mended text that could be read clears the flag, so the layout and the times are judged on
  // it; without one, the verdict on the original text stands and judgeShape and judgeTimes stay
  // silent.
  judge.textBroken = !mendedWalk.readable && textJudge.textBroken;
  judgeRecords(judge);
  judgeName(judge);
  takeLineFigures(*basis, check);
  if (check.valuesPerLine == 0) check.valuesPerLine = 0;
  // The text problems lead; the records' problems follow, but for a text problem that the
  // mended text still has.
  std::vector<Problem> problems = textProblems;
  // Two problems of one kind would describe the same fault twice, so the one found on the export
  // itself wins over the one found on the mended text.
  for (Problem& problem : check.problems) {
    const bool again = std::any_of(textProblems.begin(), textProblems.end(),
                                   [&](const Problem& text) { return text.kind == problem.kind; });
    if (!again) problems.push_back(std::move(problem));
  }
  check.problems = std::move(problems);
  // judgeFigures chose its advice while the text problems were set aside, so it may have sent the
  // reader to the time column. With text problems in the list those come first, and the advice is
  // replaced to point at them.
  if (!textProblems.empty()) {
    for (Problem& problem : check.problems) {
      if (problem.kind == ProblemKind::unplayableRate)
        problem.fix = "mend what the other problems name";
    }
  }
  const bool recordsPlanned = planRecords(*basis, check, request, plan, plan.refusal);
  describePlan(plan, judge);
  // Tells whether the plan asks for more than the text edits already carried out: lines to delete,
  // a run to keep, times to divide or a new rate. If it does, the mended file is only a halfway
  // result and cannot be what gets verified.
  const bool lineEdits = !plan.text.deleteLines.empty() || plan.text.deleteWithoutNumber ||
                         plan.text.keepFirst != 0 || plan.text.timeDivisor != 0 ||
                         plan.resampleRate != 0;
  if (!recordsPlanned) {
    removeTemporaryFile(mended);
  } else if (!lineEdits && plan.text.any()) {
    // The mended text is the result: its check is the one just made.
    verifyPlan(name, mended.name, plan, reading, given);
  } else if (!plan.empty() || request.keepResult) {
    TemporaryFile repaired;
    EditsReading full;
    // Reached with an empty plan only when the caller wants a result. The export then counts as
    // verified if nothing but level problems remain; otherwise the remaining problems become the
    // reason for the refusal.
    if (plan.empty()) {
      // Nothing to edit: the export itself is the result.
      const bool passes =
          std::none_of(check.problems.begin(), check.problems.end(),
                       [](const Problem& problem) { return !isLevelProblem(problem.kind); });
      plan.verified = passes;
      if (!passes) plan.refusal = remainingText(check.problems);
    } else if (carryOut(name, plan, walked.found, repaired, full, plan.refusal)) {
      verifyPlan(name, repaired.name, plan, full, given);
      removeTemporaryFile(mended);
      mended = std::move(repaired);
    }
  }
  attachPlan(check);
  // Hands the repaired file over to the caller. Clearing the name keeps the clean-up below from
  // deleting it, so from here on the caller has to remove it. A verified but empty plan leaves
  // result.repaired empty, which means that the export itself will do.
  if (request.keepResult && plan.verified && !plan.empty()) {
    result.repaired = mended.name;
    mended.name.clear();
  }
  removeTemporaryFile(mended);
  return result;
}
