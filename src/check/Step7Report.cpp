/*
 * Renders one finished check in two forms, neither of which changes it. The text form leaves out
 * figures that say nothing, while the JSON form keeps its main keys even at zero and drops only
 * some optional ones. The JSON is joined by hand: each helper returns a complete value, and its
 * caller places the key and the comma before it. The repair commands and the words of the problems
 * are those attachPlan stored, so it has to run before a report that shows them.
 */
#include "check/Step7Report.h"

#include <string>

#include "check/FigureText.h"
#include "check/TextEscaping.h"
#include "report/NumberToText.h"

namespace {

std::string jsonLines(const std::vector<std::uint64_t>& lines) {
  std::string text = "[";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += ',';
    text += jsonNumber(lines[i]);
  }
  return text + "]";
}

std::string jsonPeak(const ChannelPeak& peak) {
  return "{\"peak\":" + jsonNumber(peak.peak) +
         ",\"beyondFullScale\":" + jsonNumber(peak.beyondFullScale) + "}";
}

std::string jsonRecognised(const FileRecognition& recognised) {
  std::string text = "{\"kind\":" + jsonString(fileKindName(recognised.kind)) +
                     ",\"what\":" + jsonString(recognised.what);
  // The encoding key is there only for text, so a script has to look at the kind first.
  if (recognised.kind == FileKind::text)
    text += ",\"encoding\":" + jsonString(encodingName(recognised.encoding));
  return text + "}";
}

std::string jsonPlan(const RepairPlan& plan) {
  std::string text = "{\"steps\":[";
  for (std::size_t i = 0; i < plan.steps.size(); ++i) {
    // The std::string is needed: without it two character pointers would be added, which does not
    // compile.
    text += std::string(i == 0 ? "" : ",") +
            "{\"edit\":" + jsonString(editKindName(plan.steps[i].kind)) +
            ",\"words\":" + jsonString(plan.steps[i].words) + "}";
  }
  // The count is taken from the total and not from the length of the list, so a script should not
  // count the listed lines instead.
  text += "],\"deleted\":{\"lines\":" + jsonLines(shown(plan.deleted)) +
          ",\"count\":" + jsonNumber(plan.deleted.total) + "}";
  text += ",\"arguments\":" + jsonStrings(plan.arguments);
  if (!plan.output.empty()) text += ",\"output\":" + jsonString(plan.output);
  // A plan carries either a command or, further down, a refusal, never both; `verified` tells
  // which one to expect.
  if (plan.verified) text += ",\"command\":" + jsonString(plan.command);
  text += std::string(",\"verified\":") + (plan.verified ? "true" : "false");
  text += ",\"leaves\":" + jsonStrings(plan.leaves);
  if (!plan.verified) text += ",\"refusal\":" + jsonString(plan.refusal);
  return text + "}";
}

}  // namespace

ByteString checkReportText(ByteView name, const CheckResult& result) {
  ByteString text(name);
  text += "\n";
  const ExportCheck& check = result.check;
  // A file that is not text gets its problems and their fixes and nothing more: the figures, notes
  // and plan below are not printed for it.
  if (result.recognised.kind != FileKind::text) {
    for (const Problem& problem : check.problems) {
      text += "  problem (" + std::string(problemKindName(problem.kind)) + "): " + problem.message +
              "\n    fix: " + problem.fix + "\n";
    }
    return text + "\n";
  }
  // Nothing is put between the colon and the figures, so any blank there comes from the figures
  // text itself.
  text += "  quorlen reports:" + check.reportFigures + "\n";
  text += "  lines " + std::to_string(check.lineCount) + ", of them with numbers " +
          std::to_string(check.dataLineCount);
  // Zero is left out here, whereas the JSON report writes valuesPerLine as 0.
  if (check.valuesPerLine > 0) text += ", values per line " + std::to_string(check.valuesPerLine);
  text += "\n";
  // Without a step the smallest, largest and mean have no meaning, so the line is dropped; the
  // JSON report keeps the object and its count of 0.
  if (check.steps.count > 0) {
    const StepFigures& steps = check.steps;
    text += "  steps: smallest " + shortFigure(steps.smallest) + " s, largest " +
            shortFigure(steps.largest) + " s, mean " + shortFigure(steps.mean) +
            " s; largest deviation " + ppmFigure(steps.largestDeviationPpm) +
            " ppm, the printed digits explain " + ppmFigure(steps.roundingPpm) + " ppm\n";
  }
  text += "  peak: left " + shortFigure(check.left.peak) + ", right " +
          shortFigure(check.right.peak) + " (full scale is 1)\n";
  for (const Problem& problem : check.problems) {
    text +=
        "  problem (" + std::string(problemKindName(problem.kind)) + "): " + problem.message + "\n";
    text += "    fix: " + problem.fix + "\n";
  }
  for (const Problem& note : check.notes) {
    text += "  note (" + std::string(problemKindName(note.kind)) + "): " + note.message + "\n";
  }
  const RepairPlan& plan = check.plan;
  // An empty plan with no refusal prints nothing here. An empty plan with a refusal, and a plan
  // that is not verified, both print the refusal.
  if (plan.empty() && !plan.refusal.empty()) {
    text += "  no repair can be offered: " + plan.refusal + "\n";
  } else if (!plan.empty()) {
    if (plan.verified) {
      // The person is shown the command with the file named as it was given; the JSON report
      // carries `command`, built from the local name.
      text += "  repair (verified): " + plan.givenCommand + "\n";
      if (!plan.leaves.empty()) {
        text += "    it leaves:";
        for (const std::string& kind : plan.leaves) text += " " + kind;
        text += "\n";
      }
    } else {
      text += "  no repair can be offered: " + plan.refusal + "\n";
    }
  }
  // Only problems decide the verdict. A file with notes alone still counts as playing, by the same
  // test that sets "plays" in the JSON report.
  if (check.problems.empty()) {
    // A rate without a printed form adds nothing, and the line is still finished.
    text += "  no problem: the file plays at" + printForm(check.sampleRate).value_or("") + " Hz\n";
  } else {
    text += "  " + std::to_string(check.problems.size()) +
            (check.problems.size() == 1 ? " problem\n" : " problems\n");
  }
  return text + "\n";
}

