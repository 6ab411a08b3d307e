/*
 * Turns numbers into the short text that messages show. Values that are not finite get fixed words
 * before figureText is called. Counts are grouped from their decimal digits, and linesPhrase uses
 * that grouping for the lines it does not list.
 */
#include "check/FigureText.h"

#include <cmath>

#include "report/NumberToText.h"

std::string shortFigure(double value, int digits) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return figureText(value, digits);
}

std::string ppmFigure(double ppm) {
  if (std::isfinite(ppm) && std::fabs(ppm) >= 1000) return figureText(std::round(ppm), 17);
  return shortFigure(ppm, 3);
}

std::string countFigure(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string grouped;
  // A comma goes in where the digits still to come are a multiple of three: in 23997 at i = 2,
  // with three left.
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string countOf(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string linesPhrase(const std::vector<std::uint64_t>& first, std::uint64_t total) {
  const std::size_t count = std::min(first.size(), mostLinesShown);
  std::string text = total == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < count; ++i) {
    // The last line shown gets " and " only when no "more" part follows.
    if (i > 0) text += i + 1 == count && total == count ? " and " : ", ";
    text += std::to_string(first[i]);
  }
  if (total > count) text += " and " + countFigure(total - count) + " more";
  return text;
}
