/*
 * Cuts an open channel into lines of fields. A caller opens a source, asks for lines until none is
 * left, then closes it; the source carries the channel, the line count and the cutter's storage
 * from call to call.
 */
#include "check/ExportLines.h"

#include <algorithm>

bool openLineSource(const ByteString& name, LineSource& source, std::string& error) {
  const ChannelOpenResult opened = openFileChannel(name, ChannelMode::input);
  if (opened.error != noRuntimeError) {
    error = opened.error == fileNotFound ? "cannot open it" : "cannot read it";
    return false;
  }
  source.channel = opened.channel;
  source.lines = 0;
  return true;
}

bool nextExportLine(LineSource& source, ExportLine& line) {
  if (atEndOfInput(*source.channel)) return false;
  std::uint64_t count = 0;
  for (;;) {
    FieldEnd end;
    const ByteView text = cutField(*source.channel, source.storage, end);
    if (end == FieldEnd::nothing) break;
    if (count < mostFieldsKept) {
      // The caller's line is reused: its vectors grow only when this line has more fields than
      // they hold, and the resize below drops what a longer earlier line left.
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
  line.fields.resize(std::min<std::uint64_t>(count, mostFieldsKept));
  line.ends.resize(line.fields.size());
  line.number = ++source.lines;
  return true;
}

bool closeLineSource(LineSource& source) {
  const bool closed = closeFileChannel(*source.channel) == noRuntimeError;
  source.channel = nullptr;
  return closed;
}
