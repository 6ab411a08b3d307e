#include "check/Resample.h"

#include <charconv>
#include <cmath>

#include "base/FloatChars.h"
#include "check/LineView.h"

namespace {

struct Point {
  double time;
  double left;
  double right;
};

// "%.*g" of `value`, the same on every system.
void appendNumber(std::string& out, double value, int digits) {
  char text[40];
  const std::to_chars_result result =
      floatToChars(text, text + sizeof text, value, std::chars_format::general, digits);
  out.append(text, result.ptr);
}

void appendLine(std::string& out, double time, double left, double right) {
  appendNumber(out, time, 17);
  out += ' ';
  // Each value is printed as the float the converter will store, with enough digits to
  // read back as exactly that float.
  appendNumber(out, static_cast<double>(static_cast<float>(left)), 9);
  out += ' ';
  appendNumber(out, static_cast<double>(static_cast<float>(right)), 9);
  out += '\n';
}

bool pointOf(const ExportLine& line, Point& point, std::string& error) {
  switch (line.fieldCount) {
    case 2:
      point = {line.time, line.values[0], line.values[0]};
      return true;
    case 3:
      point = {line.time, line.values[0], line.values[1]};
      return true;
    case 4:
      if (line.thirdTime != line.time) {
        error = "line " + std::to_string(line.number) +
                ": the two time stamps of a four-value line differ";
        return false;
      }
      point = {line.time, line.values[0], line.values[2]};
      return true;
    default:
      error = "line " + std::to_string(line.number) + " holds " + std::to_string(line.fieldCount) +
              " values; resampling takes 2, 3 or 4 a line";
      return false;
  }
}

}  // namespace

bool resampleExport(const ByteString& name, double rate, OutputWriter write, std::string& error) {
  LineReader reader(name);
  if (!reader.opened()) {
    error = "cannot open it";
    return false;
  }
  ExportLine line;
  bool started = false;
  Point previous{};
  double startTime = 0.0;
  std::uint64_t k = 0;
  std::string text;
  bool ok = true;
  while (ok && reader.next(line)) {
    if (!line.hasNumber) continue;
    Point point;
    if (!pointOf(line, point, error)) {
      ok = false;
      break;
    }
    if (!std::isfinite(point.time)) {
      error = "line " + std::to_string(line.number) + ": the time stamp is not finite";
      ok = false;
      break;
    }
    if (!started) {
      started = true;
      startTime = point.time;
      previous = point;
      appendLine(text, point.time, point.left, point.right);
      k = 1;
      continue;
    }
    if (!(point.time > previous.time)) {
      std::string times;
      appendNumber(times, previous.time, 17);
      times += " then ";
      appendNumber(times, point.time, 17);
      error = "line " + std::to_string(line.number) + ": the time stamp does not increase (" +
              times + ")";
      ok = false;
      break;
    }
    for (;;) {
      const double time = startTime + static_cast<double>(k) / rate;
      if (time > point.time) break;
      const double share = (time - previous.time) / (point.time - previous.time);
      appendLine(text, time, previous.left + (point.left - previous.left) * share,
                 previous.right + (point.right - previous.right) * share);
      ++k;
    }
    previous = point;
    if (text.size() >= 1 << 16) {
      ok = write(text);
      if (!ok) error = "cannot write the output";
      text.clear();
    }
  }
  if (ok && reader.failed()) {
    error = "reading it failed";
    ok = false;
  }
  if (ok && !started) {
    error = "it holds no data line";
    ok = false;
  }
  if (ok && !write(text)) {
    error = "cannot write the output";
    ok = false;
  }
  return ok;
}
