// The plain-number scan on a text that need not have readable bytes after it.
#pragma once

#include <string>

#include "base/ScanPadding.h"
#include "input/PlainNumber.h"

// scanPlainNumber for the text [p, limit), never looking at limit or beyond: a copy of it is
// scanned, with the zero bytes the scan needs behind it.
inline bool readPlainNumber(const char* p, const char* limit, PlainNumber& number) {
  std::string padded(p, limit);
  padded.append(scanPadding, '\0');
  if (!scanPlainNumber(padded.data(), number)) return false;
  number.end = p + (number.end - padded.data());
  return true;
}
