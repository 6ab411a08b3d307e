// The check's repair plan on any bytes: nothing crashes or throws, and a plan it calls
// verified leaves, checked again, only level problems.
#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <cstdint>

#include "MemoryFile.h"
#include "check/ExportCheck.h"
#include "check/TemporaryFile.h"

namespace {

// A few bytes can ask for a long resampled grid (time stamps thousands of seconds apart at a
// fine step), which verification writes out in full. The files this process writes are
// held to 16 MiB, so that such a plan fails its verification at once instead of taking
// seconds; a write beyond the limit then fails instead of raising SIGXFSZ. Set on the first
// input, after the fuzzer has installed its own handlers.
void limitFileSizes() {
  static const bool done = [] {
    const rlimit limit{16 << 20, 16 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  limitFileSizes();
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
