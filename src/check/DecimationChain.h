// Streaming decimation of a stereo signal from the resampler's fine grid down to the output
// rate, through the filters of DecimationFilters.h: half-band stages that halve the rate,
// the droop compensation of the cell averages, and the sharp final stage. Each stage keeps
// only the frames its filter still needs, so memory does not grow with the length.
#pragma once

#include <cstddef>
#include <vector>

#include "check/DecimationFilters.h"
#include "check/StereoFrame.h"

// The frames a stage has been given and not yet used up, its next window from `next` on.
struct StageInput {
  std::vector<StereoFrame> frames;
  std::size_t next = 0;
};

struct DecimationChain {
  // The grid, then the output of each stage before the last: the first half-band, the
  // compensation, and the other half-bands.
  StageInput inputs[decimation::halfBandStages + 2];
  std::vector<StereoFrame> output;  // frames at the output rate, for the caller to take
  // Called once `output` holds drainFrames or more, so that the caller takes them while one
  // long piece of the signal (a gap between two points) is still being averaged, and memory
  // does not grow with it; setting `stopped` ends that work early (a write failed).
  void (*drain)(DecimationChain& chain, void* context) = nullptr;
  void* drainContext = nullptr;
  bool stopped = false;
};
inline constexpr std::size_t drainFrames = 4096;

// How many grid frames a frame at the output rate reaches on either side of its centre: the
// grid frame of output frame k is frame decimation::gridFactor * k + chainReach of the
// chain's input.
std::size_t chainReach();

// Starts the chain on a signal that was `before` at every time before the grid's first
// frame: chainReach() frames of it.
void primeChain(DecimationChain& chain, StereoFrame before);

// Grid frames are given in blocks; every stage runs once a block is full.
inline constexpr std::size_t gridBlock = 8192;
void runChain(DecimationChain& chain);
inline void pushGridFrame(DecimationChain& chain, StereoFrame frame) {
  std::vector<StereoFrame>& grid = chain.inputs[0].frames;
  grid.push_back(frame);
  if (grid.size() >= gridBlock) runChain(chain);
}
