// The fourth step of the check: judging the findings of an export. Each judgement adds the
// problems it finds, with the line numbers where they stand, a fix a SPICE user knows, and
// the remedy the repair plan takes; the judgements of the records run again on a repaired
// export to verify it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/FileNames.h"
#include "check/Step2Recognition.h"
#include "check/Step3Findings.h"
#include "check/Step4Problems.h"
#include "check/TextEscaping.h"

struct Judge {
  const ExportFindings& found;
  Judgement& check;
  FileWords given;          // shell words
  FileWords plain;          // the names themselves
  bool textBroken = false;  // the bytes are not plain text of numbers: figures mean nothing
  // Lines of another count of values than three that still hold whole records, which the
  // converter reads as from three a line: their time stamps are judged as those of three.
  bool recordsWhole = false;
  // The options of quorlen-check before --resample in the fidelity advice, where the export
  // needs a repair besides the resampling ("--repair --run 2"); none: it needs only that.
  std::string resampleWith = {};
  // The rate --resample names, which takes the time stamps as they are: 0 where none is.
  double rateAsked = 0.0;

  Problem& add(ProblemKind kind, std::vector<std::uint64_t> lines, std::string message,
               std::string fix, std::string command = {}) {
    check.problems.push_back(
        {kind, std::move(lines), std::move(message), std::move(fix), std::move(command), {}, {}});
    return check.problems.back();
  }

  void note(ProblemKind kind, std::vector<std::uint64_t> lines, std::string message) {
    check.notes.push_back(
        {kind, std::move(lines), std::move(message), "nothing to do", {}, {}, {}});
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
};

// The file's words, for the name as given (bytes, as the converter takes its input name).
Judge judgeOf(const ExportFindings& found, Judgement& check, const ByteString& name);

// What the text of the export needs before its fields mean anything: found on the export
// as the converter reads it; each problem's remedy holds the text edits that mend it.
void judgeText(Judge& judge, const FileRecognition& recognised, ByteView firstBytes);
// A 0x1A byte where the reading has not reached the input's end.
void judgeEndMark(Judge& judge);
// Every judgement of the records and lines of an export that reads as text.
void judgeRecords(Judge& judge);
// The name, as the converter will cut it into the WAV file's name.
void judgeName(Judge& judge);
// A file that is not a text export: what it is, and what to do.
void judgeNotText(const FileRecognition& recognised, const FileWords& given, Judgement& check);

// The converter's figures of the export, as its report line gives them.
void takeFigures(const ExportFindings& found, Judgement& check);
// The line figures, from the export whose text the plan has mended.
void takeLineFigures(const ExportFindings& found, Judgement& check);
// The runs of the time stamps alone.
void takeRunFigures(const ExportFindings& found, Judgement& check);

// The roles of the columns, told by the data: the problem of a time that is not the first of
// three columns, with the remedy that puts it there. True when it found one.
bool judgeColumns(Judge& judge);

// The judgements of the lines and of the time stamps, each file of them.
void judgeLines(Judge& judge);
void judgeShape(Judge& judge);
void judgeTimes(Judge& judge);
// The time stamps of an export whose columns the plan puts in order, where the records the
// converter reads mixed them: its runs, unit and steps, judged as those of three columns.
void judgeTimesOfOrderedColumns(Judge& judge);
// The edit that makes the time column seconds, dividing it by `divisor`, with the digits
// its time stamps need.
void divideTimeColumn(TextEdits& edits, double divisor, int timeDigits);
void judgeFigures(Judge& judge);
void judgeChannels(Judge& judge);
