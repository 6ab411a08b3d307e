/*
 * Turns the scan of a simulator's rawfile into the commands that export it and into a report, as
 * text or as one JSON object. rawFileAdvice comes first: it settles vectors, run and rate, builds
 * the shell commands and estimates the fidelity of the points they would export. The text and JSON
 * reports then take that advice beside the same summary, and both draw their notes from one
 * helper, so that they tell the same findings. The functions keep no state between calls and only
 * read the summary, whose figures are indexed like the header's variables, with the time at index
 * 0.
 */
#include "check/RawFileReport.h"

#include <cmath>
#include <cstdio>

#include "check/CommonRates.h"
#include "check/FileNames.h"
#include "check/RawFileExport.h"
#include "check/Step4JudgeFidelity.h"
#include "check/TextEscaping.h"

namespace {

// Empty when the header has no command; the text report then says "not named" and the JSON gives
// null. The text is returned as the header has it, so callers escape it for a terminal or for
// JSON.
std::string simulatorOf(const RawPlotHeader& header) {
  if (header.hasCommand) return header.command;
  return {};
}

// Decibels below full scale (1.0) of a peak.
std::string levelText(double peak) {
  // Zero is taken out first because log10(0) is minus infinity, which would print as "-inf dB".
  if (peak == 0) return "silent";
  // A peak of exactly 1 is not beyond full scale: it falls through and reads "0 dB full scale".
  if (peak > 1) return "beyond full scale (1): the WAV goes beyond what a player plays";
  // At three significant digits a peak of 0.5 gives 20 * log10(0.5) = -6.0206, shown as "-6.02 dB
  // full scale".
  return rawFigure(20 * std::log10(peak), 3) + " dB full scale";
}

// One entry of the JSON "problems" or "notes". The text report prints only the message of a note;
// the kind, the plainer words and the command are for the JSON.
struct Finding {
  std::string kind;
  std::string message;
  std::string words;
  std::string command;
  std::string fix = {};  // where it is not the command
};

// Gathers what a reader should know about the data without its being a problem. The order of the
// checks is the order of the notes in both reports, and each note carries the export command as
// its remedy.
std::vector<Finding> notesOf(const RawFileSummary& summary, const RawFileAdvice& advice) {
  std::vector<Finding> notes;
  const RawStepFigures& steps = summary.steps;
  if (steps.count > 0 && !steps.uniform) {
    notes.push_back({"adaptive-steps",
                     "the time steps are the simulator's adaptive ones (from " +
                         rawFigure(steps.smallest) + " s to " + rawFigure(steps.largest) +
                         " s, median " + rawFigure(steps.median) + " s): resample to " +
                         rawFigure(steps.suggestedRate, 12) + " Hz",
                     "The time steps vary: resample the signal to " +
                         rawFigure(steps.suggestedRate, 12) + " Hz when converting it.",
                     advice.command});
  }
  const RawPlotHeader& header = summary.header;
  // This case has to be asked apart from the next: pointCount is 0 when the count is unknown, so
  // completePoints could never be below it and the cut would go unmentioned.
  if (header.pointsUnknown) {
    notes.push_back({"points-not-counted",
                     rawUncountedText(header) + ": the " + std::to_string(summary.completePoints) +
                         " complete points the data hold are read",
                     "The simulation stopped before it wrote how many points it made: the "
                     "points that are there whole are converted.",
                     advice.command});
  } else if (summary.completePoints < header.pointCount) {
    notes.push_back({"points-cut-short",
                     "the data end after " + std::to_string(summary.completePoints) +
                         " complete points of the " + std::to_string(header.pointCount) +
                         " the header gives (a simulation cut short?): those " +
                         std::to_string(summary.completePoints) + " are read",
                     "The file ends before all the points its header counts: the points that "
                     "are there whole are converted.",
                     advice.command});
  }
  // The text helper doubles as the test: it returns an empty string when there is nothing to tell,
  // and then no note is made.
  if (const std::string beyond = rawBeyondCountText(summary); !beyond.empty()) {
    notes.push_back({"points-beyond-count", beyond,
                     "The file holds more points than its header counts: only the counted "
                     "ones are converted.",
                     advice.command});
  }
  // Starts at 1 because variable 0 is the time; a vector padded by the simulator gets a note of
  // its own.
  for (std::size_t v = 1; v < header.variables.size(); ++v) {
    if (const std::string padded = rawPaddingText(summary, v); !padded.empty()) {
      notes.push_back({"zero-padded", padded,
                       "A vector is shorter than the simulation: the simulator filled the rest "
                       "with zeros.",
                       advice.command});
    }
  }
  if (summary.runCount > 1) {
    notes.push_back({"several-runs",
                     "a stepped plot of " + std::to_string(summary.runCount) +
                         " runs; one is converted at a time (--run N): " + rawRunsText(summary),
                     "The simulation ran " + std::to_string(summary.runCount) +
                         " times: choose the run to convert.",
                     advice.command});
  }
  return notes;
}

// The fix falls back on the command when none is set, and the "command" key is left out altogether
// when the command is empty. "lines" is always an empty list here.
std::string findingJson(const Finding& finding) {
  return "{\"kind\":" + jsonString(finding.kind) +
         ",\"lines\":[],\"message\":" + jsonString(finding.message) +
         ",\"fix\":" + jsonString(finding.fix.empty() ? finding.command : finding.fix) +
         (finding.command.empty() ? "" : ",\"command\":" + jsonString(finding.command)) +
         ",\"words\":" + jsonString(finding.words) + "}";
}

// The fidelity of the points an export made with `vectors` and `run` would hold: its level
// and, where it is one, its problem, the advice resampling them at `rate`; neither where the
// points do not make one run going forward in finite values.
void judgeRawFidelity(RawFileAdvice& advice, const RawFileSummary& summary,
                      const std::vector<std::string>& vectors, const std::string& resample,
                      double rate) {
  const RawPlotHeader& header = summary.header;
  const RawStepFigures& steps = summary.steps;
  // An advice.run of 0 means that the command has no --run, which happens by default for a plot of
  // one run: runCount 1 then picks run 1, at index 0 of the runs.
  const std::uint64_t chosen = advice.run != 0 ? advice.run : summary.runCount;
  // The order matters: chosen is unsigned, so 0 must be ruled out before chosen - 1 is used as an
  // index, and so must a number past the list. One or two vectors and at least two steps are
  // needed to go on.
  if (steps.count < 2 || vectors.empty() || vectors.size() > 2 || chosen == 0 ||
      chosen > summary.runs.size() || summary.runs[chosen - 1].backwardPoint != noRawPoint)
    return;
  // An unknown name or a single value that is not finite ends the judgement, and the advice keeps
  // its three fidelity fields empty.
  for (const std::string& vector : vectors) {
    std::size_t v = 0;
    if (!findRawVector(header, vector, v) || summary.figures[v].nonFinite > 0) return;
  }
  // All three results below come from this one set of points, so the level, the maximum step and
  // the problem agree with each other.
  const FidelityPoints points{
      summary.fidelity, steps.median, !steps.uniform, summary.runs[chosen - 1].endTime, rate,
      resample};
  advice.fidelityDecibels = fidelityLevel(points);
  advice.fidelityMaximumStep = fidelityMaximumStep(points);
  advice.fidelity = fidelityProblem(points);
}

// Leaves the command empty and gives the problem's own fix instead, so findingJson writes "fix"
// but no "command" key.
Finding fidelityFinding(const Problem& problem) {
  return {problemKindName(problem.kind), problem.message, wordsFor(problem), {}, problem.fix};
}

// The count the header gives, or null where it gives none (0 or less).
std::string headerPointsJson(const RawPlotHeader& header) {
  return header.pointsUnknown ? "null" : jsonNumber(header.pointCount);
}

// Serves as the first line of the text report and as the message of the JSON's first problem. The
// simulator's name is made fit for a terminal here, as it is text from the header.
std::string notExportMessage(const RawFileSummary& summary) {
  const RawPlotHeader& header = summary.header;
  const std::string simulator = simulatorOf(header);
  return "a simulator's rawfile (" + std::string(header.binary ? "binary" : "ASCII") +
         (header.bigEndian ? ", big-endian" : "") +
         (simulator.empty() ? "" : ", from " + shownRawText(simulator)) +
         "), not a text export: quorlen reads a text export; make one from the rawfile with "
         "quorlen-check --repair --vectors";
}

}  // namespace

