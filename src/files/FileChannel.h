// Numbered file channels: the input text is read and the output bytes are written through
// them, each with its own 8192-byte buffer. Channels live in one fixed table so that a stop
// can write out and close whatever is still open from a signal handler.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "files/RuntimeError.h"
#include "run/ByteString.h"

enum class ChannelMode { input, output };

inline constexpr int firstChannelNumber = 1;
inline constexpr int lastChannelNumber = 255;
inline constexpr int inputChannelNumber = 1;
inline constexpr int outputChannelNumber = 2;
inline constexpr std::size_t channelBufferSize = 8192;

struct FileChannel {
  int number = 0;
  int descriptor = -1;  // -1 while the number is free
  ChannelMode mode = ChannelMode::input;
  // A read or a write failed: data was lost, and the close reports it.
  bool failed = false;
  // Input: the file's length measured at open; output: 0.
  std::uint64_t size = 0;
  // Input: identity of the opened file, to tell whether another name designates it.
  dev_t device = 0;
  ino_t inode = 0;

  // Input: buffer[cursor, filled) holds the bytes not yet consumed; bufferStart is the file
  // offset of buffer[0]. Output: buffer[0, filled) holds the bytes still to be written.
  std::uint64_t bufferStart = 0;
  std::size_t cursor = 0;
  std::size_t filled = 0;
  // Input: buffer[cursor] was read and given back; it is read again next.
  bool pending = false;
  // Input: a read has met the end of the file (or failed, which counts the same).
  bool metEnd = false;
  // The channel's own channelBufferSize bytes, set at open.
  unsigned char* buffer = nullptr;
};

struct ChannelOpenResult {
  RuntimeError error = noRuntimeError;
  FileChannel* channel = nullptr;  // set when error is 0
};

// Opens `name` (up to its first zero byte) as channel 1 for input or channel 2 for output.
// Input: the file is read from its first byte, its size is measured by seeking to its end
// (1 when that fails, as for a pipe); a name the platform refuses or a directory gives 2.
// Output: the file is created (mode 0666 before the umask) or truncated; a refusal gives 2.
// An empty name gives 1. On any error nothing stays open.
ChannelOpenResult openFileChannel(ByteView name, ChannelMode mode);
// The same under an explicit number; a number outside 1..255 or already open gives 1.
ChannelOpenResult openFileChannelNumber(int number, ByteView name, ChannelMode mode);

// Stores `bytes` unchanged after everything written before. Gives 1 when the channel is not
// open for output and 3 when the platform took fewer bytes; the channel then remembers it.
RuntimeError writeFileChannel(FileChannel& channel, ByteView bytes);

// Writes out buffered bytes and closes. Gives 1 when the channel is not open, and 3 when a
// read or a write on it failed at any time. Safe to call from a signal handler.
RuntimeError closeFileChannel(FileChannel& channel);

// The open channel under `number`, or nullptr.
FileChannel* findFileChannel(int number);

// Input: reads the next block into the buffer. Returns false at the end of the file or when
// the read fails; either sets metEnd, a failure also sets failed.
bool refillFileChannel(FileChannel& channel);

// Input: the next byte (0..255), or -1 at end of input.
inline int readChannelByte(FileChannel& channel) {
  channel.pending = false;
  if (channel.cursor == channel.filled && !refillFileChannel(channel)) return -1;
  return channel.buffer[channel.cursor++];
}

// Input: gives back the byte that readChannelByte returned last, so that it is read again.
// REQUIRES: the last read returned a byte and nothing was given back since.
inline void giveBackChannelByte(FileChannel& channel) {
  --channel.cursor;
  channel.pending = true;
}

// Input: how many bytes of the file have been consumed.
inline std::uint64_t channelReadPosition(const FileChannel& channel) {
  return channel.bufferStart + channel.cursor;
}
