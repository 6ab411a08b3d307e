// The binary against outputs that fail late or not at all: a close that reports lost data,
// a file-size limit, a reader that stops reading, an output that is always called ready
// but never takes a byte, and standard streams that take nothing (a pipe nobody reads, a
// terminal whose output is stopped). Each must end with its message (unless the message
// itself cannot be written) and status, and the file must hold an exact prefix of the full
// output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

std::size_t occurrencesOf(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

bool straceWorks() {
  return std::system("strace -o /dev/null -e trace=none true >/dev/null 2>&1") == 0;
}

// How long a child that should end soon is given before it counts as hung: far above the
// few milliseconds a stop takes, and above the half second the exit sequence may wait.
constexpr int hangGuardMs = 10'000;

constexpr char interruptMessage[] =
    "\nAborting due to runtime error 9 (\"interrupted\" signal)\n\n";
constexpr char terminationMessage[] =
    "\nAborting due to runtime error 13 (\"termination request\" signal)\n\n";

// Everything a FIFO's reader end holds now, without waiting.
std::string drain(int reader) {
  std::string received;
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(reader, block, sizeof block);
    if (got <= 0) return received;
    received.append(block, static_cast<std::size_t>(got));
  }
}

// Waits until the FIFO holds at least `bytes` bytes, reading none of them.
bool awaitFifoBytes(int reader, int bytes) {
  for (int i = 0; i < 2000; ++i) {
    int held = 0;
    if (ioctl(reader, FIONREAD, &held) == 0 && held >= bytes) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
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
  const std::size_t closes = occurrencesOf(readWholeFile(log), "close(");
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
    const RunResult result = finishQuorlen(child, hangGuardMs);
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

// The exit sequence writes out the buffered bytes into an output that takes no more: a FIFO
// of one page that is never read. It gives up after a short wait (at once on a second stop)
// and ends with the first stop's message; the FIFO holds an exact prefix. The small output
// stalls in the run's own close, the larger ones in a full buffer's write.
TEST(HostileOutputTest, StopEndsWhileTheExitSequenceWriteOutStalls) {
  const struct {
    int records;
    std::vector<int> signals;
    int status;
    const char* message;
  } cases[] = {
      {700, {SIGTERM}, 13, terminationMessage},
      {3000, {SIGINT}, 9, interruptMessage},
      {3000, {SIGINT, SIGTERM}, 9, interruptMessage},
      {3000, {SIGTERM, SIGTERM}, 13, terminationMessage},
  };
  const TempDirectory directory;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.records << " records, " << c.signals.size() << " signal(s)");
    directory.write("sig.txt", exportText(c.records));
    const std::string complete = completeOutput(directory);
    ASSERT_GT(complete.size(), 4096u);
    const std::string fifo = directory.file("sig.wav");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_GE(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
    const Child child = startQuorlen({"sig.txt"}, inDirectory(directory));
    ASSERT_TRUE(awaitFifoBytes(reader, 4096)) << "the FIFO did not fill";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const int signalNumber : c.signals) kill(child.pid, signalNumber);
    const RunResult result = finishQuorlen(child, hangGuardMs);
    EXPECT_EQ(result.exitStatus, c.status);
    EXPECT_EQ(result.standardError, c.message);
    const std::string received = drain(reader);
    ::close(reader);
    std::filesystem::remove(fifo);
    EXPECT_EQ(received.size(), 4096u);
    EXPECT_EQ(received, complete.substr(0, received.size()));
  }
}

