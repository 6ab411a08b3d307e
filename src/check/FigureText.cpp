#include "check/FigureText.h"

#include <charconv>
#include <cmath>

#include "base/FloatChars.h"

std::string shortFigure(double value, int digits) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char text[48];
  const std::to_chars_result result =
      floatToChars(text, text + sizeof text, value, std::chars_format::general, digits);
  return std::string(text, result.ptr);
}

std::string ppmFigure(double ppm) {
  if (std::isfinite(ppm) && std::fabs(ppm) >= 1000) {
    char text[48];
    const std::to_chars_result result =
        floatToChars(text, text + sizeof text, std::round(ppm), std::chars_format::fixed, 0);
    return std::string(text, result.ptr);
  }
  return shortFigure(ppm, 3);
}
