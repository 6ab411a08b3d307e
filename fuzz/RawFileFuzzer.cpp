// Arbitrary bytes as a rawfile: headers that lie about their counts, data cut anywhere,
// layouts mixed. The reader must neither read past what it was given nor crash, and its
// memory must not follow the counts the header claims.
//
// The same bytes also choose known points and a layout to write them in (binary in either
// byte order, ASCII, LTspice's UTF-16 header, 4-byte values and fastaccess; without a count,
// with a count smaller than the data, cut anywhere): the reader must give back exactly the
// complete points written, or refuse by name a byte order that it cannot tell.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MemoryFile.h"
#include "base/BitCast.h"
#include "check/RawFileExport.h"
#include "check/RawFileReport.h"
#include "check/RawFileScan.h"
#include "check/RawFileWriting.h"

namespace {

std::uint64_t written = 0;

bool countBytes(ByteView bytes) {
  written += bytes.size();
  return true;
}

// Any bytes, described (the fidelity of the default vectors' last run measured) and
// exported, with and without resampling.
void readArbitraryBytes(const std::uint8_t* data, std::size_t size) {
  const std::string name = memoryFileWith(data, size);
  const RawFidelityChoice fidelity;
  for (const std::uint64_t plot : {std::uint64_t{0}, std::uint64_t{2}}) {
    const RawFileSummary summary = scanRawFile(name, plot, &fidelity);
    if (!summary.readable || summary.runs.empty()) continue;
    written = rawFileReportJson(name, summary, rawFileAdvice(name, summary, {}, 0, 0)).size();
    // Every complete point needs at least one byte of the input.
    if (summary.completePoints > size) __builtin_trap();
    const std::size_t last = summary.header.variables.size() - 1;
    for (const bool resample : {false, true}) {
      const RawRun& run = summary.runs.back();
      RawExportRequest request;
      request.left = last;
      request.right = last > 1 ? 1 : last;
      request.firstPoint = run.firstPoint;
      request.points = run.points;
      // Resampled only onto a short grid: a lying time stamp may span years.
      request.resample = resample && run.backwardPoint == noRawPoint &&
                         (run.endTime - run.startTime) * 1000.0 <= 1e4 &&
                         resampleRefusal(1000.0, run.startTime, run.endTime).empty();
      request.rate = 1000.0;
      std::string error;
      written = 0;
      writeRawExport(name, summary, request, countBytes, error);
    }
  }
}

// The input's bytes one by one, zeros once they are used up.
struct ByteFeed {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t next() { return at < size ? data[at++] : 0; }
  std::uint64_t next64() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | next();
    return bits;
  }
};

// A double of a size a circuit's quantity has (2^-60 to 2^60, or 0), any mantissa and sign.
double quantity(ByteFeed& feed, int lowest = -60, int highest = 60) {
  const std::uint64_t bits = feed.next64();
  if ((bits & 0xF) == 0) return 0.0;
  const std::uint64_t exponent = static_cast<std::uint64_t>(
      1023 + lowest + static_cast<int>((bits >> 4) % (highest - lowest + 1)));
  const std::uint64_t sign = bits >> 63;
  return bitCast<double>(sign << 63 | exponent << 52 |
                         (bits >> 11 & ((std::uint64_t{1} << 52) - 1)));
}

struct Layout {
  bool ascii = false;
  bool bigEndian = false;
  bool ltspice = false;  // UTF-16LE header; 4-byte values unless doubleFlag
  bool doubleFlag = false;
  bool fastaccess = false;
  bool uncounted = false;   // No. Points: 0
  bool cut = false;         // the data end anywhere
  bool countShort = false;  // No. Points smaller than the points written
  std::size_t variables = 2;
  std::size_t points = 1;
};