// Trailing zeros are dropped and small values take an exponent: at 7 digits 0.005 stays "0.005"
// and 0.00000123456789 becomes "1.234568e-06". Rates are asked for with 12 digits, since 7 could
// round them.
std::string rawFigure(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*g", digits, value);
  return text;
}

std::string rawRunsText(const RawFileSummary& summary) {
  std::string text;
  // Keeps the sentence readable for a plot of hundreds of runs.
  constexpr std::size_t shown = 20;
  for (std::size_t i = 0; i < summary.runs.size() && i < shown; ++i) {
    const RawRun& run = summary.runs[i];
    if (i > 0) text += "; ";
    // firstPoint counts from 0 while the text counts from 1 and includes both ends: a run with
    // firstPoint 45 and 45 points reads "points 46-90".
    text += "run " + std::to_string(i + 1) + ": points " + std::to_string(run.firstPoint + 1) +
            "-" + std::to_string(run.firstPoint + run.points) + ", " + rawFigure(run.startTime) +
            " to " + rawFigure(run.endTime) + " s";
  }
  // With a runCount of 25 the list closes with "; ... (5 more)".
  if (summary.runCount > shown)
    text += "; ... (" + std::to_string(summary.runCount - shown) + " more)";
  return text;
}

std::string rawUncountedText(const RawPlotHeader& header) {
  return "the header gives No. Points: " + shownRawText(header.pointCountText) +
         " (a simulation stopped before its end leaves it so)";
}

