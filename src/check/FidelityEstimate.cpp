#include "check/FidelityEstimate.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "base/BitCast.h"
#include "check/CubicKnots.h"
#include "check/DecimationFilters.h"

namespace {

// The first two blocks of an export are measured, then one in 16 up to block 128, then
// one in 128: a short export is measured whole, a long one in blocks spread over it, at a
// cost that stays small beside the reading.
constexpr std::uint64_t firstBlocksMeasured = 2;
constexpr std::uint64_t earlySpacing = 16;
constexpr std::uint64_t lateSpacing = 128;
// Blocks shorter than this (the end of a file, a run) are not measured.
constexpr std::size_t fewestPoints = 16;
// A channel whose AC level is below this (full scale 1) carries no signal to measure.
constexpr double quietestPower = 1e-12;

bool measuredBlock(std::uint64_t block) {
  return block < firstBlocksMeasured ||
         block % (block < lateSpacing ? earlySpacing : lateSpacing) == 0;
}

// The octave of a step: its binary exponent, within the octaves kept.
int octaveIndex(double step) {
  const auto bits = bitCast<std::uint64_t>(step);
  const int exponent = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
  return std::clamp(exponent - shortestStepOctave, 0, stepOctaves - 1);
}

// The energy of p(s) - line(s) over a piece of length h, p the cubic with slopes d0, d1 at
// its ends and the line's slope m: h^3 (A^2 + B^2 - 3/2 A B) / 105 for A = d0 - m,
// B = d1 - m.
double disagreementEnergy(double h, double m, double d0, double d1) {
  const double a = d0 - m;
  const double b = d1 - m;
  return h * h * h * (a * a + b * b - 1.5 * a * b) / 105;
}

void measureSteps(FidelitySums& sums, const SampleRecord* records, std::size_t count) {
  CubicKnots knots;
  std::size_t pieces = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const SampleRecord& r = records[i];
    CubicSegment piece;
    if (!addKnot(knots, {r.time, {r.left, r.right}}, piece)) continue;
    // The first pieces of a block take the slopes at its start from one side only.
    if (++pieces <= 2) continue;
    const double h = piece.to.time - piece.from.time;
    const int octave = octaveIndex(h);
    const double h4 = h * h * h * h;
    const double from[2] = {piece.from.value.left, piece.from.value.right};
    const double to[2] = {piece.to.value.left, piece.to.value.right};
    const double d0[2] = {piece.fromSlope.left, piece.fromSlope.right};
    const double d1[2] = {piece.toSlope.left, piece.toSlope.right};
    sums.seconds += h;
    for (int c = 0; c < 2; ++c) {
      const double energy = disagreementEnergy(h, (to[c] - from[c]) / h, d0[c], d1[c]);
      sums.disagreement[c][octave] += energy;
      if (h4 > 0) sums.scaledDisagreement[c][octave] += energy / h4;
      sums.integral[c] += h * (from[c] + to[c]) / 2;
      sums.squareIntegral[c] += h * (from[c] * from[c] + from[c] * to[c] + to[c] * to[c]) / 3;
    }
  }
}

struct Complex {
  double re = 0.0;
  double im = 0.0;
};

// cos(2 pi k / spectrumLength), from the quarter table.
double cosineAt(std::size_t k) {
  using decimation::quarterCosine;
  constexpr std::size_t n = decimation::spectrumLength;
  k %= n;
  if (k <= n / 4) return quarterCosine[k];
  if (k <= n / 2) return -quarterCosine[n / 2 - k];
  if (k <= 3 * n / 4) return -quarterCosine[k - n / 2];
  return quarterCosine[n - k];
}
double sineAt(std::size_t k) {
  return cosineAt(k + 3 * decimation::spectrumLength / 4);
}

// The spectra's tables, made once from the quarter table: the transform's factors, cos and
// -sin of 2 pi j / spectrumLength for j below half of it, and a four-term Nuttall window
// over spectrumLength points (a shorter block takes every stride-th value).
struct SpectrumTables {
  double cosine[decimation::spectrumLength / 2];
  double minusSine[decimation::spectrumLength / 2];
  double window[decimation::spectrumLength];
};

const SpectrumTables& spectrumTables() {
  static const SpectrumTables tables = [] {
    SpectrumTables made;
    for (std::size_t j = 0; j < decimation::spectrumLength / 2; ++j) {
      made.cosine[j] = cosineAt(j);
      made.minusSine[j] = -sineAt(j);
    }
    for (std::size_t i = 0; i < decimation::spectrumLength; ++i) {
      made.window[i] =
          0.355768 - 0.487396 * cosineAt(i) + 0.144232 * cosineAt(2 * i) - 0.012604 * cosineAt(3 * i);
    }
    return made;
  }();
  return tables;
}

