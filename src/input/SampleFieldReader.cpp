#include "input/SampleFieldReader.h"

#include <array>

#include "input/TextToNumber.h"

namespace {

constexpr int endOfInput = -1;

// What a byte does to a field when no quote is open.
enum ByteRole : unsigned char { stored, blankOrTab, comma, lineFeed, carriageReturn };

constexpr std::array<ByteRole, 256> makeRoles() {
  std::array<ByteRole, 256> roles{};
  roles[' '] = roles['\t'] = blankOrTab;
  roles[','] = comma;
  roles['\n'] = lineFeed;
  roles['\r'] = carriageReturn;
  return roles;
}
constexpr std::array<ByteRole, 256> roles = makeRoles();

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
// inside the bytes already buffered. Returns false, having changed nothing, otherwise.
bool cutFieldInBuffer(FileChannel& channel, ByteView& field) {
  const unsigned char* const buffer = channel.buffer;
  const unsigned char* const end = buffer + channel.filled;
  const unsigned char* p = buffer + channel.cursor;
  while (p != end && roles[*p] == blankOrTab) ++p;
  if (p == end || *p == '"') return false;

  const unsigned char* const start = p;
  const unsigned char* const limit =
      static_cast<std::size_t>(end - start) > longestField ? start + longestField : end;
  while (p != limit && roles[*p] == stored) ++p;
  if (p == end) return false;
  field = ByteView(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));

  // p now points at the byte that ends the field: a separator, or the byte after the last
  // one that fits.
  bool givenBack = false;
  if (p == limit) {
    while (p != end && roles[*p] == blankOrTab) ++p;
    if (p == end) return false;
    if (roles[*p] == stored) givenBack = true;
  } else if (roles[*p] == blankOrTab) {
    while (p != end && roles[*p] == blankOrTab) ++p;
    if (p == end) return false;
    if (roles[*p] == stored) givenBack = true;
  }
  if (!givenBack) {
    if (roles[*p] == carriageReturn) {
      if (p + 1 == end) return false;
      ++p;
      if (*p == '\n') {
        ++p;
      } else {
        givenBack = true;
      }
    } else {
      ++p;  // a comma or a line feed
    }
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

ByteView cutField(FileChannel& channel, FieldStorage& storage) {
  ByteView field;
  if (cutFieldInBuffer(channel, field)) return field;
  return cutFieldByteByByte(channel, storage);
}

SampleRecord readSampleRecord(FileChannel& channel) {
  FieldStorage storage;
  SampleRecord record;
  record.time = fieldToNumber64(cutField(channel, storage));
  record.left = fieldToNumber32(cutField(channel, storage));
  record.right = fieldToNumber32(cutField(channel, storage));
  return record;
}
