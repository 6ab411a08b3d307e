// A rawfile read front to back through a small buffer: bytes, skips and the position, so
// that a file of any size is read in the same little memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "platform/Platform.h"

struct RawFileSource {
  SystemFile file = noSystemFile;
  std::uint64_t size = 0;    // the file's length in bytes
  std::uint64_t offset = 0;  // the file position of buffer[at]
  std::vector<unsigned char> buffer;
  std::size_t at = 0;   // the next byte to hand out
  std::size_t end = 0;  // one past the last byte read into the buffer
  bool ended = false;   // the file gave no more bytes
  bool failed = false;  // a read failed
};

// Opens `name` for reading from its first byte; false with `error` set when it cannot be.
bool openRawFileSource(const ByteString& name, RawFileSource& source, std::string& error);

// Closes the file (a source never opened or already closed is left alone).
void closeRawFileSource(RawFileSource& source);

// Makes up to `count` bytes (at most the buffer's size) ready at source.buffer[source.at];
// returns how many are ready, fewer only at the end of the file or after a failed read.
std::size_t fillRawFileSource(RawFileSource& source, std::size_t count);

// Hands out `count` ready bytes.
inline void takeRawBytes(RawFileSource& source, std::size_t count) {
  source.at += count;
  source.offset += count;
}

// Passes over `count` bytes; returns how many there were.
std::uint64_t skipRawBytes(RawFileSource& source, std::uint64_t count);