std::string rawBeyondCountText(const RawFileSummary& summary) {
  // Bytes that make up no whole further point give no text by themselves; they are mentioned only
  // beside whole points.
  if (summary.pointsBeyondCount == 0) return {};
  const std::uint64_t counted = summary.header.pointCount;
  const std::uint64_t points = summary.pointsBeyondCount;
  // One point and no bytes over reads "1 more whole point is not read"; with 3 bytes over it
  // becomes "1 more whole point and 3 bytes are not read".
  return "the data go on after the " + std::to_string(counted) +
         (counted == 1 ? " point" : " points") + " the header gives: " + std::to_string(points) +
         (points == 1 ? " more whole point" : " more whole points") +
         (summary.bytesBeyondCount == 0
              ? std::string()
              : " and " + std::to_string(summary.bytesBeyondCount) + " bytes") +
         (points == 1 && summary.bytesBeyondCount == 0 ? " is" : " are") + " not read";
}

std::string rawPaddingText(const RawFileSummary& summary, std::size_t variable) {
  const RawVariable& padded = summary.header.variables[variable];
  // A heldValues of 0 means that the header gave no dims. A vector holding at least as many values
  // as there are complete points has no padding among those points.
  if (padded.heldValues == 0 || padded.heldValues >= summary.completePoints) return {};
  const std::string held = std::to_string(padded.heldValues);
  // With 45 values held and 100 complete points the text names points 46 to 100 as the zeros.
  return shownRawText(padded.vectorName) + " holds " + held + " value" +
         (padded.heldValues == 1 ? "" : "s") + " (dims=" + held + "): points " +
         std::to_string(padded.heldValues + 1) + " to " + std::to_string(summary.completePoints) +
         " are zeros the simulator padded it with";
}

