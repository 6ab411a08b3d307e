#include "files/FileChannel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "files/FatalStop.h"
#include "files/TextMode.h"

namespace {

// Large writes go straight from the caller's bytes in pieces of at most this size.
constexpr std::size_t directWritePiece = std::size_t{1} << 20;

std::array<FileChannel, lastChannelNumber + 1> channelTable;
// A number's buffer and pair table, made when a channel is first opened under it and kept
// for later channels of that number: a run opens two channels, so no memory is set aside
// for the other 253, and a close (which the exit sequence makes from a signal handler)
// never has to free anything.
std::array<unsigned char*, lastChannelNumber + 1> channelBuffers{};
std::array<std::uint16_t*, lastChannelNumber + 1> channelPairIndices{};

// Memory for a channel; a failure ends the process with the out-of-memory stop, unless the
// caller takes it (`stops` false), which then gets nullptr.
template <typename T>
T* channelMemory(std::size_t count, std::size_t alignment, bool stops) {
  T* const memory = static_cast<T*>(
      ::operator new[](count * sizeof(T), std::align_val_t{alignment}, std::nothrow));
  if (memory == nullptr && stops) outOfMemoryStop();
  return memory;
}

unsigned char* bufferOf(std::size_t number, bool stops = true) {
  if (channelBuffers[number] == nullptr) {
    channelBuffers[number] =
        channelMemory<unsigned char>(channelBufferSize + scanPadding, 64, stops);
  }
  return channelBuffers[number];
}

std::uint16_t* pairIndicesOf(std::size_t number, bool stops = true) {
  if (channelPairIndices[number] == nullptr) {
    channelPairIndices[number] =
        channelMemory<std::uint16_t>(mostPairsIn(channelBufferSize), alignof(std::uint16_t), stops);
  }
  return channelPairIndices[number];
}

// What a source channel holds in place of a file, which no platform call ever gets.
constexpr SystemFile sourceChannelFile = -2;

bool isOpen(const FileChannel& channel) {
  return channel.file != noSystemFile;
}

// Writes all of [data, data + length). Every piece the file takes is counted in `done`
// before the next write, so that a stop during a wait knows exactly what is written.
// REQUIRES: stops are held.
bool writeAll(SystemFile file, const unsigned char* data, std::size_t length, std::size_t& done) {
  while (done < length) {
    const WriteResult result = writeFile(file, data + done, length - done);
    if (result.failed) return false;
    done += result.count;
  }
  return true;
}

// Writes out the output buffer; on failure its bytes are dropped and the channel remembers.
// REQUIRES: stops are held.
bool flushOutputBuffer(FileChannel& channel) {
  const bool complete = writeAll(channel.file, channel.buffer, channel.filled, channel.written);
  channel.filled = 0;
  channel.written = 0;
  if (!complete) channel.failed = true;
  return complete;
}

void releaseNumber(FileChannel& channel) {
  channel = FileChannel{};
}

// A read of a source channel: the source's bytes up to the size given at open, and nothing
// once it has said its last.
[[gnu::noinline]] ReadResult readSource(FileChannel& channel, unsigned char* buffer,
                                        std::size_t capacity) {
  if (channel.sourceEnded) return {0, false};
  if (channel.size != unknownSourceSize) {
    capacity = static_cast<std::size_t>(
        std::min<std::uint64_t>(capacity, channel.size - channel.sourceGiven));
  }
  const SourceRead got = capacity == 0 ? SourceRead{0, true, false}
                                       : channel.source(channel.sourceContext, buffer, capacity);
  channel.sourceGiven += got.count;
  if (got.last || got.failed || got.count == 0) {
    channel.sourceEnded = true;
    if (channel.size == unknownSourceSize) channel.size = channel.sourceGiven;
  }
  return {got.count, got.failed};
}

// A source of unknown length whose data a 0x1A byte ended: the rest is counted, never
// delivered, so that its length is known as a file's is, whose bytes after the mark still
// count as input.
[[gnu::noinline]] void countRestOfSource(FileChannel& channel) {
  unsigned char rest[1024];
  while (!channel.sourceEnded) readSource(channel, rest, sizeof rest);
}

// The next bytes of the file behind the channel, or of its source.
ReadResult readChannelFile(FileChannel& channel, unsigned char* buffer, std::size_t capacity) {
  if (channel.source != nullptr) [[unlikely]]
    return readSource(channel, buffer, capacity);
  return readFile(channel.file, buffer, capacity);
}

bool refillBinary(FileChannel& channel) {
  const ReadResult got = readChannelFile(channel, channel.buffer, channelBufferSize);
  if (got.count == 0) {
    channel.metEnd = true;
    channel.failed = channel.failed || got.failed;
    return false;
  }
  channel.bufferStart += channel.filled;
  channel.cursor = 0;
  channel.filled = got.count;
  channel.buffer[channel.filled] = 0;
  return true;
}

bool refillTextMode(FileChannel& channel) {
  // The delivered bytes stood for themselves plus the CR of every pair.
  channel.bufferStart += channel.filled + channel.pairs;
  channel.cursor = 0;
  channel.filled = 0;
  channel.pairs = 0;
  for (;;) {
    if (channel.endMark) break;
    const std::size_t carried = channel.heldCarriageReturn ? 1 : 0;
    if (carried != 0) channel.buffer[0] = '\r';
    const ReadResult got =
        readChannelFile(channel, channel.buffer + carried, channelBufferSize - carried);
    if (got.failed) {
      channel.failed = true;
      break;
    }
    if (got.count == 0 && carried == 0) break;
    const TextBlock block = translateTextBlock(channel.buffer, carried + got.count, got.count == 0,
                                               channel.pairIndices);
    channel.heldCarriageReturn = block.heldBack;
    channel.endMark = block.endMark;
    if (block.endMark && channel.size == unknownSourceSize) [[unlikely]]
      countRestOfSource(channel);
    channel.filled = block.delivered;
    channel.buffer[channel.filled] = 0;
    channel.pairs = block.pairs;
    if (block.delivered > 0) return true;
  }
  channel.buffer[0] = 0;  // nothing is buffered
  channel.metEnd = true;
  return false;
}

}  // namespace

