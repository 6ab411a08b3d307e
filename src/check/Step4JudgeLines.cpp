// The judgements of the lines: those without numbers, fields that hold none, the count of
// values a line, and the lines that move the record boundaries.
#include <algorithm>

#include "check/CommonRates.h"
#include "check/Step4Judging.h"
#include "input/FieldLimits.h"

namespace {

// What a line that moves the record boundaries does to the records after it.
std::string shiftEffect(int valuesShifted) {
  // Fields are taken three at a time, so only the remainder matters. With one value x too many the
  // next records read x t a, and the time lands in the left channel; with two too many they read x
  // y t, and it lands in the right. A line that lacks one value acts like one with two too many.
  return std::string("the records after it are shifted by ") +
         (valuesShifted == 1 ? "one value" : "two values") + ", so time stamps land in the " +
         (valuesShifted == 1 ? "left" : "right") + " channel";
}

// The remedy of lines with a problem of their own: deleted when every one is listed.
void deleteListed(Remedy& remedy, const LineList& lines, const std::string& refusal) {
  // Deleting only the listed lines would leave the others in place and the file still broken, so
  // an incomplete list gives a refusal instead of a partial edit.
  if (lines.complete()) {
    remedy.edits.deleteLines = lines.lines;
  } else {
    remedy.refusal = refusal;
  }
}

void judgeShift(Judge& judge, const RecordShift& shift) {
  if (shift.wrapped) {
    const bool one = shift.firstFrame == shift.lastFrame;
    // A note without a remedy: line breaks separate fields like any other gap, so the converter
    // builds the same records and nothing needs mending.
    judge.note(ProblemKind::wrappedValues, {shift.firstLine, shift.lastLine},
               std::string(one ? "the values of one record are" : "values are") +
                   " wrapped over lines " + std::to_string(shift.firstLine) + " to " +
                   std::to_string(shift.lastLine) +
                   (one ? "" : ", and the time stamps of the records go on by their step") +
                   ": harmless, the converter reads the same records");
    return;
  }
  std::string message = "line " + std::to_string(shift.firstLine) + " holds " +
                        countOf(shift.firstLineValues, "value", "values") + ": " +
                        shiftEffect(shift.valuesShifted);
  std::vector<std::uint64_t> lines{shift.firstLine};
  if (shift.undone) {
    lines.push_back(shift.lastLine);
    message += "; line " + std::to_string(shift.lastLine) + " holds " +
               countOf(shift.lastLineValues, "value", "values") + " and undoes it, so frames " +
               std::to_string(shift.firstFrame) + " to " + std::to_string(shift.lastFrame) +
               " carry wrong values (clicks)";
  } else {
    // No later line restores the boundary, so only the first line is named and the damage has no
    // last frame.
    message += ", to the end of the file (frames " + std::to_string(shift.firstFrame) + " on)";
  }
  Problem& problem = judge.add(ProblemKind::shiftedRecords, lines, message,
                               "mend the line(s) in the simulator's output, or delete them");
  problem.remedy.edits.deleteLines = lines;
  // The edit list is kept ascending and free of duplicates; the same line can stand at both ends
  // of a shift, and would otherwise be listed twice.
  std::sort(problem.remedy.edits.deleteLines.begin(), problem.remedy.edits.deleteLines.end());
  problem.remedy.edits.deleteLines.erase(
      std::unique(problem.remedy.edits.deleteLines.begin(), problem.remedy.edits.deleteLines.end()),
      problem.remedy.edits.deleteLines.end());
}

// The lines that move the record boundaries: each a problem, or, past a few, one problem
// that names where they begin.
void judgeShifts(Judge& judge) {
  const ExportFindings& found = judge.found;
  // Looks among the listed long lines only. Such a line seems to hold a value too many because its
  // field is cut, and judgeShape reports it with advice of its own.
  const auto longLine = [&](std::uint64_t line) {
    const std::vector<std::uint64_t>& lines = found.shape.longFieldLines.lines;
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  constexpr std::size_t mostShiftsNamedApart = 3;
  std::vector<const RecordShift*> shifts;
  std::uint64_t dataShiftsKept = 0;
  for (const RecordShift& shift : found.shape.shifts) {
    // Counts every kept shift that starts on a data line, also the wrapped and the cut ones that
    // are not named below. The total in the findings is compared with this number to tell how many
    // shifts were not kept.
    dataShiftsKept += shift.firstShape == LineShape::data;
    if (shift.firstShape == LineShape::data && !shift.wrapped && !longLine(shift.firstLine))
      shifts.push_back(&shift);
  }
  // Three shifts still get a message each; from the fourth on they share one.
  const bool many = shifts.size() > mostShiftsNamedApart;
  if (many) {
    LineList lines;
    std::vector<std::uint64_t> deleted;
    for (const RecordShift* shift : shifts) {
      lines.add(shift->firstLine);
      deleted.push_back(shift->firstLine);
      // The line that undoes a shift is deleted along with the one that began it, unless they are
      // the same line, which must be listed once.
      if (shift->undone && shift->lastLine != shift->firstLine) deleted.push_back(shift->lastLine);
    }
    // Shifts found but not kept have no line number here, yet they belong in the total. With 500
    // found and 100 kept, 400 are added.
    lines.total += found.shape.dataShiftCount - dataShiftsKept;
    Problem& problem = judge.add(
        ProblemKind::shiftedRecords, shown(lines),
        "the records are shifted from " + linesPhrase(lines) +
            " on, each time by a line with a value too many or too few, until a later line "
            "undoes it: time stamps land in the channels and frames carry wrong values (clicks)",
        "mend the lines in the simulator's output, or delete them");
    std::sort(deleted.begin(), deleted.end());
    problem.remedy.edits.deleteLines = deleted;
    // The edits above cover just the kept shifts. Where there are more, deleting those lines would
    // leave the rest shifting the records, so the repair is refused with the full number.
    if (found.shape.dataShiftCount > dataShiftsKept) {
      problem.remedy.refusal =
          "the records are shifted at " + countFigure(found.shape.dataShiftCount) +
          " places by lines with a value too many or too few, more than a repair names; mend "
          "the export in the simulator (three columns: time, left, right)";
    }
  }
  // Goes through all kept shifts again, since the wrapped ones deserve their note even when the
  // others were put into one problem.
  for (const RecordShift& shift : found.shape.shifts) {
    if (shift.firstShape != LineShape::data) continue;  // its own problem names that line
    if (longLine(shift.firstLine)) continue;            // cut, not a value too many
    if (many && !shift.wrapped) continue;
    judgeShift(judge, shift);
  }
}

// Lines of another count of values than three, for every line.
void judgeValuesPerLine(Judge& judge, std::size_t values) {
  const ExportFindings& found = judge.found;
  std::string message = std::to_string(values) + " values per line: ";
  std::string fix;
  // Read in threes, two lines t a t b become the records t a t and b t a: the second starts with a
  // value in place of a time stamp.
  if (values == 4) {
    message += "every record after the first mixes two lines (plain wrdata writes t, a, t, b)";
    fix = "ngspice: set wr_singlescale before wrdata; or resample it, which takes t a t b";
  } else if (values == 2) {
    // Two lines t a make the record t a t and the start of the next, so the time column wanders
    // through all three places.
    message += "each record takes one and a half lines (one channel only?)";
    fix =
        "ngspice: set wr_singlescale, then wrdata with one vector twice (one for each channel); "
        "or resample it, which puts the value into both channels";
  } else {
    message += "the converter reads three at a time (time, left, right), so records mix the lines";
    fix = "export exactly three columns: time, left, right";
  }
  // Only the first data line is named, as the count holds for the lines in general and a list of
  // them would say no more.
  Problem& problem =
      judge.add(ProblemKind::valuesPerLine, {found.shape.firstDataLine}, message, fix);
  // These two layouts are the ones the resampling can take. Other counts, five for example, keep
  // the advice to export three columns and get no rate.
  if (values == 2 || values == 4) {
    // The step from the first and last time stamps of the lines.
    double lineStep = found.shape.dataLines > 1 ? (found.time.finalTime - found.time.firstTime) /
                                                      static_cast<double>(found.shape.dataLines - 1)
                                                : 0.0;
    // Time stamps that give no audio rate (a sample index, milliseconds) are made seconds
    // before the grid is laid, unless a rate is named for them as they are: t v lines have
    // one time a line to divide.
    if (judge.rateAsked == 0 && lineStep > 1 / (lowestAudioRate * (1 - commonRateTolerance))) {
      // Milliseconds 0.0208333 apart would read as 48 Hz; divided by 1000 the step is 20.8333 us,
      // which is 48000 Hz. Lines of four values hold a second time stamp that dividing one column
      // would not reach, so they take 0, which leads to the refusal.
      const double divisor = values == 2 ? timeDivisor(lineStep) : 0.0;
      if (divisor == 0) {
        // Returns before a rate is set, because a grid laid on such time stamps would be far too
        // coarse for audio.
        problem.remedy.refusal =
            "the time stamps give a rate of " + shortFigure(1 / lineStep) +
            " Hz, which no audio is meant at; export the time column in seconds";
        return;
      }
      // Added to the advice already there, so that the reader learns the repair changes the time
      // column as well.
      problem.fix += std::string("; the time stamps look like ") + timeUnitName(divisor) +
                     ", which the repair makes seconds";
      divideTimeColumn(problem.remedy.edits, divisor, found.time.timeDigits);
      // Has to follow the edit and come before the rate is suggested: the rate must fit the time
      // stamps as they will be after the division.
      lineStep /= divisor;
    }
    problem.remedy.resampleRate = suggestedRate(lineStep);
    // Written as a negation so that a NaN is refused along with 0. A file with a single data line
    // has a step of 0, from which no rate can be told.
    if (!(problem.remedy.resampleRate > 0))
      problem.remedy.refusal =
          "no rate can be told from the time steps; name one with --resample RATE";
  }
}

}  // namespace

void judgeLines(Judge& judge) {
  const ExportFindings& found = judge.found;
  if (!found.shape.headerLines.empty()) {
    // The remedy takes the whole list, count included, not just the listed line numbers as
    // deleteLines does. So no test for completeness stands here, in contrast to the fields without
    // numbers below.
    judge
        .add(ProblemKind::headerLine, shown(found.shape.headerLines),
             "no number on " + linesPhrase(found.shape.headerLines) +
                 " (a header?): such a line is read as fields of value 0, which become a record "
                 "that counts like any other, so the start time reads 0 and the rate is wrong",
             "delete the line(s) (ngspice: export without set wr_vecnames)")
        .remedy.linesWithoutNumber = found.shape.headerLines;
  }
  if (!found.shape.textLines.empty()) {
    const std::string& first = found.shape.firstText;
    // The quoted beginning is left out when no text was kept, which avoids a message with empty
    // quotes.
    judge
        .add(ProblemKind::headerLine, shown(found.shape.textLines),
             "lines of another shape inside the data, on " + linesPhrase(found.shape.textLines) +
                 (first.empty() ? std::string() : " (the first begins \"" + first + "\")") +
                 ": their words read as values of 0, and a line whose count of fields is not 3 "
                 "shifts every record after it",
             "delete the line(s)")
        .remedy.linesWithoutNumber = found.shape.textLines;
  }
  if (!found.shape.emptyLines.empty()) {
    // Kept apart from the trailing lines because the harm differs: between the data the one empty
    // field moves every record after it, while at the end it makes a record of its own.
    judge
        .add(ProblemKind::emptyLine, shown(found.shape.emptyLines),
             "an empty line between the data, on " + linesPhrase(found.shape.emptyLines) +
                 ": it is an empty field of value 0 that shifts the records after it by one value",
             "delete the empty line(s)")
        .remedy.linesWithoutNumber = found.shape.emptyLines;
  }
  if (!found.shape.trailingLines.empty()) {
    // True only when all the trailing lines are blank. One line with words among them makes the
    // whole group a header problem, since "an empty line" would then be wrong.
    const bool blank = found.shape.trailingAllBlank;
    judge
        .add(blank ? ProblemKind::trailingEmptyLine : ProblemKind::headerLine,
             shown(found.shape.trailingLines),
             std::string(blank ? "an empty line" : "a line without numbers") +
                 " after the last data line, on " + linesPhrase(found.shape.trailingLines) +
                 ": it becomes a last record at time 0, which decides the rate (sr inf when the "
                 "data start at 0)",
             "delete the line(s) after the data")
        .remedy.linesWithoutNumber = found.shape.trailingLines;
  }
  // In text that is already found broken, fields without numbers are a consequence of that, and a
  // click for each would be misleading advice.
  if (!found.shape.wordFields.empty() && !judge.textBroken) {
    Problem& problem = judge.add(
        ProblemKind::fieldWithoutNumber, shown(found.shape.wordFields),
        "a field that holds no number (\"" + found.shape.firstWord + "\") on " +
            linesPhrase(found.shape.wordFields) + ": the converter reads it as 0, a click each",
        "check the simulation for convergence and export again; or delete the line(s)");
    // Unlike the lines above, these also hold real values, so they are deleted by number, and only
    // when every one of them is known.
    deleteListed(problem.remedy, found.shape.wordFields,
                 "a field without a number on " + linesPhrase(found.shape.wordFields) +
                     ", more lines than a repair names; export again after a simulation that "
                     "converges");
  }
}

void judgeShape(Judge& judge) {
  const ExportFindings& found = judge.found;
  // The empty case must leave here, as the largest entry of an empty collection could not be read
  // below.
  if (found.shape.valuesPerLine.empty() || judge.textBroken) return;
  // The count that most lines share stands for the file. With 998 lines of three values and 2 of
  // four it is 3, and the two odd lines are left to judgeShifts. On a tie the entry that comes
  // first wins.
  const auto common =
      std::max_element(found.shape.valuesPerLine.begin(), found.shape.valuesPerLine.end(),
                       [](const auto& a, const auto& b) { return a.second < b.second; });
  const std::size_t values = common->first;
  judge.check.valuesPerLine = values;
  // Looks at every count that occurs, not just the common one: lines of six and nine values mixed
  // still end on record boundaries, while a single line of four would not.
  const bool wholeRecords =
      std::all_of(found.shape.valuesPerLine.begin(), found.shape.valuesPerLine.end(),
                  [](const auto& entry) { return entry.first % 3 == 0; });
  if (values != 3 && wholeRecords) {
    // Lines of whole records, or one line of all of them: the converter reads fields, so
    // the records are the same as three to a line.
    judge.note(ProblemKind::wrappedValues, {found.shape.firstDataLine},
               std::to_string(values) +
                   " values per line, whole records on every line: harmless, the converter "
                   "reads the same records as from three a line");
    return;
  }
  // Every record wrapped over two short lines (t a, then b): each line that begins one
  // begins with its time stamp, and the converter reads the records the writer meant.
  const ShapeFindings& shape = found.shape;
  // Each shift found must be such a two-line record. If even one is not, the boundaries do move
  // somewhere and the count of values is judged as a problem.
  if (values != 3 && shape.shiftCount > 0 && shape.twoLineRecordCount == shape.shiftCount) {
    // Tells the judgements that run after this one that the records are sound although the lines
    // do not hold three values each.
    judge.recordsWhole = true;
    judge.note(ProblemKind::wrappedValues, {shape.firstDataLine},
               "every record is wrapped over two lines: harmless, the converter reads the same "
               "records as from three a line");
    return;
  }
  // Returns without judgeShifts: when the usual line has the wrong count, nearly every line moves
  // the boundaries, and naming them one by one would bury the real cause.
  if (values != 3) {
    judgeValuesPerLine(judge, values);
    return;
  }
  if (!found.shape.longFieldLines.empty()) {
    const std::string where = "a field longer than " + std::to_string(longestField) + " bytes on " +
                              linesPhrase(found.shape.longFieldLines);
    // Refused, not deleted: the digits past the cut belong to a value that was meant. judgeShifts
    // still runs afterwards and passes over these lines, so they are not reported twice.
    judge
        .add(ProblemKind::longField, shown(found.shape.longFieldLines),
             where +
                 ": the converter cuts it there, and the rest becomes a field of its own that "
                 "shifts the records",
             "export the values with fewer digits")
        .remedy.refusal = where +
                          ", which no edit mends for certain; export the values with "
                          "fewer digits";
  }
  judgeShifts(judge);
}
