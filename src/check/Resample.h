// Resampling an export onto a uniform time grid by linear interpolation, the cure for the
// adaptive steps of exports that did not go through ngspice's linearize.
#pragma once

#include <cstdio>
#include <string>

#include "base/ByteString.h"

// Takes the next bytes of the output; false when they could not be written.
using OutputWriter = bool (*)(ByteView bytes);

// Reads the data lines of `name` (2 values: t, v for both channels; 3: t, left, right; 4:
// t, a, t, b with both times equal; lines without numbers are skipped), and writes with `write`
// the export on the grid t0 + k / rate up to the last time stamp: times with 17 significant
// digits, values with 9, LF line ends. Returns false with `error` set when the file cannot
// be read, a line has another number of values, or the time stamps do not increase.
bool resampleExport(const ByteString& name, double rate, OutputWriter write, std::string& error);
