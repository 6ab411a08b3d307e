// What the check of one file gives, from the steps that made it: what the file is, the
// judgement of its records, the repair plan and what its verification left for the repair.
// The driver makes it; the report and the repair render it.
#pragma once

#include <cstdint>
#include <string>

#include "check/Step1Reading.h"
#include "check/Step2Recognition.h"
#include "check/Step4Problems.h"
#include "check/Step5Planning.h"
#include "check/Step6Verification.h"
#include "platform/Platform.h"

// The judgement with the plan made from it.
struct ExportCheck : Judgement {
  RepairPlan plan;  // empty when there is nothing to repair
};

struct CheckResult {
  bool readable = false;
  FileRecognition recognised;
  std::string error;  // why the file could not be read
  ExportCheck check;
  ReadingFigures first;     // the first reading of the export
  VerifiedResult verified;  // with a verified plan: what the repair writes it from
};

// The choices a check is made for.
struct CheckRequest {
  std::uint64_t run = 0;  // the run to keep, counting from 1; 0: the last of several
  double rate = 0.0;      // resample at this rate; 0: only when the steps call for it
  bool textMode = systemHasTextMode;
  // The result is to be written: every reading is compared by digest, and even an empty
  // plan is verified.
  bool repair = false;
};
