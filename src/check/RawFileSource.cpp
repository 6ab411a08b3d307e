/*
 * Reads a file forward through one buffer of fixed size. Callers make bytes ready, look at them in
 * the buffer and then take them, while skipping repeats the same filling and drops the bytes.
 * `offset` must advance together with `at`.
 */
#include "check/RawFileSource.h"

#include <algorithm>
#include <cstring>

#include "check/CheckTexts.h"

namespace {

constexpr std::size_t bufferSize = 1 << 16;

}  // namespace

bool openRawFileSource(const ByteString& name, RawFileSource& source, std::string& error) {
  source = {};
  const InputFile input = openInputFile(systemFileName(name));
  if (input.outcome == InputOpenOutcome::refused) {
    error = checkErrorText(CheckError::cannotOpen);
    return false;
  }
  if (input.outcome == InputOpenOutcome::notSeekable) {
    error = checkErrorText(CheckError::notReadableTwice);
    return false;
  }
  source.file = input.file;
  source.size = input.size;
  source.buffer.resize(bufferSize);
  return true;
}

void closeRawFileSource(RawFileSource& source) {
  if (source.file != noSystemFile) closeFile(source.file);
  source.file = noSystemFile;
}

std::size_t fillRawFileSource(RawFileSource& source, std::size_t count) {
  // A request larger than the buffer is cut to its size, so callers needing more must loop.
  count = std::min(count, source.buffer.size());
  std::size_t ready = source.end - source.at;
  if (ready >= count || source.ended || source.failed) return std::min(ready, count);
  // What is left moves to the front, and the rest of the buffer is read behind it.
  std::memmove(source.buffer.data(), source.buffer.data() + source.at, ready);
  // `offset` stays, as the same byte is now at the front.
  source.at = 0;
  source.end = ready;
  while (source.end < count && !source.ended) {
    const ReadResult read =
        readFile(source.file, source.buffer.data() + source.end, source.buffer.size() - source.end);
    if (read.failed) source.failed = true;
    // A failed read that gave nothing also sets `ended`, so no further read is tried.
    if (read.count == 0) {
      source.ended = true;
      break;
    }
    source.end += read.count;
  }
  return std::min(source.end - source.at, count);
}

std::uint64_t skipRawBytes(RawFileSource& source, std::uint64_t count) {
  std::uint64_t skipped = 0;
  while (skipped < count) {
    // Skipping reads instead of seeking: 100,000 bytes from an empty buffer take 65,536, then
    // 34,464.
    const std::size_t ready = fillRawFileSource(source, source.buffer.size());
    if (ready == 0) break;
    const std::size_t step =
        static_cast<std::size_t>(std::min<std::uint64_t>(ready, count - skipped));
    source.at += step;
    source.offset += step;
    skipped += step;
  }
  return skipped;
}
