// The binary against outputs that fail late or not at all: a close that reports lost data,
// a file-size limit, and a reader that stops reading. Each must end with its message and
// status, and the file must hold an exact prefix of the full output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e/FaultSupport.h"
#include "e2e/RunBinary.h"
#include "support/TempDirectory.h"

namespace {

constexpr char closeOutputMessage[] =
    "\nAborting due to runtime error 3 (file I/O error) at line 43 of quorlen()\n\n";

// The full output of a normal run on sig.txt, which is then removed.
std::string completeOutput(const TempDirectory& directory) {
  EXPECT_EQ(runQuorlen({"sig.txt"}, inDirectory(directory)).exitStatus, 0);
  const std::string complete = readWholeFile(directory.file("sig.wav"));
  std::filesystem::remove(directory.file("sig.wav"));
  return complete;
}

bool straceWorks() {
  return std::system("strace -o /dev/null -e trace=none true >/dev/null 2>&1") == 0;
}

TEST(HostileOutputTest, CloseThatReportsLostDataIsAFileError) {
  if (QUORLEN_EMULATED) GTEST_SKIP() << "strace cannot follow the emulated binary";
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed or may not trace here";
  const TempDirectory directory;
  directory.write("sig.txt", exportText(3000));
  const std::string complete = completeOutput(directory);
  // The output's close is the run's last; count the closes of a traced run to find it.
  const std::string log = directory.file("closes.log");
  std::vector<std::string> count = {"strace", "-f", "-o", log, "-e", "trace=close"};
  for (const std::string& word : quorlenCommand({"sig.txt"})) count.push_back(word);
  ASSERT_EQ(finishQuorlen(startProgram(count, inDirectory(directory))).exitStatus, 0);
  const std::string trace = readWholeFile(log);
  std::size_t closes = 0;
  for (std::size_t at = trace.find("close("); at != std::string::npos;
       at = trace.find("close(", at + 1)) {
    ++closes;
  }
  ASSERT_GT(closes, 0u);
  std::filesystem::remove(directory.file("sig.wav"));

  std::vector<std::string> inject = {
      "strace",    "-f", "-o",
      "/dev/null", "-e", "inject=close:error=EIO:when=" + std::to_string(closes)};
  for (const std::string& word : quorlenCommand({"sig.txt"})) inject.push_back(word);
  const RunResult result = finishQuorlen(startProgram(inject, inDirectory(directory)));
  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_EQ(result.standardError, closeOutputMessage);
  EXPECT_EQ(readWholeFile(directory.file("sig.wav")), complete);
}

TEST(HostileOutputTest, FileSizeLimitIsAFileErrorThatKeepsThePrefix) {
  const TempDirectory directory;
  directory.write("sig.txt", exportText(3000));
  const std::string complete = completeOutput(directory);
  RunOptions options = inDirectory(directory);
  options.fileSizeLimit = 16 * 1024;
  const RunResult result = runQuorlen({"sig.txt"}, options);
  EXPECT_EQ(result.signalNumber, 0);
  EXPECT_EQ(result.exitStatus, 3);
  EXPECT_EQ(result.standardError, closeOutputMessage);
  const std::string written = readWholeFile(directory.file("sig.wav"));
  EXPECT_EQ(written.size(), 16u * 1024);
  EXPECT_EQ(written, complete.substr(0, written.size()));
}

// The output is a FIFO whose reader takes nothing: the stop must still come at once.
TEST(HostileOutputTest, StopComesWhileTheOutputTakesNothing) {
  const TempDirectory directory;
  directory.write("sig.txt", exportText(40000));
  const std::string complete = completeOutput(directory);
  const struct {
    int signalNumber;
    int status;
    const char* message;
  } stops[] = {
      {SIGINT, 9, "\nAborting due to runtime error 9 (\"interrupted\" signal)\n\n"},
      {SIGTERM, 13, "\nAborting due to runtime error 13 (\"termination request\" signal)\n\n"},
  };
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.signalNumber);
    const std::string fifo = directory.file("sig.wav");
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const Child child = startQuorlen({"sig.txt"}, inDirectory(directory));
    // Wait until the FIFO is full: the writer has begun and now takes no more.
    std::string received;
    char block[65536];
    for (int i = 0; i < 2000 && received.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const ssize_t got = ::read(reader, block, sizeof block);
      if (got > 0) received.assign(block, static_cast<std::size_t>(got));
    }
    ASSERT_FALSE(received.empty()) << "nothing reached the FIFO";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(child.pid, stop.signalNumber);
    const RunResult result = finishQuorlen(child, 2000);
    EXPECT_EQ(result.exitStatus, stop.status);
    EXPECT_EQ(result.standardError, stop.message);
    for (;;) {
      const ssize_t got = ::read(reader, block, sizeof block);
      if (got <= 0) break;
      received.append(block, static_cast<std::size_t>(got));
    }
    ::close(reader);
    EXPECT_LT(received.size(), complete.size());
    EXPECT_EQ(received, complete.substr(0, received.size()));
  }
}

}  // namespace
