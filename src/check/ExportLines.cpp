/*
 * Cuts input into lines of fields, taking one field at a time from a channel until one closes the
 * line or the input. A single line in memory goes the same way: cutLine opens a channel over its
 * bytes, fed by lineBytes, and reads one line.
 */
#include "check/ExportLines.h"

#include <algorithm>
#include <cstring>

#include "check/NumberText.h"
#include "check/Step1Reading.h"

namespace {

struct LineBytes {
  ByteView bytes;
  std::size_t given = 0;
};

SourceRead lineBytes(void* context, unsigned char* buffer, std::size_t capacity) {
  LineBytes& line = *static_cast<LineBytes*>(context);
  const std::size_t count = std::min(capacity, line.bytes.size() - line.given);
  std::memcpy(buffer, line.bytes.data() + line.given, count);
  line.given += count;
  return {count, line.given == line.bytes.size(), false};
}

}  // namespace

bool isRecordLine(const ExportLine& line) {
  return line.fieldCount > 0 && readsAsNumber(line.fields[0]);
}

void startLineSource(FileChannel& channel, LineSource& source) {
  source.channel = &channel;
  source.lines = 0;
}

bool nextExportLine(LineSource& source, ExportLine& line) {
  if (atEndOfInput(*source.channel)) return false;
  std::uint64_t count = 0;
  for (;;) {
    FieldEnd end;
    const ByteView text = cutField(*source.channel, source.storage, end);
    if (end == FieldEnd::nothing) break;
    if (count < mostFieldsKept) {
      // Slots left from the previous line are overwritten, so the vectors grow only when this line
      // needs more.
      if (count == line.fields.size()) {
        line.fields.emplace_back();
        line.ends.emplace_back();
      }
      line.fields[count].assign(text);
      line.ends[count] = end;
    }
    ++count;
    if (endsLine(end) || end == FieldEnd::endOfInput) break;
  }
  if (count == 0) return false;
  line.fieldCount = count;
  // Drops leftovers of a longer previous line: 3 fields after 8 leave 3, while 10 fields leave 8
  // with fieldCount 10.
  line.fields.resize(std::min<std::uint64_t>(count, mostFieldsKept));
  line.ends.resize(line.fields.size());
  line.number = ++source.lines;
  return true;
}

void cutLine(ByteView bytes, ExportLine& line) {
  // Cleared first, so a channel that does not open leaves a line isRecordLine rejects.
  line.fieldCount = 0;
  line.fields.clear();
  line.ends.clear();
  LineBytes given{bytes};
  HeldChannel channel(openCheckChannel(lineBytes, &given, bytes.size(), false));
  if (!channel.open()) return;
  LineSource source;
  startLineSource(*channel.channel, source);
  const std::uint64_t number = line.number;
  nextExportLine(source, line);
  line.number = number;
}
