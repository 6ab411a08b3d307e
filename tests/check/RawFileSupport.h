// Running quorlen-check and quorlen on rawfiles, and writing small rawfiles from the format.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "check/RawFileWriting.h"
#include "e2e/RunBinary.h"
#include "support/TempDirectory.h"

inline RunResult runRawCheck(const std::vector<std::string>& arguments,
                             const TempDirectory& directory) {
  RunOptions options;
  options.directory = directory.path().string();
  return finishQuorlen(startProgram(builtProgramCommand(QUORLEN_CHECK_BINARY, arguments), options));
}

// Three variables of a transient, as a header lists them.
inline const std::vector<std::string> threeVariables = {"time\ttime", "v(a)\tvoltage",
                                                        "v(b)\tvoltage"};

// The lines of a text, each cut into its blank-separated words.
inline std::vector<std::vector<std::string>> wordLines(const std::string& text) {
  std::vector<std::vector<std::string>> lines(1);
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!word.empty()) lines.back().push_back(word);
      word.clear();
      if (c == '\n') lines.emplace_back();
    } else {
      word += c;
    }
  }
  if (!word.empty()) lines.back().push_back(word);
  if (lines.back().empty()) lines.pop_back();
  return lines;
}