// The discrete Fourier transform of z (length a power of two dividing spectrumLength), in
// place: radix 2, the same operations in the same order on every system.
void transform(std::vector<Complex>& z) {
  const SpectrumTables& factors = spectrumTables();
  const std::size_t n = z.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(z[i], z[j]);
  }
  for (std::size_t length = 2; length <= n; length *= 2) {
    const std::size_t stride = decimation::spectrumLength / length;
    for (std::size_t start = 0; start < n; start += length) {
      for (std::size_t k = 0; k < length / 2; ++k) {
        const double c = factors.cosine[k * stride];
        const double s = factors.minusSine[k * stride];
        Complex& a = z[start + k];
        Complex& b = z[start + k + length / 2];
        const Complex t{b.re * c - b.im * s, b.re * s + b.im * c};
        b = {a.re - t.re, a.im - t.im};
        a = {a.re + t.re, a.im + t.im};
      }
    }
  }
}

// The values as samples, both channels in one transform (left the real part, right the
// imaginary), each less its mean and under a four-term Nuttall window, whose sidelobes
// (-93 dB) keep the band a clean export fills out of the bins near the Nyquist frequency.
// It is 0 at its ends with its slope, so that a block cut where the signal jumps (the
// resampled start of a circuit switched on at its first point) does not spread the jump
// over every bin.
void measureNearNyquist(FidelitySums& sums, const SampleRecord* records, std::size_t count) {
  std::size_t n = decimation::spectrumLength;
  while (n > count) n /= 2;
  if (n < 256) return;
  double mean[2] = {0.0, 0.0};
  for (std::size_t i = 0; i < n; ++i) {
    mean[0] += records[i].left;
    mean[1] += records[i].right;
  }
  mean[0] /= static_cast<double>(n);
  mean[1] /= static_cast<double>(n);
  std::vector<Complex> z(n);
  const std::size_t stride = decimation::spectrumLength / n;
  const double* const window = spectrumTables().window;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = window[i * stride];
    z[i] = {w * (records[i].left - mean[0]), w * (records[i].right - mean[1])};
  }
  transform(z);
  const auto firstNearNyquist =
      static_cast<std::size_t>(std::ceil(nearNyquistShare * static_cast<double>(n)));
  for (std::size_t k = 1; k <= n / 2; ++k) {
    const Complex& a = z[k];
    const Complex& b = z[n - k];
    // The spectra of the real and the imaginary part, from the bin and its mirror.
    const double left = ((a.re + b.re) * (a.re + b.re) + (a.im - b.im) * (a.im - b.im)) / 4;
    const double right = ((a.re - b.re) * (a.re - b.re) + (a.im + b.im) * (a.im + b.im)) / 4;
    sums.spectrumEnergy[0] += left;
    sums.spectrumEnergy[1] += right;
    if (k >= firstNearNyquist) {
      sums.nearNyquistEnergy[0] += left;
      sums.nearNyquistEnergy[1] += right;
    }
  }
  sums.spectrumBins += n / 2;
  sums.nearNyquistBins += n / 2 - firstNearNyquist + 1;
}

void measureBlock(FidelityEstimator& estimator) {
  if (estimator.held >= fewestPoints) {
    measureSteps(estimator.sums, estimator.block.data(), estimator.held);
    measureNearNyquist(estimator.sums, estimator.block.data(), estimator.held);
    ++estimator.sums.blocks;
  }
  estimator.held = 0;
}

}  // namespace

void addFidelityRecords(FidelityEstimator& estimator, const SampleRecord* records,
                        std::size_t count) {
  for (std::size_t i = 0; i < count;) {
    const std::uint64_t block = estimator.records / fidelityBlock;
    const std::size_t inBlock =
        std::min<std::uint64_t>(count - i, fidelityBlock - estimator.records % fidelityBlock);
    if (measuredBlock(block)) {
      for (std::size_t k = i; k < i + inBlock; ++k) {
        const SampleRecord& record = records[k];
        // A value or time that is no finite number, or time that does not go forward, ends
        // what the block had gathered: its pieces would mean nothing.
        const bool usable =
            std::isfinite(record.time) && std::isfinite(record.left) &&
            std::isfinite(record.right) &&
            (estimator.held == 0 || record.time > estimator.block[estimator.held - 1].time);
        if (!usable) {
          estimator.held = 0;
          continue;
        }
        if (estimator.block.empty()) estimator.block.resize(fidelityBlock);
        estimator.block[estimator.held++] = record;
      }
    }
    i += inBlock;
    estimator.records += inBlock;
    if (estimator.records % fidelityBlock == 0 && measuredBlock(block)) measureBlock(estimator);
  }
}

