// The export's signal between its points, as the band-limited resampler sees it: a
// monotone cubic through the points (each slope the weighted harmonic mean of the chords
// beside it, 0 at a turn, so that the signal does not overshoot its points; at a corner the
// straight line's slope), averaged over every cell of
// a uniform grid of decimation::gridFactor cells to an output frame, exactly, by the
// integral of each piece. The average is a box filter whose zeros sit at the multiples of
// the grid rate, which keeps what the grid folds back small. Before the first point and
// after the last the signal holds their values. Points come one by one, in increasing time;
// the averages go to a DecimationChain.
#pragma once

#include <cstdint>

#include "check/DecimationChain.h"

struct TimedFrame {
  double time = 0.0;
  StereoFrame value;
};

// A piece of the cubic between two points, per channel p(s) for s from 0 to 1 across it,
// kept as the coefficients of its integral s * (c0 + s * (c1 + s * (c2 + s * c3))).
struct CubicPiece {
  double startTime = 0.0;
  double endTime = 0.0;
  double integral[2][4] = {};
};

// A point and what its neighbours tell of it, once they are known.
struct Knot {
  TimedFrame point;
  StereoFrame chord;      // the slope of the straight line to the next point
  StereoFrame curvature;  // the change of the chord here, over the two steps beside it
  StereoFrame slope;      // the monotone cubic's slope here
};

struct CellAverages {
  double cellsPerSecond = 0.0;
  double halfCell = 0.0;  // in seconds
  double startTime = 0.0;
  std::uint64_t points = 0;
  Knot knots[8];               // the last points given: point i is knots[i % 8]
  std::uint64_t nextEdge = 1;  // the end of the current cell: edge n lies at (n - 1/2) cells
  StereoFrame partial;         // the current cell's integral so far, in cells times value
};

// Starts the averages of a signal on the grid t0 + j / (gridFactor * rate) for an output at
// `rate`, t0 being the first point's time.
void startCellAverages(CellAverages& cells, double rate);
// Takes the next point; the cells that the pieces known so far complete go to `chain`.
void addCellPoint(CellAverages& cells, DecimationChain& chain, const TimedFrame& point);
// The pieces up to the last point, then the cells after it (holding its value) until the
// chain has given output frame `lastFrame`. Nothing without a point.
void finishCellAverages(CellAverages& cells, DecimationChain& chain, std::uint64_t lastFrame);

// The monotone cubic's slope at the middle of three points (h0, h1 the steps, m0, m1 the
// chords beside it) and at an end point (h0, m0 the step and chord beside it, h1, m1 the
// next ones in).
double innerSlope(double h0, double h1, double m0, double m1);
double endSlope(double h0, double h1, double m0, double m1);
// A corner: the chord changes here by more than kinkRatio times as much as at either
// neighbour. The pieces beside it take the straight line's slope at it, so that a
// piecewise-linear signal (a pulse source) comes out exact.
inline constexpr double kinkRatio = 8.0;
bool isKink(double before, double here, double after);
// The piece between `from` and `to` with those slopes, both channels.
CubicPiece cubicPiece(const TimedFrame& from, const TimedFrame& to, StereoFrame fromSlope,
                      StereoFrame toSlope);
