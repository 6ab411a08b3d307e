/*
 * Walks the plots of a rawfile in file order, passing over the data of those not wanted, and
 * measures the wanted one. Its points are read point by point, or block by block when a binary
 * plot stores each variable on its own. Both ways give the times in order to one walk, which
 * splits them into runs and gathers step figures, and the other values to the figures of their
 * variable. The median step and the fidelity sums are settled only after the last point. Why a
 * plot cannot be used is mostly worded after the loop, from the header kept in the summary.
 */
#include "check/RawFileScan.h"

#include <algorithm>
#include <cmath>

#include "check/CheckTexts.h"
#include "check/CommonRates.h"
#include "check/RawFileData.h"
#include "check/RawFileSource.h"

namespace {

// Bounds the names kept and the kinds gathered for the refusal; plots beyond it are still counted.
constexpr std::size_t mostPlotNames = 64;
// The median step is taken from this many steps: all of them up to this count, then a
// sample that every step has the same chance to be in.
constexpr std::size_t stepsSampled = 1 << 15;

// What is carried from one time stamp to the next. `run` points into summary.runs, which may move
// when it grows; startRun sets it anew at each addition, so nothing else may add to that list
// during the walk.
struct TimeWalk {
  RawFileSummary& summary;
  explicit TimeWalk(RawFileSummary& of) : summary(of) {}
  bool started = false;
  double previous = 0.0;
  RawRun* run = nullptr;  // the run the last point went to, when listed
  std::vector<double> sample;
  // A fixed start, so the same file gives the same sample and the same median each time.
  std::uint64_t random = 0x9E3779B97F4A7C15u;
  double largestTime = 0.0;
};

// A run beyond the list is counted but leaves `run` null, and followTime then keeps no figures for
// it. The run starts with 0 points because followTime counts its first one right after.
void startRun(TimeWalk& walk, std::uint64_t point, double time) {
  RawFileSummary& summary = walk.summary;
  ++summary.runCount;
  walk.run = nullptr;
  if (summary.runs.size() < mostRawRuns) {
    summary.runs.push_back({point, 0, time, time});
    walk.run = &summary.runs.back();
  }
}

// Reservoir sampling. steps.count must already include this step: the 65,536th draws a slot from 0
// to 65,535 and so enters the 32,768 places with a chance of one half.
void sampleStep(TimeWalk& walk, double step) {
  const std::uint64_t seen = walk.summary.steps.count;
  if (walk.sample.size() < stepsSampled) {
    walk.sample.push_back(step);
    return;
  }
  // The multiplication wraps modulo 2^64 by design. The low bits of such a generator repeat soon,
  // so the slot is drawn from the higher ones.
  walk.random = walk.random * 6364136223846793005u + 1442695040888963407u;
  const std::uint64_t slot = (walk.random >> 11) % seen;
  if (slot < stepsSampled) walk.sample[slot] = step;
}

void followTime(TimeWalk& walk, std::uint64_t point, double time) {
  RawFileSummary& summary = walk.summary;
  if (std::isfinite(time)) walk.largestTime = std::max(walk.largestTime, std::fabs(time));
  // Only a time that falls begins a run, and only in a stepped plot. With times 0, 1, 1, 0 the
  // second 1 is noted as not increasing, and the last 0 starts run 2.
  if (!walk.started || (summary.header.stepped && time < walk.previous)) {
    walk.started = true;
    startRun(walk, point, time);
  } else if (!(time > walk.previous) || !std::isfinite(time)) {
    // Only the first such point of a run is noted. A NaN time lands here, and so does the point
    // after it, since nothing compares greater than NaN; neither gives a step.
    if (walk.run && walk.run->backwardPoint == noRawPoint) {
      walk.run->backwardPoint = point;
      walk.run->backwardFrom = walk.previous;
      walk.run->backwardTo = time;
    }
  } else {
    const double step = time - walk.previous;
    RawStepFigures& steps = summary.steps;
    // `smallest` starts at 0, which no positive step would undercut, so the first step is taken as
    // it is.
    if (steps.count == 0 || step < steps.smallest) steps.smallest = step;
    if (step > steps.largest) steps.largest = step;
    ++steps.count;
    sampleStep(walk, step);
  }
  // Points whose time does not increase count towards the run as well.
  if (walk.run) {
    ++walk.run->points;
    walk.run->endTime = time;
  }
  walk.previous = time;
}

// The chosen points on their way to the fidelity estimate, a batch at a time.
struct FidelityFeed {
  bool active = false;
  std::size_t left = 0;  // the variables of the two channels
  std::size_t right = 0;
  std::uint64_t run = 0;       // the run chosen, 0 for the last
  std::uint64_t runsSeen = 0;  // the runs begun so far
  // The next point it takes, besides the first of a run: most blocks of a long plot are not
  // measured, and their points are passed over.
  std::uint64_t nextPoint = noRawPoint;
  FidelityEstimator estimator;
  std::vector<SampleRecord> batch;
};

// A whole number of batches fills a block, so that a batch given to the estimator never
// reaches beyond a measured block.
constexpr std::size_t fidelityBatch = 256;
static_assert(fidelityBlock % fidelityBatch == 0);

// One vector named serves both channels, being front and back of the list at once. When the feed
// stays inactive, nextPoint stays at noRawPoint and no point reaches it.
void startFidelityFeed(FidelityFeed& feed, const RawPlotHeader& header,
                       const RawFidelityChoice* choice) {
  if (choice == nullptr) return;
  const std::vector<std::string> vectors =
      choice->vectors.empty() ? defaultRawVectors(header) : choice->vectors;
  feed.active = !vectors.empty() && vectors.size() <= 2 &&
                findRawVector(header, vectors.front(), feed.left) &&
                findRawVector(header, vectors.back(), feed.right);
  feed.run = choice->run;
  if (feed.active) feed.nextPoint = 0;
  feed.batch.reserve(fidelityBatch);
}

void flushFidelityFeed(FidelityFeed& feed) {
  addFidelityRecords(feed.estimator, feed.batch.data(), feed.batch.size());
  feed.batch.clear();
}

// The point just read, in run `run` (counting from 1): at feed.nextPoint, or the first of a
// run.
void feedFidelity(FidelityFeed& feed, std::uint64_t run, std::uint64_t point,
                  const double* values) {
  // A new run is noticed before nextPoint is looked at. With run 0 chosen, each new run throws
  // away what the one before it gave; with run 2 chosen, runs 1 and 3 set nextPoint to noRawPoint,
  // and what run 2 left in the batch waits for the last flush.
  if (run != feed.runsSeen) {
    feed.runsSeen = run;
    if (!feed.active) return;
    // The last run is the one chosen until another begins.
    if (feed.run == 0) {
      feed.batch.clear();
      feed.estimator.sums = {};
      feed.estimator.records = 0;
      feed.estimator.held = 0;
    }
    feed.nextPoint = feed.run == 0 || run == feed.run ? point : noRawPoint;
    if (point < feed.nextPoint) return;
  }
  if (feed.batch.empty()) {
    // Asked only between batches, as a batch lies wholly inside a measured block. The count
    // includes this point: 1,000 unmeasured records at point 5,000 make 6,000 the next one taken.
    if (const std::uint64_t unmeasured = unmeasuredFidelityRecords(feed.estimator)) {
      skipFidelityRecords(feed.estimator, unmeasured);
      feed.nextPoint = point + unmeasured;
      return;
    }
  }
  feed.batch.push_back(
      {values[0], static_cast<float>(values[feed.left]), static_cast<float>(values[feed.right])});
  feed.nextPoint = point + 1;
  if (feed.batch.size() == fidelityBatch) flushFidelityFeed(feed);
}

// Values that are not finite are counted apart, so that one infinity does not hide the peak of the
// rest.
void followValue(RawVariableFigures& figures, std::uint64_t point, double value) {
  if (std::isfinite(value)) {
    figures.peak = std::max(figures.peak, std::fabs(value));
  } else if (figures.nonFinite++ == 0) {
    figures.firstNonFinite = point;
  }
}

// To be called once, after the last step, as finding the median reorders the sample. Without a
// step the figures stay at 0, which also avoids dividing by a zero median. An even sample gives
// the upper middle: of 4 steps, the third smallest.
void settleSteps(TimeWalk& walk) {
  RawStepFigures& steps = walk.summary.steps;
  if (walk.sample.empty()) return;
  const auto middle = walk.sample.begin() + static_cast<std::ptrdiff_t>(walk.sample.size() / 2);
  std::nth_element(walk.sample.begin(), middle, walk.sample.end());
  steps.median = *middle;
  // A uniform grid still shows the last bits of its time stamps in its steps.
  const double tolerance = steps.median * 1e-6 + 8 * walk.largestTime * 2.220446049250313e-16;
  // The extremes are those of all steps, not of the sample. With a median of 1e-6 s and times up
  // to 1 s the tolerance is about 1.002e-12 s.
  steps.uniform = steps.largest - steps.smallest <= tolerance;
  // Steps finer than players take are resampled to audio with the low-pass.
  steps.suggestedRate = resampledRateFor(1.0 / steps.median);
}

// The points of a plot stored point by point.
void readPoints(RawFileSource& source, RawFileSummary& summary, const RawFidelityChoice* choice) {
  const RawPlotHeader& header = summary.header;
  RawPointStream stream;
  startRawPointStream(stream, source, header);
  std::vector<double> values(header.variableCount);
  TimeWalk walk(summary);
  FidelityFeed feed;
  startFidelityFeed(feed, header, choice);
  // Only a stepped plot begins a run after its first point.
  const bool runsBegin = feed.active && header.stepped;
  // A copy of feed.nextPoint, renewed after each call, so that points passed over cost a
  // comparison and no call.
  std::uint64_t wanted = feed.nextPoint;
  RawPointOutcome outcome;
  while ((outcome = nextRawPoint(stream, values.data())) == RawPointOutcome::point) {
    // The stream has already counted this point, and points are numbered from 0.
    const std::uint64_t point = stream.read - 1;
    followTime(walk, point, values[0]);
    for (std::size_t v = 1; v < values.size(); ++v)
      followValue(summary.figures[v], point, values[v]);
    // The skipped stretch may reach past the end of a run, so a run that begins before `wanted`
    // must be caught by its number. followTime has to come first, since it raises runCount.
    if (point >= wanted || (runsBegin && summary.runCount != feed.runsSeen)) [[unlikely]] {
      feedFidelity(feed, summary.runCount, point, values.data());
      wanted = feed.nextPoint;
    }
  }
  // The points before the bad one keep their figures and are counted as complete.
  if (outcome == RawPointOutcome::bad) summary.dataError = stream.error;
  summary.completePoints = stream.read;
  settleSteps(walk);
  // The last batch is seldom full, and must reach the estimator before it is finished.
  flushFidelityFeed(feed);
  finishFidelity(feed.estimator);
  summary.fidelity = feed.estimator.sums;
}

// The points of a fastaccess plot: the block of times, then each variable's block.
void readBlocks(RawFileSource& source, RawFileSummary& summary) {
  const RawPlotHeader& header = summary.header;
  const std::uint64_t complete = completeBinaryPoints(header, source.size);
  TimeWalk walk(summary);
  bool whole = true;
  std::vector<double> values(1 << 12);
  for (std::size_t v = 0; v < header.variableCount && whole; ++v) {
    for (std::uint64_t point = 0; point < complete && whole;) {
      const std::size_t most =
          static_cast<std::size_t>(std::min<std::uint64_t>(values.size(), complete - point));
      // Fewer values than asked may come; the inner loop moves `point` on by what came, and none
      // at all ends the reading.
      const std::size_t count = nextFastaccessValues(source, header, v, values.data(), most);
      whole = count > 0;
      for (std::size_t i = 0; i < count; ++i, ++point) {
        if (v == 0) {
          followTime(walk, point, values[i]);
        } else {
          followValue(summary.figures[v], point, values[i]);
        }
      }
    }
    // Blocks are spaced by the header's count. With 1,000 points declared, 900 complete and 4-byte
    // values, 400 bytes lie between the last value read and the next block.
    const std::uint64_t rest = (header.pointCount - complete) * rawValueBytes(header, v);
    if (whole && v + 1 < header.variableCount) whole = skipRawBytes(source, rest) == rest;
  }
  // If the reading broke off, some variable lacks values for some points, so no point counts as
  // whole.
  summary.completePoints = whole ? complete : 0;
  settleSteps(walk);
}

}  // namespace