Layout layoutFrom(ByteFeed& feed) {
  const std::uint8_t flags = feed.next();
  Layout layout;
  layout.ascii = flags & 1;
  layout.ltspice = flags & 4;
  layout.bigEndian = (flags & 2) && !layout.ascii && !layout.ltspice;
  layout.doubleFlag = flags & 8;
  layout.fastaccess = (flags & 16) && layout.ltspice && !layout.ascii;
  layout.uncounted = (flags & 32) && !layout.fastaccess;
  layout.cut = (flags & 64) && !layout.fastaccess;
  layout.countShort = (flags & 128) && !layout.fastaccess && !layout.uncounted;
  layout.variables = 2 + feed.next() % 4;
  layout.points = 1 + feed.next() % 160;
  return layout;
}

// A rawfile of known points and the points a reader must take from it.
struct KnownFile {
  std::string bytes;
  std::vector<std::vector<double>> expected;  // time, then the variables, as stored
  std::uint64_t beyondCount = 0;              // whole points after the header's count
  bool beyondKnown = false;                   // beyondCount is known: the data are not cut
};

void appendValue(std::string& out, double value, bool floatValue, bool bigEndian) {
  std::string bytes;
  if (floatValue) {
    appendLittleFloat(bytes, static_cast<float>(value));
  } else {
    appendLittleDouble(bytes, value);
  }
  out.append(bigEndian ? std::string(bytes.rbegin(), bytes.rend()) : bytes);
}

KnownFile knownFile(ByteFeed& feed, const Layout& layout) {
  std::vector<std::string> names = {"time\ttime"};
  for (std::size_t v = 1; v < layout.variables; ++v)
    names.push_back("v(" + std::to_string(v % 3) + ")\tvoltage");  // some names twice
  const bool floats = layout.ltspice && !layout.doubleFlag;
  // Times from 0 in steps of 2^-40 to 2^-5 s; LTspice's with their sign bit set now and then.
  std::vector<std::vector<double>> rows;
  std::vector<bool> negative;
  double time = 0;
  for (std::size_t p = 0; p < layout.points; ++p) {
    std::vector<double> row = {time};
    for (std::size_t v = 1; v < layout.variables; ++v) {
      const double value = quantity(feed);
      row.push_back(floats ? static_cast<double>(static_cast<float>(value)) : value);
    }
    rows.push_back(row);
    negative.push_back(layout.ltspice && (feed.next() & 1));
    time += std::fabs(quantity(feed, -40, -5)) + 0x1p-40;
  }
  const std::uint64_t counted = layout.uncounted ? 0
                                : layout.countShort && layout.points > 1
                                    ? 1 + feed.next() % (layout.points - 1)
                                    : layout.points;
  std::string flags = "real";
  if (layout.doubleFlag) flags += " double";
  if (layout.fastaccess) flags += " fastaccess";
  std::string header = rawHeader("Transient Analysis", flags, counted, names, !layout.ascii,
                                 layout.ltspice ? "LTspice XVII" : "");
  KnownFile file;
  file.bytes = layout.ltspice ? utf16(header) : header;
  std::string data;
  // Where each point's bytes end (ASCII: its last value, before the line end), and where an
  // ASCII point's last value begins.
  std::vector<std::size_t> pointEnds;
  std::vector<std::size_t> lastValueStarts;
  const auto storedTime = [&](std::size_t p) { return negative[p] ? -rows[p][0] : rows[p][0]; };
  if (layout.ascii) {
    for (std::size_t p = 0; p < rows.size(); ++p) {
      std::string text = " " + std::to_string(p);
      for (std::size_t v = 0; v < rows[p].size(); ++v) {
        char number[40];
        std::snprintf(number, sizeof number, "%.17g", v == 0 ? storedTime(p) : rows[p][v]);
        text += v == 0 ? "\t" : "\n\t";
        if (v + 1 == rows[p].size())
          lastValueStarts.push_back(data.size() + (layout.ltspice ? 2 : 1) * text.size());
        text += number;
      }
      data += layout.ltspice ? utf16(text) : text;
      pointEnds.push_back(data.size());
      data += layout.ltspice ? utf16("\n\n") : "\n\n";
    }
  } else if (layout.fastaccess) {
    for (std::size_t p = 0; p < rows.size(); ++p)
      appendValue(data, storedTime(p), false, layout.bigEndian);
    for (std::size_t v = 1; v < layout.variables; ++v) {
      for (const auto& row : rows) appendValue(data, row[v], floats, layout.bigEndian);
    }
  } else {
    for (std::size_t p = 0; p < rows.size(); ++p) {
      appendValue(data, storedTime(p), false, layout.bigEndian);
      for (std::size_t v = 1; v < layout.variables; ++v)
        appendValue(data, rows[p][v], floats, layout.bigEndian);
      pointEnds.push_back(data.size());
    }
  }
  std::size_t kept =
      layout.cut ? static_cast<std::size_t>(feed.next64() % (data.size() + 1)) : data.size();
  // A cut within the last value of the point the header counts as its last leaves a
  // shorter number that no reader can tell from a whole one: cut after it instead.
  if (layout.ascii && counted > 0 && kept > lastValueStarts[counted - 1] &&
      kept < pointEnds[counted - 1])
    kept = pointEnds[counted - 1];
  file.bytes += data.substr(0, kept);
  file.beyondKnown = !layout.cut;
  // The complete points: those whose bytes (an ASCII point's with its line end, unless the
  // header counts it as its last) are all there, up to the header's count.
  const std::size_t lineEnd = layout.ltspice ? 2 : 1;
  std::size_t complete = 0;
  while (complete < rows.size()) {
    std::size_t needed = layout.fastaccess ? 0 : pointEnds[complete];
    if (layout.ascii && complete + 1 != counted) needed += lineEnd;
    if (needed > kept) break;
    ++complete;
  }
  const std::size_t taken = layout.uncounted ? complete : std::min<std::size_t>(complete, counted);
  if (!layout.uncounted && complete > counted) file.beyondCount = complete - counted;
  file.expected.assign(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(taken));
  return file;
}

