#include "input/SampleFieldReader.h"

#include <array>

#include "input/FieldConversion.h"
#include "input/PlainNumber.h"
#include "input/TextToNumber.h"

namespace {

constexpr int endOfInput = -1;

bool isBlankOrTab(int byte) {
  return byte == ' ' || byte == '\t';
}

// After a carriage return: a line feed is consumed with it, any other byte is given back.
void finishCarriageReturn(FileChannel& channel) {
  const int next = readChannelByte(channel);
  if (next != '\n' && next != endOfInput) giveBackChannelByte(channel);
}

// Closes a field that ended on a blank or tab, on the length limit or on end of input,
// with `byte` just read.
void closeField(FileChannel& channel, int byte) {
  while (isBlankOrTab(byte)) byte = readChannelByte(channel);
  if (byte == endOfInput || byte == ',' || byte == '\n') return;
  if (byte == '\r') {
    finishCarriageReturn(channel);
    return;
  }
  giveBackChannelByte(channel);
}

// The general way: byte by byte through the channel, any quote, any buffer boundary.
ByteView cutFieldByteByByte(FileChannel& channel, FieldStorage& storage) {
  int byte = readChannelByte(channel);
  while (isBlankOrTab(byte)) byte = readChannelByte(channel);
  if (byte == endOfInput) return {};

  std::size_t length = 0;
  bool quoted = false;
  for (;;) {
    if (byte == '\n') break;
    if (byte == '\r') {
      finishCarriageReturn(channel);
      break;
    }
    if (!quoted && byte == ',') break;
    if (!quoted && isBlankOrTab(byte)) {
      closeField(channel, byte);
      break;
    }
    if (byte == '"' && (quoted || length == 0)) {
      quoted = !quoted;
    } else {
      storage.bytes[length++] = static_cast<char>(byte);
    }
    byte = readChannelByte(channel);
    if (length == longestField || byte == endOfInput) {
      closeField(channel, byte);
      break;
    }
  }
  return {storage.bytes, length};
}

// Closes a field inside the buffered bytes: p is at the byte that ended it, a separator or
// the byte after the longest field. Returns false, having changed nothing, when that needs
// bytes beyond the buffer.
bool closeFieldInBuffer(FileChannel& channel, const unsigned char* p) {
  const unsigned char* const end = channel.buffer + channel.filled;
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  if (p == end) return false;
  bool givenBack = false;
  if (*p == ',' || *p == '\n') {
    ++p;
  } else if (*p == '\r') {
    if (p + 1 == end) return false;
    givenBack = p[1] != '\n';
    p += givenBack ? 1 : 2;
  } else {
    givenBack = true;  // it begins the next field
  }
  channel.cursor = static_cast<std::size_t>(p - channel.buffer);
  channel.pending = givenBack;
  return true;
}

bool isSeparator(unsigned char byte) {
  return byte == ' ' || byte == '\t' || byte == ',' || byte == '\n' || byte == '\r';
}

// What a byte means where a field may end.
enum ByteKind : unsigned char { otherByte, blankByte, fieldEndByte, carriageReturnByte, zeroByte };

constexpr std::array<ByteKind, 256> byteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  kinds[0] = zeroByte;  // the one behind the buffered bytes, or one in the input
  kinds[' '] = blankByte;
  kinds['\t'] = blankByte;
  kinds[','] = fieldEndByte;
  kinds['\n'] = fieldEndByte;
  kinds['\r'] = carriageReturnByte;
  return kinds;
}();

// Where the buffered bytes of a record being read in place stand: p at the next field (or
// the blanks before it), and whether the byte there was given back by the last close.
struct BufferScan {
  const unsigned char* p;
  const unsigned char* end;
  bool givenBack;
  bool atField = false;  // p is past the blanks: the last field ended where the next begins
};

