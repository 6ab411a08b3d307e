// Children on POSIX systems: fork and exec.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/RunBinary.h"
#include "support/TempDirectory.h"

// Starts a command as a child process and later collects its exit status and output. startProgram
// forks: the child side sets up its directory, streams, environment, limits and signal mask and
// then becomes the command, while the parent returns a Child holding the pid and two capture
// paths. finishQuorlen reaps that pid, then reads and deletes the captures, so a Child can be
// finished once. The counter gives each start its own file names in the shared capture directory.
Child startProgram(const std::vector<std::string>& command, const RunOptions& options) {
  static std::atomic<int> serial{0};
  const std::string stem = captureDirectory() + "/run" + std::to_string(serial++);
  Child child{-1, stem + ".out", stem + ".err"};
  int closedPipe[2] = {-1, -1};
  // With the read end closed before the fork, no process holds a reader, so the child's first
  // write meets a broken pipe.
  if (options.standardOutputToClosedPipe && pipe(closedPipe) == 0) ::close(closedPipe[0]);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  child.pid = fork();
  if (child.pid == 0) {
    // The directory changes first, so relative stream paths below resolve inside it. _exit skips
    // the exit handlers and stdio buffers copied from the parent.
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) _exit(127);
    const std::string input =
        options.standardInputPath.empty() ? "/dev/null" : options.standardInputPath;
    const int in = ::open(input.c_str(), O_RDONLY);
    int out = ::open(child.outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(child.errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!options.standardOutputPath.empty()) {
      out = ::open(options.standardOutputPath.c_str(),
                   O_WRONLY | O_CREAT | (options.appendStandardOutput ? O_APPEND : O_TRUNC), 0600);
    }
    if (options.standardOutputDescriptor >= 0) out = options.standardOutputDescriptor;
    if (options.standardErrorDescriptor >= 0) err = options.standardErrorDescriptor;
    dup2(in, STDIN_FILENO);
    // The closed pipe wins over a given descriptor, which wins over a path, which wins over the
    // capture file.
    dup2(options.standardOutputToClosedPipe ? closedPipe[1] : out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (options.closeStandardOutput) ::close(STDOUT_FILENO);
    // putenv keeps the pointer, not a copy; the strings in options live until the exec.
    for (const std::string& entry : options.environment) putenv(const_cast<char*>(entry.c_str()));
    if (options.addressSpaceLimit != 0) {
      const rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit),
                         static_cast<rlim_t>(options.addressSpaceLimit)};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (options.dataLimit != 0) {
      const rlimit limit{static_cast<rlim_t>(options.dataLimit),
                         static_cast<rlim_t>(options.dataLimit)};
      setrlimit(RLIMIT_DATA, &limit);
    }
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signalNumber : options.blockedSignals) sigaddset(&blocked, signalNumber);
    // Replaces the inherited mask, so an empty list starts the child with nothing blocked.
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    if (options.fileSizeLimit != 0) {
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                         static_cast<rlim_t>(options.fileSizeLimit)};
      setrlimit(RLIMIT_FSIZE, &limit);
      // An ignored signal stays ignored across exec, so the default action is restored here.
      signal(SIGXFSZ, SIG_DFL);
    }
    execvp(argv[0], argv.data());
    _exit(127);
  }
  if (closedPipe[1] >= 0) ::close(closedPipe[1]);
  return child;
}

RunResult finishQuorlen(const Child& child, int patienceMs) {
  RunResult result;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
  for (;;) {
    const pid_t ended = waitpid(child.pid, &status, patienceMs > 0 ? WNOHANG : 0);
    if (ended == child.pid) break;
    // An interrupted wait goes round again; other errors leave exitStatus at -1.
    if (ended < 0 && errno != EINTR) {
      status = -1;
      break;
    }
    if (ended == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        kill(child.pid, SIGKILL);
        waitpid(child.pid, &status, 0);
        // Drops the status of the kill, so a timeout gives exitStatus -1 and signalNumber 0.
        status = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (status != -1 && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (status != -1 && WIFSIGNALED(status)) result.signalNumber = WTERMSIG(status);
  result.standardOutput = readWholeFile(child.outputPath);
  result.standardError = readWholeFile(child.errorPath);
  std::filesystem::remove(child.outputPath);
  std::filesystem::remove(child.errorPath);
  return result;
}
