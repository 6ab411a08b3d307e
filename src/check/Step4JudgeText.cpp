// The judgements of the text: its encoding, its mark, its separators, commas and line ends,
// which the plan mends before any record is judged; and a Ctrl-Z byte that ends it.
#include <algorithm>

#include "check/Step4Judging.h"

namespace {

// Wide text, or a UTF-8 mark: what the bytes are before they are text of numbers.
void judgeEncoding(Judge& judge, const FileRecognition& recognised, ByteView firstBytes) {
  // An encoding of one byte per unit falls through to the UTF-8 mark test below; a wider one is
  // reported here and ends the function.
  const std::size_t width = encodingWidth(recognised.encoding);
  if (width > 1) {
    judge.textBroken = true;
    const std::string encoding = iconvEncodingName(recognised.encoding);
    // add returns a reference into check.problems, so the remedy has to be filled in before
    // another add, whose push_back may move the vector's elements.
    Problem& problem =
        judge.add(ProblemKind::wideText, {1},
                  "the file is " + encoding +
                      " text (zero bytes between the characters): the converter reads bytes, so no "
                      "value comes out right",
                  "convert it to UTF-8 (iconv -f " + encoding + " -t UTF-8)");
    problem.remedy.edits.decode = true;
    problem.remedy.edits.encoding = recognised.encoding;
    // iconv keeps the mark of an encoding named with its byte order, as UTF-8's.
    problem.remedy.edits.stripMark = byteOrderMarkLength(firstBytes, recognised.encoding) > 0;
    return;
  }
  if (recognised.encoding != TextEncoding::utf8WithMark) return;
  const std::size_t mark = utf8ByteOrderMark.size();
  // The size test comes first because firstBytes[mark] exists only when something follows the
  // mark. EF BB BF 20 has 4 bytes, 4 > 3, and byte 3 is a blank, so the mark stands alone; a file
  // of nothing but the mark does not count.
  const bool alone =
      firstBytes.size() > mark && (firstBytes[mark] == ' ' || firstBytes[mark] == '\t');
  // Only a mark that stands alone sets the flag; a mark joined to the first value spoils that
  // value but leaves the rest aligned, so judgeTimes can still run. The "or" keeps a flag set
  // earlier.
  judge.textBroken = judge.textBroken || alone;
  Problem& problem =
      judge.add(ProblemKind::byteOrderMark, {1},
                alone ? "a UTF-8 byte-order mark, then a blank, at the start: the mark is a field "
                        "of its own that reads 0, so every record after it is shifted by one value"
                      : "a UTF-8 byte-order mark before the first value: the first time stamp "
                        "reads 0, so the start time and the rate are wrong",
                "remove the mark");
  problem.remedy.edits.stripMark = true;
}

// Separators and commas that cut the values where they do not end: the first style that
// more than half of the lines have.
void judgeSeparators(Judge& judge) {
  const ExportFindings& found = judge.found;
  const std::uint64_t lines = std::max<std::uint64_t>(found.shape.lines, 1);
  // A strict majority: of 10 lines, 5 give 10 > 10 and fail, 6 give 12 > 10 and pass. The test for
  // zero matters for dataLines, which is not raised to 1 as lines is.
  const auto most = [&](const LineList& list, std::uint64_t of) {
    return of > 0 && list.total * 2 > of;
  };
  // Semicolons are tried first because such a file can have decimal commas too, and this branch
  // mends both in one problem. The chain reports one style at most.
  if (most(found.text.semicolonLines, lines)) {
    judge.textBroken = true;
    const bool commas = found.text.semicolonCommas;
    Problem& problem = judge.add(
        ProblemKind::semicolons, shown(found.text.semicolonLines),
        std::string("semicolons between the values") + (commas ? " and decimal commas" : "") +
            " on " + linesPhrase(found.text.semicolonLines) +
            " (a spreadsheet's export): the converter does not cut fields at a semicolon, so "
            "the values of a line read as one",
        std::string("make the semicolons blanks") + (commas ? " and the commas points" : ""));
    problem.remedy.edits.semicolons = true;
    if (commas) problem.remedy.edits.commas = CommaStyle::decimal;
  } else if (most(found.text.quotedCommaLines, lines)) {
    judge.textBroken = true;
    judge
        .add(ProblemKind::decimalCommas, shown(found.text.quotedCommaLines),
             "decimal commas inside quoted fields on " + linesPhrase(found.text.quotedCommaLines) +
                 ": the converter reads \"0,5\" as 0, so every value is lost",
             "unquote the values and use points")
        .remedy.edits.commas = CommaStyle::quotedDecimal;
  } else if (most(found.text.decimalCommaLines, found.shape.dataLines)) {
    // This style and the next are weighed against the data lines, so lines without data do not
    // hide them: 3 listed lines pass with 4 data lines (6 > 4) but would fail against 10 lines in
    // all.
    judge.textBroken = true;
    judge
        .add(ProblemKind::decimalCommas, shown(found.text.decimalCommaLines),
             "decimal commas on " + linesPhrase(found.text.decimalCommaLines) +
                 ": a comma ends a field, so each value becomes two and every record is wrong",
             "use points")
        .remedy.edits.commas = CommaStyle::decimal;
  } else if (most(found.text.thousandsLines, found.shape.dataLines)) {
    judge.textBroken = true;
    judge
        .add(ProblemKind::thousandsSeparators, shown(found.text.thousandsLines),
             "commas between thousands (1,020.5) on " + linesPhrase(found.text.thousandsLines) +
                 ": a comma ends a field, so each such value becomes two and every record is "
                 "wrong",
             "drop the commas")
        .remedy.edits.commas = CommaStyle::thousands;
  }
}

}  // namespace

