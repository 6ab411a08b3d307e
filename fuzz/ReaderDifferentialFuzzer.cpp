// The channel reader, fast paths and batches included, against the literal byte-at-a-time reading
// of the rules with an explicit put-back area: the same records, bit for bit, and the same end.
// The batches that cut the times instead of converting them give the same values and the
// same first and last time of each batch.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MemoryFile.h"
#include "files/FileChannel.h"
#include "input/LiteralFieldReader.h"
#include "input/SampleFieldReader.h"

namespace {
bool same(const SampleRecord& a, const SampleRecord& b) {
  return std::bit_cast<std::uint64_t>(a.time) == std::bit_cast<std::uint64_t>(b.time) &&
         std::bit_cast<std::uint32_t>(a.left) == std::bit_cast<std::uint32_t>(b.left) &&
         std::bit_cast<std::uint32_t>(a.right) == std::bit_cast<std::uint32_t>(b.right);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first byte pads the input with leading blanks, which move every later byte across
  // the end of the first buffer without changing what the rules deliver, except when the
  // rest is empty.
  std::string bytes;
  if (size > 1) bytes.assign(data[0] * 32, ' ');
  if (size > 0) bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<SampleRecord> expected = literalRecords(bytes, bytes.size() + 1);
  const ChannelOpenResult input = openFileChannel(
      memoryFileWith(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      ChannelMode::input);
  if (input.channel == nullptr) __builtin_trap();
  // As the conversion run reads: in batches while the records lie in the buffer, one at a
  // time where they do not. The batch size and whether the times are cut come from the data
  // too.
  const std::size_t batchSize = size > 1 ? data[1] % 9 : 0;
  const bool cutTimes = size > 1 && (data[1] & 0x80) != 0;
  std::size_t count = 0;
  while (!atEndOfInput(*input.channel)) {
    SampleRecord batch[8];
    std::size_t got = 1;
    if (batchSize > 0 && cutTimes) {
      got = readSampleRecordsCutTimes(*input.channel, batch, batchSize);
      if (count + got > expected.size()) __builtin_trap();
      // Only the first and the last time are set.
      for (std::size_t i = 1; i + 1 < got; ++i) batch[i].time = expected[count + i].time;
    } else if (batchSize > 0) {
      got = readSampleRecords(*input.channel, batch, batchSize);
    } else {
      batch[0] = readSampleRecord(*input.channel);
    }
    for (std::size_t i = 0; i < got; ++i) {
      if (count >= expected.size() || !same(batch[i], expected[count])) __builtin_trap();
      ++count;
    }
  }
  if (count != expected.size()) __builtin_trap();
  closeFileChannel(*input.channel);
  return 0;
}
