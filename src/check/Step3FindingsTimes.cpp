#include <algorithm>
#include <cmath>
#include <limits>

#include "base/BitCast.h"
#include "check/Step3FindingsWalk.h"

namespace findings {

namespace {

// Smallest and largest start at the infinities and the peak is taken from them at the end.
// Returns whether the value is finite. Called on a copy held in registers over a batch.
[[gnu::always_inline]] inline bool addToChannel(ChannelFigures& channel, float value) {
  const double v = value;
  const double magnitude = std::fabs(v);
  if (!(magnitude <= std::numeric_limits<double>::max())) return false;
  channel.smallest = std::min(channel.smallest, v);
  channel.largest = std::max(channel.largest, v);
  channel.beyondFullScale += magnitude > 1.0;
  channel.sum += v;
  ++channel.finite;
  return true;
}

// The figures of a batch whose values and times are all finite, in registers: false, with
// the figures unchanged, when one is not. A sum of finite floats cannot overflow a double, so
// a sum that is not finite tells of a value that was not; a time that is not finite makes
// its product with 0 NaN.
bool addFiniteRecords(ChannelFigures& leftFigures, ChannelFigures& rightFigures,
                      const SampleRecord* records, std::size_t count) {
  double leftSmallest = leftFigures.smallest;
  double leftLargest = leftFigures.largest;
  double leftSum = leftFigures.sum;
  std::uint64_t leftBeyond = leftFigures.beyondFullScale;
  double rightSmallest = rightFigures.smallest;
  double rightLargest = rightFigures.largest;
  double rightSum = rightFigures.sum;
  std::uint64_t rightBeyond = rightFigures.beyondFullScale;
  double timesTimesZero = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double left = records[i].left;
    const double right = records[i].right;
    leftSmallest = std::min(leftSmallest, left);
    leftLargest = std::max(leftLargest, left);
    leftBeyond += std::fabs(left) > 1.0;
    leftSum += left;
    rightSmallest = std::min(rightSmallest, right);
    rightLargest = std::max(rightLargest, right);
    rightBeyond += std::fabs(right) > 1.0;
    rightSum += right;
    timesTimesZero += records[i].time * 0.0;
  }
  if (!(std::isfinite(leftSum) && std::isfinite(rightSum) && timesTimesZero == 0.0)) return false;
  leftFigures.smallest = leftSmallest;
  leftFigures.largest = leftLargest;
  leftFigures.sum = leftSum;
  leftFigures.beyondFullScale = leftBeyond;
  leftFigures.finite += count;
  rightFigures.smallest = rightSmallest;
  rightFigures.largest = rightLargest;
  rightFigures.sum = rightSum;
  rightFigures.beyondFullScale = rightBeyond;
  rightFigures.finite += count;
  return true;
}

void finishChannel(ChannelFigures& channel) {
  if (channel.finite == 0) {
    channel.smallest = channel.largest = 0.0;
    return;
  }
  channel.peak = std::max(std::fabs(channel.smallest), std::fabs(channel.largest));
}

// The median of the first steps; the gaps among them, beyond 1.5 times it.
void settleUsualStep(Walk& walk) {
  walk.timing.usualStepKnown = true;
  if (walk.timing.firstSteps.empty()) return;
  std::vector<double> sorted = walk.timing.firstSteps;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                   sorted.end());
  walk.found.time.usualStep = sorted[sorted.size() / 2];
  walk.timing.gapStep = 1.5 * walk.found.time.usualStep;
  for (std::size_t i = 0; i < walk.timing.firstSteps.size(); ++i) {
    if (walk.timing.firstSteps[i] > 1.5 * walk.found.time.usualStep)
      walk.found.time.gapLines.add(walk.timing.firstStepLines[i]);
  }
  walk.timing.firstSteps = {};
  walk.timing.firstStepLines = {};
}