// An output whose every write fails with EAGAIN while ppoll calls it ready (as some FUSE
// file systems do): the run waits, without spinning and without calling it a failure, and
// a stop still comes.
TEST(HostileOutputTest, StopComesWhileTheOutputIsReadyButTakesNothing) {
  if (QUORLEN_EMULATED) GTEST_SKIP() << "strace cannot follow the emulated binary";
  if (!straceWorks()) GTEST_SKIP() << "strace is not installed or may not trace here";
  const TempDirectory directory;
  directory.write("sig.txt", exportText(3000));
  for (const int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    std::filesystem::remove(directory.file("sig.wav"));
    const std::string log = directory.file("writes.log");
    std::filesystem::remove(log);
    // -P keeps the injection to the output file's writes; the console's go through.
    std::vector<std::string> command = {"strace", "-f",
                                        "-o",     log,
                                        "-P",     directory.file("sig.wav"),
                                        "-e",     "trace=write",
                                        "-e",     "inject=write:error=EAGAIN"};
    for (const std::string& word : quorlenCommand({"sig.txt"})) command.push_back(word);
    const Child tracer = startProgram(command, inDirectory(directory));
    // Wait until the output has refused some writes: the run is waiting for it. Each line
    // of the trace starts with the number of the process that made the call.
    pid_t converter = 0;
    for (int i = 0; i < 2000 && converter == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      const std::string trace = std::filesystem::exists(log) ? readWholeFile(log) : "";
      if (trace.find("EAGAIN") != trace.rfind("EAGAIN")) converter = std::stoi(trace);
    }
    ASSERT_GT(converter, 0) << "the output refused no writes";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(converter, signalNumber);
    const RunResult result = finishQuorlen(tracer, hangGuardMs);
    EXPECT_EQ(result.exitStatus, signalNumber == SIGINT ? 9 : 13);
    EXPECT_EQ(result.standardError, signalNumber == SIGINT ? interruptMessage : terminationMessage);
    EXPECT_EQ(readWholeFile(directory.file("sig.wav")), "");
    // Waiting is not spinning: the refused writes are spaced by growing pauses.
    EXPECT_LT(occurrencesOf(readWholeFile(log), "EAGAIN"), 200u);
  }
}

// A stop signal that the parent blocked stays blocked, also while the run waits for a
// stalled output, and SIGPIPE and SIGXFSZ sent by hand do nothing; the other stops come as
// usual.
TEST(HostileOutputTest, StopBlockedByTheParentStaysBlockedWhileWaiting) {
  const TempDirectory directory;
  directory.write("sig.txt", exportText(40000));
  const std::string complete = completeOutput(directory);
  const std::string fifo = directory.file("sig.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  RunOptions options = inDirectory(directory);
  options.blockedSignals = {SIGINT};
  const Child child = startQuorlen({"sig.txt"}, options);
  ASSERT_TRUE(awaitFifoBytes(reader, 4096)) << "the FIFO did not fill";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (const int signalNumber : {SIGINT, SIGPIPE, SIGXFSZ}) kill(child.pid, signalNumber);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(child.pid, SIGTERM);
  const RunResult result = finishQuorlen(child, hangGuardMs);
  EXPECT_EQ(result.exitStatus, 13);
  EXPECT_EQ(result.standardError, terminationMessage);
  const std::string received = drain(reader);
  ::close(reader);
  EXPECT_EQ(received, complete.substr(0, received.size()));
}

// A pipe that holds as much as it can take, its reader kept open and never read: a write
// end that blocks. Both ends are given back.
bool fullPipe(int ends[2]) {
  if (pipe(ends) != 0) return false;
  const int flags = fcntl(ends[1], F_GETFL);
  fcntl(ends[1], F_SETFL, flags | O_NONBLOCK);
  const std::string block(4096, 'x');
  while (::write(ends[1], block.data(), block.size()) > 0) {
  }
  while (::write(ends[1], block.data(), 1) > 0) {
  }
  fcntl(ends[1], F_SETFL, flags);
  return true;
}

// The child's end of a pseudo-terminal whose output is stopped, as by Ctrl-S; -1 when none
// can be had. `controller` is kept open so that the terminal stays.
int stoppedTerminal(int& controller) {
  controller = posix_openpt(O_RDWR | O_NOCTTY);
  if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) return -1;
  const int terminal = ::open(ptsname(controller), O_RDWR | O_NOCTTY);
  if (terminal < 0) return -1;
  if (tcflow(terminal, TCOOFF) != 0) {
    ::close(terminal);
    return -1;
  }
  return terminal;
}

