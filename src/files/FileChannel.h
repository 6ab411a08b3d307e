// Numbered file channels: the input text is read and the output bytes are written through
// them, each with its own 8192-byte buffer, made when a channel is first opened under its
// number. Channels live in one fixed table so that a stop can write out and close whatever
// is still open from a signal handler.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/ByteString.h"
#include "base/RuntimeError.h"
#include "base/ScanPadding.h"
#include "platform/Platform.h"

enum class ChannelMode { input, output };

inline constexpr int firstChannelNumber = 1;
inline constexpr int lastChannelNumber = 255;
inline constexpr int inputChannelNumber = 1;
inline constexpr int outputChannelNumber = 2;
inline constexpr std::size_t channelBufferSize = 8192;

// Where the bytes of a channel that reads no file come from (openSourceChannel): up to
// `capacity` bytes into `buffer`, fewer at any time.
struct SourceRead {
  std::size_t count = 0;  // 0 with `last` or `failed`: nothing more comes
  bool last = false;      // no byte comes after these
  bool failed = false;
};
using ChannelSource = SourceRead (*)(void* context, unsigned char* buffer, std::size_t capacity);

// The size of a source whose length is learnt only when its last bytes come.
inline constexpr std::uint64_t unknownSourceSize = ~std::uint64_t{0};

// A channel's number is its place in the channel table.
struct FileChannel {
  SystemFile file = noSystemFile;  // noSystemFile while the number is free
  ChannelMode mode = ChannelMode::input;
  // A read or a write failed: data was lost, and the close reports it.
  bool failed = false;
  // Input: the file's length measured at open; output: 0.
  std::uint64_t size = 0;
  // Input: identity of the opened file, to tell whether another name designates it.
  FileIdentity identity;

  // Input: buffer[cursor, filled) holds the bytes not yet consumed; bufferStart is the file
  // offset of the first byte behind buffer[0]. Output: buffer[written, filled) holds the
  // bytes still to be written.
  std::uint64_t bufferStart = 0;
  std::size_t cursor = 0;
  std::size_t filled = 0;
  std::size_t written = 0;
  // Input: buffer[cursor] was read and given back; it is read again next.
  bool pending = false;
  // Input: a read has met the end of the file (or failed, which counts the same).
  bool metEnd = false;
  // The channel's own channelBufferSize bytes and scanPadding more, set at open. Input:
  // buffer[filled] is always a zero byte.
  unsigned char* buffer = nullptr;

  // Input read in text mode: the buffer holds translated bytes, pairIndices[0, pairs) the
  // buffer index of each LF that stands for a CR LF pair of the file.
  bool textMode = false;
  bool heldCarriageReturn = false;  // the file's next byte is a CR not yet in the buffer
  bool endMark = false;             // a 0x1A byte ended the data
  std::size_t pairs = 0;
  std::uint16_t* pairIndices = nullptr;

  // Input from a source instead of a file: what it has given, and whether it has ended.
  ChannelSource source = nullptr;
  void* sourceContext = nullptr;
  std::uint64_t sourceGiven = 0;
  bool sourceEnded = false;
};

struct ChannelOpenResult {
  RuntimeError error = noRuntimeError;
  FileChannel* channel = nullptr;  // set when error is 0
};

// Opens `name` (up to its first zero byte) as channel 1 for input or channel 2 for output.
// Input: the file is read from its first byte, in text mode where the system has one; its
// size is taken at open, and a file without an end to take it from (a pipe, a terminal)
// gives 1; a name the system refuses, or a directory, gives 2. Output: the file is created
// (mode 0666 before the umask on POSIX) or truncated; a refusal gives 2. An empty name
// gives 1. On any error nothing stays open. When the memory for the buffer of the number's
// first channel cannot be had, the process ends with the out-of-memory stop.
ChannelOpenResult openFileChannel(ByteView name, ChannelMode mode);
// The same under an explicit number, and with text-mode input chosen by the caller; a
// number outside 1..255 or already open gives 1.
ChannelOpenResult openFileChannelNumber(int number, ByteView name, ChannelMode mode,
                                        bool textMode = systemHasTextMode);

// Opens channel `number` for input from `source` rather than a file: its bytes are read as
// a file's would be, in text mode as `textMode` says, up to `size` of them (the size a file
// has at open), or, with unknownSourceSize, up to the read that says it is the last, whose
// first is made at once. Closing the channel closes nothing else. A number outside 1..255
// or already open gives 1; memory for the channel's buffer that cannot be had gives 4 (this
// open leaves the stop to its caller).
ChannelOpenResult openSourceChannel(int number, ChannelSource source, void* context,
                                    std::uint64_t size, bool textMode);

// Stores `bytes` unchanged after everything written before. Gives 1 when the channel is not
// open for output and 3 when the platform took fewer bytes; the channel then remembers it.
RuntimeError writeFileChannel(FileChannel& channel, ByteView bytes);

// Writes out buffered bytes and closes. Gives 1 when the channel is not open, and 3 when a
// read or a write on it failed at any time, or when closing an output reports lost data.
// Safe to call from a signal handler.
RuntimeError closeFileChannel(FileChannel& channel);

// The open channel under `number`, or nullptr.
FileChannel* findFileChannel(int number);

// Input: reads the next block into the buffer. Returns false at the end of the data or
// when the read fails; either sets metEnd, a failure also sets failed.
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

// Input: the bytes buffered and not yet consumed, [begin, end). *end is a zero byte and
// scanPadding - 1 readable bytes follow it, so a scan over them can stop at that zero rather
// than test for the end at every byte. givenBack: the byte at begin was read and given back.
struct BufferedInput {
  const unsigned char* begin;
  const unsigned char* end;
  bool givenBack;
};

inline BufferedInput bufferedInput(const FileChannel& channel) {
  return {channel.buffer + channel.cursor, channel.buffer + channel.filled, channel.pending};
}

// Input: consumes the buffered bytes before `to`. With givenBack, the byte at `to` counts as
// read and given back, as giveBackChannelByte leaves it.
// REQUIRES: `to` lies in [begin, end] of bufferedInput(channel), before end with givenBack.
inline void consumeBufferedInput(FileChannel& channel, const unsigned char* to, bool givenBack) {
  channel.cursor = static_cast<std::size_t>(to - channel.buffer);
  channel.pending = givenBack;
}

// Input read in binary mode: the place in the buffered bytes where the bytes consumed reach
// the size measured at open, or end + 1 when that lies beyond them.
inline const unsigned char* bufferedSizeEnd(const FileChannel& channel) {
  const std::uint64_t sizeLeft =
      channel.size > channel.bufferStart ? channel.size - channel.bufferStart : 0;
  return sizeLeft <= channel.filled ? channel.buffer + sizeLeft
                                    : channel.buffer + channel.filled + 1;
}

// Input read in text mode, once the end of input was met: whether a 0x1A byte ended the
// data, and the file offset of that byte (nothing from it on was delivered).
struct ChannelEndMark {
  bool found = false;
  std::uint64_t offset = 0;
};
inline ChannelEndMark channelEndMark(const FileChannel& channel) {
  return {channel.endMark, channel.endMark ? channel.bufferStart : 0};
}

// Input: how many bytes of the file have been consumed; in text mode both bytes of a CR LF
// pair count once its LF is consumed.
std::uint64_t textModeReadPosition(const FileChannel& channel);
inline std::uint64_t channelReadPosition(const FileChannel& channel) {
  if (channel.textMode) return textModeReadPosition(channel);
  return channel.bufferStart + channel.cursor;
}
