// The sample frames of the output file, held in memory until the input is read: one frame a
// record, the little-endian images of left and right.
#pragma once

#include <cstddef>

#include "base/ByteString.h"
#include "base/LittleEndian.h"
#include "base/SampleRecord.h"
#include "run/WavHeader.h"

struct SampleBytes {
  unsigned char* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
  std::size_t prepared = 0;  // the bytes whose pages were made ready for writing
};

// Makes room for at least one more frame. The block grows by doubling through realloc,
// which moves large blocks by remapping their pages rather than copying them. Running out of
// memory ends the process through the out-of-memory stop.
void growSampleBytes(SampleBytes& samples);

// Has the system make the pages of the next stretch of the block ready for writing, a few at
// a time so that no more memory is taken than is about to be used.
void prepareSampleBytes(SampleBytes& samples);

// Appends the left and right values of `count` records, making room for all of them first.
inline void appendSampleFrames(SampleBytes& samples, const SampleRecord* records,
                               std::size_t count) {
  while (samples.capacity - samples.size < count * bytesPerFrame) growSampleBytes(samples);
  if (samples.prepared < samples.size + count * bytesPerFrame) prepareSampleBytes(samples);
  unsigned char* frame = samples.data + samples.size;
  for (std::size_t i = 0; i < count; ++i, frame += bytesPerFrame) {
    storeLittleFloat(frame, records[i].left);
    storeLittleFloat(frame + 4, records[i].right);
  }
  samples.size += count * bytesPerFrame;
}

inline ByteView sampleBytesView(const SampleBytes& samples) {
  return {reinterpret_cast<const char*>(samples.data), samples.size};
}

void releaseSampleBytes(SampleBytes& samples);
