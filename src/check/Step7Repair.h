// The seventh step of the check, for --repair: the verified result of the plan written out.
// The result is made again from a second reading of the export and held against the first
// and against what was verified; a resampled result is copied from its temporary file.
#pragma once

#include <string>

#include "check/CheckOutput.h"
#include "check/CheckResult.h"

// Writes the verified result of the check of `name` with `write`; false with `error` set
// when the plan is not verified or names no run where it must (nothing is written then), or
// when a write fails or the export changed while it was read again (after what was written).
bool writeRepair(const ByteString& name, CheckResult& result, bool runNamed,
                 const OutputWriter& write, std::string& error);
