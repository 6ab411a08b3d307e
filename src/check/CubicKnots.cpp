#include "check/CubicKnots.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

int signOf(double x) {
  return (x > 0) - (x < 0);
}

// A slope that the arithmetic could not give (steps so short that a chord overflows) is
// taken as flat; std::isfinite looks at the bits only.
double finiteOr0(double slope) {
  return std::isfinite(slope) ? slope : 0.0;
}

Knot& knot(CubicKnots& knots, std::uint64_t i) {
  return knots.knots[i % std::size(knots.knots)];
}

StereoFrame chordOf(const TimedFrame& a, const TimedFrame& b) {
  const double h = b.time - a.time;
  return {finiteOr0((b.value.left - a.value.left) / h),
          finiteOr0((b.value.right - a.value.right) / h)};
}

// What point i tells once point i + 1 has come: its chord, and of the point before it, its
// curvature and slope.
void learnFromPoint(CubicKnots& knots, std::uint64_t i) {
  Knot& here = knot(knots, i);
  Knot& next = knot(knots, i + 1);
  here.chord = chordOf(here.point, next.point);
  if (i == 0) return;
  Knot& before = knot(knots, i - 1);
  const double h0 = here.point.time - before.point.time;
  const double h1 = next.point.time - here.point.time;
  const StereoFrame& m0 = before.chord;
  const StereoFrame& m1 = here.chord;
  here.curvature = {(m1.left - m0.left) / (h0 + h1), (m1.right - m0.right) / (h0 + h1)};
  here.slope = {innerSlope(h0, h1, m0.left, m1.left), innerSlope(h0, h1, m0.right, m1.right)};
  if (i == 1) {
    before.slope = {endSlope(h0, h1, m0.left, m1.left), endSlope(h0, h1, m0.right, m1.right)};
  }
}

// Whether point i of `points` is a corner, per channel: never the first two or the last two.
struct KinkFlags {
  bool left = false;
  bool right = false;
};
KinkFlags kinkAt(CubicKnots& knots, std::uint64_t i, std::uint64_t points) {
  if (i < 2 || i + 2 >= points) return {};
  const StereoFrame& a = knot(knots, i - 1).curvature;
  const StereoFrame& b = knot(knots, i).curvature;
  const StereoFrame& c = knot(knots, i + 1).curvature;
  return {isKink(a.left, b.left, c.left), isKink(a.right, b.right, c.right)};
}

// The piece from point i to point i + 1 of `points`, its slopes known.
CubicSegment segmentAt(CubicKnots& knots, std::uint64_t i, std::uint64_t points) {
  const Knot& from = knot(knots, i);
  const Knot& to = knot(knots, i + 1);
  const KinkFlags start = kinkAt(knots, i, points);
  const KinkFlags end = kinkAt(knots, i + 1, points);
  return {
      from.point,
      to.point,
      {start.left ? from.chord.left : from.slope.left,
       start.right ? from.chord.right : from.slope.right},
      {end.left ? from.chord.left : to.slope.left, end.right ? from.chord.right : to.slope.right}};
}

}  // namespace

double innerSlope(double h0, double h1, double m0, double m1) {
  if (m0 == 0 || m1 == 0 || signOf(m0) != signOf(m1)) return 0.0;
  const double w0 = 2 * h1 + h0;
  const double w1 = h1 + 2 * h0;
  return finiteOr0((w0 + w1) / (w0 / m0 + w1 / m1));
}

double endSlope(double h0, double h1, double m0, double m1) {
  double slope = ((2 * h0 + h1) * m0 - h0 * m1) / (h0 + h1);
  if (signOf(slope) != signOf(m0)) {
    slope = 0.0;
  } else if (signOf(m0) != signOf(m1) && std::fabs(slope) > 3 * std::fabs(m0)) {
    slope = 3 * m0;
  }
  return finiteOr0(slope);
}

bool isKink(double before, double here, double after) {
  return std::fabs(here) > kinkRatio * std::max(std::fabs(before), std::fabs(after));
}

bool addKnot(CubicKnots& knots, const TimedFrame& point, CubicSegment& segment) {
  const std::uint64_t i = knots.points;
  knot(knots, i) = {point, {}, {}, {}};
  ++knots.points;
  if (i == 0) return false;
  learnFromPoint(knots, i - 1);
  // A piece needs the slopes at its ends and whether they are corners, which takes the
  // chords of two more points on: the piece that ends two points back is known now.
  if (i < 3) return false;
  segment = segmentAt(knots, i - 3, knots.points);
  return true;
}

std::size_t finishKnots(CubicKnots& knots, CubicSegment (&segments)[2]) {
  const std::uint64_t points = knots.points;
  if (points < 2) return 0;
  Knot& end = knot(knots, points - 1);
  if (points == 2) {
    Knot& first = knot(knots, 0);
    first.slope = end.slope = first.chord;
  } else {
    const Knot& before = knot(knots, points - 2);
    const Knot& twoBefore = knot(knots, points - 3);
    const double h1 = end.point.time - before.point.time;
    const double h0 = before.point.time - twoBefore.point.time;
    end.slope = {endSlope(h1, h0, before.chord.left, twoBefore.chord.left),
                 endSlope(h1, h0, before.chord.right, twoBefore.chord.right)};
  }
  std::size_t count = 0;
  for (std::uint64_t i = points >= 3 ? points - 3 : 0; i + 1 < points; ++i)
    segments[count++] = segmentAt(knots, i, points);
  return count;
}
