#include "e2e/RunBinary.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include "support/TempDirectory.h"

namespace {

std::string captureDirectory() {
  static const std::string directory = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorlen-capture-XXXXXX").string();
    return std::string(mkdtemp(pattern.data()));
  }();
  return directory;
}

}  // namespace

Child startQuorlen(const std::vector<std::string>& arguments, const RunOptions& options) {
  static std::atomic<int> serial{0};
  const std::string stem = captureDirectory() + "/run" + std::to_string(serial++);
  Child child{-1, stem + ".out", stem + ".err"};
  int closedPipe[2] = {-1, -1};
  if (options.standardOutputToClosedPipe && pipe(closedPipe) == 0) ::close(closedPipe[0]);

  child.pid = fork();
  if (child.pid == 0) {
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(127);
    const std::string input =
        options.standardInputPath.empty() ? "/dev/null" : options.standardInputPath;
    const int in = ::open(input.c_str(), O_RDONLY);
    const int out = ::open(child.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(child.errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, STDIN_FILENO);
    dup2(options.standardOutputToClosedPipe ? closedPipe[1] : out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (options.closeStandardOutput) ::close(STDOUT_FILENO);
    for (const std::string& entry : options.environment) putenv(const_cast<char*>(entry.c_str()));
    if (options.addressSpaceLimit != 0) {
      const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
      setrlimit(RLIMIT_AS, &limit);
    }
    std::vector<char*> argv;
    static char program[] = QUORLEN_BINARY;
    // A cross build runs the binary under the emulator, as the tests themselves run.
    static char emulator[] = QUORLEN_EMULATOR_COMMAND;
    static char libraryOption[] = "-L";
    static char sysroot[] = QUORLEN_EMULATOR_SYSROOT;
    if (emulator[0] != '\0') {
      argv.push_back(emulator);
      argv.push_back(libraryOption);
      argv.push_back(sysroot);
    }
    argv.push_back(program);
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (closedPipe[1] >= 0) ::close(closedPipe[1]);
  return child;
}

RunResult finishQuorlen(const Child& child) {
  RunResult result;
  int status = 0;
  while (waitpid(child.pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signalNumber = WTERMSIG(status);
  result.standardOutput = readWholeFile(child.outputPath);
  result.standardError = readWholeFile(child.errorPath);
  std::filesystem::remove(child.outputPath);
  std::filesystem::remove(child.errorPath);
  return result;
}

RunResult runQuorlen(const std::vector<std::string>& arguments, const RunOptions& options) {
  return finishQuorlen(startQuorlen(arguments, options));
}
