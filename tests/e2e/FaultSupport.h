// What the tests that run the binary under faults share: a generated export and the options
// that run a child in a test's directory.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

#include "e2e/RunBinary.h"
#include "support/TempDirectory.h"

// `records` lines of t, left, right at 48 kHz, every value written to read back exactly.
inline std::string exportText(int records) {
  std::string text;
  char line[96];
  for (int k = 0; k < records; ++k) {
    std::snprintf(line, sizeof line, "%.17g %.9g %.9g\n", k / 48000.0, std::sin(k * 0.05),
                  std::cos(k * 0.07));
    text += line;
  }
  return text;
}

inline RunOptions inDirectory(const TempDirectory& directory) {
  RunOptions options;
  options.directory = directory.path().string();
  return options;
}