ByteString checkReportJson(ByteView name, const CheckResult& result) {
  ByteString text = "{\"file\":" + jsonString(name);
  // An unreadable file gives a short object of file, readable and error, so a script must test
  // `readable` before it asks for another key.
  if (!result.readable) {
    return text + ",\"readable\":false,\"error\":" + jsonString(result.error) + "}\n";
  }
  const ExportCheck& check = result.check;
  text += ",\"readable\":true";
  text += ",\"records\":" + jsonNumber(check.recordCount);
  text += ",\"sampleRate\":" + jsonNumber(check.sampleRate);
  text += ",\"startTime\":" + jsonNumber(check.startTime);
  text += ",\"report\":" + jsonString(check.reportFigures);
  text += ",\"lines\":" + jsonNumber(check.lineCount);
  text += ",\"dataLines\":" + jsonNumber(check.dataLineCount);
  text += ",\"valuesPerLine\":" + jsonNumber(check.valuesPerLine);
  const StepFigures& steps = check.steps;
  text += ",\"steps\":{\"count\":" + jsonNumber(steps.count) +
          ",\"smallest\":" + jsonNumber(steps.smallest) +
          ",\"largest\":" + jsonNumber(steps.largest) + ",\"mean\":" + jsonNumber(steps.mean) +
          ",\"largestDeviationPpm\":" + jsonNumber(steps.largestDeviationPpm) +
          ",\"roundingPpm\":" + jsonNumber(steps.roundingPpm) + "}";
  text += ",\"left\":" + jsonPeak(check.left) + ",\"right\":" + jsonPeak(check.right);
  text += ",\"plays\":";
  text += check.problems.empty() ? "true" : "false";
  // Problems and notes go through the same code, so their entries have the same shape. The command
  // key appears only where a command was set.
  const auto problemsJson = [](const std::vector<Problem>& problems) {
    std::string list = "[";
    for (std::size_t i = 0; i < problems.size(); ++i) {
      const Problem& problem = problems[i];
      list += (i == 0 ? "{\"kind\":" : ",{\"kind\":") + jsonString(problemKindName(problem.kind)) +
              ",\"lines\":" + jsonLines(problem.lines) +
              ",\"message\":" + jsonString(problem.message) + ",\"fix\":" + jsonString(problem.fix);
      if (!problem.command.empty()) list += ",\"command\":" + jsonString(problem.command);
      list += ",\"words\":" + jsonString(problem.words);
      list += "}";
    }
    return list + "]";
  };
  text += ",\"problems\":" + problemsJson(check.problems);
  text += ",\"notes\":" + problemsJson(check.notes);
  text += ",\"recognised\":" + jsonRecognised(result.recognised);
  if (!check.runs.empty()) {
    text += ",\"runs\":[";
    for (std::size_t i = 0; i < check.runs.size(); ++i) {
      const RunFigures& run = check.runs[i];
      // First and last both belong to the run, hence the 1 added: a run from 101 to 250 has 150
      // records.
      text += std::string(i == 0 ? "" : ",") + "{\"first\":" + jsonNumber(run.first) +
              ",\"last\":" + jsonNumber(run.last) +
              ",\"records\":" + jsonNumber(run.last - run.first + 1) +
              ",\"startTime\":" + jsonNumber(run.startTime) + "}";
    }
    text += "]";
  }
  // A rate of zero stands for no suggestion, and the key is then missing rather than 0; the alias
  // rate is treated the same way.
  if (check.suggestedRate > 0) text += ",\"suggestedRate\":" + jsonNumber(check.suggestedRate);
  if (check.aliasRate > 0) text += ",\"aliasRate\":" + jsonNumber(check.aliasRate);
  // An empty plan is left out together with its refusal, which the text report prints on a line of
  // its own.
  if (!check.plan.empty()) text += ",\"plan\":" + jsonPlan(check.plan);
  return text + "}\n";
}
