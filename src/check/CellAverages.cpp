#include "check/CellAverages.h"

#include <algorithm>
#include <cmath>

namespace {

int signOf(double x) {
  return (x > 0) - (x < 0);
}

// A slope that the arithmetic could not give (steps so short that a chord overflows) is
// taken as flat; std::isfinite looks at the bits only.
double finiteOr0(double slope) {
  return std::isfinite(slope) ? slope : 0.0;
}

// Integral of the piece from its start to s, in units of its length, for channel c.
double integralTo(const CubicPiece& piece, int c, double s) {
  const double* k = piece.integral[c];
  return s * (k[0] + s * (k[1] + s * (k[2] + s * k[3])));
}

void pushCell(CellAverages& cells, DecimationChain& chain, StereoFrame value) {
  pushGridFrame(chain, value);
  cells.partial = {};
  ++cells.nextEdge;
}

double edgeTime(const CellAverages& cells) {
  return cells.startTime + static_cast<double>(2 * cells.nextEdge - 1) * cells.halfCell;
}

// The cells that end inside the piece are completed and given to the chain; the part of the
// piece after the last such edge begins the next cell.
void integratePiece(CellAverages& cells, DecimationChain& chain, const CubicPiece& piece) {
  const double span = piece.endTime - piece.startTime;
  const double cellsSpanned = span * cells.cellsPerSecond;
  double before[2] = {0.0, 0.0};
  for (;;) {
    const double edge = edgeTime(cells);
    if (edge > piece.endTime) break;
    const double s = (edge - piece.startTime) / span;
    const double left = integralTo(piece, 0, s);
    const double right = integralTo(piece, 1, s);
    pushCell(cells, chain,
             {cells.partial.left + cellsSpanned * (left - before[0]),
              cells.partial.right + cellsSpanned * (right - before[1])});
    before[0] = left;
    before[1] = right;
  }
  cells.partial.left += cellsSpanned * (integralTo(piece, 0, 1.0) - before[0]);
  cells.partial.right += cellsSpanned * (integralTo(piece, 1, 1.0) - before[1]);
}

Knot& knot(CellAverages& cells, std::uint64_t i) {
  return cells.knots[i % std::size(cells.knots)];
}

StereoFrame chordOf(const TimedFrame& a, const TimedFrame& b) {
  const double h = b.time - a.time;
  return {finiteOr0((b.value.left - a.value.left) / h),
          finiteOr0((b.value.right - a.value.right) / h)};
}

// What point i tells once point i + 1 has come: its chord, and of the point before it, its
// curvature and slope.
void learnFromPoint(CellAverages& cells, std::uint64_t i) {
  Knot& here = knot(cells, i);
  Knot& next = knot(cells, i + 1);
  here.chord = chordOf(here.point, next.point);
  if (i == 0) return;
  Knot& before = knot(cells, i - 1);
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

// Whether point i is a corner, per channel: never the first two or the last two.
struct KinkFlags {
  bool left = false;
  bool right = false;
};
KinkFlags kinkAt(CellAverages& cells, std::uint64_t i, std::uint64_t points) {
  if (i < 2 || i + 2 >= points) return {};
  const StereoFrame& a = knot(cells, i - 1).curvature;
  const StereoFrame& b = knot(cells, i).curvature;
  const StereoFrame& c = knot(cells, i + 1).curvature;
  return {isKink(a.left, b.left, c.left), isKink(a.right, b.right, c.right)};
}

// The piece from point i to point i + 1 of `points`, its slopes known.
void integrateSegment(CellAverages& cells, DecimationChain& chain, std::uint64_t i,
                      std::uint64_t points) {
  const Knot& from = knot(cells, i);
  const Knot& to = knot(cells, i + 1);
  const KinkFlags start = kinkAt(cells, i, points);
  const KinkFlags end = kinkAt(cells, i + 1, points);
  const StereoFrame fromSlope{start.left ? from.chord.left : from.slope.left,
                              start.right ? from.chord.right : from.slope.right};
  const StereoFrame toSlope{end.left ? from.chord.left : to.slope.left,
                            end.right ? from.chord.right : to.slope.right};
  integratePiece(cells, chain, cubicPiece(from.point, to.point, fromSlope, toSlope));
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

CubicPiece cubicPiece(const TimedFrame& from, const TimedFrame& to, StereoFrame fromSlope,
                      StereoFrame toSlope) {
  CubicPiece piece;
  piece.startTime = from.time;
  piece.endTime = to.time;
  const double h = to.time - from.time;
  const double y0[2] = {from.value.left, from.value.right};
  const double y1[2] = {to.value.left, to.value.right};
  const double d0[2] = {fromSlope.left, fromSlope.right};
  const double d1[2] = {toSlope.left, toSlope.right};
  for (int c = 0; c < 2; ++c) {
    // p(s) = y0 + a1 s + a2 s^2 + a3 s^3, the cubic with those values and slopes.
    const double rise = y1[c] - y0[c];
    const double a1 = h * d0[c];
    const double a2 = 3 * rise - 2 * a1 - h * d1[c];
    const double a3 = a1 + h * d1[c] - 2 * rise;
    piece.integral[c][0] = y0[c];
    piece.integral[c][1] = a1 / 2;
    piece.integral[c][2] = a2 / 3;
    piece.integral[c][3] = a3 / 4;
  }
  return piece;
}

void startCellAverages(CellAverages& cells, double rate) {
  cells = {};
  cells.cellsPerSecond = static_cast<double>(decimation::gridFactor) * rate;
  cells.halfCell = 1.0 / (2 * cells.cellsPerSecond);
}

bool isKink(double before, double here, double after) {
  return std::fabs(here) > kinkRatio * std::max(std::fabs(before), std::fabs(after));
}

void addCellPoint(CellAverages& cells, DecimationChain& chain, const TimedFrame& point) {
  const std::uint64_t i = cells.points;
  if (i == 0) {
    cells.startTime = point.time;
    // The half of the first cell before the first point holds its value.
    cells.partial = {point.value.left / 2, point.value.right / 2};
    primeChain(chain, point.value);
  }
  knot(cells, i) = {point, {}, {}, {}};
  ++cells.points;
  if (i == 0) return;
  learnFromPoint(cells, i - 1);
  // A piece needs the slopes at its ends and whether they are corners, which takes the
  // chords of two more points on: the piece that ends two points back is known now.
  if (i >= 3) integrateSegment(cells, chain, i - 3, cells.points);
}

void finishCellAverages(CellAverages& cells, DecimationChain& chain, std::uint64_t lastFrame) {
  const std::uint64_t points = cells.points;
  if (points == 0) return;
  const Knot& end = knot(cells, points - 1);
  if (points == 2) {
    Knot& first = knot(cells, 0);
    first.slope = first.chord;
    knot(cells, 1).slope = first.chord;
  } else if (points >= 3) {
    const Knot& before = knot(cells, points - 2);
    const Knot& twoBefore = knot(cells, points - 3);
    const double h1 = end.point.time - before.point.time;
    const double h0 = before.point.time - twoBefore.point.time;
    knot(cells, points - 1).slope = {endSlope(h1, h0, before.chord.left, twoBefore.chord.left),
                                     endSlope(h1, h0, before.chord.right, twoBefore.chord.right)};
  }
  for (std::uint64_t i = points >= 3 ? points - 3 : 0; i + 1 < points; ++i)
    integrateSegment(cells, chain, i, points);
  // The rest of the cell the last point lies in, then whole cells, hold its value.
  const double rest = (edgeTime(cells) - end.point.time) * cells.cellsPerSecond;
  pushCell(cells, chain,
           {cells.partial.left + rest * end.point.value.left,
            cells.partial.right + rest * end.point.value.right});
  const std::uint64_t cellsNeeded =
      decimation::gridFactor * lastFrame + chainReach() + 1;  // cells 0 .. the last one's reach
  while (cells.nextEdge - 1 < cellsNeeded) pushCell(cells, chain, end.point.value);
  runChain(chain);
}
