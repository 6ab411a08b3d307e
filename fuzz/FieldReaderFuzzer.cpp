// Arbitrary bytes through the channel, the field reader and the conversions.
#include <cstddef>
#include <cstdint>

#include "MemoryFile.h"
#include "files/FileChannel.h"
#include "input/SampleFieldReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ChannelOpenResult input = openFileChannel(memoryFileWith(data, size), ChannelMode::input);
  if (input.channel == nullptr) __builtin_trap();
  std::size_t records = 0;
  while (!atEndOfInput(*input.channel)) {
    readSampleRecord(*input.channel);
    // Every record consumes at least one byte, so the count is bounded by the size.
    if (++records > size + 1) __builtin_trap();
  }
  closeFileChannel(*input.channel);
  return 0;
}
