// Writing the text export that quorlen reads from a rawfile plot already scanned: time,
// left and right a line, each value exactly as the rawfile stores it, or resampled onto a
// uniform grid.
#pragma once

#include <cstdint>
#include <string>

#include "base/ByteString.h"
#include "check/RawFileScan.h"
#include "check/Resample.h"

struct RawExportRequest {
  std::size_t left = 0;  // the variables of the two channels
  std::size_t right = 0;
  std::uint64_t firstPoint = 0;  // the points written: a run, or every complete point
  std::uint64_t points = 0;
  bool resample = false;
  double rate = 0.0;
};

// Reads the plot of `summary` from `name` again and writes the requested points with
// `write`: "time left right" and LF, each in the shortest decimal that reads back as the
// same double. False with `error` set when the file cannot be read again as it was scanned
// or a write fails.
bool writeRawExport(const ByteString& name, const RawFileSummary& summary,
                    const RawExportRequest& request, const OutputWriter& write, std::string& error);

// Appends the shortest decimal of `value` that reads back as the same double.
void appendShortestDecimal(std::string& out, double value);
