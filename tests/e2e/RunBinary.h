// Runs the built quorlen binary as a child process and collects what it leaves behind, on
// POSIX systems and on Windows alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
using ChildProcess = void*;  // the process handle
#else
#include <sys/types.h>
using ChildProcess = pid_t;
#endif

struct RunOptions {
  std::string directory;                 // working directory of the child
  std::vector<std::string> environment;  // NAME=value entries added to the child's environment
  std::uint64_t addressSpaceLimit = 0;   // 0: no limit (POSIX only)
  std::uint64_t fileSizeLimit = 0;       // 0: no limit; SIGXFSZ keeps its default (POSIX only)
  std::uint64_t dataLimit = 0;           // 0: no limit (POSIX only)
  std::vector<int> blockedSignals;       // blocked in the child when it starts (POSIX only)
  bool closeStandardOutput = false;
  bool standardOutputToClosedPipe = false;
  std::string standardInputPath;  // empty: the null device
  // Where standard output goes instead of being captured (then read back as empty), and
  // whether it is opened for appending rather than created or truncated.
  std::string standardOutputPath;
  bool appendStandardOutput = false;
  // Descriptors of this process that become the child's standard output or error instead
  // of the captures, when not -1 (POSIX only): a pipe nobody reads, a terminal.
  int standardOutputDescriptor = -1;
  int standardErrorDescriptor = -1;
};

struct RunResult {
  std::string standardOutput;
  std::string standardError;
  int exitStatus = -1;  // -1 when the child did not exit normally
  int signalNumber = 0;
};

struct Child {
  ChildProcess pid{};
  std::string outputPath;
  std::string errorPath;
  // How it was started, for a start that Wine itself failed (Windows only).
  std::vector<std::string> command{};
  RunOptions options{};
};

Child startQuorlen(const std::vector<std::string>& arguments, const RunOptions& options);
// Starts `command` (a program and its arguments) instead, such as a tracer that runs quorlen.
Child startProgram(const std::vector<std::string>& command, const RunOptions& options);
// Waits for the child to end and collects what it wrote; with a positive `patienceMs`,
// kills it when it has not ended by then (exitStatus stays -1).
RunResult finishQuorlen(const Child& child, int patienceMs = 0);
RunResult runQuorlen(const std::vector<std::string>& arguments, const RunOptions& options);
// The command line that runs the built binary (under the emulator in a cross build).
std::vector<std::string> quorlenCommand(const std::vector<std::string>& arguments);
// The same for another program of this build.
std::vector<std::string> builtProgramCommand(const std::string& binary,
                                             const std::vector<std::string>& arguments);

// Where the captured streams of this test process's children go; removed at its end.
const std::string& captureDirectory();