[[gnu::always_inline]] inline void noteZeroStep(TimeWalk& timing, double step, std::uint64_t line) {
  timing.zeroStepLines[std::min<std::uint64_t>(timing.zeroSteps, mostLinesKept)] = line;
  timing.zeroSteps += step == 0;
}

void addRun(Walk& walk, std::uint64_t line, double time) {
  ExportFindings& found = walk.found;
  walk.timing.lastRunKept = found.time.runs.size() < mostRunsKept;
  if (walk.timing.lastRunKept) found.time.runs.push_back({line, line, time});
  found.time.lastRun = {line, line, time};
  ++found.time.runCount;
}

// A record whose time stamp is the first value of a data line.
void followTime(Walk& walk, double time, std::uint64_t line) {
  // A time stamp that is no finite number takes no part in the steps and runs: the records'
  // own judgement names its line.
  if (!std::isfinite(time)) return;
  ExportFindings& found = walk.found;
  found.time.largestTime = std::max(found.time.largestTime, std::fabs(time));
  if (!walk.timing.haveTime) {
    walk.timing.haveTime = true;
    found.time.firstTime = time;
    addRun(walk, line, time);
  } else if (const double step = time - walk.timing.previousTime; step >= 0) {
    noteZeroStep(walk.timing, step, line);
    if (step < found.time.smallestStep) found.time.smallestStep = step;
    if (step > found.time.largestStep) {
      found.time.largestStep = step;
      found.time.largestStepLine = line;
    }
    ++found.time.steps;
    if (!walk.timing.usualStepKnown) {
      walk.timing.firstSteps.push_back(step);
      walk.timing.firstStepLines.push_back(line);
      if (walk.timing.firstSteps.size() == stepsForMedian) settleUsualStep(walk);
    } else if (step > walk.timing.gapStep) {
      found.time.gapLines.add(line);
    }
  } else {
    const double runStart = found.time.lastRun.firstTime;
    // A run that went forward, then time back near where it began: lines in reverse order
    // are no runs of one line each.
    if (walk.timing.previousTime > runStart &&
        time <= runStart + 0.01 * (walk.timing.previousTime - runStart)) {
      // Time restarts near where the run began: a new run.
      addRun(walk, line, time);
    } else {
      found.time.backwardLines.add(line);
    }
  }
  if (walk.timing.lastRunKept) found.time.runs.back().lastLine = line;
  found.time.lastRun.lastLine = line;
  found.time.finalTime = time;
  walk.timing.previousTime = time;
  walk.timing.previousTimeLine = line;
}