// The usual way: a field that is a plain number, read where it lies in the buffer, up to
// and with whatever closes it. The zero byte behind the buffered bytes stops every loop.
// Returns false, having changed nothing, for any other field or one that reaches the end
// of the buffered bytes.
[[gnu::always_inline]] inline bool scanPlainField(BufferScan& scan, PlainNumber& number) {
  const unsigned char* start = scan.p;
  if (!scan.atField) {
    while (byteKinds[*start] == blankByte) ++start;
  }
  if (!scanPlainNumber(reinterpret_cast<const char*>(start), number)) return false;
  const auto* const stop = reinterpret_cast<const unsigned char*>(number.end);
  // The field ends at a separator, or because it is as long as a field can be; blanks
  // after it, then at most one comma or line end, belong to its end.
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
      return true;
    }
  }
  bool givenBack = false;
  bool atField = false;
  if (kind == fieldEndByte) {
    ++p;
  } else if (kind == carriageReturnByte) {
    // The zero byte behind the buffered bytes is never a line feed.
    if (p[1] == '\n') {
      p += 2;
    } else {
      if (p + 1 == scan.end) return false;
      givenBack = true;
      ++p;
    }
  } else {
    // A byte right after the number, which begins the next field only when the number is as
    // long as a field can be; or a zero byte after blanks, the one at the end of the buffered
    // bytes or one of the input.
    if ((kind == zeroByte && p == scan.end) ||
        (p == stop && static_cast<std::size_t>(stop - start) != longestField)) {
      return false;
    }
    givenBack = true;
    atField = true;
  }
  scan.p = p;
  scan.givenBack = givenBack;
  scan.atField = atField;
  return true;
}

// A field without a leading quote that ends, with whatever closes it, inside the buffered
// bytes. Returns false, having changed nothing, otherwise.
bool cutFieldInBuffer(FileChannel& channel, ByteView& field) {
  const unsigned char* const end = channel.buffer + channel.filled;
  const unsigned char* p = channel.buffer + channel.cursor;
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  if (p == end || *p == '"') return false;
  const unsigned char* const start = p;
  const unsigned char* const longest =
      static_cast<std::size_t>(end - start) > longestField ? start + longestField : end;
  while (p != longest && !isSeparator(*p)) ++p;
  if (p == end) return false;
  field = ByteView(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
  return closeFieldInBuffer(channel, p);
}

}  // namespace

ByteView cutField(FileChannel& channel, FieldStorage& storage) {
  ByteView field;
  if (cutFieldInBuffer(channel, field)) return field;
  return cutFieldByteByByte(channel, storage);
}

std::size_t readSampleRecords(FileChannel& channel, SampleRecord* records, std::size_t most) {
  BufferScan scan{channel.buffer + channel.cursor, channel.buffer + channel.filled,
                  channel.pending};
  // Read in binary mode, the input ends where the bytes consumed reach the size measured at
  // open; beyond the buffered bytes, that is never here.
  const std::uint64_t sizeLeft =
      channel.size > channel.bufferStart ? channel.size - channel.bufferStart : 0;
  const unsigned char* const sizeEnd =
      sizeLeft <= channel.filled ? channel.buffer + sizeLeft : scan.end + 1;
  std::size_t count = 0;
  while (count < most) {
    // The end-of-input test between records, on the bytes consumed so far.
    if (count > 0 && !scan.givenBack) {
      if (channel.textMode) {
        channel.cursor = static_cast<std::size_t>(scan.p - channel.buffer);
        if (textModeReadPosition(channel) >= channel.size) break;
      } else if (scan.p >= sizeEnd) {
        break;
      }
    }
    BufferScan next = scan;
    PlainNumber time;
    PlainNumber left;
    PlainNumber right;
    if (!scanPlainField(next, time) || !scanPlainField(next, left) ||
        !scanPlainField(next, right)) {
      break;
    }
    records[count++] = {plainNumber64(time), plainNumber32(left), plainNumber32(right)};
    scan = next;
  }
  if (count == 0) {
    // The next record has a field that is not a plain number, or crosses the buffer's end.
    records[0] = readSampleRecord(channel);
    return 1;
  }
  channel.cursor = static_cast<std::size_t>(scan.p - channel.buffer);
  channel.pending = scan.givenBack;
  return count;
}

SampleRecord readSampleRecord(FileChannel& channel) {
  // As many fields as can be read in place, in one run over the buffer; the rest the
  // general way.
  BufferScan scan{channel.buffer + channel.cursor, channel.buffer + channel.filled,
                  channel.pending};
  SampleRecord record;
  PlainNumber number;
  int done = 0;
  while (done < 3 && scanPlainField(scan, number)) {
    if (done == 0) {
      record.time = plainNumber64(number);
    } else {
      (done == 1 ? record.left : record.right) = plainNumber32(number);
    }
    ++done;
  }
  if (done > 0) {
    channel.cursor = static_cast<std::size_t>(scan.p - channel.buffer);
    channel.pending = scan.givenBack;
    if (done == 3) return record;
  }
  FieldStorage storage;
  if (done < 1) record.time = convertField64(cutField(channel, storage));
  if (done < 2) record.left = convertField32(cutField(channel, storage));
  record.right = convertField32(cutField(channel, storage));
  return record;
}