// Must run before judgeTimes, which returns at once when textBroken is set here.
void judgeText(Judge& judge, const FileRecognition& recognised, ByteView firstBytes) {
  judgeEncoding(judge, recognised, firstBytes);
  // Wide text has its problem and its decode edit already; its separators are not judged while the
  // bytes are undecoded.
  if (encodingWidth(recognised.encoding) > 1) return;
  judgeSeparators(judge);
  const ExportFindings& found = judge.found;
  // One such line is enough, unlike the majority the separators need, and textBroken stays as it
  // was, so this alone does not hold back the judging of the times.
  if (!found.text.carriageReturnTwice.empty()) {
    judge
        .add(ProblemKind::carriageReturnTwice, shown(found.text.carriageReturnTwice),
             "lines end CR CR LF (" + linesPhrase(found.text.carriageReturnTwice) +
                 "): here that is a line end and then an empty line, an empty field that "
                 "shifts the records",
             "end the lines plainly")
        .remedy.edits.lineEnds = true;
  }
}

// A 0x1A byte where the reading has not reached the input's end: the data end at the byte,
// and the converter makes up a record, or the rest of one, from nothing.
void judgeEndMark(Judge& judge) {
  const ExportFindings& found = judge.found;
  // A 0x1A byte that sets neither flag gives no problem. If both are set, the record made after
  // the byte takes precedence and only that one is reported.
  if (!found.text.recordAfterEndMark && !found.text.recordCutByEndMark) return;
  const std::string where = "a 0x1A byte (Ctrl-Z) on line " +
                            std::to_string(found.text.endMarkLine) + " (at byte offset " +
                            std::to_string(found.text.endMarkOffset) + ")";
  if (found.text.recordAfterEndMark) {
    const std::string offset = std::to_string(found.text.endMarkOffset);
    judge.addWithCommand(
        ProblemKind::endMark, {found.text.endMarkLine},
        where +
            " ends the text, but the bytes from it on still count as input: the converter "
            "makes one record more, 0 0 0 at time 0, that belongs to no line, so the last time "
            "stamp and the rate are wrong",
        "cut the file before the byte: ", [&](const std::string& file) {
          // With an offset of 120, head keeps bytes 0 to 119 and drops the 0x1A with all that
          // follows. The result goes to a new file and is moved over the old one only on success,
          // since a redirection onto the input would empty it before it is read.
          return judge.rewritten("head -c " + offset, file, "-cut");
        });
    return;
  }
  judge.addWithCommand(
      ProblemKind::endMark, {found.text.endMarkLine},
      where + " inside a record ends the text there: the values after it are lost and read as 0",
      "remove the byte, then check the line: ", [&](const std::string& file) {
        // Octal 032 is 0x1A, and the single quotes keep the shell from taking the backslash. The
        // program ends in "<" because tr reads only standard input and rewritten puts the file
        // name after it. Every 0x1A in the file goes, not just the one reported.
        return judge.rewritten("tr -d '\\032' <", file, "-cut");
      });
}