void finishFidelity(FidelityEstimator& estimator) {
  measureBlock(estimator);
}

std::uint64_t unmeasuredFidelityRecords(const FidelityEstimator& estimator) {
  std::uint64_t block = estimator.records / fidelityBlock;
  if (measuredBlock(block)) return 0;
  const std::uint64_t from = estimator.records;
  while (!measuredBlock(block)) ++block;
  return block * fidelityBlock - from;
}

void skipFidelityRecords(FidelityEstimator& estimator, std::uint64_t count) {
  estimator.records += count;
}

double decibels(double ratio) {
  if (!(ratio > 0)) return -1000.0;
  if (!std::isfinite(ratio)) return 1000.0;
  // ratio = m 2^e with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh(z), z = (m - 1) / (m + 1).
  auto bits = bitCast<std::uint64_t>(ratio);
  int exponent = static_cast<int>((bits >> 52) & 0x7FF);
  if (exponent == 0) {  // subnormal: scale it up first
    bits = bitCast<std::uint64_t>(ratio * 0x1p64);
    exponent = static_cast<int>((bits >> 52) & 0x7FF) - 64;
  }
  exponent -= 1023;
  double m = bitCast<double>((bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
  if (m > 1.4142135623730951) {
    m /= 2;
    ++exponent;
  }
  const double z = (m - 1) / (m + 1);
  const double z2 = z * z;
  double series = 0;
  for (int k = 21; k >= 1; k -= 2) series = 1.0 / k + z2 * series;
  constexpr double ln2 = 0.69314718055994530942;
  constexpr double tenOverLn10 = 4.3429448190325182765;
  return tenOverLn10 * (exponent * ln2 + 2 * z * series);
}

FidelityEstimate fidelityEstimate(const FidelitySums& sums, double step, double rate,
                                  double target) {
  FidelityEstimate estimate;
  if (sums.blocks == 0 || !(sums.seconds > 0)) return estimate;
  double steps = -1000.0;
  double aliases = -1000.0;
  double predicted[13];
  std::fill(std::begin(predicted), std::end(predicted), -1000.0);
  // The audible band (up to 20 kHz, or the resampler's passband at a lower rate) as a share
  // of the samples' band, over which an alias floor spreads as evenly as near the Nyquist
  // frequency.
  const double audible = std::min(40000.0 / rate, 2 * 0.4535);
  for (int c = 0; c < 2; ++c) {
    const double mean = sums.integral[c] / sums.seconds;
    const double power = sums.squareIntegral[c] / sums.seconds - mean * mean;
    if (!(power > quietestPower)) continue;
    estimate.measured = true;
    double disagreement = 0;
    for (int o = 0; o < stepOctaves; ++o) disagreement += sums.disagreement[c][o];
    steps = std::max(steps, decibels(disagreement / (sums.seconds * power)));
    double maximumStep = step;
    for (int k = 1; k <= 12; ++k) {
      maximumStep /= 2;
      const double step4 = maximumStep * maximumStep * maximumStep * maximumStep;
      double left = 0;
      for (int o = 0; o < stepOctaves; ++o)
        left += std::min(sums.disagreement[c][o], step4 * sums.scaledDisagreement[c][o]);
      predicted[k] = std::max(predicted[k], decibels(left / (sums.seconds * power)));
    }
    if (sums.nearNyquistBins > 0 && sums.spectrumEnergy[c] > 0) {
      const double nearNyquist =
          sums.nearNyquistEnergy[c] / static_cast<double>(sums.nearNyquistBins);
      const double everywhere = sums.spectrumEnergy[c] / static_cast<double>(sums.spectrumBins);
      aliases = std::max(aliases, decibels(nearNyquist / everywhere * audible));
    }
  }
  if (!estimate.measured) return estimate;
  estimate.stepsDecibels = steps;
  estimate.aliasDecibels = aliases;
  if (steps <= target || !(step > 0)) return estimate;
  for (int k = 1; k <= 12; ++k) {
    if (predicted[k] <= target) {
      estimate.halvings = k;
      estimate.predictedDecibels = predicted[k];
      break;
    }
  }
  return estimate;
}
