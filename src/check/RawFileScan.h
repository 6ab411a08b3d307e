// One pass over a rawfile: its plots, and of the plot to be read its header, its runs
// (a stepped plot's time restarting), its time steps and the peak of each variable, in
// memory that does not grow with the file.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "check/FidelityEstimate.h"
#include "check/RawFileHeader.h"

inline constexpr std::uint64_t noRawPoint = std::numeric_limits<std::uint64_t>::max();

struct RawRun {
  std::uint64_t firstPoint = 0;  // the plot's points counted from 0
  std::uint64_t points = 0;
  double startTime = 0.0;
  double endTime = 0.0;
  std::uint64_t backwardPoint = noRawPoint;  // the first point whose time does not increase
  double backwardFrom = 0.0;                 // the time before it, and its own
  double backwardTo = 0.0;
};

struct RawVariableFigures {
  double peak = 0.0;  // the largest magnitude of its finite values
  std::uint64_t nonFinite = 0;
  std::uint64_t firstNonFinite = noRawPoint;
};

struct RawStepFigures {
  std::uint64_t count = 0;  // steps within runs
  double smallest = 0.0;
  double largest = 0.0;
  double median = 0.0;  // of the first steps, then of a fixed-size sample of them
  bool uniform = false;
  double suggestedRate = 0.0;  // 1 / median, a common audio rate when within 0.1 %
};

struct RawFileSummary {
  bool readable = false;
  std::string error;  // why it is not, one line
  std::uint64_t plots = 0;
  std::vector<std::string> plotNames;  // of the first plots
  std::uint64_t plotIndex = 0;         // the plot read, counting from 1
  RawPlotHeader header;
  std::uint64_t completePoints = 0;  // the points that are there whole
  // Binary data without a count: the bytes of a last point cut short, after the whole ones.
  std::uint64_t cutBytes = 0;
  // What the last plot's data hold beyond the header's count, which is not read: whole
  // points, and binary bytes beyond them.
  std::uint64_t pointsBeyondCount = 0;
  std::uint64_t bytesBeyondCount = 0;
  std::string dataError;     // ASCII text that is no number, where it stands
  std::vector<RawRun> runs;  // the first runs
  std::uint64_t runCount = 0;
  std::vector<RawVariableFigures> figures;  // one per variable
  RawStepFigures steps;
  // The fidelity estimate's measure of the chosen vectors' points in the chosen run; no
  // blocks where none was asked for, the plot is stored variable by variable or the
  // vectors are not there.
  FidelitySums fidelity;
};

// The points whose fidelity the scan measures: those of the vectors and the run an export
// is made of. No vectors named: the default ones; run 0: the last.
struct RawFidelityChoice {
  std::vector<std::string> vectors;
  std::uint64_t run = 0;
};

// The most runs listed; a run beyond them cannot be chosen.
inline constexpr std::size_t mostRawRuns = 1 << 16;

// Reads `name`: plot `plot` (counting from 1), or the first transient when `plot` is 0,
// with the fidelity of the points `fidelity` chooses where it is given. Unreadable (with
// `error`) when the file or a header cannot be read, the plot is not there, is no
// transient or holds complex data.
RawFileSummary scanRawFile(const ByteString& name, std::uint64_t plot,
                           const RawFidelityChoice* fidelity = nullptr);
