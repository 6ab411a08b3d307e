/*
 * Boils the three-number lines of an export down to a count and a running digest. lineValuesOf
 * reads field by field, keeps the state of the line it is on, and at the field that closes the
 * line passes a fitting one to addLineValues. Equal digests need the same values in the same order
 * and the same choice about time.
 */
#include "check/LineValues.h"

#include "base/BitCast.h"
#include "check/ExportLines.h"
#include "input/FieldConversion.h"

namespace {

// An order-sensitive digest of 64-bit words.
std::uint64_t mixed(std::uint64_t digest, std::uint64_t word) {
  std::uint64_t z = digest ^ (word + 0x9E3779B97F4A7C15 + (digest << 6) + (digest >> 2));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
  return z ^ (z >> 31);
}

bool closesLine(FieldEnd end) {
  return endsLine(end) || end == FieldEnd::endOfInput;
}

bool between(FieldEnd end) {
  return end == FieldEnd::nextField || end == FieldEnd::comma;
}

}  // namespace

void addLineValues(LineValues& values, bool withTime, double time, float left, float right) {
  ++values.lines;
  // The bits go in, not the number, so 0.0 and -0.0 give different digests.
  if (withTime) values.digest = mixed(values.digest, bitCast<std::uint64_t>(time));
  values.digest = mixed(values.digest, bitCast<std::uint32_t>(left));
  values.digest = mixed(values.digest, bitCast<std::uint32_t>(right));
}

bool lineValuesOf(const ByteString& name, const LineValuesRequest& request, LineValues& values,
                  std::string& error) {
  values = {};
  LineSource source;
  if (!openLineSource(name, source, error)) return false;
  FileChannel& channel = *source.channel;
  // The line being read: its fields so far, and the first three's values and closes.
  std::uint64_t line = 0;
  bool onLine = false;
  std::uint64_t fields = 0;  // of the line, the mark before line 1 aside
  bool numbers = true;
  double time = 0.0;
  float value[2] = {};
  FieldEnd ends[2] = {};
  while (!atEndOfInput(channel)) {
    FieldEnd end;
    ByteView text = cutField(channel, source.storage, end);
    if (end == FieldEnd::nothing) break;
    // Adds 1 only at a line's first field, while onLine is still false.
    line += !onLine;
    const bool mark =
        request.markOnFirstLine && line == 1 && !onLine && text.starts_with("\xEF\xBB\xBF");
    onLine = true;
    if (mark) text.remove_prefix(3);
    // The mark alone, blanks after it, is a field of its own.
    const bool markAlone = mark && text.empty() && end == FieldEnd::nextField;
    if (!markAlone && fields < 3) {
      if (fields == 0) {
        const FieldNumber<double> read = convertField<double>(text);
        time = read.value;
        // An end still at the start of the text means that no number was read.
        numbers = read.end != text.data();
      } else {
        const FieldNumber<float> read = convertField<float>(text);
        value[fields - 1] = read.value;
        numbers = numbers && read.end != text.data();
      }
      if (fields < 2) ends[fields] = end;
    }
    fields += !markAlone;
    if (!closesLine(end)) continue;
    // A fourth field takes the count past 3, so a longer line is left out although its first three
    // values were converted.
    if (fields == 3 && numbers && between(ends[0]) && between(ends[1]) &&
        (!request.counted || request.counted(line))) {
      addLineValues(values, request.withTime, time, value[0], value[1]);
    }
    // numbers needs no reset here, because the next line's first field assigns it anew.
    fields = 0;
    onLine = false;
  }
  if (!closeLineSource(source)) {
    error = "reading it failed";
    return false;
  }
  return true;
}
