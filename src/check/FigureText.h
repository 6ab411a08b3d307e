// Figures as a person reads them: a few significant digits, not every bit; counts, and the
// lines a problem names (the first few of them, and how many in all).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// A problem shows this many of its lines; the rest are counted.
inline constexpr std::size_t mostLinesShown = 5;

// Line numbers, the first `mostLinesKept` of them, and how many in all.
inline constexpr std::size_t mostLinesKept = 1000;
struct LineList {
  std::vector<std::uint64_t> lines;
  std::uint64_t total = 0;
  void add(std::uint64_t line) {
    if (lines.size() < mostLinesKept) lines.push_back(line);
    ++total;
  }
  bool empty() const { return total == 0; }
  // Every line is listed, none only counted.
  bool complete() const { return total == lines.size(); }
  bool operator==(const LineList&) const = default;
};

// The lines a problem shows: the first mostLinesShown.
inline std::vector<std::uint64_t> shown(const LineList& list) {
  const std::size_t count = std::min(list.lines.size(), mostLinesShown);
  return {list.lines.begin(), list.lines.begin() + static_cast<std::ptrdiff_t>(count)};
}

// `value` with at most `digits` significant digits, as printf's %g would show it.
std::string shortFigure(double value, int digits = 7);

// Parts per million: whole numbers from 1000 up, three significant digits below.
std::string ppmFigure(double ppm);

// A count with commas between thousands: "23,997".
std::string countFigure(std::uint64_t count);

// "1 value", "3 values".
std::string countOf(std::uint64_t n, const char* one, const char* many);

// "line 4", or "lines 1, 2, 3, 4 and 5", or "lines 2, 4, 6 and 23,997 more": the first
// few of `total` lines.
std::string linesPhrase(const std::vector<std::uint64_t>& first, std::uint64_t total);
inline std::string linesPhrase(const LineList& list) {
  return linesPhrase(list.lines, list.total);
}
