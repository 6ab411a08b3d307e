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
// The rate a sample index as time stamp is taken to mean, until the user names another.
inline constexpr double indexRate = 48000.0;

// The common rate within commonRateTolerance of `rate`, or `rate` rounded to whole hertz
// (below 1 Hz as it is).
double roundedRate(double rate);

// The rate a resampled export is to have for steps of `step` seconds: roundedRate of their
// rate; 0 when the step is not positive.
double suggestedRate(double step);

// The common audio rate an export whose steps give `stepRate` (beyond what players take) is
// resampled to, with the low-pass: 44100 Hz where the steps are a whole fraction of its
// period (within commonRateTolerance) and not of 48000 Hz's, else 48000 Hz.
double commonAudioRate(double stepRate);

// The rate a simulator's steps of rate `stepRate` are resampled to: a common audio rate
// beyond what players take (and beyond the common rates' tolerance), else roundedRate.
double resampledRateFor(double stepRate);

// For steps of `step` at a rate no audio is meant at: the divisor that makes the time stamps
// seconds (1000 for milliseconds, 1e6 for microseconds, indexRate for a sample index: steps
// of exactly 1); 0 when none is plain, or when the rate is one of audio.
double timeDivisor(double step);

// The unit the divisor takes the time stamps for: "milliseconds", ...; empty for 0.
const char* timeUnitName(double divisor);
