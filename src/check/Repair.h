// Writing an export again as the check's repair plan leaves it, once the plan is verified:
// the verified result, byte for byte.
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

// Checks `name` for the run and rate asked, and writes the verified result of its plan with
// `write`. Returns false with `error` set, nothing written, when the file cannot be read,
// the plan cannot be verified, or several runs are held and none is named.
bool repairExport(const ByteString& name, const RepairRequest& request, OutputWriter write,
                  std::string& error);
