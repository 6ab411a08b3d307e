/*
 * Turns a repair plan into text a person can paste into a shell, and ties that text to the
 * problems it mends. attachPlan is the entry: it names the output, has planCommand build the
 * command twice, once for each way of naming the file, and then goes through the problems.
 * planCommand either calls quorlen-check or joins iconv, sed and awk stages in that order, each
 * stage working on what the one before it made.
 */
#include "check/Step7Commands.h"

#include <cstdio>
#include <vector>

#include "check/TextEscaping.h"

namespace {

// The lines as sed addresses that delete them: "3d;7,9d".
std::string deleteScript(const std::vector<std::uint64_t>& lines) {
  std::string script;
  // Neighbouring numbers are folded into one range, which relies on the lines being in ascending
  // order: 4, 5, 9 gives "4,5d;9d".
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t last = i;
    while (last + 1 < lines.size() && lines[last + 1] == lines[last] + 1) ++last;
    if (!script.empty()) script += ';';
    script += std::to_string(lines[i]);
    if (last > i) {
      script += ',';
      script += std::to_string(lines[last]);
    }
    script += "d";
    i = last + 1;
  }
  return script;
}

std::string figure17(double value) {
  char text[40];
  // Seventeen significant digits are enough for a double to be read back as the same value.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// The sed script of the text edits and the deletions, in the order the edits apply: a line
// is deleted for holding no number once its text is mended.
std::string sedScript(const TextEdits& edits) {
  std::vector<std::string> script;
  if (edits.stripMark) script.push_back("1s/^" + sedByteEscapes(utf8ByteOrderMark) + "//");
  // sed counts the lines it reads, so a deletion does not shift the addresses after it.
  if (!edits.deleteLines.empty()) script.push_back(deleteScript(edits.deleteLines));
  if (edits.keepFirst != 0) {
    if (edits.keepFirst > 1) script.push_back("1," + std::to_string(edits.keepFirst - 1) + "d");
    if (edits.keepLast != keepToTheEnd)
      script.push_back(std::to_string(edits.keepLast + 1) + ",$d");
  }
  if (edits.lineEnds) script.push_back("s/\\r*$//");
  if (edits.commas == CommaStyle::quotedDecimal)
    script.push_back("s/\\(^\\|[,;[:blank:]]\\)\"\\([^\",]*\\),\\([^\",]*\\)\"/\\1\\2.\\3/g");
  if (edits.semicolons) script.push_back("s/;/ /g");
  if (edits.commas == CommaStyle::decimal) script.push_back("s/,/./g");
  if (edits.commas == CommaStyle::thousands) script.push_back("s/,//g");
  if (edits.deleteWithoutNumber) script.push_back(std::string(sedRecordLineAddress) + "!d");
  std::string joined;
  for (std::size_t i = 0; i < script.size(); ++i) joined += (i > 0 ? ";" : "") + script[i];
  return joined;
}

// Whether the shell tools read what the converter reads on every line the plan touches.
bool toolsReadAsTheConverter(const RepairPlan& plan, const VerifiedResult& verified) {
  if (plan.resampleRate != 0.0) return false;
  if (plan.text.deleteWithoutNumber && !verified.sedReadsRecordLines) return false;
  return plan.text.timeDivisor == 0.0 || verified.awkReadsTimes;
}

}  // namespace

std::string planCommand(const RepairPlan& plan, const VerifiedResult& verified,
                        const std::string& file, const std::string& output) {
  if (!toolsReadAsTheConverter(plan, verified)) {
    std::string command = "quorlen-check";
    for (const std::string& argument : plan.arguments) command += " " + argument;
    return command + " " + file + " > " + output;
  }
  const TextEdits& edits = plan.text;
  // The stages of the pipeline; the first reads the file.
  std::vector<std::string> stages;
  // Decoding comes first because the sed script matches UTF-8 bytes, those of the byte order mark
  // among them.
  if (edits.decode)
    stages.push_back(std::string("iconv -f ") + iconvEncodingName(edits.encoding) + " -t UTF-8");
  if (const std::string script = sedScript(edits); !script.empty())
    stages.push_back("sed '" + script + "'");
  if (edits.timeDivisor != 0.0) {
    // NF passes over blank lines, which would otherwise gain a time of 0, and the final 1 prints
    // each line. With 9 digits and a divisor of 1000, "1500 0.1 0.2" becomes "1.5 0.1 0.2".
    stages.push_back("awk 'NF { $1 = sprintf(\"%." + std::to_string(edits.timeDigits) +
                     "g\", $1 / " + figure17(edits.timeDivisor) + ") } 1'");
  }
  // The file name is put after the first stage, so there has to be one.
  if (stages.empty()) stages.push_back("cat");
  std::string command = stages.front() + " " + file;
  for (std::size_t i = 1; i < stages.size(); ++i) command += " | " + stages[i];
  return command + " > " + output;
}

void attachPlan(ExportCheck& check, const VerifiedResult& verified, const FileWords& given,
                const FileWords& plain) {
  RepairPlan& plan = check.plan;
  if (!plan.empty()) {
    plan.output = besideName(plain.local, "-repaired");
    plan.command = planCommand(plan, verified, given.local, shellWord(plan.output));
    plan.givenCommand =
        planCommand(plan, verified, given.given, shellWord(besideName(plain.given, "-repaired")));
  }
  for (Problem& problem : check.problems) {
    problem.words = wordsFor(problem);
    if (!mendedByPlan(problem.kind)) continue;
    if (plan.empty()) {
      if (!plan.refusal.empty()) problem.fix += "; no repair can be offered: " + plan.refusal;
      continue;
    }
    // Cleared first, so that a problem ends without a command when the plan is not verified.
    problem.command.clear();
    if (plan.verified) {
      problem.command = plan.command;
      problem.fix += "; the whole repair: " + plan.givenCommand;
    } else {
      problem.fix += "; no repair can be offered: " + plan.refusal;
    }
  }
  for (Problem& note : check.notes) note.words = wordsFor(note);
}