RawFileAdvice rawFileAdvice(const ByteString& name, const RawFileSummary& summary,
                            const std::vector<std::string>& vectors, std::uint64_t run,
                            double rate) {
  RawFileAdvice advice;
  advice.defaultVectors = defaultRawVectors(summary.header);
  // A reference, not a copy: it points either at the caller's list or at advice.defaultVectors, so
  // that member must stay as it is until the end of the function.
  const std::vector<std::string>& chosen = vectors.empty() ? advice.defaultVectors : vectors;
  // A run asked for wins; otherwise the last of several is taken, so 5 runs give 5. A plot of one
  // run gives 0, and the command then has no --run.
  advice.run = run != 0 ? run : summary.runCount > 1 ? summary.runCount : 0;
  // A rate asked for wins. Uniform steps need no resampling and give 0, which leaves --resample
  // out; uneven ones take the rate the scan suggests.
  advice.rate = rate != 0 ? rate : summary.steps.uniform ? 0.0 : summary.steps.suggestedRate;
  advice.output = textExportName(name);
  std::string list;
  for (const std::string& vector : chosen) {
    if (!list.empty()) list += ',';
    list += vector;
  }
  // Used twice below, so that the export command and the one offered as the fidelity fix differ in
  // nothing but the rate. It reads the list, advice.run and advice.output by reference, so these
  // must be set before it is called.
  const auto commandFor = [&](double resampled) {
    // The list is the value of --vectors, which takes the next word whatever it begins with.
    std::string command = "quorlen-check --repair --vectors " + shellArgument(list);
    if (summary.plots > 1) command += " --plot " + std::to_string(summary.plotIndex);
    if (advice.run != 0) command += " --run " + std::to_string(advice.run);
    if (resampled != 0) command += " --resample " + rawFigure(resampled, 12);
    // Goes in when the data stop short of the header's count or the header gives no count: only
    // the points that are there whole are exported then.
    if (summary.completePoints < summary.header.pointCount || summary.header.pointsUnknown)
      command += " --complete-points";
    return command + " " + shellWord(name) + " > " + shellWord(advice.output);
  };
  advice.command = commandFor(advice.rate);
  advice.convert = "quorlen " + shellWord(advice.output);
  advice.wav = convertedName(advice.output);
  const RawStepFigures& steps = summary.steps;
  // The largest step counts towards this rate only when steps were measured; otherwise 0 stands in
  // its place.
  const double resampled = fidelityRate(
      {advice.rate, steps.suggestedRate, steps.count > 0 ? suggestedRate(steps.largest) : 0.0});
  // Comes last because it reads advice.run, and fills in the fidelity fields from the points the
  // command would export.
  judgeRawFidelity(advice, summary, chosen, commandFor(resampled), resampled);
  return advice;
}

