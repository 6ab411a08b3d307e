// The values of the lines of an export that each hold one whole record, boiled down to a
// digest: an export and its repair compared line by line without holding either in memory.
#pragma once

#include <cstdint>

#include "check/ExportLines.h"

struct LineValues {
  std::uint64_t lines = 0;   // lines of three fields that all hold a number
  std::uint64_t digest = 0;  // of the values the converter reads from them, in order
  bool operator==(const LineValues&) const = default;
};

// Adds the values of one line to the digest; `withTime` false leaves the time out.
void addLineValues(LineValues& values, bool withTime, double time, float left, float right);

// Adds the values of the line when it holds one whole record, as the reading of an export
// tells such lines: three fields that all hold a number, the first two closed by blanks or a
// comma and the third by the line's end. False when it holds none.
bool addValuesOfLine(LineValues& values, const ExportLine& line, bool withTime);
