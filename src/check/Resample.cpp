#include "check/Resample.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "check/CheckTexts.h"
#include "check/ExportLines.h"
#include "check/Step1Reading.h"
#include "input/FieldConversion.h"
#include "report/NumberToText.h"
#include "run/WavHeader.h"

namespace {

// The most frames the converter keeps: a WAV file's 32-bit sizes describe no more.
constexpr double mostFrames = static_cast<double>(mostFramesDescribed);

void appendLine(std::string& out, double time, double left, double right) {
  appendFigure(out, time, 17);
  out += ' ';
  // Each value is printed as the float the converter will store, with enough digits to
  // read back as exactly that float.
  appendFigure(out, static_cast<double>(static_cast<float>(left)), 9);
  out += ' ';
  appendFigure(out, static_cast<double>(static_cast<float>(right)), 9);
  out += '\n';
}

std::string lineText(std::uint64_t line) {
  return "line " + std::to_string(line);
}

// The point a data line gives, or a refusal.
bool pointOf(const ExportLine& line, ResamplePoint& point, std::string& error) {
  const auto time = [&](std::size_t i) { return convertField<double>(line.fields[i]).value; };
  const auto value = [&](std::size_t i) {
    return static_cast<double>(convertField<float>(line.fields[i]).value);
  };
  point.line = line.number;
  switch (line.fieldCount) {
    case 2:
      point = {time(0), value(1), value(1), line.number};
      return true;
    case 3:
      point = {time(0), value(1), value(2), line.number};
      return true;
    case 4:
      if (time(2) != time(0)) {
        error = lineText(line.number) + ": the two time stamps of a four-value line differ";
        return false;
      }
      point = {time(0), value(1), value(3), line.number};
      return true;
    default:
      error = lineText(line.number) + " holds " + std::to_string(line.fieldCount) +
              (line.fieldCount == 1 ? " value" : " values") + "; resampling takes 2, 3 or 4 a line";
      return false;
  }
}

// One pass over the data points of the channel: each checked, then given to `take`.
template <typename Take>
bool forEachPoint(FileChannel& channel, std::string& error, Take take) {
  LineSource source;
  startLineSource(channel, source);
  ExportLine line;
  ResamplePoint previous;
  bool started = false;
  bool ok = true;
  while (ok && nextExportLine(source, line)) {
    if (!isRecordLine(line)) continue;
    ResamplePoint point;
    ok = pointOf(line, point, error);
    if (ok) error = pointRefusal(point, previous, started);
    ok = ok && error.empty();
    if (ok) ok = take(point, error);
    previous = point;
    started = true;
  }
  if (ok && !started) {
    error = "it holds no data line";
    ok = false;
  }
  return ok;
}

// A pass over the file `name`: `pass` on a channel that reads it as the converter does, its
// reading's figures into `figures`.
template <typename Pass>
bool passOver(const ByteString& name, ReadingFigures& figures, std::string& error, Pass pass) {
  ExportReading reading;
  if (!openExportReading(name, reading, true, error)) return false;
  HeldChannel channel(openReadingChannel(reading, systemHasTextMode));
  bool ok = channel.open() && pass(*channel.channel);
  if (!channel.close() && ok) {
    error = checkErrorText(CheckError::readingFailed);
    ok = false;
  }
  figures = closeExportReading(reading);
  // A file cut while it was read: what the pass met tells nothing but that.
  if (const std::string changed = readingsDiffer(figures, figures); !changed.empty()) {
    error = changed;
    return false;
  }
  return ok;
}

double frameTime(const GridWriter& grid, std::uint64_t frame) {
  return grid.startTime + static_cast<double>(frame) / grid.rate;
}

// The last frame of the grid that lies within the points' time.
std::uint64_t lastFrame(const GridWriter& grid) {
  const double span = (grid.lastTime - grid.startTime) * grid.rate;
  std::uint64_t frame = span > 0 ? static_cast<std::uint64_t>(span) : 0;
  while (frameTime(grid, frame + 1) <= grid.lastTime) ++frame;
  while (frame > 0 && frameTime(grid, frame) > grid.lastTime) --frame;
  return frame;
}

// The frames the chain has made, up to the time `until`, as lines; the rest wait.
void writeFrames(GridWriter& grid, double until) {
  std::vector<StereoFrame>& frames = grid.chain.output;
  std::size_t taken = 0;
  for (; taken < frames.size(); ++taken) {
    const double time = frameTime(grid, grid.step);
    if (time > until) break;
    appendLine(grid.text, time, frames[taken].left, frames[taken].right);
    ++grid.step;
    if (grid.text.size() >= outputFlushSize) {
      grid.failed = !grid.write(grid.text);
      grid.text.clear();
      if (grid.failed) return;
    }
  }
  frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(taken));
}

// The chain hands its frames to `grid` as it makes them, however long a piece is.
void drainInto(GridWriter& grid) {
  grid.chain.drainContext = &grid;
  grid.chain.drain = [](DecimationChain&, void* context) {
    GridWriter& writer = *static_cast<GridWriter*>(context);
    writeFrames(writer, writer.lastTime);
    writer.chain.stopped = writer.failed;
  };
}

