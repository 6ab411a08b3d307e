#include "check/RawFileCommand.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "check/CheckTexts.h"
#include "check/RawFileExport.h"
#include "check/RawFileHeader.h"
#include "check/RawFileReport.h"
#include "check/RawFileScan.h"
#include "check/RawFileSource.h"
#include "check/Resample.h"
#include "check/Step1Reading.h"
#include "check/Step2Recognition.h"
#include "platform/Platform.h"

namespace {

// A finished report gives a nonzero status as well, so a script sees 0 only when an export was
// written.
constexpr int described = 1;
constexpr int refused = 2;

bool writeOut(ByteView bytes) {
  return writeStandardOutput(bytes);
}

// The names of --vectors, split at the commas outside parentheses ("V(a,b)" stays whole).
std::vector<std::string> vectorNames(const std::vector<ByteString>& given) {
  // The names of repeated options are gathered into one list in the order given: "V(a,b),I(R1)"
  // gives "V(a,b)" and "I(R1)". An empty piece between two commas is kept as an empty name.
  std::vector<std::string> names;
  for (const ByteString& text : given) {
    int depth = 0;
    std::string name;
    for (const char c : text) {
      if (c == ',' && depth == 0) {
        names.push_back(name);
        name.clear();
        continue;
      }
      // A closing parenthesis lowers the depth only when one is open. For "a),b" the depth stays 0
      // and the comma still splits; at -1 it would not.
      depth += c == '(' ? 1 : c == ')' && depth > 0 ? -1 : 0;
      name += c;
    }
    names.push_back(name);
  }
  return names;
}

std::string variableList(const RawPlotHeader& header) {
  std::string list;
  for (std::size_t v = 1; v < header.variables.size(); ++v) {
    if (v > 1) list += ", ";
    list += shownRawText(header.variables[v].vectorName);
  }
  return list;
}

std::string completeText(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " complete point" : " complete points");
}

// The bytes of a last binary point cut short, in words, or nothing.
std::string cutBytesText(const RawFileSummary& summary) {
  if (summary.cutBytes == 0) return {};
  return ", and " + std::to_string(summary.cutBytes) + " bytes of one cut short";
}

// Zero means "not given" for plot, run and rate. That is unambiguous because rawFileCommand
// rejects a zero the user types.
struct Request {
  std::uint64_t plot = 0;
  std::uint64_t run = 0;
  double rate = 0.0;
  std::vector<std::string> vectors;
};

// Status 0 with an empty error means the export was written; a refusal carries the reason for the
// caller to print.
struct Outcome {
  int status = 0;
  std::string error;
};

Outcome refusal(std::string error) {
  return {refused, std::move(error)};
}

// Why the plot cannot be described or written as it stands: cut short, or time that does
// not increase within a run (only the chosen run's when one is chosen).
std::string dataRefusal(const RawFileSummary& summary, bool completePoints, std::uint64_t run) {
  const RawPlotHeader& header = summary.header;
  if (!summary.dataError.empty() && !completePoints) {
    const std::uint64_t whole = summary.completePoints;
    return summary.dataError + "; the " + std::to_string(whole) +
           (whole == 1 ? " point before it is" : " points before it are") +
           " whole (--complete-points writes those)";
  }
  if (header.pointsUnknown && summary.completePoints == 0)
    return rawUncountedText(header) + ", and the data hold no complete point";
  if (header.pointsUnknown && !completePoints) {
    return rawUncountedText(header) + ": the data hold " + completeText(summary.completePoints) +
           cutBytesText(summary) + "; --complete-points writes those " +
           std::to_string(summary.completePoints);
  }
  if (summary.completePoints < header.pointCount && !completePoints) {
    return "the data are shorter than the header says: " + std::to_string(summary.completePoints) +
           " of the " + std::to_string(header.pointCount) +
           " points are complete (a simulation cut short?); --complete-points writes those " +
           std::to_string(summary.completePoints);
  }
  if (summary.completePoints == 0) return "it holds no complete point";
  for (std::size_t i = 0; i < summary.runs.size(); ++i) {
    if (run != 0 && i + 1 != run) continue;
    const RawRun& r = summary.runs[i];
    if (r.backwardPoint == noRawPoint) continue;
    return "the time does not increase within " +
           (summary.runCount > 1 ? "run " + std::to_string(i + 1) : std::string("the run")) +
           ": point " + std::to_string(r.backwardPoint + 1) + " has " +
           rawFigure(r.backwardTo, 17) + " s after " + rawFigure(r.backwardFrom, 17) + " s";
  }
  return {};
}

// Why run `run` (counting from 1) cannot be chosen, or nothing.
std::string runRefusal(const RawFileSummary& summary, std::uint64_t run) {
  if (run > summary.runCount)
    return "there is no run " + std::to_string(run) + ": the plot holds " +
           std::to_string(summary.runCount);
  if (run > summary.runs.size())
    return "run " + std::to_string(run) + " is beyond the first " +
           std::to_string(summary.runs.size()) + " runs, which are all that can be chosen";
  return {};
}

