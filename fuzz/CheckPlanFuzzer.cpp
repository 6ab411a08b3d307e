// The check's repair plan on any bytes: nothing crashes or throws, and a plan it calls
// verified leaves, checked again, only level problems.
#include <cstddef>
#include <cstdint>

#include "MemoryFile.h"
#include "check/ExportCheck.h"
#include "check/TemporaryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = memoryFileWith(data, size);
  CheckRequest request;
  request.keepResult = true;
  const CheckResult result = checkExportFor(name, request);
  if (result.repaired.empty()) return 0;
  const CheckResult again = checkExport(result.repaired);
  TemporaryFile repaired{result.repaired, nullptr};
  removeTemporaryFile(repaired);
  if (!again.readable) __builtin_trap();
  for (const Problem& problem : again.check.problems) {
    const bool level =
        problem.kind == ProblemKind::dcOffset || problem.kind == ProblemKind::beyondFullScale ||
        problem.kind == ProblemKind::outputName || problem.kind == ProblemKind::stepGaps ||
        problem.kind == ProblemKind::nonUniformSteps || problem.kind == ProblemKind::timeUnit;
    if (!level) __builtin_trap();
  }
  return 0;
}