double fromBits(std::uint64_t bits) {
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint64_t bitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The boundary between `inside` and `outside` (one held, the other not): the held double
// nearest `outside`. Positive doubles are ordered as their bits, and the rates held make
// one interval.
double heldEdge(double inside, double outside) {
  std::uint64_t held = bitsOf(inside);
  std::uint64_t refused = bitsOf(outside);
  while (held + 1 != refused && refused + 1 != held) {
    const std::uint64_t middle =
        held < refused ? held + (refused - held) / 2 : refused + (held - refused) / 2;
    (rateFieldsHold(fromBits(middle)) ? held : refused) = middle;
  }
  return fromBits(held);
}

}  // namespace

void appendFigure(std::string& out, double value, int digits) {
  out += figureText(value, digits);
}

bool rateFieldsHold(double rate) {
  const float derived = static_cast<float>(rate);
  return rate > 0 && std::isfinite(rate) && sampleRateField(derived) > 0 &&
         byteRateField(derived) > 0;
}

const HeldRates& heldRates() {
  static const HeldRates held = [] {
    HeldRates rates;
    rates.lowest = heldEdge(lowestRateField, lowestRateField / 4.0);
    rates.highest = heldEdge(lowestRateField, 4.0 * highestRateField);
    // The lowest edge lies just above 0.5 and the highest above 10^8: 9 digits are 10^-9
    // and units there.
    rates.lowestShown = std::ceil(rates.lowest * 1e9) / 1e9;
    rates.highestShown = std::floor(rates.highest);
    return rates;
  }();
  return held;
}

std::string resampleRefusal(double rate, double firstTime, double lastTime) {
  if (!rateFieldsHold(rate)) {
    return "a WAV file's rate fields cannot hold " + figureText(rate, 9) + " Hz (they hold " +
           figureText(heldRates().lowestShown, 9) + " to " +
           figureText(heldRates().highestShown, 9) + " Hz)";
  }
  const double frames = std::floor((lastTime - firstTime) * rate) + 1;
  if (!(frames <= mostFrames)) {
    return "at " + figureText(rate, 9) + " Hz the " + figureText(lastTime - firstTime, 9) +
           " s of the file give " + figureText(frames, 3) +
           " records, more than a WAV file holds (" + figureText(mostFrames, 10) + ")";
  }
  return {};
}

std::string pointRefusal(const ResamplePoint& point, const ResamplePoint& previous, bool started) {
  if (!std::isfinite(point.time) || !std::isfinite(point.left) || !std::isfinite(point.right)) {
    return lineText(point.line) + " holds a value that is not finite (beyond a float's range?)";
  }
  // Equal stamps are refused as well, because addGridPoint divides by the difference between the
  // two times.
  if (started && !(point.time > previous.time)) {
    return lineText(point.line) + ": the time stamp does not increase (" +
           figureText(previous.time, 17) + " then " + figureText(point.time, 17) + ")";
  }
  return {};
}

void addGridPoint(GridWriter& grid, const ResamplePoint& point) {
  // Once a write has failed nothing more is written, so nothing more is worked out.
  if (grid.failed) return;
  if (!grid.started) {
    grid.started = true;
    grid.startTime = point.time;
    startCellAverages(grid.cells, grid.rate);
  }
  grid.lastTime = point.time;
  drainInto(grid);
  addCellPoint(grid.cells, grid.chain, {point.time, {point.left, point.right}});
  writeFrames(grid, grid.lastTime);
}

bool finishGrid(GridWriter& grid) {
  if (grid.started && !grid.failed) {
    const std::uint64_t last = lastFrame(grid);
    drainInto(grid);
    finishCellAverages(grid.cells, grid.chain, last);
    writeFrames(grid, grid.lastTime);
  }
  grid.failed = grid.failed || !grid.write(grid.text);
  grid.text.clear();
  return !grid.failed;
}

bool checkResampling(FileChannel& channel, double rate, std::string& error) {
  double firstTime = 0.0;
  double lastTime = 0.0;
  bool first = true;
  const bool checked = forEachPoint(channel, error, [&](const ResamplePoint& point, std::string&) {
    if (first) firstTime = point.time;
    first = false;
    lastTime = point.time;
    return true;
  });
  if (!checked) return false;
  error = resampleRefusal(rate, firstTime, lastTime);
  return error.empty();
}

bool writeResampled(FileChannel& channel, double rate, const OutputWriter& write,
                    std::string& error) {
  GridWriter grid;
  grid.rate = rate;
  grid.write = write;
  const bool read = forEachPoint(channel, error, [&](const ResamplePoint& point, std::string&) {
    addGridPoint(grid, point);
    return true;
  });
  if (!read) return false;
  if (!finishGrid(grid)) {
    error = checkErrorText(CheckError::cannotWriteOutput);
    return false;
  }
  return true;
}

bool resampleExport(const ByteString& name, double rate, const OutputWriter& write,
                    std::string& error) {
  // First every line is checked and the output measured; only then is anything written.
  ReadingFigures first;
  ReadingFigures again;
  if (!passOver(name, first, error,
                [&](FileChannel& channel) { return checkResampling(channel, rate, error); }))
    return false;
  const bool written = passOver(name, again, error, [&](FileChannel& channel) {
    return writeResampled(channel, rate, write, error);
  });
  if (const std::string changed = readingsDiffer(first, again); !changed.empty()) {
    error = changed;
    return false;
  }
  return written;
}
