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
