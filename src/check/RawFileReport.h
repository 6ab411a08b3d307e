// What quorlen-check tells about a rawfile: as text for a person, or as one JSON object.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "check/RawFileScan.h"
#include "check/Step4Problems.h"

struct RawFileAdvice {
  std::vector<std::string> defaultVectors;  // the first two voltages, or what there is
  std::uint64_t run = 0;                    // the run the command keeps; 0 for none
  double rate = 0.0;                        // the rate it resamples to; 0 for none
  std::string command;                      // the shell command that writes the export
  std::string output;                       // the name it writes the export to
  std::string convert;                      // then the converter's command for it
  std::string wav;                          // and the WAV file that writes
  // How far the chosen points are from the circuit, where it is a problem: as for a text
  // export, with the settings that reach -80 dB and the resampling of this rawfile.
  std::optional<Problem> fidelity;
  // The estimate itself, in dB, problem or not; none where the points are not measured.
  std::optional<double> fidelityDecibels;
  // The TMAX with which a new simulation reaches -80 dB by the estimate, where it does not.
  std::optional<double> fidelityMaximumStep;
};

// The vectors, the run and the rate the export is made with when nothing is chosen, the
// command that makes it, and the fidelity of those points (as the scan measured them for
// the same vectors and run).
RawFileAdvice rawFileAdvice(const ByteString& name, const RawFileSummary& summary,
                            const std::vector<std::string>& vectors, std::uint64_t run,
                            double rate);

std::string rawFileReportText(const ByteString& name, const RawFileSummary& summary,
                              const RawFileAdvice& advice);
std::string rawFileReportJson(const ByteString& name, const RawFileSummary& summary,
                              const RawFileAdvice& advice);

// The JSON object of a rawfile that cannot be read or is refused; with the points the data
// hold and the header's count where its plot was `read`.
std::string rawFileErrorJson(const ByteString& name, const std::string& error,
                             const RawFileSummary* read = nullptr);

// The runs of a plot as a list a person reads: "run 1: points 1-45, 0 to 0.005 s; ...".
std::string rawRunsText(const RawFileSummary& summary);

// The header's "No. Points:" of 0 or less, in words.
std::string rawUncountedText(const RawPlotHeader& header);

// What the data hold beyond the header's count, in words; nothing when they hold nothing.
std::string rawBeyondCountText(const RawFileSummary& summary);

// That ngspice padded `variable` with zeros beyond the values it holds, in words; nothing
// when it did not.
std::string rawPaddingText(const RawFileSummary& summary, std::size_t variable);

// The figure of `value` with at most `digits` significant digits ("%g").
std::string rawFigure(double value, int digits = 7);
