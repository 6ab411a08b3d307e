/*
 * Merges what the remedies of an export's problems ask for into one repair plan, and puts that
 * plan into words and command arguments. planRepair walks the problems once, adding each remedy's
 * edits to the plan's text edits, and then settles the lines to delete, the run to keep and the
 * rate. The run comes after the deletions because it drops those that fall outside it. describe
 * comes last, since it reads the finished edits and changes none of them. A reason against the
 * plan is kept as its refusal, and the first one found stands.
 */
#include "check/Step5Planning.h"

#include <algorithm>

#include "check/CommonRates.h"

namespace {

// The steps and the --resample argument both take their rates from here, so the rate a person
// reads is the rate the command is given.
std::string figureWord(double value) {
  return shortFigure(value, 12);
}

// The edits of the remedies, each added to the plan's.
void takeEdits(TextEdits& plan, const TextEdits& edits) {
  // The encoding counts only together with decode, so the two are taken over as a pair; a remedy
  // that decodes nothing leaves an encoding set earlier alone.
  if (edits.decode) {
    plan.decode = true;
    plan.encoding = edits.encoding;
  }
  // Flags are joined by "or", so a later remedy that doesn't need an edit can't switch off one
  // that an earlier problem called for.
  plan.stripMark = plan.stripMark || edits.stripMark;
  plan.lineEnds = plan.lineEnds || edits.lineEnds;
  plan.semicolons = plan.semicolons || edits.semicolons;
  // The comma style and the time divisor hold one value each: of several remedies that set one,
  // the last wins, and those that leave it unset change nothing.
  if (edits.commas != CommaStyle::none) plan.commas = edits.commas;
  plan.deleteLines.insert(plan.deleteLines.end(), edits.deleteLines.begin(),
                          edits.deleteLines.end());
  if (edits.timeDivisor != 0.0) {
    plan.timeDivisor = edits.timeDivisor;
    plan.timeDigits = edits.timeDigits;
  }
}

// The run to keep of several; the refusal set when it is none the check lists.
void chooseRun(const Judgement& judged, const PlanRequest& request, RepairPlan& plan) {
  TextEdits& edits = plan.text;
  plan.runCount = judged.runCount;
  // Without a named run the last one is kept, whose number equals the count because runs count
  // from 1.
  plan.run = request.run != 0 ? request.run : judged.runCount;
  if (plan.run > judged.runCount) {
    plan.refusal = "there is no run " + std::to_string(plan.run) + "; the export holds " +
                   std::to_string(judged.runCount) + " (--run 1 to " +
                   std::to_string(judged.runCount) + ")";
    return;
  }
  // The runs listed are all of them, or the first ones and the last.
  const std::size_t listed = judged.runs.size();
  // When the list is shortened, its last entry is the export's last run and not the next in order.
  // With 9 runs and 6 listed, firstListed is 5: run 3 is runs[2], run 9 is runs.back(), and run 7
  // has no figures, so it is refused below.
  const std::size_t firstListed = listed == judged.runCount ? listed : listed - 1;
  const RunFigures* run = plan.run <= firstListed       ? &judged.runs[plan.run - 1]
                          : plan.run == judged.runCount ? &judged.runs.back()
                                                        : nullptr;
  if (run == nullptr) {
    plan.refusal = "the check lists the first " + std::to_string(firstListed) +
                   " runs and the last; keep one of those with --run N";
    return;
  }
  edits.keepFirst = run->first;
  // The last run is kept to the end of the text, not just to its last listed line; an earlier run
  // must stop at its own last line or the next would follow it.
  edits.keepLast = plan.run == judged.runCount ? keepToTheEnd : run->last;
  // Lines outside the kept run go with the other runs, so naming them as deletions too would only
  // lengthen the step's words. Erasing keeps the order of the lines, which planRepair has already
  // sorted.
  std::erase_if(edits.deleteLines, [&](std::uint64_t line) {
    return line < edits.keepFirst || line > edits.keepLast;
  });
}

// The steps of the plan in the order they apply, and its arguments for quorlen-check.
void describe(RepairPlan& plan) {
  const TextEdits& edits = plan.text;
  const auto step = [&](EditKind kind, std::string words) {
    plan.steps.push_back({kind, std::move(words)});
  };
  if (edits.decode)
    step(EditKind::decode,
         std::string("decode the ") + iconvEncodingName(edits.encoding) + " text into UTF-8");
  if (edits.stripMark) step(EditKind::stripByteOrderMark, "remove the byte-order mark");
  // Both ways of deleting make one step; when every line without a number goes, the step says so
  // and lists no line numbers.
  if (!edits.deleteLines.empty() || edits.deleteWithoutNumber) {
    LineList lines;
    for (const std::uint64_t line : edits.deleteLines) lines.add(line);
    step(EditKind::deleteLines, edits.deleteWithoutNumber
                                    ? std::string("delete every line that holds no number")
                                    : "delete " + linesPhrase(lines));
  }
  if (edits.keepFirst != 0) {
    step(EditKind::keepRun,
         "keep run " + std::to_string(plan.run) + " of " + std::to_string(plan.runCount) +
             " (lines " + std::to_string(edits.keepFirst) +
             (edits.keepLast == keepToTheEnd ? std::string(" to the end")
                                             : " to " + std::to_string(edits.keepLast)) +
             ")");
  }
  if (edits.lineEnds) step(EditKind::lineEnds, "end every line with a plain line feed");
  if (edits.semicolons) step(EditKind::changeSeparators, "make the semicolons blanks");
  if (edits.commas == CommaStyle::decimal || edits.commas == CommaStyle::quotedDecimal)
    step(EditKind::decimalCommas, edits.commas == CommaStyle::quotedDecimal
                                      ? "unquote the values and make their commas points"
                                      : "make the decimal commas points");
  if (edits.commas == CommaStyle::thousands)
    step(EditKind::thousandsSeparators, "drop the commas between thousands");
  // The divisor is carried over from the remedy unchanged, so an exact comparison with indexRate
  // is enough to tell a sample index from a mere change of unit.
  if (edits.timeDivisor != 0)
    step(EditKind::scaleTime,
         "divide the time column by " + figureWord(edits.timeDivisor) +
             (edits.timeDivisor == indexRate
                  ? " (a sample index at " + figureWord(indexRate) + " Hz; name the real rate)"
                  : ""));
  if (plan.resampleRate != 0)
    step(EditKind::resample,
         "resample onto a uniform grid at " + figureWord(plan.resampleRate) + " Hz");
  plan.arguments = {"--repair"};
  // runCount is set only by chooseRun, so an export with one run gets no --run. With several, the
  // run is written out even when the request left it open, so the command states which one it
  // keeps.
  if (plan.runCount > 1)
    plan.arguments.insert(plan.arguments.end(), {"--run", std::to_string(plan.run)});
  if (plan.resampleRate != 0)
    plan.arguments.insert(plan.arguments.end(), {"--resample", figureWord(plan.resampleRate)});
}

}  // namespace

