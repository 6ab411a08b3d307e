/*
 * Turns numbers and lists of line numbers into short text for messages: figureText forms the
 * digits, and the code here picks the precision, the grouping and the joining words.
 */
#include "check/FigureText.h"

#include <algorithm>
#include <cmath>

#include "report/NumberToText.h"

std::string shortFigure(double value, int digits) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return figureText(value, digits);
}

std::string ppmFigure(double ppm) {
  // Rounded first and then given 17 digits, so 1234.6 comes out as 1235 and not in exponent form.
  if (std::isfinite(ppm) && std::fabs(ppm) >= 1000) return figureText(std::round(ppm), 17);
  return shortFigure(ppm, 3);
}

std::string countFigure(std::uint64_t count) {
  const std::string digits = std::to_string(count);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left are a multiple of three: 23997 gets one at
    // i = 2.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string linesPhrase(const std::vector<std::uint64_t>& first, std::uint64_t total) {
  constexpr std::size_t mostShown = 5;
  const std::size_t shown = std::min(first.size(), mostShown);
  std::string text = total == 1 ? "line " : "lines ";
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) text += i + 1 == shown && total == shown ? " and " : ", ";
    text += std::to_string(first[i]);
  }
  if (total > shown) text += " and " + countFigure(total - shown) + " more";
  return text;
}