ChannelOpenResult openFileChannel(ByteView name, ChannelMode mode) {
  return openFileChannelNumber(
      mode == ChannelMode::input ? inputChannelNumber : outputChannelNumber, name, mode);
}

ChannelOpenResult openFileChannelNumber(int number, ByteView name, ChannelMode mode,
                                        bool textMode) {
  if (number < firstChannelNumber || number > lastChannelNumber) return {illegalFunctionCall};
  if (name.empty()) return {illegalFunctionCall};
  FileChannel& channel = channelTable[static_cast<std::size_t>(number)];
  if (isOpen(channel)) return {illegalFunctionCall};

  // Device names such as "COM1:" or "PIPE:" are ordinary file names here: a file name never
  // opens a port or runs a command.
  const ByteString systemName = systemFileName(name);
  const auto index = static_cast<std::size_t>(number);
  unsigned char* const buffer = bufferOf(index);
  std::uint16_t* const pairIndices =
      mode == ChannelMode::input && textMode ? pairIndicesOf(index) : nullptr;
  SystemFile file = noSystemFile;
  releaseNumber(channel);
  if (mode == ChannelMode::input) {
    const InputFile input = openInputFile(systemName);
    if (input.outcome == InputOpenOutcome::refused) return {fileNotFound};
    if (input.outcome == InputOpenOutcome::notSeekable) return {illegalFunctionCall};
    file = input.file;
    channel.size = input.size;
    channel.identity = input.identity;
    channel.textMode = textMode;
    channel.pairIndices = pairIndices;
  } else {
    file = openOutputFile(systemName);
    if (file == noSystemFile) return {fileNotFound};
  }
  channel.mode = mode;
  channel.buffer = buffer;
  channel.buffer[0] = 0;
  channel.file = file;
  return {noRuntimeError, &channel};
}

