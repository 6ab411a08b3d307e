#include "check/RawFileData.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>

#include "base/BitCast.h"
#include "input/FieldConversion.h"

namespace {

// The longest ASCII value taken as a number; the simulators write 10 to 25 characters.
constexpr std::size_t longestAsciiValue = 64;

// Built byte by byte from the highest down, so the host's byte order and the alignment of the
// address don't matter. The bytes 00 00 00 00 00 00 F0 3F give 0x3FF0000000000000, which is 1.0.
std::uint64_t loadLittle64(const unsigned char* at) {
  std::uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = bits << 8 | at[i];
  return bits;
}

std::uint32_t loadLittle32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

std::uint64_t loadBig64(const unsigned char* at) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | at[i];
  return bits;
}

std::uint32_t loadBig32(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[3]) | static_cast<std::uint32_t>(at[2]) << 8 |
         static_cast<std::uint32_t>(at[1]) << 16 | static_cast<std::uint32_t>(at[0]) << 24;
}

double loadValue(const unsigned char* at, std::uint64_t bytes, bool bigEndian) {
  if (bytes == 4)
    return static_cast<double>(bitCast<float>(bigEndian ? loadBig32(at) : loadLittle32(at)));
  return bitCast<double>(bigEndian ? loadBig64(at) : loadLittle64(at));
}

// How many of the `count` times from `at` (each `stride` bytes apart) read in one byte
// order look like a transient's: finite, of a size a simulated time has, and increasing
// (or, in a stepped plot, starting again).
std::size_t plausibleTimes(const RawPlotHeader& header, const unsigned char* at, std::size_t stride,
                           std::size_t count, bool bigEndian) {
  double previous = 0.0;
  for (std::size_t i = 0; i < count; ++i, at += stride) {
    double time = loadValue(at, 8, bigEndian);
    if (header.ltspice) time = std::fabs(time);
    const double size = std::fabs(time);
    if (!std::isfinite(time) || (time != 0 && (size < 1e-30 || size > 1e12))) return i;
    if (i > 0 && !(time > previous) && !(header.stepped && time < previous)) return i;
    previous = time;
  }
  return count;
}

// How many values beside the `count` times from `at` (each point `stride` bytes) read in
// one byte order are of a size a circuit's quantities have.
std::size_t plausibleValues(const RawPlotHeader& header, const unsigned char* at,
                            std::size_t stride, std::size_t count, bool bigEndian) {
  std::size_t plausible = 0;
  const std::uint64_t bytes = rawValueBytes(header, 1);
  for (std::size_t i = 0; i < count; ++i, at += stride) {
    const unsigned char* value = at + rawValueBytes(header, 0);
    for (std::size_t v = 1; v < header.variableCount; ++v, value += bytes) {
      const double size = std::fabs(loadValue(value, bytes, bigEndian));
      plausible += size == 0 || (size >= 1e-30 && size <= 1e30);
    }
  }
  return plausible;
}

bool isBlankByte(unsigned c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// A word that the end of the data cuts off still comes back as a token; end means that no
// character was found.
enum class TokenOutcome { token, end, tooLong };

// The next blank-separated word of ASCII data (UTF-16LE when the header is); `open` when
// the file ends right after it, so that it may have been cut.
TokenOutcome nextToken(RawFileSource& source, bool utf16, char* token, std::size_t& length,
                       bool& open) {
  const std::size_t width = utf16 ? 2 : 1;
  length = 0;
  open = false;
  for (;;) {
    if (fillRawFileSource(source, width) < width) {
      open = true;
      return length ? TokenOutcome::token : TokenOutcome::end;
    }
    const unsigned char* at = source.buffer.data() + source.at;
    const unsigned code = utf16 ? at[0] | (static_cast<unsigned>(at[1]) << 8) : at[0];
    if (isBlankByte(code)) {
      if (length > 0) return TokenOutcome::token;
      takeRawBytes(source, width);
      continue;
    }
    if (length == longestAsciiValue) return TokenOutcome::tooLong;
    token[length++] = code < 0x80 ? static_cast<char>(code) : '?';
    takeRawBytes(source, width);
  }
}

bool isIndex(ByteView text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Whether the word is one a simulator writes for a value that is not finite: nan, inf,
// infinity, nan(...), and 1.#INF, 1.#IND, 1.#QNAN and the like, with a sign or none.
bool nonFiniteWord(ByteView text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (lower.starts_with('-') || lower.starts_with('+')) lower.erase(0, 1);
  if (lower == "nan" || lower == "inf" || lower == "infinity") return true;
  if (lower.starts_with("nan(") && lower.ends_with(')')) return true;
  if (!lower.starts_with("1.#") || lower.size() == 3) return false;
  return std::all_of(lower.begin() + 3, lower.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); });
}

