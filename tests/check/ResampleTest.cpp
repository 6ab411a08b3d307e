// The band-limited resampler: its response measured on sines (flat within 0.01 dB to
// 0.4535 x RATE, at least 120 dB down from 0.465 x RATE), and the streaming pipeline held
// against a plain reference that keeps every point and convolves whole filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "check/CellAverages.h"
#include "check/CommonRates.h"
#include "check/DecimationChain.h"
#include "check/DecimationFilters.h"
#include "check/Resample.h"

namespace {

// The last frame of t0 + k / rate that lies within the points, as --resample counts it.
std::uint64_t lastFrameOf(double t0, double tLast, double rate) {
  std::uint64_t k = 0;
  while (t0 + static_cast<double>(k + 1) / rate <= tLast) ++k;
  return k;
}

std::vector<StereoFrame> streamed(const std::vector<TimedFrame>& points, double rate) {
  CellAverages cells;
  DecimationChain chain;
  startCellAverages(cells, rate);
  for (const TimedFrame& point : points) addCellPoint(cells, chain, point);
  const std::uint64_t last = lastFrameOf(points.front().time, points.back().time, rate);
  finishCellAverages(cells, chain, last);
  chain.output.resize(last + 1);
  return chain.output;
}

// --- The plain reference: one channel at a time, every point kept. ---

// The slopes at both ends of every piece: the monotone cubic's, or the chord's beside a
// corner, written out from the definitions.
struct PieceSlopes {
  std::vector<double> start, end;
};
PieceSlopes referenceSlopes(const std::vector<double>& t, const std::vector<double>& x) {
  const std::size_t n = t.size();
  std::vector<double> h(n - 1), m(n - 1), d(n, 0.0), c(n, 0.0);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    h[i] = t[i + 1] - t[i];
    m[i] = (x[i + 1] - x[i]) / h[i];
  }
  if (n == 2) {
    d[0] = d[1] = m[0];
  } else {
    for (std::size_t i = 1; i + 1 < n; ++i) {
      d[i] = innerSlope(h[i - 1], h[i], m[i - 1], m[i]);
      c[i] = (m[i] - m[i - 1]) / (h[i - 1] + h[i]);
    }
    d[0] = endSlope(h[0], h[1], m[0], m[1]);
    d[n - 1] = endSlope(h[n - 2], h[n - 3], m[n - 2], m[n - 3]);
  }
  PieceSlopes slopes{std::vector<double>(n - 1), std::vector<double>(n - 1)};
  const auto corner = [&](std::size_t i) {
    return i >= 2 && i + 2 < n && isKink(c[i - 1], c[i], c[i + 1]);
  };
  for (std::size_t i = 0; i + 1 < n; ++i) {
    slopes.start[i] = corner(i) ? m[i] : d[i];
    slopes.end[i] = corner(i + 1) ? m[i] : d[i + 1];
  }
  return slopes;
}

// The signal at time s: the Hermite cubic of its piece, the end values outside.
double referenceValue(const std::vector<double>& t, const std::vector<double>& x,
                      const PieceSlopes& slopes, double s) {
  if (s <= t.front()) return x.front();
  if (s >= t.back()) return x.back();
  const auto i = static_cast<std::size_t>(std::upper_bound(t.begin(), t.end(), s) - t.begin()) - 1;
  const double h = t[i + 1] - t[i];
  const double u = (s - t[i]) / h;
  const double h00 = (1 + 2 * u) * (1 - u) * (1 - u);
  const double h10 = u * (1 - u) * (1 - u);
  const double h01 = u * u * (3 - 2 * u);
  const double h11 = u * u * (u - 1);
  return h00 * x[i] + h10 * h * slopes.start[i] + h01 * x[i + 1] + h11 * h * slopes.end[i];
}

