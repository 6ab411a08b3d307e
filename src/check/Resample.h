// Resampling an export onto a uniform time grid, band-limited: the cure for the adaptive
// steps of a simulator's export, and the way from a finely simulated one to audio without
// the aliases that taking every k-th value folds into the audible band.
#pragma once

#include <cstdint>
#include <string>

#include "base/ByteString.h"
#include "check/CellAverages.h"
#include "check/CheckOutput.h"
#include "check/DecimationChain.h"
#include "files/FileChannel.h"

struct ResamplePoint {
  double time = 0.0;
  double left = 0.0;
  double right = 0.0;
  std::uint64_t line = 0;
};

// Whether a WAV file's rate fields (the sample rate and the byte rate, each of a rate taken
// as a float) hold `rate`.
bool rateFieldsHold(double rate);

// The rates rateFieldsHold takes: one interval, its exact edges, and the edges as a message
// gives them (9 significant digits, rounded inwards, so that each is held itself).
struct HeldRates {
  double lowest = 0.0;
  double highest = 0.0;
  double lowestShown = 0.0;
  double highestShown = 0.0;
};
const HeldRates& heldRates();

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

// The first of the two passes over an export to be resampled: every data line of `channel`
// (2 values: t, v for both channels; 3: t, left, right; 4: t, a, t, b with both times
// equal; lines that hold no record are skipped) checked, and then the rate for the span of
// its times. False with `error` set when a line cannot be resampled or the rate is refused.
bool checkResampling(FileChannel& channel, double rate, std::string& error);

// The second pass: the resampled export of the data lines of `channel` written with
// `write`. False with `error` set when a write failed.
bool writeResampled(FileChannel& channel, double rate, const OutputWriter& write,
                    std::string& error);

// Both passes over the file `name`, each its own reading of it: nothing is written unless the
// first finds every line and the rate good, and the second must read what the first read.
// False with `error` set when the file cannot be read, a line or the rate is refused (nothing
// written then), a write failed, or the file changed between the readings.
bool resampleExport(const ByteString& name, double rate, const OutputWriter& write,
                    std::string& error);

// The figure texts of the output: "%.*g" of `value`, the same on every system.
void appendFigure(std::string& out, double value, int digits);