// The time stamps of the batch's data lines. Steps forward, once the usual step is known,
// are followed in registers; the first steps and time going back go through followTime.
void followTimes(Walk& walk, const SampleRecord* records) {
  ExportFindings& found = walk.found;
  const std::size_t count = walk.batch.lineTimeCount;
  const Walk::LineTime* const entries = walk.batch.lineTimes;
  const auto timeOf = [&](const Walk::LineTime& entry, std::size_t line) {
    return entry.record == Walk::noRecord ? entry.time : records[entry.record + line].time;
  };
  const auto largestDoubleBits = bitCast<std::uint64_t>(std::numeric_limits<double>::max());
  // The entry, and the line within it, to follow next.
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < count) {
    if (walk.timing.haveTime && walk.timing.usualStepKnown) {
      const double gap = walk.timing.gapStep;
      double previous = walk.timing.previousTime;
      std::uint64_t previousLine = walk.timing.previousTimeLine;
      double smallest = found.time.smallestStep;
      double largest = found.time.largestStep;
      std::uint64_t largestLine = found.time.largestStepLine;
      std::uint64_t steps = found.time.steps;
      double largestTime = found.time.largestTime;
      std::uint64_t* const zeroLines = walk.timing.zeroStepLines.data();
      std::uint64_t zeroSteps = walk.timing.zeroSteps;
      bool back = false;
      for (; i < count; ++i, j = 0) {
        const Walk::LineTime& entry = entries[i];
        if (entry.skip) continue;
        for (; j < entry.lines; ++j) {
          const double time = timeOf(entry, j);
          const std::uint64_t line = entry.line + j;
          const double step = time - previous;
          // A step of +0 up to the largest double, in one test of its bits: a step back, a
          // time that is no finite number and -0 (a time of -0 after +0) go to followTime.
          if (bitCast<std::uint64_t>(step) > largestDoubleBits) {
            back = true;
            break;
          }
          zeroLines[std::min<std::uint64_t>(zeroSteps, mostLinesKept)] = line;
          zeroSteps += bitCast<std::uint64_t>(step) == 0;  // x - x is +0
          if (step > gap) found.time.gapLines.add(line);
          smallest = std::min(smallest, step);
          if (step > largest) {
            largest = step;
            largestLine = line;
          }
          ++steps;
          previous = time;
          previousLine = line;
        }
        if (back) break;
      }
      walk.timing.zeroSteps = zeroSteps;
      walk.timing.previousTime = found.time.finalTime = previous;
      walk.timing.previousTimeLine = previousLine;
      if (walk.timing.lastRunKept) found.time.runs.back().lastLine = previousLine;
      found.time.lastRun.lastLine = previousLine;
      found.time.smallestStep = smallest;
      found.time.largestStep = largest;
      found.time.largestStepLine = largestLine;
      found.time.steps = steps;
      // The times went forward from one already counted: the last is the largest in size
      // unless the first was.
      found.time.largestTime = std::max(largestTime, std::fabs(previous));
      if (i == count) break;
    }
    const Walk::LineTime& entry = entries[i];
    if (!entry.skip) followTime(walk, timeOf(entry, j), entry.line + j);
    if (entry.skip || ++j == entry.lines) {
      ++i;
      j = 0;
    }
  }
}

}  // namespace

void followRecords(Walk& walk, const SampleRecord* records, std::size_t count) {
  ExportFindings& found = walk.found;
  if (found.read.records == 0) found.read.startTime = records[0].time;
  found.read.lastTime = records[count - 1].time;
  ChannelFigures leftFigures = found.read.left;
  ChannelFigures rightFigures = found.read.right;
  if (!addFiniteRecords(leftFigures, rightFigures, records, count)) [[unlikely]] {
    for (std::size_t i = 0; i < count; ++i) {
      const SampleRecord& record = records[i];
      const bool left = addToChannel(leftFigures, record.left);
      const bool right = addToChannel(rightFigures, record.right);
      if (!(left && right && std::isfinite(record.time)))
        found.read.nonFinite.add(walk.batch.recordLine[i]);
    }
  }
  found.read.left = leftFigures;
  found.read.right = rightFigures;
  if (walk.lineValuesAsked != LineValuesAsked::none) {
    const bool withTime = walk.lineValuesAsked == LineValuesAsked::withTime;
    for (std::size_t i = 0; i < count; ++i) {
      if (walk.batch.fillsLine[i])
        addLineValues(walk.lineValues, withTime, records[i].time, records[i].left,
                      records[i].right);
    }
  }
  followTimes(walk, records);
  addFidelityRecords(walk.fidelity, records, count);
  walk.batch.lineTimeCount = 0;
  walk.batch.lineEntry = Walk::noRecord;
  found.read.records += count;
}

void finishTimes(Walk& walk) {
  ExportFindings& found = walk.found;
  finishChannel(found.read.left);
  finishChannel(found.read.right);
  if (!walk.timing.usualStepKnown) settleUsualStep(walk);
  finishFidelity(walk.fidelity);
  found.fidelity = walk.fidelity.sums;
  LineList& zeroSteps = found.time.zeroStepLines;
  zeroSteps.lines.assign(
      walk.timing.zeroStepLines.begin(),
      walk.timing.zeroStepLines.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(
                                              walk.timing.zeroSteps, mostLinesKept)));
  zeroSteps.total = walk.timing.zeroSteps;
  if (found.time.steps == 0) found.time.smallestStep = found.time.largestStep = 0.0;
}

}  // namespace findings
