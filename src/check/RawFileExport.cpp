/*
 * Copies a run of points from an already scanned plot into output text by reading the file a
 * second time. writeRawExport picks the reader by the header's layout: one stream over whole
 * points, or three sources side by side for a binary fastaccess plot. Both readers hand each point
 * to takePoint, which feeds the grid or appends a line to the text buffer in the shared sink;
 * finish then sends out what is left. The positions come from the earlier scan, so a file that has
 * since become too short ends the export with an error.
 */
#include "check/RawFileExport.h"

#include <vector>

#include "base/FloatChars.h"
#include "check/CheckTexts.h"
#include "check/RawFileData.h"
#include "check/RawFileSource.h"

namespace {

constexpr std::size_t writeSize = outputFlushSize;

// Where the points go: the text lines, or the resampling grid.
struct PointSink {
  const RawExportRequest& request;
  OutputWriter write;
  GridWriter grid;
  std::string text;
  // Once set it stays set, so one lost write fails the whole export at finish.
  bool failed = false;
};

void takePoint(PointSink& sink, std::uint64_t point, double time, double left, double right) {
  if (sink.request.resample) {
    // The grid interpolates between the floats the converter would store, as it does for a
    // text export, so that both give the same lines.
    addGridPoint(sink.grid, {time, static_cast<double>(static_cast<float>(left)),
                             static_cast<double>(static_cast<float>(right)), point + 1});
    return;
  }
  appendShortestDecimal(sink.text, time);
  sink.text += ' ';
  // Marks where the left text begins, so that it can be copied for an equal right channel. In "0.5
  // 1.25 " the start is 4 and the size 9, and 9 - 1 - 4 = 4 characters are copied, without the
  // blank.
  const std::size_t leftStart = sink.text.size();
  appendShortestDecimal(sink.text, left);
  sink.text += ' ';
  if (sink.request.left == sink.request.right) {
    // One vector for both channels: its text once more.
    sink.text.append(sink.text, leftStart, sink.text.size() - 1 - leftStart);
  } else {
    appendShortestDecimal(sink.text, right);
  }
  sink.text += '\n';
  if (sink.text.size() >= writeSize) {
    // After one failure the write is no longer tried, but the text is still cleared, so the buffer
    // stays bounded while the reader runs on to its end.
    sink.failed = sink.failed || !sink.write(sink.text);
    sink.text.clear();
  }
}

bool finish(PointSink& sink) {
  if (sink.request.resample) return finishGrid(sink.grid) && !sink.failed;
  return sink.write(sink.text) && !sink.failed;
}

// A failure can leave the source open, so both callers close their sources whatever this returns.
bool openAt(const ByteString& name, std::uint64_t offset, RawFileSource& source,
            std::string& error) {
  if (!openRawFileSource(name, source, error)) return false;
  if (skipRawBytes(source, offset) != offset) {
    error = "it changed since it was read: it is shorter now";
    return false;
  }
  return true;
}

bool writePoints(const ByteString& name, const RawFileSummary& summary, PointSink& sink,
                 std::string& error) {
  const RawPlotHeader& header = summary.header;
  const RawExportRequest& request = sink.request;
  RawFileSource source;
  bool ok = openAt(name, header.dataOffset, source, error);
  RawPointStream stream;
  if (ok) startRawPointStream(stream, source, header);
  std::vector<double> values(header.variableCount);
  // One past the last point wanted: firstPoint 10 with 5 points gives 15, and points 10 to 14 are
  // written. Points 0 to 9 are read and dropped, since the stream starts at the data's first byte.
  const std::uint64_t end = request.firstPoint + request.points;
  while (ok && stream.read < end) {
    if (nextRawPoint(stream, values.data()) != RawPointOutcome::point) {
      error = "it changed since it was read: the data end sooner now";
      ok = false;
      break;
    }
    // The stream has already counted the point just read, so its index is one less.
    const std::uint64_t point = stream.read - 1;
    if (point >= request.firstPoint)
      takePoint(sink, point, values[0], values[request.left], values[request.right]);
  }
  closeRawFileSource(source);
  return ok;
}

// A fastaccess plot: one reading of the file for each variable written, side by side.
bool writeBlocks(const ByteString& name, const RawFileSummary& summary, PointSink& sink,
                 std::string& error) {
  const RawPlotHeader& header = summary.header;
  const RawExportRequest& request = sink.request;
  const std::size_t variables[3] = {0, request.left, request.right};
  RawFileSource sources[3];
  bool ok = true;
  for (std::size_t i = 0; i < 3 && ok; ++i) {
    // Values of one variable lie next to each other, so the first wanted one is firstPoint widths
    // into the block: for point 100, 400 bytes with 4-byte values and 800 with 8-byte ones.
    const std::uint64_t start = fastaccessBlockOffset(header, variables[i]) +
                                request.firstPoint * rawValueBytes(header, variables[i]);
    ok = openAt(name, start, sources[i], error);
  }
  for (std::uint64_t point = request.firstPoint; ok && point < request.firstPoint + request.points;
       ++point) {
    double values[3];
    for (std::size_t i = 0; i < 3 && ok; ++i)
      values[i] = nextFastaccessValue(sources[i], header, variables[i], ok);
    if (!ok) {
      error = "it changed since it was read: the data end sooner now";
      break;
    }
    takePoint(sink, point, values[0], values[1], values[2]);
  }
  // Covers all three sources, also those not reached because an earlier one failed to open.
  for (RawFileSource& source : sources) closeRawFileSource(source);
  return ok;
}

}  // namespace

void appendShortestDecimal(std::string& out, double value) {
  char text[40];
  out.append(text, shortestFloatChars(text, text + sizeof text, value).ptr);
}

bool writeRawExport(const ByteString& name, const RawFileSummary& summary,
                    const RawExportRequest& request, const OutputWriter& write,
                    std::string& error) {
  PointSink sink{request, write, {}, {}, false};
  sink.grid.rate = request.rate;
  sink.grid.write = write;
  // The flush comes after a line is complete, so the text may pass writeSize by one line. Three
  // numbers of at most 40 characters, two blanks and the line end make 123, which the spare 128
  // hold without reallocating.
  sink.text.reserve(writeSize + 128);
  const bool read = summary.header.fastaccess && summary.header.binary
                        ? writeBlocks(name, summary, sink, error)
                        : writePoints(name, summary, sink, error);
  // Text still in the buffer is dropped here, but lines flushed earlier have already gone out.
  if (!read) return false;
  if (!finish(sink)) {
    error = checkErrorText(CheckError::cannotWriteOutput);
    return false;
  }
  return true;
}
