/*
 * Maps step lengths and step rates to playable rates and time units, by arithmetic on the header's
 * constants alone. Common rates are matched first, within a relative tolerance, before a rate is
 * rounded.
 */
#include "check/CommonRates.h"

#include <cmath>
#include <initializer_list>

double roundedRate(double rate) {
  for (const double common : commonRates) {
    if (std::fabs(rate - common) <= common * commonRateTolerance) return common;
  }
  return rate >= 1 ? std::round(rate) : rate;
}

double suggestedRate(double step) {
  if (!(step > 0)) return 0.0;
  return roundedRate(1.0 / step);
}

double commonAudioRate(double stepRate) {
  // At 441000 Hz, 10 times 44100 fits exactly, while 9 times 48000 misses by 9000 against 441
  // allowed, so 44100 is chosen.
  const auto whole = [&](double rate) {
    const double times = std::round(stepRate / rate);
    return times >= 1 && std::fabs(stepRate - times * rate) <= commonRateTolerance * stepRate;
  };
  return whole(44100) && !whole(48000) ? 44100 : 48000;
}

double resampledRateFor(double stepRate) {
  return stepRate > highestPlayedRate * (1 + commonRateTolerance) ? commonAudioRate(stepRate)
                                                                  : roundedRate(stepRate);
}

double timeDivisor(double step) {
  if (!(step > 0)) return 0.0;
  const double rate = 1.0 / step;
  if (rate >= lowestAudioRate * (1 - commonRateTolerance)) return 0.0;
  // Must come before the loop: a step of 1 gives 1 Hz, which times 1000 just reaches
  // lowestAudioRate and would be taken for milliseconds.
  if (step == 1.0) return indexRate;
  for (const double divisor : {1e3, 1e6}) {
    if (rate * divisor >= lowestAudioRate && rate * divisor <= highestPlayedRate) return divisor;
  }
  return 0.0;
}

const char* timeUnitName(double divisor) {
  return divisor == 1e3         ? "milliseconds"
         : divisor == 1e6       ? "microseconds"
         : divisor == indexRate ? "a sample index"
                                : "";
}
