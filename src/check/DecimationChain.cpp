#include "check/DecimationChain.h"

#include <algorithm>

namespace {

using namespace decimation;

static_assert(halfBandStages == 4, "the chain below runs four half-band stages");

// Half-band taps: the centre 0.5, zeros at the even offsets, `side` at offsets 1, 3, 5, ...
template <std::size_t Side>
constexpr std::size_t halfBandTaps(const double (&)[Side]) {
  return 4 * Side - 1;
}
constexpr std::size_t finalTaps = 2 * std::size(finalStage) - 1;

// The window starts at x; every sum runs in the same order on every system.
template <std::size_t Side>
StereoFrame halfBand(const StereoFrame* x, const double (&side)[Side]) {
  const StereoFrame* centre = x + 2 * Side - 1;
  StereoFrame sum{0.5 * centre->left, 0.5 * centre->right};
  for (std::size_t k = 0; k < Side; ++k) {
    const StereoFrame& before = centre[-static_cast<std::ptrdiff_t>(2 * k + 1)];
    const StereoFrame& after = centre[2 * k + 1];
    sum.left += side[k] * (before.left + after.left);
    sum.right += side[k] * (before.right + after.right);
  }
  return sum;
}

StereoFrame compensation(const StereoFrame* x) {
  constexpr double a = droopCompensation;
  return {(1 + 2 * a) * x[1].left - a * (x[0].left + x[2].left),
          (1 + 2 * a) * x[1].right - a * (x[0].right + x[2].right)};
}

StereoFrame finalFrame(const StereoFrame* x) {
  constexpr std::size_t centre = std::size(finalStage) - 1;
  StereoFrame sum{finalStage[centre] * x[centre].left, finalStage[centre] * x[centre].right};
  for (std::size_t k = 0; k < centre; ++k) {
    sum.left += finalStage[k] * (x[k].left + x[finalTaps - 1 - k].left);
    sum.right += finalStage[k] * (x[k].right + x[finalTaps - 1 - k].right);
  }
  return sum;
}

// Every window of `taps` frames that the input holds, `step` frames apart, filtered into
// `out`; the frames no later window needs are dropped.
template <typename Filter>
void runStage(StageInput& in, std::vector<StereoFrame>& out, std::size_t taps, std::size_t step,
              Filter filter) {
  std::vector<StereoFrame>& x = in.frames;
  std::size_t start = in.next;
  for (; start + taps <= x.size(); start += step) out.push_back(filter(x.data() + start));
  const std::size_t dropped = std::min(start, x.size());
  x.erase(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(dropped));
  in.next = start - dropped;
}

// Half the taps of each filter, in grid frames: its reach, times the grid frames one of its
// input frames spans.
constexpr std::size_t reach() {
  return (halfBandTaps(halfBand0) / 2) + 2 * 1 + 2 * (halfBandTaps(halfBand1) / 2) +
         4 * (halfBandTaps(halfBand2) / 2) + 8 * (halfBandTaps(halfBand3) / 2) +
         16 * (finalTaps / 2);
}
static_assert(gridFactor == 32, "the chain halves the grid's rate five times");

}  // namespace

std::size_t chainReach() {
  return reach();
}

void primeChain(DecimationChain& chain, StereoFrame before) {
  chain.inputs[0].frames.assign(reach(), before);
}

void runChain(DecimationChain& chain) {
  StageInput* in = chain.inputs;
  runStage(in[0], in[1].frames, halfBandTaps(halfBand0), 2,
           [](const StereoFrame* x) { return halfBand(x, halfBand0); });
  runStage(in[1], in[2].frames, 3, 1, compensation);
  runStage(in[2], in[3].frames, halfBandTaps(halfBand1), 2,
           [](const StereoFrame* x) { return halfBand(x, halfBand1); });
  runStage(in[3], in[4].frames, halfBandTaps(halfBand2), 2,
           [](const StereoFrame* x) { return halfBand(x, halfBand2); });
  runStage(in[4], in[5].frames, halfBandTaps(halfBand3), 2,
           [](const StereoFrame* x) { return halfBand(x, halfBand3); });
  runStage(in[5], chain.output, finalTaps, 2, finalFrame);
  if (chain.drain && chain.output.size() >= drainFrames) chain.drain(chain, chain.drainContext);
}
