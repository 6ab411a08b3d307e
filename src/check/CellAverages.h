// The export's signal as the band-limited resampler sees it (the cubic of CubicKnots.h),
// averaged over every cell of a uniform grid of decimation::gridFactor cells to an output
// frame, exactly, by the integral of each piece. The average is a box filter whose zeros
// sit at the multiples of the grid rate, which keeps what the grid folds back small. Before
// the first point and after the last the signal holds their values. Points come one by one,
// in increasing time; the averages go to a DecimationChain.
#pragma once

#include <cstdint>

#include "check/CubicKnots.h"
#include "check/DecimationChain.h"

// A piece of the cubic between two points, per channel p(s) for s from 0 to 1 across it,
// kept as the coefficients of its integral s * (c0 + s * (c1 + s * (c2 + s * c3))).
struct CubicPiece {
  double startTime = 0.0;
  double endTime = 0.0;
  double integral[2][4] = {};
};

struct CellAverages {
  double cellsPerSecond = 0.0;
  double halfCell = 0.0;  // in seconds
  double startTime = 0.0;
  CubicKnots knots;
  TimedFrame last;             // the last point given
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

// The piece of a segment, both channels.
CubicPiece cubicPiece(const CubicSegment& segment);
