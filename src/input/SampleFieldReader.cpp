#include "input/SampleFieldReader.h"

#include <array>

#include "input/FieldConversion.h"
#include "input/FixedWidthNumber.h"
#include "input/NumberTextEnd.h"
#include "input/PlainNumber.h"
#include "input/TextToNumber.h"

namespace {

constexpr int endOfInput = -1;

// What a byte means where a field may end. The one rule for closing a field, in the
// buffer and byte by byte, is read from this table.
enum ByteKind : unsigned char {
  otherByte,
  zeroByte,  // the one behind the buffered bytes, or one in the input
  blankByte,
  fieldEndByte,  // comma or line feed
  carriageReturnByte,
};

constexpr std::array<ByteKind, 256> byteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  kinds[0] = zeroByte;
  kinds[' '] = blankByte;
  kinds['\t'] = blankByte;
  kinds[','] = fieldEndByte;
  kinds['\n'] = fieldEndByte;
  kinds['\r'] = carriageReturnByte;
  return kinds;
}();

// Blanks, tabs, commas and line ends end a field that no quote holds open.
bool isSeparator(unsigned char byte) {
  return byteKinds[byte] >= blankByte;
}

bool isBlankOrTab(int byte) {
  return byte != endOfInput && byteKinds[static_cast<unsigned char>(byte)] == blankByte;
}

// After a carriage return: a line feed is consumed with it, any other byte is given back.
FieldEnd finishCarriageReturn(FileChannel& channel) {
  const int next = readChannelByte(channel);
  if (next == '\n') return FieldEnd::carriageReturnLineFeed;
  if (next != endOfInput) giveBackChannelByte(channel);
  return FieldEnd::carriageReturn;
}

// Closes a field that ended on a blank or tab, on the length limit or on end of input,
// with `byte` just read: the blanks after it, then at most one comma or line end, belong
// to its end; any other byte is given back to begin the next field.
FieldEnd closeField(FileChannel& channel, int byte) {
  while (isBlankOrTab(byte)) byte = readChannelByte(channel);
  if (byte == endOfInput) return FieldEnd::endOfInput;
  switch (byteKinds[static_cast<unsigned char>(byte)]) {
    case fieldEndByte:
      return byte == '\n' ? FieldEnd::lineFeed : FieldEnd::comma;
    case carriageReturnByte:
      return finishCarriageReturn(channel);
    default:
      giveBackChannelByte(channel);
      return FieldEnd::nextField;
  }
}

// The general way: byte by byte through the channel, any quote, any buffer boundary.
ByteView cutFieldByteByByte(FileChannel& channel, FieldStorage& storage, FieldEnd& end) {
  int byte = readChannelByte(channel);
  if (byte == endOfInput) {
    end = FieldEnd::nothing;
    return {};
  }
  while (isBlankOrTab(byte)) byte = readChannelByte(channel);
  if (byte == endOfInput) {
    end = FieldEnd::endOfInput;
    return {};
  }

  std::size_t length = 0;
  bool quoted = false;
  for (;;) {
    const ByteKind kind = byteKinds[static_cast<unsigned char>(byte)];
    // A line end closes even a quoted field; a comma or a blank only one no quote holds.
    if (kind == carriageReturnByte || byte == '\n' || (!quoted && kind >= blankByte)) {
      end = closeField(channel, byte);
      break;
    }
    if (byte == '"' && (quoted || length == 0)) {
      quoted = !quoted;
    } else {
      storage.bytes[length++] = static_cast<char>(byte);
    }
    byte = readChannelByte(channel);
    if (length == longestField || byte == endOfInput) {
      end = closeField(channel, byte);
      break;
    }
  }
  return {storage.bytes, length};
}

// Where the buffered bytes of a record being read in place stand: p at the next field (or
// the blanks before it), and whether the byte there was given back by the last close.
struct BufferScan {
  const unsigned char* p;
  const unsigned char* end;
  bool givenBack;
  bool atField = false;  // p is past the blanks: the last field ended where the next begins
  // The last number read took the fixed-width way (or none has been read yet): the next
  // one tries it first. Other layouts so pay for the try once a batch, not once a field.
  bool fixedWidth = true;
};

// The channel's unconsumed bytes, as a scan in place begins on them.
[[gnu::always_inline]] inline BufferScan startScan(const FileChannel& channel) {
  const BufferedInput input = bufferedInput(channel);
  return {input.begin, input.end, input.givenBack};
}