// Waits until the child sleeps in a write to a pipe or a terminal, as the kernel names
// where it sleeps; where the kernel does not tell, for long enough in any case.
void awaitBlockedWrite(pid_t pid) {
  const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
  for (int i = 0; i < 2000; ++i) {
    const std::string where = readWholeFile(wchan);
    if (where.find("pipe_write") != std::string::npos || where == "wait_woken") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

struct TimedResult {
  RunResult result;
  long long milliseconds;  // from the stop to the end of the child
};

TimedResult stopAndFinish(const Child& child, const std::vector<int>& signals) {
  const auto sent = std::chrono::steady_clock::now();
  for (const int signalNumber : signals) kill(child.pid, signalNumber);
  TimedResult timed{finishQuorlen(child, hangGuardMs), 0};
  timed.milliseconds =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent)
          .count();
  return timed;
}

// Standard error takes nothing, and neither does the output file: the stop that comes from
// elsewhere ends the process all the same, with its status, once the half second of the
// ending is over (at once with a second stop); its message is lost, the file's prefix kept.
TEST(HostileOutputTest, StopEndsWhenItsMessageCannotBeWritten) {
  const TempDirectory directory;
  directory.write("sig.txt", exportText(40000));
  const std::string complete = completeOutput(directory);
  for (const std::vector<int>& signals :
       {std::vector<int>{SIGTERM}, std::vector<int>{SIGINT, SIGTERM}}) {
    SCOPED_TRACE(::testing::Message() << signals.size() << " signal(s)");
    int error[2];
    ASSERT_TRUE(fullPipe(error));
    const std::string fifo = directory.file("sig.wav");
    std::filesystem::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    RunOptions options = inDirectory(directory);
    options.standardErrorDescriptor = error[1];
    const Child child = startQuorlen({"sig.txt"}, options);
    ASSERT_TRUE(awaitFifoBytes(reader, 4096)) << "the FIFO did not fill";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const TimedResult timed = stopAndFinish(child, signals);
    std::printf("ended %lld ms after the stop\n", timed.milliseconds);
    EXPECT_EQ(timed.result.signalNumber, 0);
    EXPECT_EQ(timed.result.exitStatus, signals.front() == SIGINT ? 9 : 13);
    const std::string received = drain(reader);
    ::close(reader);
    ::close(error[0]);
    ::close(error[1]);
    EXPECT_EQ(received, complete.substr(0, received.size()));
  }
}

// Both standard streams take nothing from the start: the stop comes while the report line
// waits, and ends the process with its status although neither the line nor the message
// can go out. A pipe nobody reads, and a terminal whose output is stopped.
TEST(HostileOutputTest, StopEndsWhileTheConsoleTakesNothing) {
  const TempDirectory directory;
  directory.write("sig.txt", exportText(3000));
  int pipeEnds[2];
  ASSERT_TRUE(fullPipe(pipeEnds));
  int controller = -1;
  const int terminal = stoppedTerminal(controller);
  struct Console {
    const char* name;
    int descriptor;
  };
  for (const Console& console : {Console{"pipe", pipeEnds[1]}, Console{"terminal", terminal}}) {
    if (console.descriptor < 0) {
      std::printf("no pseudo-terminal here: only the pipe is tried\n");
      continue;
    }
    for (const int signalNumber : {SIGINT, SIGTERM}) {
      SCOPED_TRACE(::testing::Message() << console.name << ", signal " << signalNumber);
      RunOptions options = inDirectory(directory);
      options.standardOutputDescriptor = console.descriptor;
      options.standardErrorDescriptor = console.descriptor;
      const Child child = startQuorlen({"sig.txt"}, options);
      awaitBlockedWrite(child.pid);
      const TimedResult timed = stopAndFinish(child, {signalNumber});
      std::printf("%s: ended %lld ms after the stop\n", console.name, timed.milliseconds);
      EXPECT_EQ(timed.result.signalNumber, 0);
      EXPECT_EQ(timed.result.exitStatus, signalNumber == SIGINT ? 9 : 13);
      EXPECT_FALSE(std::filesystem::exists(directory.file("sig.wav")));
    }
  }
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  if (terminal >= 0) ::close(terminal);
  if (controller >= 0) ::close(controller);
}

}  // namespace