// The average over [a, b]: Simpson's rule, exact for a cubic, on each piece within it.
double referenceAverage(const std::vector<double>& t, const std::vector<double>& x,
                        const PieceSlopes& slopes, double a, double b) {
  std::vector<double> cuts{a};
  for (auto knot = std::upper_bound(t.begin(), t.end(), a); knot != t.end() && *knot < b; ++knot)
    cuts.push_back(*knot);
  cuts.push_back(b);
  long double sum = 0;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    const double p = cuts[k];
    const double q = cuts[k + 1];
    sum += (q - p) / 6.0L *
           (referenceValue(t, x, slopes, p) + 4.0L * referenceValue(t, x, slopes, (p + q) / 2) +
            referenceValue(t, x, slopes, q));
  }
  return static_cast<double>(sum / (b - a));
}

std::vector<double> fullHalfBand(const double* side, std::size_t count) {
  std::vector<double> taps(4 * count - 1, 0.0);
  const std::size_t centre = 2 * count - 1;
  taps[centre] = 0.5;
  for (std::size_t k = 0; k < count; ++k)
    taps[centre - 1 - 2 * k] = taps[centre + 1 + 2 * k] = side[k];
  return taps;
}

// Output n of a filter of N taps: the sum over input n * step .. n * step + N - 1.
std::vector<double> convolve(const std::vector<double>& in, const std::vector<double>& taps,
                             std::size_t step) {
  std::vector<double> out;
  for (std::size_t n = 0; n * step + taps.size() <= in.size(); ++n) {
    long double sum = 0;
    for (std::size_t k = 0; k < taps.size(); ++k) sum += taps[k] * in[n * step + k];
    out.push_back(static_cast<double>(sum));
  }
  return out;
}

// The pieces with those slopes, averaged over the grid's cells and filtered stage by stage.
std::vector<double> referenceResample(const std::vector<double>& t, const std::vector<double>& x,
                                      const PieceSlopes& slopes, double rate, std::uint64_t last) {
  using namespace decimation;
  const double cell = 1.0 / (static_cast<double>(gridFactor) * rate);
  const auto reach = static_cast<std::int64_t>(chainReach());
  std::vector<double> grid;
  for (std::int64_t j = -reach; j <= static_cast<std::int64_t>(gridFactor * last) + reach; ++j) {
    const double a = t[0] + (static_cast<double>(j) - 0.5) * cell;
    grid.push_back(t.size() > 1 ? referenceAverage(t, x, slopes, a, a + cell) : x[0]);
  }
  std::vector<double> finalTaps(std::begin(finalStage), std::end(finalStage));
  finalTaps.insert(finalTaps.end(), std::rbegin(finalStage) + 1, std::rend(finalStage));
  const double a = droopCompensation;
  std::vector<double> y = convolve(grid, fullHalfBand(halfBand0, std::size(halfBand0)), 2);
  y = convolve(y, {-a, 1 + 2 * a, -a}, 1);
  y = convolve(y, fullHalfBand(halfBand1, std::size(halfBand1)), 2);
  y = convolve(y, fullHalfBand(halfBand2, std::size(halfBand2)), 2);
  y = convolve(y, fullHalfBand(halfBand3, std::size(halfBand3)), 2);
  return convolve(y, finalTaps, 2);
}

// --- The tests. ---

// A sine on a fine uniform step, left sin and right cos, and the least-squares amplitude of
// each channel's output at that frequency over frames away from the ends.
struct Response {
  double gainLeft, gainRight;
  double rmsLeft, rmsRight;  // of the output over those frames, input amplitude 1
};
Response responseAt(double frequency, double rate) {
  const double step = 1.0 / (512 * rate);
  const double omega = 2 * std::numbers::pi * frequency;
  std::vector<TimedFrame> points;
  for (int i = 0; i <= 512 * 1400; ++i) {
    const double t = i * step;
    points.push_back({t, {std::sin(omega * t), std::cos(omega * t)}});
  }
  const std::vector<StereoFrame> out = streamed(points, rate);
  double ss = 0, sc = 0, cc = 0, ls = 0, lc = 0, rs = 0, rc = 0, l2 = 0, r2 = 0;
  int frames = 0;
  for (std::size_t k = 400; k < 1000; ++k, ++frames) {
    const double t = static_cast<double>(k) / rate;
    const double s = std::sin(omega * t);
    const double c = std::cos(omega * t);
    ss += s * s, sc += s * c, cc += c * c;
    ls += out[k].left * s, lc += out[k].left * c, rs += out[k].right * s, rc += out[k].right * c;
    l2 += out[k].left * out[k].left, r2 += out[k].right * out[k].right;
  }
  const auto amplitude = [&](double ys, double yc) {
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det;
    const double b = (yc * ss - ys * sc) / det;
    return std::hypot(a, b);
  };
  return {amplitude(ls, lc), amplitude(rs, rc), std::sqrt(2 * l2 / frames),
          std::sqrt(2 * r2 / frames)};
}

