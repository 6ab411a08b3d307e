#include "input/SampleFieldReader.h"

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

// Where the next field starts in the buffer (after blanks and tabs), and the furthest its
// bytes may reach there: the longest field, or the end of the buffered bytes.
struct FieldSpan {
  const unsigned char* start;
  const unsigned char* longest;
};

FieldSpan fieldSpanInBuffer(const FileChannel& channel) {
  const unsigned char* const end = channel.buffer + channel.filled;
  const unsigned char* start = channel.buffer + channel.cursor;
  while (start != end && (*start == ' ' || *start == '\t')) ++start;
  return {start, static_cast<std::size_t>(end - start) > longestField ? start + longestField : end};
}

// The usual way: a field that is a plain number, read where it lies in the buffer.
// Returns false, having changed nothing, for any other field or one that reaches past the
// buffered bytes.
bool readPlainField(FileChannel& channel, PlainNumber& number) {
  const FieldSpan span = fieldSpanInBuffer(channel);
  if (!readPlainNumber(reinterpret_cast<const char*>(span.start),
                       reinterpret_cast<const char*>(span.longest), number)) {
    return false;
  }
  const auto* const stop = reinterpret_cast<const unsigned char*>(number.end);
  // The field must end here: at a separator, or because it is as long as a field can be.
  if (stop == channel.buffer + channel.filled ||
      (stop != span.start + longestField && !isSeparator(*stop))) {
    return false;
  }
  return closeFieldInBuffer(channel, stop);
}

// A field without a leading quote that ends, with whatever closes it, inside the buffered
// bytes. Returns false, having changed nothing, otherwise.
bool cutFieldInBuffer(FileChannel& channel, ByteView& field) {
  const unsigned char* const end = channel.buffer + channel.filled;
  const FieldSpan span = fieldSpanInBuffer(channel);
  if (span.start == end || *span.start == '"') return false;
  const unsigned char* p = span.start;
  while (p != span.longest && !isSeparator(*p)) ++p;
  if (p == end) return false;
  field =
      ByteView(reinterpret_cast<const char*>(span.start), static_cast<std::size_t>(p - span.start));
  return closeFieldInBuffer(channel, p);
}

}  // namespace

ByteView cutField(FileChannel& channel, FieldStorage& storage) {
  ByteView field;
  if (cutFieldInBuffer(channel, field)) return field;
  return cutFieldByteByByte(channel, storage);
}

SampleRecord readSampleRecord(FileChannel& channel) {
  FieldStorage storage;
  PlainNumber number;
  SampleRecord record;
  record.time = readPlainField(channel, number) ? plainNumber64(number)
                                                : fieldToNumber64(cutField(channel, storage));
  record.left = readPlainField(channel, number) ? plainNumber32(number)
                                                : fieldToNumber32(cutField(channel, storage));
  record.right = readPlainField(channel, number) ? plainNumber32(number)
                                                 : fieldToNumber32(cutField(channel, storage));
  return record;
}
