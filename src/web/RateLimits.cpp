// For the page: the resample rates that the check accepts, so that the rate field is judged
// as typed by the same rule that the check and the WAV header keep, and refused in the same
// words. Built into the page's check module only.
#include <emscripten/emscripten.h>

#include "check/Resample.h"

// Writes the lowest and the highest rate the check takes for --resample, then the two as the
// check's refusal gives them.
extern "C" EMSCRIPTEN_KEEPALIVE void quorlenRateLimits(double* limits) {
  const HeldRates& held = heldRates();
  limits[0] = held.lowest;
  limits[1] = held.highest;
  limits[2] = held.lowestShown;
  limits[3] = held.highestShown;
}
