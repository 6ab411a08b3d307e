#include <algorithm>
#include <cmath>
#include <limits>

#include "base/BitCast.h"
#include "check/NumberText.h"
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

// Whether the channels are the same, or opposite, in every record so far: looked at only
// while one of them may still be, which most exports rule out in their first batch.
void compareChannels(RecordFindings& read, const SampleRecord* records, std::size_t count) {
  bool equal = read.equalChannels;
  bool opposite = read.oppositeChannels;
  for (std::size_t i = 0; i < count; ++i) {
    equal = equal && records[i].left == records[i].right;
    opposite = opposite && records[i].left == -records[i].right;
  }
  read.equalChannels = equal;
  read.oppositeChannels = opposite;
}

void finishChannel(ChannelFigures& channel) {
  if (channel.finite == 0) {
    channel.smallest = channel.largest = 0.0;
    return;
  }
  channel.peak = std::max(std::fabs(channel.smallest), std::fabs(channel.largest));
}

[[gnu::noinline]] void noteOddStep(TimeFindings& time, double step, std::uint64_t line) {
  if (time.oddStepLines.empty()) time.oddSmallest = time.oddLargest = step;
  time.oddSmallest = std::min(time.oddSmallest, step);
  time.oddLargest = std::max(time.oddLargest, step);
  time.oddStepLines.add(line);
  time.lastOddStepLine = line;
}

// The steps that are odd, off the usual one by more than a share of it and more than the
// printed digits explain near the largest time stamp so far.
void setOddBand(Walk& walk) {
  const TimeFindings& time = walk.found.time;
  const double rounding = 1.01 * printedUnit(time.largestTime, time.timeDigits);
  const double margin = std::max(oddStepShare * time.usualStep, rounding);
  walk.timing.oddBelow = time.usualStep - margin;
  walk.timing.oddAbove = time.usualStep + margin;
  walk.timing.oddBandTime = time.largestTime;
}

