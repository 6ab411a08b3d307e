// The values of the lines of an export that each hold one whole record, boiled down to a
// digest: two exports, or an export and its repair, compared line by line without holding
// either in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/ByteString.h"

struct LineValues {
  std::uint64_t lines = 0;   // lines of three fields that all hold a number
  std::uint64_t digest = 0;  // of the values the converter reads from them, in order
  bool operator==(const LineValues&) const = default;
};

struct LineValuesRequest {
  std::function<bool(std::uint64_t)> counted;  // by line number, from 1; empty: every line
  bool withTime = true;                        // false leaves the time stamps out
  bool markOnFirstLine = false;  // a UTF-8 byte-order mark before line 1 is no part of it
};

// Adds the values of one line to the digest; `withTime` false leaves the time out.
void addLineValues(LineValues& values, bool withTime, double time, float left, float right);

// The lines of the file `name` that each hold one whole record, as the check reads lines:
// three fields that all hold a number, the first begun at the line's start and the third
// closing it. False with `error` when the file cannot be read.
bool lineValuesOf(const ByteString& name, const LineValuesRequest& request, LineValues& values,
                  std::string& error);