// What the export leaves out or holds that the rawfile does not: points the header does
// not count, points beyond its count, zeros that pad a short vector.
std::vector<std::string> exportNotes(const RawFileSummary& summary,
                                     const RawExportRequest& request) {
  const RawPlotHeader& header = summary.header;
  std::vector<std::string> notes;
  if (header.pointsUnknown) {
    notes.push_back(rawUncountedText(header) + "; written are the " +
                    completeText(summary.completePoints) + " the data hold" +
                    (summary.cutBytes == 0 ? std::string()
                                           : "; the " + std::to_string(summary.cutBytes) +
                                                 " bytes of a point cut short are dropped"));
  } else if (summary.completePoints < header.pointCount) {
    notes.push_back("the data end after " + std::to_string(summary.completePoints) +
                    " complete points of the " + std::to_string(header.pointCount) +
                    " the header gives; the other " +
                    std::to_string(header.pointCount - summary.completePoints) + " are dropped");
  }
  if (const std::string beyond = rawBeyondCountText(summary); !beyond.empty())
    notes.push_back(beyond);
  std::vector<std::size_t> padded = {request.left};
  if (request.right != request.left) padded.push_back(request.right);
  for (const std::size_t v : padded) {
    if (const std::string text = rawPaddingText(summary, v); !text.empty()) notes.push_back(text);
  }
  return notes;
}

Outcome repair(const ByteString& name, const RawFileSummary& summary, const Request& request,
               bool completePoints) {
  const RawPlotHeader& header = summary.header;
  if (request.vectors.empty()) {
    return refusal("name the vectors to write with --vectors LEFT,RIGHT (or one for both): " +
                   variableList(header));
  }
  if (request.vectors.size() > 2) return refusal("--vectors takes one or two names");
  RawExportRequest exportRequest;
  for (const auto& [given, index] : {std::pair{&request.vectors.front(), &exportRequest.left},
                                     {&request.vectors.back(), &exportRequest.right}}) {
    if (!findRawVector(header, *given, *index)) {
      return refusal("no vector " + shownRawText(*given) + " in plot " +
                     std::to_string(summary.plotIndex) + "; it holds " + variableList(header));
    }
  }
  if (std::string error = dataRefusal(summary, completePoints, request.run); !error.empty())
    return refusal(error);
  if (summary.runCount > 1 && request.run == 0) {
    return refusal(
        "the plot holds " + std::to_string(summary.runCount) +
        " runs (a stepped simulation); choose one with --run N: " + rawRunsText(summary));
  }
  const std::uint64_t run = std::max<std::uint64_t>(request.run, 1);
  if (std::string error = runRefusal(summary, run); !error.empty()) return refusal(error);
  const RawRun& chosen = summary.runs[run - 1];
  for (const std::size_t v : {exportRequest.left, exportRequest.right}) {
    const RawVariableFigures& figures = summary.figures[v];
    if (figures.nonFinite > 0) {
      return refusal(shownRawText(header.variables[v].vectorName) + " holds " +
                     std::to_string(figures.nonFinite) +
                     " values that are not finite, the first at point " +
                     std::to_string(figures.firstNonFinite + 1));
    }
  }
  exportRequest.firstPoint = chosen.firstPoint;
  exportRequest.points = chosen.points;
  if (request.rate != 0) {
    if (std::string error = resampleRefusal(request.rate, chosen.startTime, chosen.endTime);
        !error.empty())
      return refusal(error);
    exportRequest.resample = true;
    exportRequest.rate = request.rate;
  }
  std::string error;
  if (!writeRawExport(name, summary, exportRequest, writeOut, error)) return refusal(error);
  for (const std::string& note : exportNotes(summary, exportRequest))
    writeStandardError("quorlen-check: " + name + ": " + note + "\n");
  return {0, {}};
}

}  // namespace

bool isRawFile(const ByteString& name) {
  ByteString first;
  if (!firstBytesOf(name, first)) return false;
  // An empty file named as a rawfile is one that a simulator never wrote into.
  const bool rawName =
      name.size() >= 4 && sameNameIgnoringCase(ByteView(name).substr(name.size() - 4), ".raw");
  return looksLikeRawFile(first) || (first.empty() && rawName);
}

int rawFileCommand(const ByteString& name, const RawFileOptions& options) {
  const auto lineError = [&](const std::string& message) {
    writeStandardError(errorLine({}, message));
    return refused;
  };
  Request request;
  request.plot = options.plot;
  request.run = options.run;
  request.rate = options.rate;
  request.vectors = vectorNames(options.vectors);
  // --resample alone writes the export; with --json it only shapes the command advised.
  const bool repairing = options.repair || (options.rate != 0 && !options.json);
  if (repairing && options.json) return lineError("--json does not go with --repair");

  // The fidelity is told only in the description.
  const RawFidelityChoice fidelity{request.vectors, request.run};
  const RawFileSummary summary = scanRawFile(name, request.plot, repairing ? nullptr : &fidelity);
  Outcome outcome;
  if (!summary.readable) {
    outcome = refusal(summary.error);
  } else if (repairing) {
    outcome = repair(name, summary, request, options.completePoints);
  } else if (std::string error = dataRefusal(summary, options.completePoints, request.run);
             !error.empty()) {
    outcome = refusal(error);
  } else if (std::string chosen = request.run == 0 ? "" : runRefusal(summary, request.run);
             !chosen.empty()) {
    // The command described would refuse the run.
    outcome = refusal(chosen);
  } else {
    const RawFileAdvice advice =
        rawFileAdvice(name, summary, request.vectors, request.run, request.rate);
    const std::string report = options.json ? rawFileReportJson(name, summary, advice)
                                            : rawFileReportText(name, summary, advice);
    if (!writeOut(report)) return lineError(checkErrorText(CheckError::cannotWriteReport));
    return described;
  }
  if (outcome.status == refused) {
    writeStandardError(errorLine(name, outcome.error));
    const RawFileSummary* read = summary.readable ? &summary : nullptr;
    if (options.json && !writeOut(rawFileErrorJson(name, outcome.error, read)))
      return lineError(checkErrorText(CheckError::cannotWriteReport));
  }
  return outcome.status;
}
