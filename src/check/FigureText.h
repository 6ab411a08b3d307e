// Figures as a person reads them: a few significant digits, not every bit.
#pragma once

#include <string>

// `value` with at most `digits` significant digits, as printf's %g would show it.
std::string shortFigure(double value, int digits = 7);

// Parts per million: whole numbers from 1000 up, three significant digits below.
std::string ppmFigure(double ppm);
