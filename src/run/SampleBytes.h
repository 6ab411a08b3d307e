// The sample frames of the output file, held in memory until the input is read: 8 bytes a
// record, the little-endian images of left and right.
#pragma once

#include <cstddef>

#include "base/ByteString.h"
#include "base/LittleEndian.h"

struct SampleBytes {
  unsigned char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

inline constexpr std::size_t sampleFrameSize = 8;

// Makes room for at least one more frame. The block grows by doubling through realloc,
// which moves large blocks by remapping their pages rather than copying them. Running out of
// memory ends the process through the out-of-memory stop.
void growSampleBytes(SampleBytes& samples);

inline void appendSampleFrame(SampleBytes& samples, float left, float right) {
  if (samples.capacity - samples.size < sampleFrameSize) growSampleBytes(samples);
  unsigned char* frame = samples.data + samples.size;
  storeLittleFloat(frame, left);
  storeLittleFloat(frame + 4, right);
  samples.size += sampleFrameSize;
}

inline ByteView sampleBytesView(const SampleBytes& samples) {
  return {reinterpret_cast<const char*>(samples.data), samples.size};
}

void releaseSampleBytes(SampleBytes& samples);