// The value of an ASCII data word: the whole word a number as the converter reads it
// ("1.5d-3" included), NaN for the words a simulator writes for values that are not
// finite; false for anything else ("1.2.3", "1e", "--1"), which a simulator never writes.
bool asciiValue(ByteView text, bool complex, double& value) {
  // A complex value is "real,imaginary"; its real part stands for it.
  if (complex) text = text.substr(0, text.find(','));
  const FieldNumber<double> read = convertField<double>(text);
  if (!text.empty() && read.end == text.data() + text.size()) {
    value = read.value;
    return true;
  }
  if (nonFiniteWord(text)) {
    value = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  return false;
}

RawPointOutcome nextAsciiPoint(RawPointStream& stream, double* values) {
  const RawPlotHeader& header = *stream.header;
  char token[longestAsciiValue];
  std::size_t length = 0;
  bool open = false;
  TokenOutcome outcome = nextToken(*stream.source, header.utf16, token, length, open);
  if (outcome == TokenOutcome::end) return RawPointOutcome::ended;
  if (outcome == TokenOutcome::tooLong || !isIndex(ByteView(token, length))) {
    // Not a point's index: the data end here (perhaps the next plot's header).
    return RawPointOutcome::ended;
  }
  for (std::uint64_t v = 0; v < header.variableCount; ++v) {
    outcome = nextToken(*stream.source, header.utf16, token, length, open);
    if (outcome == TokenOutcome::end) return RawPointOutcome::ended;
    // The last word of a file that ends without a line end may be cut, unless the header
    // counts this point as its last.
    if (open && stream.read + 1 != header.pointCount) return RawPointOutcome::ended;
    if (outcome == TokenOutcome::tooLong ||
        !asciiValue(ByteView(token, length), header.complex, values[v])) {
      const std::string shown(token, length);
      stream.error = "point " + std::to_string(stream.read + 1) + ": the value of " +
                     shownRawText(header.variables[v].vectorName) + " is not a number (" +
                     shownRawText(shown) + (outcome == TokenOutcome::tooLong ? "..." : "") + ")";
      return RawPointOutcome::bad;
    }
  }
  if (header.ltspice) values[0] = std::fabs(values[0]);
  ++stream.read;
  return RawPointOutcome::point;
}

}  // namespace

std::uint64_t completeBinaryPoints(const RawPlotHeader& header, std::uint64_t fileSize) {
  const std::uint64_t available = fileSize > header.dataOffset ? fileSize - header.dataOffset : 0;
  if (!header.fastaccess) {
    const std::uint64_t row = rawPointBytes(header);
    const std::uint64_t whole = row == 0 ? 0 : available / row;
    return header.pointsUnknown ? whole : std::min(header.pointCount, whole);
  }
  // Without a count the blocks cannot be told apart.
  if (header.pointsUnknown) return 0;
  const std::size_t last = header.variableCount - 1;
  const std::uint64_t start = fastaccessBlockOffset(header, last) - header.dataOffset;
  if (available <= start) return 0;
  return std::min(header.pointCount, (available - start) / rawValueBytes(header, last));
}

