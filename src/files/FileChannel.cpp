#include "files/FileChannel.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "files/StopSignals.h"

namespace {

// Large writes go straight from the caller's bytes in pieces of this size, so that a stop
// signal waits for at most one piece.
constexpr std::size_t directWritePiece = std::size_t{1} << 20;

std::array<FileChannel, lastChannelNumber + 1> channelTable;
// Apart from the table, so that the buffers of channels never opened are never touched.
alignas(64) unsigned char channelBuffers[lastChannelNumber + 1][channelBufferSize];

bool isOpen(const FileChannel& channel) {
  return channel.descriptor >= 0;
}

// Writes all of [data, data + length), retrying after partial writes and interruptions.
bool writeAll(int descriptor, const unsigned char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(descriptor, data, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// Writes out the output buffer; on failure its bytes are dropped and the channel remembers.
// REQUIRES: stop signals are blocked.
bool flushOutputBuffer(FileChannel& channel) {
  const bool complete = writeAll(channel.descriptor, channel.buffer, channel.filled);
  channel.filled = 0;
  if (!complete) channel.failed = true;
  return complete;
}

void releaseNumber(FileChannel& channel) {
  channel.descriptor = -1;
  channel.failed = false;
  channel.size = 0;
  channel.bufferStart = 0;
  channel.cursor = 0;
  channel.filled = 0;
  channel.pending = false;
  channel.metEnd = false;
}

RuntimeError openInput(int descriptor, FileChannel& channel) {
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) return fileNotFound;
  const off_t end = ::lseek(descriptor, 0, SEEK_END);
  if (end < 0 || ::lseek(descriptor, 0, SEEK_SET) != 0) return illegalFunctionCall;
  // The open did not wait for a writer on a FIFO; reads from here on may block as usual.
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  channel.size = static_cast<std::uint64_t>(end);
  channel.device = status.st_dev;
  channel.inode = status.st_ino;
  return noRuntimeError;
}

}  // namespace

ChannelOpenResult openFileChannel(ByteView name, ChannelMode mode) {
  return openFileChannelNumber(
      mode == ChannelMode::input ? inputChannelNumber : outputChannelNumber, name, mode);
}

ChannelOpenResult openFileChannelNumber(int number, ByteView name, ChannelMode mode) {
  if (number < firstChannelNumber || number > lastChannelNumber) return {illegalFunctionCall};
  if (name.empty()) return {illegalFunctionCall};
  FileChannel& channel = channelTable[static_cast<std::size_t>(number)];
  if (isOpen(channel)) return {illegalFunctionCall};

  // The platform sees the name up to its first zero byte. Device names such as "COM1:" or
  // "PIPE:" are ordinary file names here: a file name never opens a port or runs a command.
  const ByteString platformName(name.substr(0, name.find('\0')));
  const int flags = mode == ChannelMode::input ? O_RDONLY | O_NONBLOCK | O_CLOEXEC
                                               : O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
  const int descriptor = ::open(platformName.c_str(), flags, 0666);
  if (descriptor < 0) return {fileNotFound};

  releaseNumber(channel);
  channel.number = number;
  channel.mode = mode;
  channel.buffer = channelBuffers[number];
  if (mode == ChannelMode::input) {
    const RuntimeError error = openInput(descriptor, channel);
    if (error != noRuntimeError) {
      ::close(descriptor);
      releaseNumber(channel);
      return {error};
    }
  }
  channel.descriptor = descriptor;
  return {noRuntimeError, &channel};
}

RuntimeError writeFileChannel(FileChannel& channel, ByteView bytes) {
  if (!isOpen(channel) || channel.mode != ChannelMode::output) return illegalFunctionCall;
  auto data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    // Each step leaves the buffer and the file consistent, so a stop that writes out the
    // buffer never repeats or invents bytes.
    const StopSignalsBlocked blocked;
    if (channel.filled == 0 && left >= channelBufferSize) {
      const std::size_t piece = std::min(left, directWritePiece);
      if (!writeAll(channel.descriptor, data, piece)) {
        channel.failed = true;
        return fileIoError;
      }
      data += piece;
      left -= piece;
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
  const StopSignalsBlocked blocked;
  if (channel.mode == ChannelMode::output && channel.filled > 0) flushOutputBuffer(channel);
  const bool failed = channel.failed;
  ::close(channel.descriptor);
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
  for (;;) {
    const ssize_t got = ::read(channel.descriptor, channel.buffer, channelBufferSize);
    if (got > 0) {
      channel.bufferStart += channel.filled;
      channel.cursor = 0;
      channel.filled = static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    channel.metEnd = true;
    if (got < 0) channel.failed = true;
    return false;
  }
}