TEST(ResampleTest, PassbandIsFlatWithinAHundredthOfADecibel) {
  const double rate = 1000;
  for (const double share : {0.001, 0.05, 0.2, 0.35, 0.42, 0.4535}) {
    SCOPED_TRACE(share);
    const Response response = responseAt(share * rate, rate);
    EXPECT_LT(std::fabs(20 * std::log10(response.gainLeft)), 0.01);
    EXPECT_LT(std::fabs(20 * std::log10(response.gainRight)), 0.01);
  }
}

TEST(ResampleTest, StopbandIsAtLeast120DecibelsDown) {
  const double rate = 1000;
  // From the edge (0.465 of the rate, so that an output holds nothing near its Nyquist
  // frequency) up to near the grid's own rate, and across the folds of every stage.
  for (const double share : {0.465, 0.48, 0.5, 0.52, 0.6, 0.8, 1.3, 2.9, 7.7, 15.3, 31.2}) {
    SCOPED_TRACE(share);
    const Response response = responseAt(share * rate, rate);
    EXPECT_LT(20 * std::log10(response.rmsLeft), -120);
    EXPECT_LT(20 * std::log10(response.rmsRight), -120);
  }
}

// Exports as a simulator writes them: adaptive steps (down to a ten-thousandth of the usual
// one, up to thirty of them), smooth stretches, corners, flat holds and jumps.
std::vector<TimedFrame> randomExport(std::mt19937_64& random, std::size_t count) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<TimedFrame> points;
  double t = unit(random) - 0.5;
  double left = 0, right = 0, slope = 0;
  for (std::size_t i = 0; i < count; ++i) {
    points.push_back({t, {left, right}});
    const double kind = unit(random);
    const double step = kind < 0.05   ? 1e-7 * (0.001 + unit(random))
                        : kind < 0.08 ? 3e-3 * unit(random)
                                      : 1e-4 * (0.1 + unit(random));
    t += step;
    if (unit(random) < 0.1) slope = 2e3 * (unit(random) - 0.5);  // a corner
    left = unit(random) < 0.05 ? left : left + slope * step;     // sometimes flat
    right = 0.7 * std::sin(2 * std::numbers::pi * 130 * t) + (unit(random) < 0.01 ? 0.3 : 0.0);
  }
  return points;
}

TEST(ResampleTest, StreamingMatchesThePlainReferenceOnRandomExports) {
  std::mt19937_64 random(20260103);
  for (const std::size_t count : {1, 2, 3, 4, 5, 6, 40, 3000}) {
    for (const double rate : {48000.0, 44100.0, 7000.0}) {
      SCOPED_TRACE(std::to_string(count) + " points at " + std::to_string(rate) + " Hz");
      const std::vector<TimedFrame> points = randomExport(random, count);
      const std::vector<StereoFrame> out = streamed(points, rate);
      std::vector<double> t, left, right;
      for (const TimedFrame& p : points) {
        t.push_back(p.time);
        left.push_back(p.value.left);
        right.push_back(p.value.right);
      }
      const std::uint64_t last = lastFrameOf(t.front(), t.back(), rate);
      const auto expected = [&](const std::vector<double>& x) {
        return referenceResample(t, x, count > 1 ? referenceSlopes(t, x) : PieceSlopes{}, rate,
                                 last);
      };
      const std::vector<double> expectedLeft = expected(left);
      const std::vector<double> expectedRight = expected(right);
      ASSERT_EQ(out.size(), last + 1);
      ASSERT_GE(expectedLeft.size(), last + 1);
      for (std::uint64_t k = 0; k <= last; ++k) {
        ASSERT_NEAR(out[k].left, expectedLeft[k], 1e-9) << "frame " << k;
        ASSERT_NEAR(out[k].right, expectedRight[k], 1e-9) << "frame " << k;
      }
    }
  }
}

