// The data of one rawfile plot, streamed: point by point (binary or ASCII), or, for
// LTspice's fastaccess layout where the values are stored variable by variable, one
// variable's values in point order. Nothing is held beyond the reading buffer.
#pragma once

#include <cstdint>
#include <string>

#include "check/RawFileHeader.h"
#include "check/RawFileSource.h"

// How many points of the plot the file's bytes hold whole, for a binary plot whose data
// begin at header.dataOffset of a file of `fileSize` bytes (for fastaccess: the values of
// the last variable's block that are there, since a point needs one of every block).
std::uint64_t completeBinaryPoints(const RawPlotHeader& header, std::uint64_t fileSize);

enum class RawByteOrder { little, big, unknown };

// The byte order of the binary values of the plot whose data begin at the source's
// position: the one in which the first times look like a transient's (finite, of a
// simulated time's size, increasing) for longer; where they read the same either way (0),
// the one in which more values beside them are of a circuit's sizes; `unknown` when both
// readings look as likely and differ. LTspice's are little-endian. Nothing is taken from
// the source.
RawByteOrder dataByteOrder(RawFileSource& source, const RawPlotHeader& header);

// The file position where `variable`'s values begin in a fastaccess plot.
std::uint64_t fastaccessBlockOffset(const RawPlotHeader& header, std::size_t variable);

enum class RawPointOutcome { point, ended, bad };

// Point by point through a plot that is not fastaccess, from the data's first byte.
struct RawPointStream {
  RawFileSource* source = nullptr;
  const RawPlotHeader* header = nullptr;
  std::uint64_t read = 0;   // points read so far
  std::uint64_t limit = 0;  // binary: the points the bytes hold; ASCII: the header's count
  std::string error;        // set with `bad`
};

// Starts `stream` on `source`, which stands at the header's end.
void startRawPointStream(RawPointStream& stream, RawFileSource& source,
                         const RawPlotHeader& header);

// Reads the next point's values, one for each variable, into `values`: a 4-byte float
// widened, a double as it is, an ASCII decimal read as the converter reads a time, LTspice's
// time as its absolute value. `ended` when no further point is whole (the header's count
// reached, the bytes or text at an end); `bad` with stream.error set for ASCII text that is
// no number where one belongs.
RawPointOutcome nextRawPoint(RawPointStream& stream, double* values);

// One variable's values of a fastaccess plot, in point order; the source is positioned
// at the variable's block by the caller.
double nextFastaccessValue(RawFileSource& source, const RawPlotHeader& header, std::size_t variable,
                           bool& whole);

// Up to `most` values of one variable of a fastaccess plot into `values`, as many as the
// buffer holds whole; 0 at the end of the file.
std::size_t nextFastaccessValues(RawFileSource& source, const RawPlotHeader& header,
                                 std::size_t variable, double* values, std::size_t most);

// Passes over the data of a plot (skipping a binary plot's bytes, reading an ASCII plot's
// numbers), so that the source stands where the next plot may begin. False when the data
// end first.
bool skipRawPlotData(RawFileSource& source, const RawPlotHeader& header);

// Whether the bytes at the source's position begin another plot's header (blanks before it
// passed over). Nothing is taken from the source.
bool rawPlotFollows(RawFileSource& source);

// What the file holds after a plot's points where no further plot follows: binary data's
// whole points in the plot's layout and the bytes beyond them; ASCII data's points.
struct RawDataRest {
  std::uint64_t points = 0;
  std::uint64_t bytes = 0;
};
RawDataRest measureRawDataRest(RawFileSource& source, const RawPlotHeader& header);
