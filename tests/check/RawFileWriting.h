// Small rawfiles written from the format: headers, UTF-16LE text, binary points.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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
