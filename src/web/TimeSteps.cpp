// For the page's plot of the time steps: the records of an export read as the converter
// reads them, and each step between two time stamps given as its deviation from the mean
// step in parts per million. Built into the page's converter module only.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdlib>

#include "base/SampleRecord.h"
#include "files/FileChannel.h"
#include "input/SampleFieldReader.h"

namespace {

constexpr std::size_t recordsReadAtOnce = 64;

}  // namespace

// Returns a malloc'd array of *count floats (the page frees it), or null with *count 0
// when the file cannot be opened or has fewer than two records.
extern "C" EMSCRIPTEN_KEEPALIVE float* quorlenTimeSteps(const char* name, int* count) {
  *count = 0;
  const ChannelOpenResult input = openFileChannel(ByteView(name), ChannelMode::input);
  if (input.error != noRuntimeError) return nullptr;
  FileChannel& channel = *input.channel;
  // Each step as its difference from the first step, in a float (the differences are
  // small, so a float keeps them closely), then turned into deviations in place.
  float* steps = nullptr;
  std::size_t stepCount = 0;
  std::size_t room = 0;
  double firstTime = 0.0;
  double previousTime = 0.0;
  double firstStep = 0.0;
  bool anyRecord = false;
  SampleRecord batch[recordsReadAtOnce];
  while (!atEndOfInput(channel)) {
    const std::size_t read = readSampleRecords(channel, batch, recordsReadAtOnce);
    for (std::size_t i = 0; i < read; ++i) {
      if (!anyRecord) {
        firstTime = batch[i].time;
        anyRecord = true;
      } else {
        if (stepCount == room) {
          room = room == 0 ? 4096 : room * 2;
          auto* grown = static_cast<float*>(std::realloc(steps, room * sizeof(float)));
          if (grown == nullptr) {
            std::free(steps);
            closeFileChannel(channel);
            return nullptr;
          }
          steps = grown;
        }
        const double step = batch[i].time - previousTime;
        if (stepCount == 0) firstStep = step;
        steps[stepCount++] = static_cast<float>(step - firstStep);
      }
      previousTime = batch[i].time;
    }
  }
  closeFileChannel(channel);
  if (stepCount == 0) return nullptr;
  const double mean = (previousTime - firstTime) / static_cast<double>(stepCount);
  for (std::size_t i = 0; i < stepCount; ++i)
    steps[i] = static_cast<float>((firstStep - mean + steps[i]) / mean * 1e6);
  *count = static_cast<int>(stepCount);
  return steps;
}