// Scripts read these names, so a changed string changes the output they depend on.
const char* editKindName(EditKind kind) {
  switch (kind) {
    case EditKind::decode:
      return "decode";
    case EditKind::stripByteOrderMark:
      return "strip-byte-order-mark";
    case EditKind::deleteLines:
      return "delete-lines";
    case EditKind::changeSeparators:
      return "change-separators";
    case EditKind::decimalCommas:
      return "decimal-commas";
    case EditKind::thousandsSeparators:
      return "thousands-separators";
    case EditKind::joinWrapped:
      return "join-wrapped";
    case EditKind::keepRun:
      return "keep-run";
    case EditKind::scaleTime:
      return "scale-time";
    case EditKind::resample:
      return "resample";
    case EditKind::lineEnds:
      return "line-ends";
  }
  return "unknown";
}

// Builds the plan in one pass over the problems; their order matters, because the first refusal
// and the first resampling rate are kept.
RepairPlan planRepair(const Judgement& judged, const PlanRequest& request) {
  RepairPlan plan;
  TextEdits& edits = plan.text;
  bool keepOneRun = false;
  bool everyLineListed = true;
  std::vector<std::uint64_t> withoutNumber;
  for (const Problem& problem : judged.problems) {
    const Remedy& remedy = problem.remedy;
    if (plan.refusal.empty()) plan.refusal = remedy.refusal;
    takeEdits(edits, remedy.edits);
    const LineList& lines = remedy.linesWithoutNumber;
    // One incomplete list is enough to give up numbering for all problems, since deleting only the
    // listed lines would leave others of the same kind behind.
    everyLineListed = everyLineListed && lines.complete();
    withoutNumber.insert(withoutNumber.end(), lines.lines.begin(), lines.lines.end());
    keepOneRun = keepOneRun || remedy.keepOneRun;
    if (plan.resampleRate == 0) plan.resampleRate = remedy.resampleRate;
  }
  // Lines without numbers by their numbers when every one is listed, else all of that kind.
  if (everyLineListed) {
    edits.deleteLines.insert(edits.deleteLines.end(), withoutNumber.begin(), withoutNumber.end());
  } else {
    edits.deleteWithoutNumber = true;
  }
  // Two problems may name the same line: 9, 4 and 9 become 4, 9. Sorting must come first, as
  // std::unique removes only neighbouring duplicates.
  std::sort(edits.deleteLines.begin(), edits.deleteLines.end());
  edits.deleteLines.erase(std::unique(edits.deleteLines.begin(), edits.deleteLines.end()),
                          edits.deleteLines.end());
  // A refusal from a remedy stands, and then no run is chosen, so the plan's steps name none.
  if (plan.refusal.empty()) {
    if (keepOneRun) {
      chooseRun(judged, request, plan);
    } else if (request.run > 1) {
      // Runs 0 and 1 both mean the whole of an export with a single run, so only a higher number
      // is refused.
      plan.refusal = "there is no run " + std::to_string(request.run) + "; the export holds one";
    }
  }
  // A rate from the command line replaces the one a remedy proposed, and brings in resampling even
  // when no problem asked for it.
  if (request.rate > 0) plan.resampleRate = request.rate;
  // A plan that is refused still shows its steps, with the reason.
  describe(plan);
  return plan;
}