// The offset counts from the start of the file. With 1000 points, an 8-byte time and 4-byte
// values, variable 3 starts 8000 + 2 * 4000 = 16000 bytes after the data offset. Variables after
// the first all take the size of variable 1.
std::uint64_t fastaccessBlockOffset(const RawPlotHeader& header, std::size_t variable) {
  // Each block holds every point's value of one variable; the header's counts were checked
  // to give sizes that fit.
  std::uint64_t offset = header.dataOffset;
  if (variable > 0) {
    offset += header.pointCount * rawValueBytes(header, 0);
    offset +=
        static_cast<std::uint64_t>(variable - 1) * header.pointCount * rawValueBytes(header, 1);
  }
  return offset;
}

RawByteOrder dataByteOrder(RawFileSource& source, const RawPlotHeader& header) {
  // LTspice runs only on little-endian machines.
  if (!header.binary || header.complex || header.ltspice) return RawByteOrder::little;
  constexpr std::size_t sampled = 64;
  const std::size_t stride =
      header.fastaccess ? 8 : static_cast<std::size_t>(rawPointBytes(header));
  if (source.buffer.size() < 2 * stride) source.buffer.resize(2 * stride);
  const std::size_t ready = fillRawFileSource(source, sampled * stride);
  std::size_t count = std::min(ready / stride, sampled);
  if (!header.pointsUnknown)
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, header.pointCount));
  const unsigned char* at = source.buffer.data() + source.at;
  const std::size_t big = plausibleTimes(header, at, stride, count, true);
  const std::size_t little = plausibleTimes(header, at, stride, count, false);
  if (big != little) return big > little ? RawByteOrder::big : RawByteOrder::little;
  if (little < count) return RawByteOrder::little;  // broken either way: the usual reading
  bool sameBothWays = true;
  for (std::size_t i = 0; i < count && sameBothWays; ++i)
    sameBothWays = loadBig64(at + i * stride) == loadLittle64(at + i * stride);
  if (!sameBothWays) return RawByteOrder::unknown;
  // Times such as 0 read the same either way; the values then tell, where they stand beside.
  if (header.fastaccess) return RawByteOrder::little;
  const std::size_t bigValues = plausibleValues(header, at, stride, count, true);
  const std::size_t littleValues = plausibleValues(header, at, stride, count, false);
  if (bigValues != littleValues)
    return bigValues > littleValues ? RawByteOrder::big : RawByteOrder::little;
  const std::size_t row = static_cast<std::size_t>(rawPointBytes(header));
  const std::size_t bytes = static_cast<std::size_t>(rawValueBytes(header, 1));
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t offset = 8; offset < row; offset += bytes) {
      const unsigned char* value = at + i * stride + offset;
      if (!std::equal(value, value + bytes / 2, std::reverse_iterator(value + bytes)))
        return RawByteOrder::unknown;
    }
  }
  return RawByteOrder::little;
}

void startRawPointStream(RawPointStream& stream, RawFileSource& source,
                         const RawPlotHeader& header) {
  stream = {};
  stream.source = &source;
  stream.header = &header;
  if (header.binary) {
    stream.limit = completeBinaryPoints(header, source.size);
  } else {
    stream.limit =
        header.pointsUnknown ? std::numeric_limits<std::uint64_t>::max() : header.pointCount;
  }
  const std::uint64_t row = rawPointBytes(header);
  if (source.buffer.size() < row) source.buffer.resize(static_cast<std::size_t>(row));
}

RawPointOutcome nextRawPoint(RawPointStream& stream, double* values) {
  if (stream.read >= stream.limit) return RawPointOutcome::ended;
  const RawPlotHeader& header = *stream.header;
  if (!header.binary) return nextAsciiPoint(stream, values);
  RawFileSource& source = *stream.source;
  const std::size_t row = static_cast<std::size_t>(rawPointBytes(header));
  if (fillRawFileSource(source, row) < row) return RawPointOutcome::ended;
  const unsigned char* at = source.buffer.data() + source.at;
  const std::uint64_t timeBytes = rawValueBytes(header, 0);
  const bool big = header.bigEndian;
  values[0] = loadValue(at, timeBytes, big);
  if (header.ltspice) values[0] = std::fabs(values[0]);
  at += timeBytes;
  const std::uint64_t valueBytes = rawValueBytes(header, 1);
  const std::size_t count = static_cast<std::size_t>(header.variableCount);
  if (big) {
    for (std::size_t v = 1; v < count; ++v, at += valueBytes)
      values[v] = loadValue(at, valueBytes, true);
  } else if (valueBytes == 4) {
    for (std::size_t v = 1; v < count; ++v, at += 4)
      values[v] = static_cast<double>(bitCast<float>(loadLittle32(at)));
  } else {
    for (std::size_t v = 1; v < count; ++v, at += 8) values[v] = bitCast<double>(loadLittle64(at));
  }
  takeRawBytes(source, row);
  ++stream.read;
  return RawPointOutcome::point;
}