// Closes a field inside the buffered bytes whose text is [start, stop): blanks after it,
// then at most one comma or line end, belong to its end; a byte right after the text
// begins the next field only when the text is as long as a field can be. The zero byte
// behind the buffered bytes stops every loop. Returns false, having changed nothing, when
// the close needs bytes beyond the buffer or the text is not a whole field.
template <bool watch>
[[gnu::always_inline]] inline bool closeFieldInBuffer(BufferScan& scan, const unsigned char* start,
                                                      const unsigned char* stop, FieldEnd& end) {
  const unsigned char* p = stop;
  ByteKind kind = byteKinds[*p];
  if (kind == blankByte) {
    do ++p;
    while (byteKinds[*p] == blankByte);
    kind = byteKinds[*p];
    if (kind == otherByte) {
      // Blanks, then the next field.
      scan.p = p;
      scan.givenBack = true;
      scan.atField = true;
      if constexpr (watch) end = FieldEnd::nextField;
      return true;
    }
  }
  bool givenBack = false;
  bool atField = false;
  if (kind == fieldEndByte) {
    if constexpr (watch) end = *p == '\n' ? FieldEnd::lineFeed : FieldEnd::comma;
    ++p;
  } else if (kind == carriageReturnByte) {
    // The zero byte behind the buffered bytes is never a line feed.
    if (p[1] == '\n') {
      if constexpr (watch) end = FieldEnd::carriageReturnLineFeed;
      p += 2;
    } else {
      if (p + 1 == scan.end) return false;
      if constexpr (watch) end = FieldEnd::carriageReturn;
      givenBack = true;
      ++p;
    }
  } else {
    // A byte right after the text, or a zero byte after blanks: the one at the end of the
    // buffered bytes or one of the input.
    if ((kind == zeroByte && p == scan.end) ||
        (p == stop && static_cast<std::size_t>(stop - start) != longestField)) {
      return false;
    }
    if constexpr (watch) end = FieldEnd::nextField;
    givenBack = true;
    atField = true;
  }
  scan.p = p;
  scan.givenBack = givenBack;
  scan.atField = atField;
  return true;
}

// The usual way: a field that is a plain number, read where it lies in the buffer, up to
// and with whatever closes it. Returns false, having changed nothing but the fixed-width
// latch, for any other field or one that reaches the end of the buffered bytes. Watched,
// `text` and `end` tell the field's text and its close.
template <bool watch>
[[gnu::always_inline]] inline bool scanPlainField(BufferScan& scan, PlainNumber& number,
                                                  ByteView& fieldText, FieldEnd& end) {
  const unsigned char* start = scan.p;
  if (!scan.atField) {
    while (byteKinds[*start] == blankByte) ++start;
  }
  const auto* const text = reinterpret_cast<const char*>(start);
  bool read = false;
  if (scan.fixedWidth) {
    read = scanFixedWidth(text, number);
    scan.fixedWidth = read;
  }
  if (!read && !scanPlainNumber(text, number)) return false;
  const auto* const stop = reinterpret_cast<const unsigned char*>(number.end);
  if (!closeFieldInBuffer<watch>(scan, start, stop, end)) return false;
  if constexpr (watch) fieldText = ByteView(text, static_cast<std::size_t>(stop - start));
  return true;
}

