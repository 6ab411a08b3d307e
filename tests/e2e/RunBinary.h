// Runs the built quorlen binary as a child process and collects what it leaves behind.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

struct RunOptions {
  std::string directory;                 // working directory of the child
  std::vector<std::string> environment;  // NAME=value entries added to the child's environment
  rlim_t addressSpaceLimit = 0;          // 0: no limit
  bool closeStandardOutput = false;
  bool standardOutputToClosedPipe = false;
  std::string standardInputPath;  // empty: /dev/null
};

struct RunResult {
  std::string standardOutput;
  std::string standardError;
  int exitStatus = -1;  // -1 when the child did not exit normally
  int signalNumber = 0;
};

struct Child {
  pid_t pid = -1;
  std::string outputPath;
  std::string errorPath;
};

Child startQuorlen(const std::vector<std::string>& arguments, const RunOptions& options);
RunResult finishQuorlen(const Child& child);
RunResult runQuorlen(const std::vector<std::string>& arguments, const RunOptions& options);