std::string exported;

bool keepBytes(ByteView bytes) {
  exported.append(bytes);
  return true;
}

bool sameBits(double a, double b) {
  return bitCast<std::uint64_t>(a) == bitCast<std::uint64_t>(b);
}

// Known points written in the layout the input chooses, read back exactly.
void readKnownPoints(const std::uint8_t* data, std::size_t size) {
  ByteFeed feed{data, size};
  const Layout layout = layoutFrom(feed);
  const KnownFile file = knownFile(feed, layout);
  const std::string name =
      memoryFileWith(reinterpret_cast<const std::uint8_t*>(file.bytes.data()), file.bytes.size());
  const RawFileSummary summary = scanRawFile(name, 0);
  if (!summary.readable) {
    // Only a byte order that the first points do not tell may be refused.
    if (!layout.ascii && summary.error.find("byte order") != std::string::npos) return;
    std::fprintf(stderr, "refused: %s\n", summary.error.c_str());
    __builtin_trap();
  }
  if (summary.completePoints != file.expected.size()) {
    std::fprintf(stderr, "%llu complete points, %zu written whole\n",
                 static_cast<unsigned long long>(summary.completePoints), file.expected.size());
    __builtin_trap();
  }
  if (file.beyondKnown && summary.pointsBeyondCount != file.beyondCount) __builtin_trap();
  if (file.expected.empty()) return;
  if (summary.runs.size() != 1 || summary.runs[0].backwardPoint != noRawPoint) __builtin_trap();
  RawExportRequest request;
  request.left = layout.variables - 1;
  request.right = 1;
  request.points = summary.completePoints;
  std::string error;
  exported.clear();
  if (!writeRawExport(name, summary, request, keepBytes, error)) __builtin_trap();
  // The export's decimals read back by the C library, against the points written.
  const char* at = exported.c_str();
  for (const auto& row : file.expected) {
    for (const double value : {row[0], row[request.left], row[request.right]}) {
      char* end = nullptr;
      const double read = std::strtod(at, &end);
      if (end == at || !sameBits(read, value)) {
        std::fprintf(stderr, "read %.17g for %.17g\n", read, value);
        __builtin_trap();
      }
      at = end;
    }
  }
  if (*at != '\n' || at[1] != '\0') __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  readArbitraryBytes(data, size);
  readKnownPoints(data, size);
  return 0;
}
