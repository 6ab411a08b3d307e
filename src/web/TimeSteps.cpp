// For the page's plot of the time steps: the records of an export read as the converter
// reads them, and each step between two time stamps given as its deviation from the mean
// step in parts per million. Built into the page's converter module only.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdlib>

#include "base/SampleRecord.h"
#include "files/FileChannel.h"
#include "input/RecordBatches.h"

namespace {

// The steps are kept in blocks of this many, so that holding them never takes a block
// and its copy at once, as a block grown by doubling would.
constexpr std::size_t stepsPerBlock = std::size_t{1} << 20;

struct StepBlocks {
  float** blocks = nullptr;
  std::size_t blockCount = 0;
  std::size_t room = 0;  // pointers the block table has room for
};

void freeStepBlocks(StepBlocks& steps) {
  for (std::size_t i = 0; i < steps.blockCount; ++i) std::free(steps.blocks[i]);
  std::free(steps.blocks);
  steps = StepBlocks{};
}

// Adds a block; false when the memory runs out.
bool addStepBlock(StepBlocks& steps) {
  if (steps.blockCount == steps.room) {
    const std::size_t room = steps.room == 0 ? 16 : steps.room * 2;
    auto* grown = static_cast<float**>(std::realloc(steps.blocks, room * sizeof(float*)));
    if (grown == nullptr) return false;
    steps.blocks = grown;
    steps.room = room;
  }
  auto* block = static_cast<float*>(std::malloc(stepsPerBlock * sizeof(float)));
  if (block == nullptr) return false;
  steps.blocks[steps.blockCount++] = block;
  return true;
}

}  // namespace

// Returns a malloc'd table of *blockCount malloc'd blocks holding *count floats in order,
// *perBlock in every block but the last, or null with the counts 0 when the file cannot be
// opened, has fewer than two records, or the memory runs out. The page reads the blocks
// and drops the module with them.
extern "C" EMSCRIPTEN_KEEPALIVE float** quorlenTimeSteps(const char* name, int* count,
                                                         int* blockCount, int* perBlock) {
  *count = 0;
  *blockCount = 0;
  *perBlock = static_cast<int>(stepsPerBlock);
  const ChannelOpenResult input = openFileChannel(ByteView(name), ChannelMode::input);
  if (input.error != noRuntimeError) return nullptr;
  FileChannel& channel = *input.channel;
  // Each step as its difference from the first step, in a float (the differences are
  // small, so a float keeps them closely), then turned into deviations in place.
  StepBlocks steps;
  std::size_t stepCount = 0;
  double firstTime = 0.0;
  double previousTime = 0.0;
  double firstStep = 0.0;
  bool anyRecord = false;
  const bool read = readRecordBatches(
      channel, BatchTimes::all, [&](const SampleRecord* batch, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
          if (!anyRecord) {
            firstTime = batch[i].time;
            anyRecord = true;
          } else {
            if (stepCount == steps.blockCount * stepsPerBlock && !addStepBlock(steps)) return false;
            const double step = batch[i].time - previousTime;
            if (stepCount == 0) firstStep = step;
            steps.blocks[stepCount / stepsPerBlock][stepCount % stepsPerBlock] =
                static_cast<float>(step - firstStep);
            ++stepCount;
          }
          previousTime = batch[i].time;
        }
        return true;
      });
  if (!read) {
    freeStepBlocks(steps);
    closeFileChannel(channel);
    return nullptr;
  }
  closeFileChannel(channel);
  if (stepCount == 0) return nullptr;
  const double mean = (previousTime - firstTime) / static_cast<double>(stepCount);
  for (std::size_t i = 0; i < stepCount; ++i) {
    float& step = steps.blocks[i / stepsPerBlock][i % stepsPerBlock];
    step = static_cast<float>((firstStep - mean + step) / mean * 1e6);
  }
  *count = static_cast<int>(stepCount);
  *blockCount = static_cast<int>(steps.blockCount);
  return steps.blocks;
}
