// For the page: the resample rates that the check accepts, so that the rate field is judged
// as typed by the same rule that the check and the WAV header keep. Built into the page's
// check module only.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstring>

#include "check/Resample.h"
#include "run/WavHeader.h"

namespace {

double fromBits(std::uint64_t bits) {
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

std::uint64_t bitsOf(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The boundary between `inside` and `outside` (one held, the other not): the held double
// nearest `outside`. Positive doubles are ordered as their bits, and the rates held make
// one interval.
double heldEdge(double inside, double outside) {
  std::uint64_t held = bitsOf(inside);
  std::uint64_t refused = bitsOf(outside);
  while (held + 1 != refused && refused + 1 != held) {
    const std::uint64_t middle =
        held < refused ? held + (refused - held) / 2 : refused + (held - refused) / 2;
    (rateFieldsHold(fromBits(middle)) ? held : refused) = middle;
  }
  return fromBits(held);
}

}  // namespace

// Writes the lowest and the highest rate the check takes for --resample, then the lowest and
// the highest whole rate a rate field holds.
extern "C" EMSCRIPTEN_KEEPALIVE void quorlenRateLimits(double* limits) {
  limits[0] = heldEdge(lowestRateField, lowestRateField / 4.0);
  limits[1] = heldEdge(lowestRateField, 4.0 * highestRateField);
  limits[2] = lowestRateField;
  limits[3] = highestRateField;
}
