/*
 * Manages the memory behind appendSampleFrames, which grows the block, then has pages prepared,
 * then stores its frames.
 */
#include "run/SampleBytes.h"

#include <cstdlib>

#include "files/FatalStop.h"
#include "platform/Platform.h"

namespace {
constexpr std::size_t firstCapacity = std::size_t{1} << 16;
constexpr std::size_t preparedAtOnce = std::size_t{1} << 18;
}  // namespace

void growSampleBytes(SampleBytes& samples) {
  const std::size_t capacity = samples.capacity == 0 ? firstCapacity : samples.capacity * 2;
  // A doubling that wraps around is treated as a failed allocation.
  void* grown =
      samples.capacity * 2 < samples.capacity ? nullptr : std::realloc(samples.data, capacity);
  if (grown == nullptr) outOfMemoryStop();
  samples.data = static_cast<unsigned char*>(grown);
  samples.capacity = capacity;
}

void prepareSampleBytes(SampleBytes& samples) {
  // Starts at size when frames have already been stored past the prepared mark.
  const std::size_t from = samples.prepared > samples.size ? samples.prepared : samples.size;
  const std::size_t to =
      samples.capacity - from > preparedAtOnce ? from + preparedAtOnce : samples.capacity;
  prepareForWriting(samples.data + from, to - from);
  samples.prepared = to;
}

void releaseSampleBytes(SampleBytes& samples) {
  std::free(samples.data);
  // Back to the empty state, from which growSampleBytes can start again.
  samples = SampleBytes{};
}
