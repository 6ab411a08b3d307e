/*
 * Runs the check with the run and rate asked for and copies its verified result to standard
 * output. Each refusal returns before the copy, so nothing is written unless the plan is verified
 * and, where several runs are held, one is named.
 */
#include "check/Repair.h"

#include "check/ExportCheck.h"
#include "check/Judging.h"
#include "check/TemporaryFile.h"

bool repairExport(const ByteString& name, const RepairRequest& request, OutputWriter write,
                  std::string& error) {
  CheckRequest asked;
  asked.run = request.run;
  asked.rate = request.resample ? request.rate : 0.0;
  // The result has to stay after the check, because it is copied and then removed here.
  asked.keepResult = true;
  CheckResult result = checkExportFor(name, asked);
  if (!result.readable) {
    error = result.error;
    return false;
  }
  const RepairPlan& plan = result.check.plan;
  if (plan.runCount > 1 && request.run == 0) {
    // A run kept is a choice the command line makes.
    error = "it holds " + std::to_string(plan.runCount) + " runs (" +
            runsPhrase(result.check.runs, plan.runCount) + "); name the one to keep with --run N";
    return false;
  }
  if (!plan.verified) {
    error = !result.check.problems.empty() &&
                    result.check.problems.front().kind == ProblemKind::notATextExport
                ? result.check.problems.front().message + "; " + result.check.problems.front().fix
                : plan.refusal;
    if (error.empty()) error = "no repair can be made for certain";
    return false;
  }
  // The verified result is what is written, byte for byte.
  const ByteString& source = result.repaired.empty() ? name : result.repaired;
  const bool copied = copyToStandardOutput(source, write);
  // This comes before the look at `copied`, so that the temporary file is removed after a failed
  // write too.
  if (!result.repaired.empty()) {
    TemporaryFile temporary{result.repaired, nullptr};
    removeTemporaryFile(temporary);
  }
  if (!copied) {
    error = "cannot write the output";
    return false;
  }
  return true;
}