RawFileSummary scanRawFile(const ByteString& name, std::uint64_t plot,
                           const RawFidelityChoice* fidelity) {
  RawFileSummary summary;
  RawFileSource source;
  if (!openRawFileSource(name, source, summary.error)) return summary;
  std::vector<std::string> kinds;  // what the plots before a transient were
  RawPlotHeader header;
  bool chosen = false;
  for (;;) {
    std::string error;
    const RawHeaderOutcome outcome = readRawPlotHeader(source, header, error);
    if (outcome == RawHeaderOutcome::noMorePlots) break;
    if (outcome == RawHeaderOutcome::unreadable) {
      // Bytes after a whole plot that are no further plot are left alone.
      if (summary.plots == 0) summary.error = error;
      break;
    }
    ++summary.plots;
    if (summary.plotNames.size() < mostPlotNames) summary.plotNames.push_back(header.plotname);
    const std::string kind = nonTransientKind(header);
    // An empty kind means a transient. Once a plot is chosen, later ones are only counted, named
    // and skipped.
    const bool wanted = !chosen && (plot == 0 ? kind.empty() : plot == summary.plots);
    if (!wanted) {
      if (!chosen && plot == 0 && kinds.size() < mostPlotNames) kinds.push_back(kind);
      if (!skipRawPlotData(source, header)) break;
      continue;
    }
    chosen = true;
    summary.plotIndex = summary.plots;
    const RawByteOrder order = dataByteOrder(source, header);
    // Must be set before the header is copied, as the readers decode by summary.header.
    header.bigEndian = order == RawByteOrder::big;
    summary.header = header;
    // Left without a message here: the same conditions are tested again after the loop, where the
    // refusal is worded.
    if (!kind.empty() || header.complex || header.variableCount < 2) break;
    if (order == RawByteOrder::unknown) {
      summary.error =
          "the byte order of its data cannot be told: its first points read as likely either way";
      break;
    }
    if (header.pointsUnknown && header.fastaccess) break;
    // Sized before reading, since both readers index it by variable.
    summary.figures.assign(header.variableCount, {});
    if (header.fastaccess && header.binary) {
      readBlocks(source, summary);
    } else {
      readPoints(source, summary, fidelity);
    }
    // Without a count the data run to the end of the file, so no plot can follow. Of 1,010 bytes
    // in 12-byte points, 84 points are whole and 2 bytes are cut.
    if (header.pointsUnknown) {
      if (header.binary)
        summary.cutBytes = (source.size - header.dataOffset) % rawPointBytes(header);
      break;
    }
    // After short or bad data the position is not known to be at a next header, so the search
    // ends.
    if (summary.completePoints < header.pointCount || !summary.dataError.empty()) break;
    if (!rawPlotFollows(source)) {
      const RawDataRest rest = measureRawDataRest(source, header);
      summary.pointsBeyondCount = rest.points;
      summary.bytesBeyondCount = rest.bytes;
      break;
    }
  }
  // A failed read looks like the end of the file to the loops above; the flag tells them apart. An
  // earlier error is kept.
  if (source.failed && summary.error.empty())
    summary.error = checkErrorText(CheckError::readingFailed);
  closeRawFileSource(source);
  if (!summary.error.empty()) return summary;
  if (summary.plots == 0) {
    summary.error = "the header cannot be read: the file is empty";
  } else if (!chosen && plot != 0) {
    summary.error = "it holds " + std::to_string(summary.plots) + " plot" +
                    (summary.plots == 1 ? "" : "s") + ", not a plot " + std::to_string(plot);
  } else if (!chosen) {
    std::string what = kinds.empty() ? "no transient analysis" : shownRawText(kinds.front());
    // Three kinds are joined as "a, b and c".
    for (std::size_t i = 1; i < kinds.size(); ++i) {
      what += i + 1 == kinds.size() ? " and " : ", ";
      what += shownRawText(kinds[i]);
    }
    summary.error = "not a transient: it holds " + what +
                    ", whose data are not a signal in time; simulate with .tran";
  } else if (const std::string kind = nonTransientKind(summary.header); !kind.empty()) {
    summary.error = "not a transient: plot " + std::to_string(summary.plotIndex) + " is " +
                    shownRawText(kind) + " (" + shownRawText(summary.header.plotname) +
                    "), whose data are not a signal in time";
  } else if (summary.header.complex) {
    summary.error = "its data are complex (real and imaginary parts), not a signal in time";
  } else if (summary.header.variableCount < 2) {
    summary.error = "plot " + std::to_string(summary.plotIndex) + " holds only the time (" +
                    shownRawText(summary.header.variables.front().name) + "), no vector to write";
  } else if (summary.header.pointsUnknown && summary.header.fastaccess) {
    summary.error = "the header gives No. Points: " + shownRawText(summary.header.pointCountText) +
                    " (a simulation that never wrote its count?), and its values are stored "
                    "variable by variable, which cannot be told apart without the count";
  } else {
    // Missing points or bad text do not prevent this; the caller finds them in completePoints and
    // dataError.
    summary.readable = true;
  }
  return summary;
}