// Text that comes from the header passes through shownRawText before it is added, so control
// characters in a title or name cannot act on the terminal.
std::string rawFileReportText(const ByteString& name, const RawFileSummary& summary,
                              const RawFileAdvice& advice) {
  const RawPlotHeader& header = summary.header;
  std::string text = name + ": " + notExportMessage(summary) + "\n";
  const std::string simulator = shownRawText(simulatorOf(header));
  text += "  simulator: " +
          (simulator.empty() ? std::string("not named (no Command: line)") : simulator) + "\n";
  text += "  plot " + std::to_string(summary.plotIndex) + " of " + std::to_string(summary.plots) +
          ": " + shownRawText(header.plotname) + "; flags:";
  for (const std::string& flag : header.flags) text += " " + shownRawText(flag);
  text += "; " + std::string(header.binary ? "binary" : "ASCII") + " data";
  if (header.bigEndian) text += ", big-endian";
  if (header.fastaccess) text += " stored variable by variable";
  text += "\n  " + std::to_string(summary.completePoints) + " points";
  // Only one of this and the next remark can appear, as an unknown count leaves pointCount at 0. A
  // cut plot reads "45 points whole of the 100 the header gives".
  if (summary.completePoints < header.pointCount)
    text += " whole of the " + std::to_string(header.pointCount) + " the header gives";
  if (header.pointsUnknown)
    text += " whole (the header gives No. Points: " + shownRawText(header.pointCountText) + ")";
  if (summary.runCount > 1) text += ", in " + std::to_string(summary.runCount) + " runs";
  text += "; " + std::to_string(header.variableCount) + " variables:\n";
  for (std::size_t v = 0; v < header.variables.size(); ++v) {
    const RawVariable& variable = header.variables[v];
    text +=
        "    " + shownRawText(variable.vectorName) + " (" + shownRawText(rawVariableKind(variable));
    // The two names differ only for a duplicate, such as NAME#2, where the reader also needs to
    // see what the header wrote.
    if (variable.vectorName != variable.name)
      text += "; the header names it " + shownRawText(variable.name) + " too";
    text += ")";
    // The time at index 0 is an axis and not a signal, so it gets no peak or level.
    if (v > 0) {
      const RawVariableFigures& figures = summary.figures[v];
      text += ": peak " + rawFigure(figures.peak) + ", " + levelText(figures.peak);
      if (figures.nonFinite > 0)
        text += "; " + std::to_string(figures.nonFinite) +
                " values not finite, the first at point " +
                std::to_string(figures.firstNonFinite + 1);
    }
    text += "\n";
  }
  const RawStepFigures& steps = summary.steps;
  // Without measured steps the line is left out. Uniform steps are told by one step and its rate,
  // uneven ones by their range and median.
  if (steps.count > 0) {
    text += "  time steps: " + std::string(steps.uniform ? "uniform, " : "not uniform, from ") +
            (steps.uniform
                 ? rawFigure(steps.median) + " s (" + rawFigure(steps.suggestedRate, 12) + " Hz)"
                 : rawFigure(steps.smallest) + " s to " + rawFigure(steps.largest) + " s, median " +
                       rawFigure(steps.median) + " s") +
            "\n";
  }
  if (advice.fidelity) {
    text += "  problem (" + std::string(problemKindName(advice.fidelity->kind)) +
            "): " + advice.fidelity->message + "\n    fix: " + advice.fidelity->fix + "\n";
  }
  for (const Finding& note : notesOf(summary, advice)) text += "  note: " + note.message + "\n";
  text += "  make the text export with:\n    " + shownRawText(advice.command) + "\n";
  text += "  then the WAV file, " + shownRawText(advice.wav) + ", with:\n    " +
          shownRawText(advice.convert) + "\n";
  return text;
}