// The median of the first steps; the gaps among them, beyond 1.5 times it, and the odd ones.
void settleUsualStep(Walk& walk) {
  walk.timing.usualStepKnown = true;
  if (walk.timing.firstSteps.empty()) return;
  std::vector<double> sorted = walk.timing.firstSteps;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                   sorted.end());
  walk.found.time.usualStep = sorted[sorted.size() / 2];
  walk.timing.gapStep = 1.5 * walk.found.time.usualStep;
  setOddBand(walk);
  for (std::size_t i = 0; i < walk.timing.firstSteps.size(); ++i) {
    const double step = walk.timing.firstSteps[i];
    if (step > 1.5 * walk.found.time.usualStep)
      walk.found.time.gapLines.add(walk.timing.firstStepLines[i]);
    if (step < walk.timing.oddBelow || step > walk.timing.oddAbove)
      noteOddStep(walk.found.time, step, walk.timing.firstStepLines[i]);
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
    } else {
      if (step > walk.timing.gapStep) found.time.gapLines.add(line);
      if (step < walk.timing.oddBelow || step > walk.timing.oddAbove)
        noteOddStep(found.time, step, line);
    }
  } else {
    const double runStart = found.time.lastRun.firstTime;
    // A run that went forward, then time back near where it began: lines in reverse order
    // are no runs of one line each.
    if (walk.timing.previousTime > runStart &&
        time <= runStart + 0.01 * (walk.timing.previousTime - runStart)) {
      // Time restarts near where the run began: a new run.
      found.time.earlierRunsSeconds += walk.timing.previousTime - runStart;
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
      const double oddBelow = walk.timing.oddBelow;
      const double oddAbove = walk.timing.oddAbove;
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
          // A gap, beyond 1.5 times the usual step, is an odd step too.
          if (step < oddBelow || step > oddAbove) [[unlikely]] {
            noteOddStep(found.time, step, line);
            if (step > gap) found.time.gapLines.add(line);
          }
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

// Steady over two steps at least, the first of them from the record before the shift.
bool intact(const FramesCheck& check) {
  return check.steady && check.steps >= 2 && check.firstFrame > 1;
}

// Over an intact shift the time stamps are those of its records: the first of its lines
// begun in this batch stands for every record of the shift in it not yet told (their steps
// are told at the lines from that one on), and the others hold none. Records of the shift
// that no line begun in this batch stands for get an entry of their own, at its last line.
void tellShiftFrames(Walk& walk, std::uint64_t base, std::size_t count) {
  BatchFields& batch = walk.batch;
  for (FramesCheck& check : walk.shifting.checks) {
    if (!check.steady || check.steps == 0 || check.firstFrame <= 1) continue;
    const std::uint64_t to =
        std::min(check.lastFrame != 0 ? check.lastFrame - 1 : base + count, base + count);
    std::size_t after = batch.lineTimeCount;  // the first entry past the shift's lines
    for (std::size_t i = 0; i < batch.lineTimeCount; ++i) {
      Walk::LineTime& entry = batch.lineTimes[i];
      if (check.lastLine != 0 && entry.line > check.lastLine) {
        after = std::min(after, i);
        continue;
      }
      if (entry.line < check.firstLine) continue;
      const bool first = entry.line == check.firstLine;
      // The first line's time stamp converted from its text is the first record's.
      if (first && entry.record == Walk::noRecord)
        check.told = std::max(check.told, check.firstFrame);
      const std::uint64_t from = std::max(check.told + 1, base + 1);
      if (from <= to && (!first || entry.record == from - base - 1)) {
        entry.record = static_cast<std::size_t>(from - base - 1);
        entry.lines = static_cast<std::size_t>(to - from + 1);
        entry.skip = false;
        check.told = to;
      } else if (!first) {
        entry.skip = true;
      }
    }
    const std::uint64_t from = std::max(check.told + 1, base + 1);
    if (from > to || batch.lineTimeCount == std::size(batch.lineTimes)) continue;
    std::copy_backward(batch.lineTimes + after, batch.lineTimes + batch.lineTimeCount,
                       batch.lineTimes + batch.lineTimeCount + 1);
    ++batch.lineTimeCount;
    batch.lineTimes[after] = {check.lastLine != 0 ? check.lastLine : walk.at.line.number,
                              static_cast<std::size_t>(from - base - 1),
                              0.0,
                              false,
                              static_cast<std::size_t>(to - from + 1),
                              false};
    check.told = to;
  }
}

// The time stamps of the records of the shifts being looked at, from this batch: a step that
// is not forward by about the first one tells of records that mix the lines.
void checkShiftFrames(Walk& walk, const SampleRecord* records, std::size_t count) {
  const std::uint64_t base = walk.found.read.records;  // frames before this batch
  for (FramesCheck& check : walk.shifting.checks) {
    if (check.done) continue;
    const std::uint64_t end =
        check.lastFrame != 0 ? std::min(check.lastFrame, base + count) : base + count;
    check.nextFrame = std::max(check.nextFrame, base + 1);
    while (check.nextFrame <= end) lookAtFrame(check, records[check.nextFrame - base - 1].time);
    if (check.lastFrame != 0 && check.nextFrame > check.lastFrame) {
      check.done = true;
      walk.found.shape.shifts[check.shift].wrapped |= intact(check);
    }
  }
  tellShiftFrames(walk, base, count);
  std::erase_if(walk.shifting.checks, [](const FramesCheck& check) { return check.done; });
}

void keepRecentTimes(TimeWalk& timing, const SampleRecord* records, std::size_t count) {
  constexpr std::size_t kept = TimeWalk::recentKept;
  std::array<double, kept>& times = timing.recentTimes;
  const std::size_t taken = std::min(count, kept);
  std::copy(times.begin() + static_cast<std::ptrdiff_t>(taken), times.end(), times.begin());
  for (std::size_t i = 0; i < taken; ++i) times[kept - taken + i] = records[count - taken + i].time;
}

}  // namespace

void lookAtFrame(FramesCheck& check, double time) {
  if (check.havePrevious) {
    const double step = time - check.previousTime;
    if (check.steps++ == 0) check.step = step;
    check.steady = check.steady && step > 0 && step >= 0.5 * check.step && step <= 2 * check.step;
  }
  check.previousTime = time;
  check.havePrevious = true;
  ++check.nextFrame;
}

void followRecords(Walk& walk, const SampleRecord* records, std::size_t count) {
  ExportFindings& found = walk.found;
  if (found.read.records == 0) found.read.startTime = records[0].time;
  found.read.lastTime = records[count - 1].time;
  ChannelFigures leftFigures = found.read.left;
  ChannelFigures rightFigures = found.read.right;
  if (found.read.equalChannels || found.read.oppositeChannels) [[unlikely]]
    compareChannels(found.read, records, count);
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
  if (!walk.shifting.checks.empty()) [[unlikely]]
    checkShiftFrames(walk, records, count);
  followTimes(walk, records);
  // The printed digits round the later, larger time stamps more.
  if (walk.timing.usualStepKnown && found.time.largestTime > 2 * walk.timing.oddBandTime)
      [[unlikely]]
    setOddBand(walk);
  keepRecentTimes(walk.timing, records, count);
  addFidelityRecords(walk.fidelity, records, count);
  walk.batch.lineTimeCount = 0;
  walk.batch.lineEntry = Walk::noRecord;
  found.read.records += count;
}

void finishTimes(Walk& walk) {
  ExportFindings& found = walk.found;
  // A shift undone by the last line has no record after it to look at.
  for (const FramesCheck& check : walk.shifting.checks) {
    if (check.lastFrame != 0 && intact(check)) found.shape.shifts[check.shift].wrapped = true;
  }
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
