#include "check/CellAverages.h"

namespace {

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
    if (edge > piece.endTime || chain.stopped) break;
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

}  // namespace

CubicPiece cubicPiece(const CubicSegment& segment) {
  const TimedFrame& from = segment.from;
  const TimedFrame& to = segment.to;
  CubicPiece piece;
  piece.startTime = from.time;
  piece.endTime = to.time;
  const double h = to.time - from.time;
  const double y0[2] = {from.value.left, from.value.right};
  const double y1[2] = {to.value.left, to.value.right};
  const double d0[2] = {segment.fromSlope.left, segment.fromSlope.right};
  const double d1[2] = {segment.toSlope.left, segment.toSlope.right};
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

void addCellPoint(CellAverages& cells, DecimationChain& chain, const TimedFrame& point) {
  if (cells.knots.points == 0) {
    cells.startTime = point.time;
    // The half of the first cell before the first point holds its value.
    cells.partial = {point.value.left / 2, point.value.right / 2};
    primeChain(chain, point.value);
  }
  cells.last = point;
  CubicSegment segment;
  if (addKnot(cells.knots, point, segment)) integratePiece(cells, chain, cubicPiece(segment));
}

void finishCellAverages(CellAverages& cells, DecimationChain& chain, std::uint64_t lastFrame) {
  if (cells.knots.points == 0) return;
  CubicSegment segments[2];
  const std::size_t count = finishKnots(cells.knots, segments);
  for (std::size_t i = 0; i < count; ++i) integratePiece(cells, chain, cubicPiece(segments[i]));
  // The rest of the cell the last point lies in, then whole cells, hold its value.
  const TimedFrame& end = cells.last;
  const double rest = (edgeTime(cells) - end.time) * cells.cellsPerSecond;
  pushCell(
      cells, chain,
      {cells.partial.left + rest * end.value.left, cells.partial.right + rest * end.value.right});
  const std::uint64_t cellsNeeded =
      decimation::gridFactor * lastFrame + chainReach() + 1;  // cells 0 .. the last one's reach
  while (cells.nextEdge - 1 < cellsNeeded && !chain.stopped) pushCell(cells, chain, end.value);
  runChain(chain);
}
