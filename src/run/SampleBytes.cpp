#include "run/SampleBytes.h"

#include <cstdlib>

#include "files/FatalStop.h"

namespace {
constexpr std::size_t firstCapacity = std::size_t{1} << 16;
}

void growSampleBytes(SampleBytes& samples) {
  const std::size_t capacity = samples.capacity == 0 ? firstCapacity : samples.capacity * 2;
  void* grown =
      samples.capacity * 2 < samples.capacity ? nullptr : std::realloc(samples.data, capacity);
  if (grown == nullptr) outOfMemoryStop();
  samples.data = static_cast<unsigned char*>(grown);
  samples.capacity = capacity;
}

void releaseSampleBytes(SampleBytes& samples) {
  std::free(samples.data);
  samples = SampleBytes{};
}
