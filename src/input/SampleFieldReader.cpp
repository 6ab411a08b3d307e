#include "input/SampleFieldReader.h"

#include "input/ByteClasses.h"
#include "input/FastFieldConversion.h"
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

// The common way: a field without a leading quote that ends, with whatever closes it,
// inside the bytes already buffered. Returns false, having changed nothing, otherwise. On
// success `classes` holds the byte classes of the field's bytes ORed together.
bool cutFieldInBuffer(FileChannel& channel, ByteView& field, unsigned& classes) {
  const unsigned char* const buffer = channel.buffer;
  const unsigned char* const end = buffer + channel.filled;
  const unsigned char* p = buffer + channel.cursor;
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  if (p == end || *p == '"') return false;

  const unsigned char* const start = p;
  const unsigned char* const limit =
      static_cast<std::size_t>(end - start) > longestField ? start + longestField : end;
  unsigned seen = 0;
  while (p != limit) {
    const unsigned byteClass = byteClasses[*p];
    if (byteClass == separatorByte) break;
    seen |= byteClass;
    ++p;
  }
  if (p == end) return false;
  field = ByteView(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
  classes = seen;

  // p is at the byte that ends the field: a separator, or the byte after the last one that
  // fits. Blanks and tabs after the field are skipped and the byte behind them decides.
  while (p != end && (*p == ' ' || *p == '\t')) ++p;
  if (p == end) return false;
  bool givenBack = false;
  if (*p == ',' || *p == '\n') {
    ++p;
  } else if (*p == '\r') {
    if (p + 1 == end) return false;
    p += p[1] == '\n' ? 2 : 1;
    givenBack = p[-1] != '\n';
  } else {
    givenBack = true;  // it begins the next field
  }
  channel.cursor = static_cast<std::size_t>(p - buffer);
  channel.pending = givenBack;
  return true;
}

}  // namespace

bool atEndOfInput(const FileChannel& channel) {
  if (channel.descriptor < 0) return true;
  if (channel.pending) return false;
  if (channel.metEnd) return true;
  return channelReadPosition(channel) >= channel.size;
}

CutField cutField(FileChannel& channel, FieldStorage& storage) {
  CutField cut;
  if (cutFieldInBuffer(channel, cut.text, cut.classes)) return cut;
  cut.text = cutFieldByteByByte(channel, storage);
  cut.classes = otherByte;  // unknown: the general conversion decides
  return cut;
}

SampleRecord readSampleRecord(FileChannel& channel) {
  FieldStorage storage;
  SampleRecord record;
  CutField cut = cutField(channel, storage);
  record.time = fieldToNumber64(cut.text, cut.classes);
  cut = cutField(channel, storage);
  record.left = fieldToNumber32(cut.text, cut.classes);
  cut = cutField(channel, storage);
  record.right = fieldToNumber32(cut.text, cut.classes);
  return record;
}