double nextFastaccessValue(RawFileSource& source, const RawPlotHeader& header, std::size_t variable,
                           bool& whole) {
  const std::uint64_t bytes = rawValueBytes(header, variable);
  whole = fillRawFileSource(source, bytes) == bytes;
  if (!whole) return 0.0;
  double value = loadValue(source.buffer.data() + source.at, bytes, header.bigEndian);
  if (variable == 0 && header.ltspice) value = std::fabs(value);
  takeRawBytes(source, bytes);
  return value;
}

std::size_t nextFastaccessValues(RawFileSource& source, const RawPlotHeader& header,
                                 std::size_t variable, double* values, std::size_t most) {
  const std::size_t bytes = static_cast<std::size_t>(rawValueBytes(header, variable));
  const std::size_t ready = fillRawFileSource(source, source.buffer.size());
  const std::size_t count = std::min(most, ready / bytes);
  const unsigned char* at = source.buffer.data() + source.at;
  for (std::size_t i = 0; i < count; ++i, at += bytes)
    values[i] = loadValue(at, bytes, header.bigEndian);
  if (variable == 0 && header.ltspice) {
    for (std::size_t i = 0; i < count; ++i) values[i] = std::fabs(values[i]);
  }
  takeRawBytes(source, count * bytes);
  return count;
}

bool skipRawPlotData(RawFileSource& source, const RawPlotHeader& header) {
  if (header.binary) {
    // Rows and blocks hold the same values in a different order, so one product serves both
    // layouts.
    const std::uint64_t bytes = header.pointCount * rawPointBytes(header);
    return skipRawBytes(source, bytes) == bytes;
  }
  // ASCII data have no fixed size, so the points must be read to find where they end.
  RawPointStream stream;
  startRawPointStream(stream, source, header);
  std::vector<double> values(header.variableCount);
  while (nextRawPoint(stream, values.data()) == RawPointOutcome::point) {
  }
  // After the header's count of points the source stands just behind the last value. An early end
  // or a bad value leaves the count lower and gives false.
  return stream.read == header.pointCount;
}

bool rawPlotFollows(RawFileSource& source) {
  const std::size_t ready = fillRawFileSource(source, source.buffer.size());
  std::string start;
  for (std::size_t i = 0; i < ready && start.size() < 6; ++i) {
    const unsigned char c = source.buffer[source.at + i];
    // Blanks, a byte-order mark and the zero bytes of UTF-16 come before a header's title.
    if (c == 0 || c == 0xEF || c == 0xBB || c == 0xBF || c == 0xFF || c == 0xFE ||
        (start.empty() && isBlankByte(c)))
      continue;
    start += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  return start == "title:";
}

RawDataRest measureRawDataRest(RawFileSource& source, const RawPlotHeader& header) {
  RawDataRest rest;
  if (header.binary) {
    const std::uint64_t row = rawPointBytes(header);
    const std::uint64_t bytes = skipRawBytes(source, std::numeric_limits<std::uint64_t>::max());
    rest.points = bytes / row;
    rest.bytes = bytes % row;
    return rest;
  }
  RawPlotHeader unbounded = header;
  unbounded.pointCount = 0;
  unbounded.pointsUnknown = true;
  RawPointStream stream;
  startRawPointStream(stream, source, unbounded);
  std::vector<double> values(header.variableCount);
  while (nextRawPoint(stream, values.data()) == RawPointOutcome::point) {
  }
  rest.points = stream.read;
  return rest;
}
