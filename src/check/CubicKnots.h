// The export's signal between its points, as the resampler and the fidelity estimate see it:
// a monotone cubic through the points (each slope the weighted harmonic mean of the chords
// beside it, 0 at a turn, so that the signal does not overshoot its points), except at a
// corner, where the pieces beside it take the straight line's slope. Points come one by one
// in increasing time; a piece is known once two more points have come.
#pragma once

#include <cstddef>
#include <cstdint>

#include "check/StereoFrame.h"

// A point and what its neighbours tell of it, once they are known.
struct Knot {
  TimedFrame point;
  StereoFrame chord;      // the slope of the straight line to the next point
  StereoFrame curvature;  // the change of the chord here, over the two steps beside it
  StereoFrame slope;      // the monotone cubic's slope here
};

struct CubicKnots {
  std::uint64_t points = 0;
  Knot knots[8];  // the last points given: point i is knots[i % 8]
};

// A piece of the cubic: its ends and the slopes there.
struct CubicSegment {
  TimedFrame from;
  TimedFrame to;
  StereoFrame fromSlope;
  StereoFrame toSlope;
};

// Takes the next point; true, with `segment` set, when that makes a piece known.
bool addKnot(CubicKnots& knots, const TimedFrame& point, CubicSegment& segment);
// The pieces not yet given once the last point has come, in order (none for a single point);
// how many.
std::size_t finishKnots(CubicKnots& knots, CubicSegment (&segments)[2]);

// The monotone cubic's slope at the middle of three points (h0, h1 the steps, m0, m1 the
// chords beside it) and at an end point (h0, m0 the step and chord beside it, h1, m1 the
// next ones in).
double innerSlope(double h0, double h1, double m0, double m1);
double endSlope(double h0, double h1, double m0, double m1);
// A corner: the chord changes here by more than kinkRatio times as much as at either
// neighbour, so that a piecewise-linear signal (a pulse source) comes out straight.
inline constexpr double kinkRatio = 8.0;
bool isKink(double before, double here, double after);
