// quorlen-check's output where only POSIX systems can set the scene: a loss reported only
// at close, a file-size limit, a non-blocking pipe that is read slowly, a standard output
// that takes no byte or was closed. A loss is status 2 with a message, never status 0 or a
// silent end. And the temporary folder, which no end of a repair leaves anything in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "e2e/FaultSupport.h"
#include "e2e/RunBinary.h"
#include "support/TempDirectory.h"

namespace {

constexpr int hangGuardMs = 10'000;

std::vector<std::string> checkCommand(const std::vector<std::string>& arguments) {
  return builtProgramCommand(QUORLEN_CHECK_BINARY, arguments);
}

bool straceWorks() {
  return std::system("strace -o /dev/null -e trace=none true >/dev/null 2>&1") == 0;
}

class PosixCheckOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    directory.write("sig.txt", exportText(20000));
    RunOptions options = inDirectory(directory);
    options.standardOutputPath = directory.file("clean.txt");
    ASSERT_EQ(
        finishQuorlen(startProgram(checkCommand({"--repair", "sig.txt"}), options)).exitStatus, 0);
    clean = readWholeFile(directory.file("clean.txt"));
    ASSERT_GT(clean.size(), 200'000u);
  }

  // Runs `--repair sig.txt` with standard output into out.txt under `tracer` (strace's
  // arguments before the command, none for a plain run).
  RunResult repairInto(RunOptions options, std::vector<std::string> tracer = {}) {
    options.directory = directory.path().string();
    options.standardOutputPath = directory.file("out.txt");
    for (const std::string& word : checkCommand({"--repair", "sig.txt"})) tracer.push_back(word);
    return finishQuorlen(startProgram(tracer, options), hangGuardMs);
  }

  TempDirectory directory;
  std::string clean;
};

TEST_F(PosixCheckOutputTest, LossReportedAtCloseIsAFailure) {
  if (QUORLEN_EMULATED) GTEST_SKIP() << "strace cannot follow the emulated binary";
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed or may not trace here";
  const RunResult result =
      repairInto({}, {"strace", "-f", "-o", "/dev/null", "-P", directory.file("out.txt"), "-e",
                      "trace=close", "-e", "inject=close:error=EIO"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_EQ(result.standardError, "quorlen-check: cannot write the output\n");
  EXPECT_EQ(readWholeFile(directory.file("out.txt")), clean);
}

TEST_F(PosixCheckOutputTest, WriteThatTakesNoByteFailsAtOnce) {
  if (QUORLEN_EMULATED) GTEST_SKIP() << "strace cannot follow the emulated binary";
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed or may not trace here";
  const RunResult result =
      repairInto({}, {"strace", "-f", "-o", "/dev/null", "-P", directory.file("out.txt"), "-e",
                      "trace=write", "-e", "inject=write:retval=0"});
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.standardError.find("cannot write"), std::string::npos) << result.standardError;
  EXPECT_EQ(readWholeFile(directory.file("out.txt")), "");
}

TEST_F(PosixCheckOutputTest, FileSizeLimitIsAFileError) {
  RunOptions options;
  options.fileSizeLimit = 16 * 1024;  // SIGXFSZ at its default, which would end the process
  const RunResult result = repairInto(options);
  EXPECT_EQ(result.signalNumber, 0);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.standardError.find("cannot write"), std::string::npos) << result.standardError;
  const std::string written = readWholeFile(directory.file("out.txt"));
  EXPECT_EQ(written.size(), 16u * 1024);
  EXPECT_EQ(written, clean.substr(0, written.size()));
}

// A pipe that the caller made non-blocking, read only after a while and then slowly: the
// output waits for it, and all of it arrives.
TEST_F(PosixCheckOutputTest, NonBlockingPipeIsWaitedFor) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  RunOptions options = inDirectory(directory);
  options.standardOutputDescriptor = ends[1];
  const Child child = startProgram(checkCommand({"--repair", "sig.txt"}), options);
  ::close(ends[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string received;
  char block[4096];
  for (;;) {
    const ssize_t got = ::read(ends[0], block, sizeof block);
    if (got <= 0) break;
    received.append(block, static_cast<std::size_t>(got));
    if (received.size() % (64 * 1024) < sizeof block) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ::close(ends[0]);
  const RunResult result = finishQuorlen(child, hangGuardMs);
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(result.standardError, "");
  EXPECT_TRUE(received == clean) << received.size() << " of " << clean.size() << " bytes";
}

// Closed standard output takes nothing: refused at once, as cat refuses it, in every mode.
TEST_F(PosixCheckOutputTest, ClosedStandardOutputIsRefused) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--repair", "sig.txt"}, {"sig.txt"}, {"--version"}}) {
    SCOPED_TRACE(arguments.front());
    RunOptions options = inDirectory(directory);
    options.closeStandardOutput = true;
    const RunResult result = finishQuorlen(startProgram(checkCommand(arguments), options));
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardError, "quorlen-check: standard output: Bad file descriptor\n");
  }
}

// Whether the process holds a file open in `folder` (its descriptors, as Linux lists them).
bool holdsFileIn(int pid, const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (target.starts_with(folder.string() + "/")) return true;
  }
  return false;
}

// The temporary folder holds nothing while a resampled repair's file is open and written
// out to a reader that has stopped, nor after the repair is killed there (SIGKILL, SIGTERM),
// after it is refused, or after its reader went away.
TEST_F(PosixCheckOutputTest, NothingIsLeftInTheTemporaryFolder) {
  if (QUORLEN_EMULATED) GTEST_SKIP() << "the emulated process's descriptors are not its own";
  const TempDirectory temporary;
  directory.write("runs.txt", exportText(2000) + exportText(2000));
  const auto options = [&] {
    RunOptions run = inDirectory(directory);
    run.environment = {"TMPDIR=" + temporary.path().string()};
    return run;
  };
  for (const int signalNumber : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    RunOptions run = options();
    run.standardOutputDescriptor = ends[1];
    const Child child =
        startProgram(checkCommand({"--repair", "--resample", "44100", "sig.txt"}), run);
    ::close(ends[1]);
    bool held = false;
    for (int wait = 0; wait < 1000 && !held; ++wait) {
      held = holdsFileIn(child.pid, temporary.path());
      if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(held) << "the resampled repair was never written to the temporary folder";
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
    ::kill(child.pid, signalNumber);
    finishQuorlen(child, hangGuardMs);
    ::close(ends[0]);
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
  }
  RunOptions refused = options();
  EXPECT_EQ(finishQuorlen(startProgram(checkCommand({"--repair", "runs.txt"}), refused)).exitStatus,
            2);
  // A reader gone: the pipe's signal ends the repair, as it ends cat.
  RunOptions gone = options();
  gone.standardOutputToClosedPipe = true;
  const RunResult cut = finishQuorlen(
      startProgram(checkCommand({"--repair", "--resample", "44100", "sig.txt"}), gone));
  EXPECT_EQ(cut.signalNumber, SIGPIPE);
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

}  // namespace
