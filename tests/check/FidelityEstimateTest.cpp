// The fidelity estimate on signals whose answer is known: a sine's straight-line error at a
// given step, a tone just below the Nyquist frequency beside one in the audible band, and
// the decibels it prints.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "check/FidelityEstimate.h"

namespace {

FidelitySums sumsOf(const std::vector<SampleRecord>& records) {
  FidelityEstimator estimator;
  // In uneven batches, as the reading gives them.
  for (std::size_t i = 0; i < records.size();) {
    const std::size_t count = std::min<std::size_t>(1 + i % 61, records.size() - i);
    addFidelityRecords(estimator, records.data() + i, count);
    i += count;
  }
  finishFidelity(estimator);
  return estimator.sums;
}

TEST(FidelityEstimateTest, DecibelsMatchTheLogarithm) {
  const struct {
    double ratio;
    double decibels;
  } cases[] = {{1, 0},
               {10, 10},
               {2, 3.0102999566398120},
               {0.5, -3.0102999566398120},
               {1e-8, -80},
               {3.7e-13, -124.31798275933005},
               {1.4142135623730951, 1.5051499783199060},
               {1e300, 3000},
               {0x1p-1070, -1070 * 3.0102999566398120}};  // subnormal
  for (const auto& c : cases) EXPECT_NEAR(decibels(c.ratio), c.decibels, 1e-12) << c.ratio;
  EXPECT_EQ(decibels(0), -1000);
  EXPECT_EQ(decibels(-1), -1000);
}

// A 1 kHz sine on steps of about h: a straight line between the points is off by about
// (h w)^2 / 2 s (1 - s) of it, so its error energy is (h w)^4 / 120 of the signal's, while
// the cubic is close to the sine. Each halving of the step takes 12 dB off.
TEST(FidelityEstimateTest, StepsReadAStraightLinesErrorOnASine) {
  const double omega = 2 * std::numbers::pi * 1000;
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> jitter(0.98, 1.02);
  for (const double h : {1 / 48000.0, 1 / 96000.0, 1 / 400000.0}) {
    SCOPED_TRACE(h);
    std::vector<SampleRecord> records;
    for (double t = 0; t < 0.2; t += h * jitter(random)) {
      const auto value = static_cast<float>(0.8 * std::sin(omega * t));
      records.push_back({t, value, -value});
    }
    const FidelityEstimate estimate = fidelityEstimate(sumsOf(records), h, 48000, -100);
    ASSERT_TRUE(estimate.measured);
    const double expected = 10 * std::log10(std::pow(h * omega, 4) / 120);
    EXPECT_NEAR(estimate.stepsDecibels, expected, 0.5);
    // The first halving that takes it to -100 dB, and what it makes of it.
    const int halvings = static_cast<int>(std::ceil((expected + 100) / 12.04));
    EXPECT_EQ(estimate.halvings, halvings);
    EXPECT_NEAR(estimate.predictedDecibels, expected - 12.04 * halvings, 0.6);
  }
}

// Steps that are short already stay as they are under a smaller maximum step: only the
// long ones count less.
TEST(FidelityEstimateTest, PredictionCutsOnlyTheStepsLongerThanTheMaximum) {
  const double omega = 2 * std::numbers::pi * 1000;
  const double h = 1 / 48000.0;
  std::vector<SampleRecord> records;
  // A tenth of each millisecond in steps of h / 64, the rest in steps of h.
  for (double t = 0; t < 0.2;) {
    const double phase = std::fmod(t, 1e-3);
    t += phase < 1e-4 ? h / 64 : h;
    const auto value = static_cast<float>(0.8 * std::sin(omega * t));
    records.push_back({t, value, value});
  }
  const FidelitySums sums = sumsOf(records);
  const FidelityEstimate estimate = fidelityEstimate(sums, h, 48000, -300);
  // The fine tenth holds 64^-4 of a coarse tenth's error: it sets the floor that no maximum
  // step above h / 64 goes below, 12 dB for each halving above that.
  const double coarse = 10 * std::log10(0.9 * std::pow(h * omega, 4) / 120);
  const double fine = 10 * std::log10(0.1 * std::pow(h / 64 * omega, 4) / 120);
  EXPECT_NEAR(estimate.stepsDecibels, coarse, 0.7);
  EXPECT_EQ(estimate.halvings, 0);  // not even h / 4096 reaches -300 dB
  const FidelityEstimate reachable = fidelityEstimate(sums, h, 48000, fine + 3);
  EXPECT_EQ(reachable.halvings, 7);  // h / 128, the first below h / 64
}

std::vector<SampleRecord> uniformTones(double rate, std::size_t count,
                                       std::initializer_list<std::pair<double, double>> tones) {
  std::vector<SampleRecord> records;
  for (std::size_t n = 0; n < count; ++n) {
    const double t = static_cast<double>(n) / rate;
    double value = 0;
    for (const auto& [frequency, amplitude] : tones)
      value += amplitude * std::sin(2 * std::numbers::pi * frequency * t);
    records.push_back({t, static_cast<float>(value), static_cast<float>(0.5 * value)});
  }
  return records;
}

// The energy from 0.467 of the rate up, spread at its density over the audible band (20 kHz
// of the 24 kHz band at 48 kHz): a tone of 0.01 there beside one of 1 in the audible band is
// 1e-4 / (136 / 2048) * 20 / 24 of the signal, -29.0 dB.
TEST(FidelityEstimateTest, AliasesAreTheEnergyJustBelowTheNyquistFrequency) {
  const double expected = 10 * std::log10(1e-4 / 1.0001 * 2048 / 136 * 20 / 24);
  const FidelityEstimate aliased = fidelityEstimate(
      sumsOf(uniformTones(48000, 40000, {{1000, 1}, {23100, 0.01}})), 1 / 48000.0, 48000, -80);
  ASSERT_TRUE(aliased.measured);
  EXPECT_NEAR(aliased.aliasDecibels, expected, 0.3);
  // Strong content up to the passband's end (0.4535 of the rate) leaves the band empty.
  const FidelityEstimate clean = fidelityEstimate(
      sumsOf(uniformTones(48000, 40000, {{1000, 1}, {21700, 0.3}})), 1 / 48000.0, 48000, -80);
  EXPECT_LT(clean.aliasDecibels, -100);
}

// Time that goes back (a second run) or a value that is no number ends what a block had
// gathered; what is measured stays an estimate of the signal.
TEST(FidelityEstimateTest, RestartsAndNonFiniteValuesDoNotSpoilTheEstimate) {
  std::vector<SampleRecord> records = uniformTones(48000, 20000, {{1000, 1}});
  const FidelityEstimate whole = fidelityEstimate(sumsOf(records), 1 / 48000.0, 48000, -80);
  records[3000].left = std::numeric_limits<float>::quiet_NaN();
  const double restart = records[6000].time;
  for (std::size_t n = 6000; n < records.size(); ++n) records[n].time -= restart;
  const FidelityEstimate spoiled = fidelityEstimate(sumsOf(records), 1 / 48000.0, 48000, -80);
  ASSERT_TRUE(spoiled.measured);
  EXPECT_NEAR(spoiled.stepsDecibels, whole.stepsDecibels, 0.5);
  EXPECT_LT(spoiled.aliasDecibels, -100);
  // A silent channel is no signal; with both silent nothing is measured.
  const FidelityEstimate silent =
      fidelityEstimate(sumsOf(uniformTones(48000, 20000, {})), 1 / 48000.0, 48000, -80);
  EXPECT_FALSE(silent.measured);
}

}  // namespace