// A field without a leading quote that ends, with whatever closes it, inside the buffered
// bytes. Returns false, having changed nothing, otherwise.
bool cutFieldInBuffer(FileChannel& channel, ByteView& field, FieldEnd& end) {
  BufferScan scan = startScan(channel);
  const unsigned char* start = scan.p;
  while (byteKinds[*start] == blankByte) ++start;
  if (start == scan.end || *start == '"') return false;
  const unsigned char* const longest =
      static_cast<std::size_t>(scan.end - start) > longestField ? start + longestField : scan.end;
  const unsigned char* p = start;
  while (p != longest && !isSeparator(*p)) ++p;
  if (p == scan.end || !closeFieldInBuffer<true>(scan, start, p, end)) return false;
  field = ByteView(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
  consumeBufferedInput(channel, scan.p, scan.givenBack);
  return true;
}

// A time field that only takes part in the run through its extent: cut where it lies, not
// converted. Its text [start, stop) runs up to the first byte below "+" or ","; every byte
// before that one is stored by the rules too, so when a separator closes the text there,
// it is the field's text. Returns false, having changed nothing, for any field that this
// scan cannot decide: one whose text stops at a byte that closes no field (a quote, a zero
// byte, another control byte), one as long as the longest, or one whose close needs bytes
// beyond the buffer.
[[gnu::always_inline]] inline bool cutTimeField(BufferScan& scan, const unsigned char*& start,
                                                const unsigned char*& stop) {
  const unsigned char* first = scan.p;
  if (!scan.atField) {
    while (byteKinds[*first] == blankByte) ++first;
  }
  const unsigned char* const last = nextNumberEnd(first);
  if (static_cast<std::size_t>(last - first) >= longestField) return false;
  FieldEnd unused;
  if (!closeFieldInBuffer<false>(scan, first, last, unused)) return false;
  start = first;
  stop = last;
  return true;
}

// The value of a time field that cutTimeField cut, as the other ways of reading give it.
double cutTimeValue(const unsigned char* start, const unsigned char* stop) {
  PlainNumber number;
  const auto* const text = reinterpret_cast<const char*>(start);
  if (scanPlainNumber(text, number) && number.end == reinterpret_cast<const char*>(stop)) {
    return plainNumber64(number);
  }
  return convertField64(ByteView(text, static_cast<std::size_t>(stop - start)));
}

// Tells the watcher of a field, when there is one.
template <bool watch>
[[gnu::always_inline]] inline void tell(const FieldWatcher* watcher, ByteView text, FieldEnd end,
                                        bool plain, bool number) {
  if constexpr (watch) watcher->seen(watcher->context, SeenField{text, end, plain, number});
}

// A field that is not read in place: its value, and whether a number was read from it.
// Unwatched, only the value is needed.
template <bool watch, typename Number>
Number convertCutField(ByteView field, bool& number) {
  if constexpr (watch) {
    const FieldNumber<Number> converted = convertField<Number>(field);
    number = converted.end != field.data();
    return converted.value;
  } else if constexpr (sizeof(Number) == sizeof(double)) {
    return convertField64(field);
  } else {
    return convertField32(field);
  }
}

template <bool watch>
SampleRecord readRecord(FileChannel& channel, const FieldWatcher* watcher) {
  // As many fields as can be read in place, in one run over the buffer; the rest the
  // general way.
  BufferScan scan = startScan(channel);
  SampleRecord record;
  PlainNumber number;
  ByteView texts[3];
  FieldEnd ends[3] = {};
  int done = 0;
  while (done < 3 && scanPlainField<watch>(scan, number, texts[done], ends[done])) {
    if (done == 0) {
      record.time = plainNumber64(number);
    } else {
      (done == 1 ? record.left : record.right) = plainNumber32(number);
    }
    ++done;
  }
  if (done > 0) {
    consumeBufferedInput(channel, scan.p, scan.givenBack);
    for (int i = 0; i < done; ++i) tell<watch>(watcher, texts[i], ends[i], true, true);
    if (done == 3) return record;
  }
  FieldStorage storage;
  FieldEnd end;
  bool holdsNumber = false;
  if (done < 1) {
    const ByteView field = cutField(channel, storage, end);
    record.time = convertCutField<watch, double>(field, holdsNumber);
    tell<watch>(watcher, field, end, false, holdsNumber);
  }
  if (done < 2) {
    const ByteView field = cutField(channel, storage, end);
    record.left = convertCutField<watch, float>(field, holdsNumber);
    tell<watch>(watcher, field, end, false, holdsNumber);
  }
  const ByteView field = cutField(channel, storage, end);
  record.right = convertCutField<watch, float>(field, holdsNumber);
  tell<watch>(watcher, field, end, false, holdsNumber);
  return record;
}

// Reads records while they lie whole in the buffer as three plain numbers. With cutTimes,
// the time fields are cut, not converted, and only the first and the last record's time
// are set (the others hold 0); a time field that the cut cannot decide ends the batch as a
// field that is not a plain number does.
template <bool watch, bool cutTimes>
std::size_t readRecords(FileChannel& channel, SampleRecord* records, std::size_t most,
                        const FieldWatcher* watcher) {
  BufferScan scan = startScan(channel);
  // Read in binary mode, the input ends where the scan reaches sizeEnd.
  const unsigned char* const sizeEnd = bufferedSizeEnd(channel);
  std::size_t count = 0;
  const unsigned char* firstTime[2] = {};
  const unsigned char* lastTime[2] = {};
  // Watched: the records that each fill a line, not yet told, and how the last one ended.
  const auto seenLines = watch ? watcher->seenLines : nullptr;
  std::size_t lineRun = 0;
  FieldEnd lineRunEnd = FieldEnd::lineFeed;
  bool afterLineOfThree = false;
  while (count < most) {
    // The end-of-input test between records, on the bytes consumed so far.
    if (count > 0 && !scan.givenBack) {
      if (channel.textMode) {
        consumeBufferedInput(channel, scan.p, false);
        if (textModeReadPosition(channel) >= channel.size) break;
      } else if (scan.p >= sizeEnd) {
        break;
      }
    }
    BufferScan next = scan;
    PlainNumber time;
    PlainNumber left;
    PlainNumber right;
    ByteView texts[3];
    FieldEnd ends[3];
    const unsigned char* timeText[2];
    if constexpr (cutTimes) {
      if (!cutTimeField(next, timeText[0], timeText[1])) break;
    } else if (!scanPlainField<watch>(next, time, texts[0], ends[0])) {
      break;
    }
    if (!scanPlainField<watch>(next, left, texts[1], ends[1]) ||
        !scanPlainField<watch>(next, right, texts[2], ends[2])) {
      break;
    }
    if constexpr (cutTimes) {
      if (count == 0) {
        firstTime[0] = timeText[0];
        firstTime[1] = timeText[1];
      }
      lastTime[0] = timeText[0];
      lastTime[1] = timeText[1];
      records[count++] = {0.0, plainNumber32(left), plainNumber32(right)};
    } else {
      records[count++] = {plainNumber64(time), plainNumber32(left), plainNumber32(right)};
    }
    if constexpr (watch) {
      const auto between = [](FieldEnd end) {
        return end == FieldEnd::nextField || end == FieldEnd::comma;
      };
      const bool lineOfThree = between(ends[0]) && between(ends[1]) && endsLine(ends[2]);
      if (lineOfThree && afterLineOfThree && seenLines != nullptr) {
        ++lineRun;
        lineRunEnd = ends[2];
      } else {
        if (lineRun > 0) seenLines(watcher->context, lineRun, lineRunEnd);
        lineRun = 0;
        const SeenField fields[3] = {{texts[0], ends[0], true, true},
                                     {texts[1], ends[1], true, true},
                                     {texts[2], ends[2], true, true}};
        watcher->seenRecord(watcher->context, fields);
      }
      afterLineOfThree = lineOfThree;
    }
    scan = next;
  }
  if constexpr (watch) {
    if (lineRun > 0) seenLines(watcher->context, lineRun, lineRunEnd);
  }
  if (count == 0) {
    // The next record has a field that is not a plain number, or crosses the buffer's end.
    records[0] = readRecord<watch>(channel, watcher);
    return 1;
  }
  if constexpr (cutTimes) {
    // The texts still lie in the buffer: nothing has been read since they were cut.
    records[0].time = cutTimeValue(firstTime[0], firstTime[1]);
    if (count > 1) records[count - 1].time = cutTimeValue(lastTime[0], lastTime[1]);
  }
  consumeBufferedInput(channel, scan.p, scan.givenBack);
  return count;
}

}  // namespace

ByteView cutField(FileChannel& channel, FieldStorage& storage, FieldEnd& end) {
  ByteView field;
  if (cutFieldInBuffer(channel, field, end)) return field;
  return cutFieldByteByByte(channel, storage, end);
}

std::size_t readSampleRecords(FileChannel& channel, SampleRecord* records, std::size_t most) {
  return readRecords<false, false>(channel, records, most, nullptr);
}

std::size_t readWatchedSampleRecords(FileChannel& channel, SampleRecord* records, std::size_t most,
                                     const FieldWatcher& watcher) {
  return readRecords<true, false>(channel, records, most, &watcher);
}

std::size_t readSampleRecordsCutTimes(FileChannel& channel, SampleRecord* records,
                                      std::size_t most) {
  return readRecords<false, true>(channel, records, most, nullptr);
}

SampleRecord readSampleRecord(FileChannel& channel) {
  return readRecord<false>(channel, nullptr);
}
