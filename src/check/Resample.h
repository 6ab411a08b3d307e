// Resampling an export onto a uniform time grid, band-limited: the cure for the adaptive
// steps of a simulator's export, and the way from a finely simulated one to audio without
// the aliases that taking every k-th value folds into the audible band.
#pragma once

#include <cstdint>
#include <string>

#include "base/ByteString.h"
#include "check/CellAverages.h"
#include "check/DecimationChain.h"

// Takes the next bytes of the output; false when they could not be written.
using OutputWriter = bool (*)(ByteView bytes);

struct ResamplePoint {
  double time = 0.0;
  double left = 0.0;
  double right = 0.0;
  std::uint64_t line = 0;
};

// Why `rate` cannot be written for data from `firstTime` to `lastTime`, or nothing: a rate
// the WAV rate field cannot hold, or an output beyond the records a WAV file can hold.
std::string resampleRefusal(double rate, double firstTime, double lastTime);

// Why a point cannot be resampled after `previous` (the first when `started` is false): a
// value that is not finite, or a time stamp that does not increase. Nothing when it can.
std::string pointRefusal(const ResamplePoint& point, const ResamplePoint& previous, bool started);

// Writes the grid t0 + k / rate up to the last point's time: the monotone cubic through the
// points, averaged over cells of 1 / (32 rate) and low-passed (flat to 0.4535 rate, at least
// 120 dB down from 0.5 rate) before it is sampled at the rate. Times with 17 significant
// digits, values with 9, LF line ends. Points come in increasing time, already checked by
// pointRefusal. Memory does not grow with the length.
struct GridWriter {
  double rate = 0.0;
  OutputWriter write = nullptr;
  bool started = false;
  double startTime = 0.0;
  double lastTime = 0.0;
  std::uint64_t step = 0;  // the next frame to write
  CellAverages cells;
  DecimationChain chain;
  std::string text;
  bool failed = false;
};
void addGridPoint(GridWriter& grid, const ResamplePoint& point);
// Writes what is left; false when a write failed.
bool finishGrid(GridWriter& grid);

// Reads the data lines of `name` (2 values: t, v for both channels; 3: t, left, right; 4:
// t, a, t, b with both times equal; lines without numbers are skipped), checks them all and
// the rate, and only then writes the resampled export with `write`. Returns false with
// `error` set when the file cannot be read, a line cannot be resampled, or the rate is
// refused; nothing is written then.
bool resampleExport(const ByteString& name, double rate, OutputWriter write, std::string& error);

// The common audio rate an export whose steps give `stepRate` (beyond what players take) is
// resampled to, with the low-pass: 44100 Hz where the steps are a whole fraction of its
// period (within 0.1 %) and not of 48000 Hz's, else 48000 Hz.
double commonAudioRate(double stepRate);

// The figure texts of the output: "%.*g" of `value`, the same on every system.
void appendFigure(std::string& out, double value, int digits);
