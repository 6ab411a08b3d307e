// Running quorlen-check and quorlen on rawfiles, and writing small rawfiles from the format.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/RunBinary.h"
#include "support/TempDirectory.h"

inline RunResult runRawCheck(const std::vector<std::string>& arguments,
                             const TempDirectory& directory) {
  RunOptions options;
  options.directory = directory.path().string();
  return finishQuorlen(startProgram(builtProgramCommand(QUORLEN_CHECK_BINARY, arguments), options));
}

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

// A rawfile header in one-byte characters up to its "Binary:" or "Values:" line.
inline std::string rawHeader(const std::string& plotname, const std::string& flags,
                             std::uint64_t points, const std::vector<std::string>& variables,
                             bool binary, const std::string& command = "") {
  std::string text = "Title: test\nDate: today\nPlotname: " + plotname + "\nFlags: " + flags +
                     "\nNo. Variables: " + std::to_string(variables.size()) +
                     "\nNo. Points: " + std::to_string(points) + "\n";
  if (!command.empty()) text += "Command: " + command + "\n";
  text += "Variables:\n";
  for (std::size_t i = 0; i < variables.size(); ++i) {
    text += '\t';
    text += std::to_string(i);
    text += '\t';
    text += variables[i];
    text += '\n';
  }
  return text + (binary ? "Binary:\n" : "Values:\n");
}

// The text as UTF-16LE characters.
inline std::string utf16(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c;
    out += '\0';
  }
  return out;
}

inline void appendLittleDouble(std::string& out, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

inline void appendLittleFloat(std::string& out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// Binary points of doubles, one row of values a point, least significant byte first or,
// as a big-endian machine stores them, most significant first.
inline std::string doubleRows(const std::vector<std::vector<double>>& rows,
                              bool bigEndian = false) {
  std::string out;
  for (const auto& row : rows) {
    for (const double value : row) {
      std::string bytes;
      appendLittleDouble(bytes, value);
      out.append(bigEndian ? std::string(bytes.rbegin(), bytes.rend()) : bytes);
    }
  }
  return out;
}

// The text with its first `from` replaced by `to`.
inline std::string replacedOnce(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}
