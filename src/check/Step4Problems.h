// What the judging of an export (the fourth step of the check) gives: its problems, each
// with what the repair plan is to do about it, the harmless notes, and the figures of the
// report. The plan is made from these alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/FigureText.h"
#include "check/TextEdits.h"

enum class ProblemKind {
  noRecords,
  oneRecord,
  headerLine,
  emptyLine,
  trailingEmptyLine,
  valuesPerLine,
  shiftedRecords,
  timeGoesBackwards,
  severalRuns,
  nonUniformSteps,
  stepGaps,
  unplayableRate,
  nonFiniteValues,
  fieldWithoutNumber,
  byteOrderMark,
  wideText,
  decimalCommas,
  carriageReturnTwice,
  dcOffset,
  beyondFullScale,
  outputName,
  endMark,
  wrappedValues,  // a note: harmless
  notATextExport,
  semicolons,
  thousandsSeparators,
  timeUnit,
  rateTooHigh,
  repeatedTime,
  longField,
  fidelity,
  noBreakSpaces,
  minusSigns,
  unitPrefixes,
  hexFloats,
  zeroTail,
  constantChannel,
  silentChannel,      // a note
  quietChannel,       // a note
  identicalChannels,  // a note
  oppositeChannels,   // a note
  stepChange,
  columnRoles,
};

// The name scripts see in the JSON output.
const char* problemKindName(ProblemKind kind);

// What the repair plan does about a problem: the edits it calls for, or why none mends it.
struct Remedy {
  TextEdits edits;              // of the text, lines deleted by number, the time divided
  LineList linesWithoutNumber;  // deleted: by number when all are listed, else every such line
  bool keepOneRun = false;      // of several, the one named, or the last
  double resampleRate = 0.0;
  std::string refusal;  // why no edit mends it for certain
};

struct Problem {
  ProblemKind kind;
  std::vector<std::uint64_t> lines;  // where it stands (the first few), may be empty
  std::string message;
  std::string fix;
  // The fix as one shell command that works in the file's directory, when there is one.
  std::string command;
  // What to do in plain words, for someone who runs no shell.
  std::string words;
  Remedy remedy;
};

// The words of the problem, for someone who runs no shell: no command in them.
std::string wordsFor(const Problem& problem);

// True when the repair plan mends a problem of the kind: by an edit of its own, or as the
// consequence of the others (a rate that the other problems make unplayable).
bool mendedByPlan(ProblemKind kind);

// Problems of level (loud, DC), of the name and of fidelity, which a repair leaves.
bool isLevelProblem(ProblemKind kind);
// The problems and notes of the channels' values alone, judged again on a repaired export.
bool isChannelLevel(ProblemKind kind);

struct ChannelPeak {
  double peak = 0.0;                  // the largest magnitude of a finite value
  std::uint64_t beyondFullScale = 0;  // finite samples beyond +-1
};

// A run of time stamps, when the export holds several.
struct RunFigures {
  std::uint64_t first = 0;  // lines
  std::uint64_t last = 0;
  double startTime = 0.0;
};

struct StepFigures {
  std::uint64_t count = 0;  // steps between consecutive data lines
  double smallest = 0.0;
  double largest = 0.0;
  double mean = 0.0;
  double largestDeviationPpm = 0.0;  // from the mean, in parts per million
  double roundingPpm = 0.0;          // what the printed digits of the times alone explain
};

struct Judgement {
  // The report line's figures, exactly as the converter gives them.
  std::int32_t recordCount = 0;
  float sampleRate = 0.0f;
  double startTime = 0.0;
  std::string reportFigures;  // " N samples, sr R Hz, starttime T" as the converter prints it

  std::uint64_t lineCount = 0;
  std::uint64_t dataLineCount = 0;
  std::size_t valuesPerLine = 0;  // the most common field count of the data lines
  StepFigures steps;
  ChannelPeak left;
  ChannelPeak right;
  // The vectors of the channels, as the header line names them; empty when it names none.
  std::string leftVector;
  std::string rightVector;
  std::vector<Problem> problems;
  std::vector<Problem> notes;  // harmless findings, which leave the status 0
  std::vector<RunFigures> runs;
  std::uint64_t runCount = 0;
  double suggestedRate = 0.0;  // when resampling is advised, else 0
  // The rate of the points whose aliases the fidelity problem names (the band from 0.4535
  // of it to half of it is where they show); 0 where it names none.
  double aliasRate = 0.0;
  // Lines end with a lone CR, which the converter takes for a line end: a repair that edits
  // lines ends them with LF first.
  bool loneCarriageReturnEnds = false;
};

// "1 = lines 1-20, 2 = lines 21-40": the runs listed, the first five and the last of more
// than six.
std::string runsPhrase(const std::vector<RunFigures>& runs, std::uint64_t runCount);
