// The fifth step of the check: the one repair plan of an export, the ordered edits that its
// problems' remedies call for, with the choices of the command line (a run, a rate). It is
// verified before it is offered, and the shell command of the fixes is written from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "check/FigureText.h"
#include "check/Step4Problems.h"
#include "check/TextEdits.h"

// The edits, in the order they apply.
enum class EditKind {
  cutZeroTail,
  loneCarriageReturns,
  decode,
  stripByteOrderMark,
  deleteLines,
  changeSeparators,
  decimalCommas,
  thousandsSeparators,
  noBreakSpaces,
  minusSigns,
  unitPrefixes,
  hexFloats,
  joinWrapped,
  keepRun,
  pickColumns,
  scaleTime,
  resample,
  lineEnds,
};

// The name scripts see: "decode", "strip-byte-order-mark", ...
const char* editKindName(EditKind kind);

struct Edit {
  EditKind kind;
  std::string words;  // what it does, in plain words
};

// The choices a plan is made for.
struct PlanRequest {
  std::uint64_t run = 0;  // the run to keep, counting from 1; 0: the last of several
  double rate = 0.0;      // resample at this rate; 0: only when the steps call for it
};

struct RepairPlan {
  std::vector<Edit> steps;
  TextEdits text;
  double resampleRate = 0.0;  // 0: no resampling
  bool rateNamed = false;     // the rate is the one --resample named, not one the plan chose
  std::uint64_t run = 0;      // the run kept, counting from 1, when there are several
  std::uint64_t runCount = 0;
  LineList deleted;                    // lines with records that the plan deletes
  std::vector<std::string> arguments;  // for quorlen-check, before the file's name
  std::string output;                  // the name its command writes, beside the file
  std::string command;                 // for the file in its own directory
  std::string givenCommand;            // for the file by the name it was given
  bool verified = false;
  std::vector<std::string> leaves;  // level problems that remain
  std::string refusal;              // why it is not offered, and what would make it possible
  bool empty() const { return steps.empty(); }
};

// The plan that the remedies of the problems call for, for the choices of `request`: its
// edits, steps and arguments; the refusal set when what is wrong cannot be mended by them,
// or the choices cannot be met.
RepairPlan planRepair(const Judgement& judged, const PlanRequest& request);