// A piecewise-linear signal with its corners on points (as a pulse source gives) comes out
// as that signal band-limited: the pieces beside a corner are straight, not curved.
TEST(ResampleTest, PiecewiseLinearSignalStaysStraightBesideItsCorners) {
  const double rate = 48000;
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> level(-0.5, 0.5);
  // A corner every 0.1 ms, some of them into or out of a flat hold; between them steps that
  // start short after each corner, as a simulator restarts after a breakpoint.
  std::vector<double> t, x;
  double value = 0;
  for (int corner = 0; corner < 60; ++corner) {
    const double next = corner % 3 == 2 ? value : level(random);
    for (const double share : {0.0, 0.001, 0.004, 0.016, 0.1, 0.3, 0.5, 0.7, 0.9}) {
      t.push_back((corner + share) * 1e-4);
      x.push_back(value + share * (next - value));
    }
    value = next;
  }
  t.push_back(60e-4);
  x.push_back(value);
  std::vector<TimedFrame> points;
  PieceSlopes straight{std::vector<double>(t.size() - 1), std::vector<double>(t.size() - 1)};
  for (std::size_t i = 0; i < t.size(); ++i) {
    points.push_back({t[i], {x[i], -x[i]}});
    if (i + 1 < t.size())
      straight.start[i] = straight.end[i] = (x[i + 1] - x[i]) / (t[i + 1] - t[i]);
  }
  const std::vector<StereoFrame> out = streamed(points, rate);
  const std::uint64_t last = lastFrameOf(t.front(), t.back(), rate);
  const std::vector<double> expected = referenceResample(t, x, straight, rate, last);
  for (std::uint64_t k = 0; k <= last; ++k) {
    ASSERT_NEAR(out[k].left, expected[k], 1e-9) << "frame " << k;
    ASSERT_EQ(out[k].right, -out[k].left) << "frame " << k;
  }
}

// A fine export goes to 44100 Hz where its steps divide that period (and not 48000 Hz's),
// else to 48000 Hz.
TEST(ResampleTest, FineExportsGoToACommonAudioRate) {
  const struct {
    double stepRate;
    double rate;
  } cases[] = {{1536000, 48000}, {768000, 48000},  {1411200, 44100},  {705600 * 1.0004, 44100},
               {1000000, 48000}, {8467200, 44100}, {14112000, 48000}, {400000, 48000}};
  for (const auto& c : cases) EXPECT_EQ(commonAudioRate(c.stepRate), c.rate) << c.stepRate;
}

}  // namespace

// The rates a WAV file's rate fields hold are one interval whose edges are exact (the next
// double beyond each is refused), and a refusal names edges that are themselves held.
TEST(ResampleTest, HeldRatesAreAnIntervalWithHeldEdgesInTheirRefusal) {
  const HeldRates& held = heldRates();
  EXPECT_TRUE(rateFieldsHold(held.lowest));
  EXPECT_TRUE(rateFieldsHold(held.highest));
  EXPECT_FALSE(rateFieldsHold(std::nextafter(held.lowest, 0.0)));
  EXPECT_FALSE(rateFieldsHold(std::nextafter(held.highest, INFINITY)));
  EXPECT_TRUE(rateFieldsHold(held.lowestShown));
  EXPECT_TRUE(rateFieldsHold(held.highestShown));
  EXPECT_GT(held.lowestShown - held.lowest, 0.0);
  EXPECT_LT(held.lowestShown - held.lowest, 1e-9);
  EXPECT_LT(held.highest - held.highestShown, 1.0);
  for (const double rate : {0.0, 0.5, 268435455.0, 1e99}) {
    EXPECT_EQ(resampleRefusal(rate, 0.0, 1e-6).find("(they hold 0.50000003 to 268435447 Hz)") ==
                  std::string::npos,
              false)
        << rate;
  }
  EXPECT_EQ(resampleRefusal(268435447.0, 0.0, 1e-9), "");
}