ChannelOpenResult openSourceChannel(int number, ChannelSource source, void* context,
                                    std::uint64_t size, bool textMode) {
  if (number < firstChannelNumber || number > lastChannelNumber || source == nullptr)
    return {illegalFunctionCall};
  FileChannel& channel = channelTable[static_cast<std::size_t>(number)];
  if (isOpen(channel)) return {illegalFunctionCall};
  const auto index = static_cast<std::size_t>(number);
  unsigned char* const buffer = bufferOf(index, false);
  std::uint16_t* const pairIndices = textMode ? pairIndicesOf(index, false) : nullptr;
  if (buffer == nullptr || (textMode && pairIndices == nullptr)) return {outOfMemory};
  releaseNumber(channel);
  channel.file = sourceChannelFile;
  channel.mode = ChannelMode::input;
  channel.size = size;
  channel.textMode = textMode;
  channel.pairIndices = pairIndices;
  channel.source = source;
  channel.sourceContext = context;
  channel.buffer = buffer;
  channel.buffer[0] = 0;
  // Of a source whose length is unknown the first bytes are read now, so that its length is
  // known, as a file's is, when it gives none (or a 0x1A byte ends them at once); the end met
  // is met again by the first read, as a file's first read meets it.
  if (size == unknownSourceSize) {
    refillFileChannel(channel);
    channel.metEnd = false;
  }
  return {noRuntimeError, &channel};
}

RuntimeError writeFileChannel(FileChannel& channel, ByteView bytes) {
  if (!isOpen(channel) || channel.mode != ChannelMode::output) return illegalFunctionCall;
  auto data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    // Stops are held only while the counters change and while a write is under way; a
    // write that has to wait lets them in, with every byte written so far counted.
    const StopsHeld held;
    if (channel.filled == 0 && left >= channelBufferSize) {
      const std::size_t piece = std::min(left, directWritePiece);
      std::size_t done = 0;
      const bool complete = writeAll(channel.file, data, piece, done);
      data += done;
      left -= done;
      if (!complete) {
        channel.failed = true;
        return fileIoError;
      }
    } else {
      const std::size_t piece = std::min(left, channelBufferSize - channel.filled);
      std::memcpy(channel.buffer + channel.filled, data, piece);
      channel.filled += piece;
      data += piece;
      left -= piece;
      if (channel.filled == channelBufferSize && !flushOutputBuffer(channel)) return fileIoError;
    }
  }
  return noRuntimeError;
}

RuntimeError closeFileChannel(FileChannel& channel) {
  if (!isOpen(channel)) return illegalFunctionCall;
  const StopsHeld held;
  bool failed = channel.failed;
  if (channel.mode == ChannelMode::output) {
    if (channel.filled > 0 && !flushOutputBuffer(channel)) failed = true;
    // Some file systems report lost data only here (over quota on a network share).
    if (!closeFile(channel.file)) failed = true;
  } else if (channel.source == nullptr) {
    closeFile(channel.file);
  }
  releaseNumber(channel);
  return failed ? fileIoError : noRuntimeError;
}

FileChannel* findFileChannel(int number) {
  if (number < firstChannelNumber || number > lastChannelNumber) return nullptr;
  FileChannel& channel = channelTable[static_cast<std::size_t>(number)];
  return isOpen(channel) ? &channel : nullptr;
}

bool refillFileChannel(FileChannel& channel) {
  if (channel.metEnd || !isOpen(channel)) return false;
  return channel.textMode ? refillTextMode(channel) : refillBinary(channel);
}

std::uint64_t textModeReadPosition(const FileChannel& channel) {
  const std::uint16_t* const pairs = channel.pairIndices;
  const auto consumedPairs = static_cast<std::size_t>(
      std::lower_bound(pairs, pairs + channel.pairs, channel.cursor) - pairs);
  return channel.bufferStart + channel.cursor + consumedPairs;
}
