// Figures as a person reads them: a few significant digits, not every bit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `value` with at most `digits` significant digits, as printf's %g would show it.
std::string shortFigure(double value, int digits = 7);

// Parts per million: whole numbers from 1000 up, three significant digits below.
std::string ppmFigure(double ppm);

// A count with commas between thousands: "23,997".
std::string countFigure(std::uint64_t count);

// "line 4", or "lines 1, 2, 3, 4 and 5", or "lines 2, 4, 6 and 23,997 more": the first
// few of `total` lines.
std::string linesPhrase(const std::vector<std::uint64_t>& first, std::uint64_t total);
