// The judging of an export's findings, shared by the check and the making of its repair
// plan: the names a fix gives the file, the judge that collects problems, and the
// judgements the plan's verification runs again on the repaired export.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "check/ExportCheck.h"
#include "check/ExportFindings.h"
#include "check/FigureText.h"
#include "check/ShellCommand.h"
#include "report/NumberToText.h"

// Problems list their first few lines only.
inline constexpr std::size_t mostLinesShown = 5;
// Rates no audio is meant at, and rates that players refuse.
inline constexpr double lowestAudioRate = 1000.0;
inline constexpr double highestPlayedRate = 384000.0;
// The rate a sample index as time stamp is taken to mean, until the user names another.
inline constexpr double indexRate = 48000.0;
// The common rate a step rate is rounded to, when it lies this close.
inline constexpr double commonRateTolerance = 1e-3;
inline constexpr double commonRates[] = {8000,  11025, 16000, 22050,  32000,  44100,
                                         48000, 88200, 96000, 176400, 192000, 384000};

// The file as a fix names it: as the user gave it (for the fix's text), and by the name that
// works in its own directory (for the command).
struct FileWords {
  std::string given;
  std::string local;
};

inline std::string converterForm(float value) {
  std::string text = printForm(value).value_or("?");
  if (text.starts_with(' ')) text.erase(0, 1);
  return text;
}

inline std::vector<std::uint64_t> shown(const LineList& list) {
  const std::size_t count = std::min(list.lines.size(), mostLinesShown);
  return {list.lines.begin(), list.lines.begin() + static_cast<std::ptrdiff_t>(count)};
}

inline std::string linesPhrase(const LineList& list) {
  return linesPhrase(list.lines, list.total);
}

inline std::string count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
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
        {kind, std::move(lines), std::move(message), std::move(fix), std::move(command), {}});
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

// The runs of the time stamps, as the check lists them: each run kept, and the last.
std::vector<RunFigures> runFigures(const TimeFindings& time);
// "1 = lines 1-20, 2 = lines 21-40": the runs that `runFigures` lists, the first five and
// the last of more than six.
std::string runsPhrase(const std::vector<RunFigures>& runs, std::uint64_t runCount);

// What the text of the export needs before its fields mean anything: found on the export
// as the converter reads it; the edits that mend it go to `edits`.
void judgeText(Judge& judge, const FileRecognition& recognised, ByteView firstBytes,
               TextEdits& edits);
// Every judgement of the records and lines of an export that reads as text.
void judgeRecords(Judge& judge);
// The converter's figures of the export, as its report line gives them.
void takeFigures(const ExportFindings& found, ExportCheck& check);
// The line figures, from the export whose text the plan has mended.
void takeLineFigures(const ExportFindings& found, ExportCheck& check);
// The rate a resampled export is to have: one over the median step, a common rate within
// 0.1 %.
double suggestedRate(double usualStep);
// For a rate no audio is meant at, the divisor that makes the time stamps seconds; 0 when
// none is plain.
double timeDivisor(double usualStep, bool integerSteps);
// Problems of level (loud, DC), of the name and of fidelity, which a repair leaves.
bool isLevelProblem(ProblemKind kind);
