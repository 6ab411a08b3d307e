// The check on any bytes, through the entry the program's main calls (the report and the
// repair) and through the repair's own steps: nothing crashes or throws, and a repair that is
// written leaves, checked again, only what a verified result may keep.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "MemoryFile.h"
#include "check/CheckCommand.h"
#include "check/CheckPipeline.h"
#include "check/Step4Judging.h"
#include "check/Step6Verification.h"
#include "check/Step7Repair.h"

namespace {

// The fuzzer's own messages (its log, usually a file) pass through a pipe to a process of
// their own, forked before any limit is set, so that the file size limit below never cuts
// them: a pipe has no size, and that process has no limit.
void logThroughAPipe() {
  int ends[2];
  if (::pipe(ends) != 0) return;
  const pid_t logger = ::fork();
  if (logger < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return;
  }
  if (logger == 0) {
    ::close(ends[1]);
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
      if (got <= 0) ::_exit(0);
      for (ssize_t put = 0; put < got;) {
        const ssize_t n = ::write(STDERR_FILENO, buffer + put, static_cast<std::size_t>(got - put));
        if (n <= 0) ::_exit(0);
        put += n;
      }
    }
  }
  ::close(ends[0]);
  ::dup2(ends[1], STDERR_FILENO);
  ::close(ends[1]);
}

// A few bytes can ask for a long resampled grid (time stamps thousands of seconds apart at a
// fine step), which verification writes out in full, and the instrumented build's filters
// make a few hundred kB of it a second. The files this process writes are held to 256 KiB
// (0.12 s at 48 kHz), so that such a plan fails its verification within a second, each of
// the several times an input is checked; a write beyond the limit then fails instead of
// raising SIGXFSZ. Set on the first input, after the fuzzer has installed its own handlers.
void limitFileSizes() {
  static const bool done = [] {
    // With standard input closed (as a CI runner may start us), the first descriptor opened
    // would become descriptor 0 and the program's main would take it for standard input.
    if (::fcntl(STDIN_FILENO, F_GETFD) == -1) ::open("/dev/null", O_RDONLY);
    logThroughAPipe();
    const rlimit limit{256 << 10, 256 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)done;
}

// The program's standard error goes nowhere while it runs, and its standard output into an
// emptied in-memory file, which the file size limit holds to 256 KiB as it does every file
// (a repair of a long resampled grid then fails its write at once, where /dev/null would
// take gigabytes); its main closes standard output at the end. The fuzzer's own messages
// keep standard error.
void runMain(std::initializer_list<const char*> arguments) {
  static const int nowhere = ::open("/dev/null", O_WRONLY);
  static const int output = memfd_create("quorlen-fuzz-output", 0);
  static const int errors = ::dup(STDERR_FILENO);
  ::ftruncate(output, 0);
  ::lseek(output, 0, SEEK_SET);
  ::dup2(output, STDOUT_FILENO);
  ::dup2(nowhere, STDERR_FILENO);
  std::vector<const char*> argv{"quorlen-check"};
  argv.insert(argv.end(), arguments);
  checkMain(static_cast<int>(argv.size()), argv.data());
  ::dup2(errors, STDERR_FILENO);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  limitFileSizes();
  const std::string name = memoryFileWith(data, size);
  runMain({"--json", name.c_str()});
  runMain({"--repair", name.c_str()});

  CheckRequest request;
  request.repair = true;
  CheckResult result = checkExportFor(name, request);
  if (!result.readable || !result.check.plan.verified) return 0;
  std::string repaired;
  std::string error;
  const auto keep = [&](ByteView bytes) {
    repaired += bytes;
    return true;
  };
  if (!writeRepair(name, result, true, keep, error)) __builtin_trap();
  // Checked again on its own, the repair keeps nothing a verified result may not keep.
  const std::string again =
      memoryFileWith(reinterpret_cast<const std::uint8_t*>(repaired.data()), repaired.size(), 1);
  const FindingsResult found = findInExport(again);
  if (!found.readable) __builtin_trap();
  Judgement judged;
  takeFigures(found.found, judged);
  Judge judge = judgeOf(found.found, judged, again);
  judgeText(judge, FileRecognition{}, {});
  judgeRecords(judge);
  std::vector<std::string> leaves;
  if (!problemsBeyondKept(found.found, judged, result.check.plan, leaves).empty()) __builtin_trap();
  return 0;
}
