// The line of each field as the watched reading tells it, and where the bytes put it, for
// tests and fuzz harnesses that compare the two.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/SampleFieldReader.h"

// The fields before each one that closed a line, counting from 1; 0 for a field that the
// end of input cut before any byte.
struct WatchedLines {
  std::vector<std::uint64_t> lines;
  std::uint64_t line = 1;
};

inline void watchField(void* context, const SeenField& field) {
  WatchedLines& watched = *static_cast<WatchedLines*>(context);
  watched.lines.push_back(field.end == FieldEnd::nothing ? 0 : watched.line);
  if (endsLine(field.end)) ++watched.line;
}

inline void watchRecord(void* context, const SeenField* fields) {
  for (int i = 0; i < 3; ++i) watchField(context, fields[i]);
}

// Records that each fill a line: three fields on each line, the last closing it.
inline void watchLines(void* context, std::size_t records, FieldEnd) {
  WatchedLines& watched = *static_cast<WatchedLines*>(context);
  for (std::size_t i = 0; i < records; ++i) {
    watched.lines.insert(watched.lines.end(), 3, watched.line);
    ++watched.line;
  }
}

// The line where the byte at `offset` stands: 1 + the line ends (LF, CR LF, a lone CR)
// before it; 0 for npos.
inline std::uint64_t lineAt(const std::string& bytes, std::size_t offset) {
  if (offset == std::string::npos) return 0;
  std::uint64_t line = 1;
  for (std::size_t i = 0; i < offset; ++i) {
    if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= offset || bytes[i + 1] != '\n'))) ++line;
  }
  return line;
}
