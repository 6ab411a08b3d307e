// How far an export is from the circuit it was simulated from, told from its points alone.
// Two measures, taken on the same blocks of consecutive records:
//  - the steps: how much a straight line and the resampler's cubic through the points
//    disagree, over the signal's energy. Where they disagree the steps are coarse for the
//    signal's curvature, and the simulator's own error falls with the same steps (about
//    12 dB for every halving), so this reads the export's error on the safe side. Kept per
//    octave of step length, which tells what a smaller maximum step would make of it: a
//    piece longer than the step is cut into pieces that each disagree (step / length)^5 as
//    much.
//  - the aliases: for steps uniform at an audio rate, the energy just below the Nyquist
//    frequency (from 0.467 of the rate up), where a band-limited export holds none, the
//    resampler's among them: the floor of the harmonics beyond it that taking the points at
//    that rate folded back, spread over the audible band too. Measured on the windowed
//    spectrum of each block.
// A long export is measured in blocks spread over it, so that the check stays fast; memory
// does not grow with the length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/SampleRecord.h"

inline constexpr std::size_t fidelityBlock = 4096;  // records
// Where the band begins that a band-limited export leaves empty: above the resampler's
// stopband edge, 0.465 of the rate, by more than its window's main lobe.
inline constexpr double nearNyquistShare = 0.467;
// The octaves of step length kept: 2^-80 s to 2^20 s; longer and shorter count at the ends.
inline constexpr int shortestStepOctave = -80;
inline constexpr int stepOctaves = 101;

// What the measured blocks add up to, per channel.
struct FidelitySums {
  std::uint64_t blocks = 0;
  double seconds = 0.0;  // the pieces measured: their length, and the integrals of x and x^2
  double integral[2] = {};
  double squareIntegral[2] = {};
  // The line-to-cubic disagreement energy of the pieces whose length falls in each octave,
  // and the same over the fourth power of each one's length.
  double disagreement[2][stepOctaves] = {};
  double scaledDisagreement[2][stepOctaves] = {};
  // The values as uniform samples: the energy of their windowed spectra, all of it and that
  // of the bins from nearNyquistShare of the rate to its Nyquist frequency, and the count of
  // those bins.
  std::uint64_t spectrumBins = 0;
  std::uint64_t nearNyquistBins = 0;
  double spectrumEnergy[2] = {};
  double nearNyquistEnergy[2] = {};
  bool operator==(const FidelitySums&) const = default;
};

struct FidelityEstimator {
  FidelitySums sums;
  std::uint64_t records = 0;  // seen so far
  std::size_t held = 0;       // of the block being measured
  std::vector<SampleRecord> block;
};

// Takes the next records in file order; only those of measured blocks are kept.
void addFidelityRecords(FidelityEstimator& estimator, const SampleRecord* records,
                        std::size_t count);
// Measures what is left of the last block.
void finishFidelity(FidelityEstimator& estimator);

// How many of the next records fall in blocks that are not measured: they need not be
// made, only counted with skipFidelityRecords (at most this many).
std::uint64_t unmeasuredFidelityRecords(const FidelityEstimator& estimator);
void skipFidelityRecords(FidelityEstimator& estimator, std::uint64_t count);

struct FidelityEstimate {
  bool measured = false;       // some channel carries a signal over enough points
  double stepsDecibels = 0.0;  // the disagreement over the signal, the worse channel
  double aliasDecibels = 0.0;  // the alias floor over the signal, the worse channel
  // The halvings k of `step` for the largest maximum step step / 2^k whose pieces would
  // disagree by at most `target`; 0 when even 2^-12 of it does not reach it, or the steps
  // already do. What the disagreement would be then.
  int halvings = 0;
  double predictedDecibels = 0.0;
};
// The estimate for an export whose samples are taken at `rate` (for the aliases), the
// maximum steps it would advise counted from `step`.
FidelityEstimate fidelityEstimate(const FidelitySums& sums, double step, double rate,
                                  double target);

// 10 log10(ratio) without the C library, the same on every system.
double decibels(double ratio);
