// The driver of the check of a text export: its steps in their order, each handed what the
// ones before it made and none calling back up. Read (Step1Reading), recognise
// (Step2Recognition), find (Step3Findings), judge (Step4Judging), plan (Step5Planning),
// verify (Step6Verification), then render (Step7Commands, Step7Report) or repair
// (Step7Repair).
#pragma once

#include <string>

#include "base/ByteString.h"
#include "check/CheckOutput.h"
#include "check/CheckResult.h"
#include "platform/Platform.h"

// Checks the file `name` (bytes, as the converter takes its input name) for the choices of
// `request`: the plan is made for them and verified.
CheckResult checkExportFor(const ByteString& name, const CheckRequest& request);

// The same with no choice, read in text mode where the system has one, as the converter
// reads it, or as `textMode` says.
CheckResult checkExport(const ByteString& name, bool textMode = systemHasTextMode);

// Checks `name` for the run and rate asked, and writes the verified result of its plan with
// `write`. False with `error` set when the file cannot be read, the plan cannot be
// verified, or several runs are held and none is named (nothing is written then), or when a
// write failed or the export changed while it was written again; false with `rawfile` set,
// nothing written, when the file is a rawfile, which the rawfile command repairs.
bool repairExport(const ByteString& name, const CheckRequest& request, const OutputWriter& write,
                  std::string& error, bool& rawfile);
