// The rates the check speaks of, in one place for text exports and rawfiles: the common
// audio rates a step rate is rounded to, the rates no audio is meant at, the rates players
// refuse, and the time units a rate below audio betrays.
#pragma once

// The common audio rates, and how close a step rate must lie to one to be taken for it.
inline constexpr double commonRates[] = {8000,  11025, 16000, 22050,  24000,  32000,  44100,
                                         48000, 88200, 96000, 176400, 192000, 352800, 384000};
inline constexpr double commonRateTolerance = 1e-3;
// Rates no audio is meant at, and rates that players refuse.
inline constexpr double lowestAudioRate = 1000.0;
inline constexpr double highestPlayedRate = 384000.0;
// The rate a repair resamples to when the steps are beyond what players take.
inline constexpr double highRateResampledTo = 192000.0;
// The rate a sample index as time stamp is taken to mean, until the user names another.
inline constexpr double indexRate = 48000.0;

// The common rate within commonRateTolerance of `rate`, or `rate` rounded to whole hertz
// (below 1 Hz as it is).
double roundedRate(double rate);

// The rate a resampled export is to have for steps of `step` seconds: roundedRate of their
// rate; 0 when the step is not positive.
double suggestedRate(double step);

// For steps of `step` at a rate no audio is meant at: the divisor that makes the time stamps
// seconds (1000 for milliseconds, 1e6 for microseconds, indexRate for a sample index: steps
// of exactly 1); 0 when none is plain, or when the rate is one of audio.
double timeDivisor(double step);

// The unit the divisor takes the time stamps for: "milliseconds", ...; empty for 0.
const char* timeUnitName(double divisor);
