// Writing an export again with every repair that is certain: a byte-order mark taken off,
// UTF-16 or UTF-32 text read as the digits it holds, decimal commas turned into points where
// the shape leaves no doubt, lines without numbers and lines of another shape dropped, plain
// LF line ends; one run kept of several; resampled on request.
#pragma once

#include <cstdint>
#include <string>

#include "base/ByteString.h"
#include "check/Resample.h"

struct RepairRequest {
  std::uint64_t run = 0;  // the run to keep, counting from 1; 0 when none was named
  bool resample = false;
  double rate = 0.0;
};

// Reads `name` twice: first to find what cannot be repaired for certain (a data line with
// a value too many or too few, a field without a number, time going backwards, several
// runs when no run is named, a refused rate), which is returned as `error` with nothing
// written; then to write the repaired export with `write`.
bool repairExport(const ByteString& name, const RepairRequest& request, OutputWriter write,
                  std::string& error);
