// The line of every field as the watched reading tells it, against the line where the literal
// byte-at-a-time reading of the rules begins that field: 1 + the line ends (LF, CR LF, a lone
// CR) before its first byte. The records are the converter's too.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MemoryFile.h"
#include "files/FileChannel.h"
#include "input/LiteralFieldReader.h"
#include "input/SampleFieldReader.h"
#include "input/WatchedFieldLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // As in the differential harness, the first byte moves the rest across the first buffer's
  // end with leading blanks, and the second chooses the batch size and whether records that
  // fill a line each are told as runs.
  std::string bytes;
  if (size > 1) bytes.assign(data[0] * 32, ' ');
  if (size > 0) bytes.append(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::size_t> starts;
  literalRecords(bytes, bytes.size() + 1, &starts);
  const ChannelOpenResult input = openFileChannel(
      memoryFileWith(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      ChannelMode::input);
  if (input.channel == nullptr) __builtin_trap();
  const std::size_t batchSize = size > 1 ? data[1] % 8 + 1 : 1;
  WatchedLines watched;
  const bool runs = size > 1 && (data[1] & 8) != 0;
  const FieldWatcher watcher{watchField, watchRecord, &watched, runs ? watchLines : nullptr};
  while (!atEndOfInput(*input.channel)) {
    SampleRecord batch[8];
    readWatchedSampleRecords(*input.channel, batch, batchSize, watcher);
  }
  closeFileChannel(*input.channel);
  if (watched.lines.size() != starts.size()) __builtin_trap();
  for (std::size_t i = 0; i < starts.size(); ++i) {
    if (watched.lines[i] != lineAt(bytes, starts[i])) __builtin_trap();
  }
  return 0;
}