// Builds the "rawfile" object first and places it last in the outer one. Header text goes through
// jsonString and not shownRawText, so a program gets the names and not their terminal form.
std::string rawFileReportJson(const ByteString& name, const RawFileSummary& summary,
                              const RawFileAdvice& advice) {
  const RawPlotHeader& header = summary.header;
  const std::string simulator = simulatorOf(header);
  std::string raw = "{\"simulator\":" + (simulator.empty() ? "null" : jsonString(simulator));
  raw += ",\"plot\":" + jsonString(header.plotname);
  raw += ",\"plots\":" + jsonNumber(summary.plots);
  raw += ",\"plotIndex\":" + jsonNumber(summary.plotIndex);
  raw += ",\"layout\":" + jsonString(header.binary ? "binary" : "ascii");
  raw += ",\"flags\":" + jsonStrings(header.flags);
  raw += ",\"variables\":[";
  for (std::size_t v = 0; v < header.variables.size(); ++v) {
    if (v > 0) raw += ',';
    // The name --vectors takes; the header's own where it is another (a duplicate).
    const RawVariable& variable = header.variables[v];
    raw += "{\"name\":" + jsonString(variable.vectorName) +
           ",\"kind\":" + jsonString(rawVariableKind(variable));
    if (variable.vectorName != variable.name) raw += ",\"written\":" + jsonString(variable.name);
    raw += "}";
  }
  // "points" counts the complete points in the data and "headerPoints" what the header claims, so
  // a program can see a cut from the two; the latter is null when the header gives no count.
  raw += "],\"points\":" + jsonNumber(summary.completePoints);
  raw += ",\"headerPoints\":" + headerPointsJson(header);
  raw += ",\"runs\":[";
  for (std::size_t i = 0; i < summary.runs.size(); ++i) {
    const RawRun& run = summary.runs[i];
    if (i > 0) raw += ',';
    raw += "{\"points\":" + jsonNumber(run.points) + ",\"startTime\":" + jsonNumber(run.startTime) +
           ",\"endTime\":" + jsonNumber(run.endTime) + "}";
  }
  raw += "],\"uniform\":" + std::string(summary.steps.uniform ? "true" : "false");
  raw += ",\"suggestedRate\":" + jsonNumber(summary.steps.suggestedRate);
  // An estimate that was not made is written as null, which keeps it apart from a real 0 dB.
  raw += ",\"fidelityDecibels\":" +
         (advice.fidelityDecibels ? jsonNumber(*advice.fidelityDecibels) : "null");
  raw += ",\"fidelityMaximumStep\":" +
         (advice.fidelityMaximumStep ? jsonNumber(*advice.fidelityMaximumStep) : "null");
  raw += ",\"peaks\":[";
  for (std::size_t v = 1; v < header.variables.size(); ++v) {
    // The list starts at variable 1, so the comma is due from variable 2 on.
    if (v > 1) raw += ',';
    raw += "{\"name\":" + jsonString(header.variables[v].vectorName) +
           ",\"peak\":" + jsonNumber(summary.figures[v].peak) + "}";
  }
  raw += "],\"defaultVectors\":" + jsonStrings(advice.defaultVectors);
  raw += ",\"command\":" + jsonString(advice.command);
  raw += ",\"output\":" + jsonString(advice.output);
  raw += ",\"convert\":" + jsonString(advice.convert);
  raw += ",\"wav\":" + jsonString(advice.wav) + "}";

  // Present in each report of this function, whatever the data are like; a fidelity problem comes
  // second in the list.
  const Finding problem{"not-a-text-export", notExportMessage(summary),
                        "This is a simulator's rawfile, not a text export: export the vectors as "
                        "text, or give the rawfile to quorlen-check --repair --vectors.",
                        advice.command};
  std::string notes = "[";
  for (const Finding& note : notesOf(summary, advice)) {
    // The string already holds the opening bracket, so a length above 1 means that a note came
    // before.
    if (notes.size() > 1) notes += ',';
    notes += findingJson(note);
  }
  notes += "]";
  return "{\"file\":" + jsonString(name) +
         ",\"readable\":true,\"recognised\":{\"kind\":\"rawfile\","
         "\"what\":" +
         jsonString("a simulator's rawfile") + "},\"plays\":false,\"problems\":[" +
         findingJson(problem) +
         (advice.fidelity ? "," + findingJson(fidelityFinding(*advice.fidelity)) : "") +
         "],\"notes\":" + notes + ",\"rawfile\":" + raw + "}\n";
}

// Keeps the outer keys of the full report, with empty problems and notes, so that a program can
// read both alike. The point counts appear only when a summary is passed; a null pointer leaves
// them out.
std::string rawFileErrorJson(const ByteString& name, const std::string& error,
                             const RawFileSummary* read) {
  std::string points;
  if (read != nullptr) {
    points = ",\"points\":" + jsonNumber(read->completePoints) +
             ",\"headerPoints\":" + headerPointsJson(read->header);
  }
  return "{\"file\":" + jsonString(name) + ",\"readable\":false,\"error\":" + jsonString(error) +
         points +
         ",\"recognised\":{\"kind\":\"rawfile\",\"what\":" + jsonString("a simulator's rawfile") +
         "},\"plays\":false,\"problems\":[],\"notes\":[]}\n";
}
