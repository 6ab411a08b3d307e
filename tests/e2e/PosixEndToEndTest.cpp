// The built binary where only POSIX systems can set the scene: FIFOs, closed or broken
// standard streams, a full device, address-space limits, locales and signals.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "e2e/EndToEndSupport.h"

namespace {

TEST_F(EndToEndTest, PipeAsInputCannotBeMeasured) {
  RunOptions options;
  options.standardInputPath = directory.file("fifo");
  ASSERT_EQ(mkfifo(options.standardInputPath.c_str(), 0600), 0);
  // Hold the FIFO open for writing so that the child's standard input is a live pipe.
  const int writer = ::open(options.standardInputPath.c_str(), O_RDWR);
  const RunResult fromStdin = run({"/dev/stdin"}, options);
  EXPECT_EQ(fromStdin.standardOutput, "/dev/stdin, freq 0 Hz,");
  EXPECT_EQ(fromStdin.standardError, lineStop27Illegal);
  EXPECT_EQ(fromStdin.exitStatus, 1);
  const RunResult named = run({"fifo"});
  EXPECT_EQ(named.standardError, lineStop27Illegal);
  EXPECT_EQ(named.exitStatus, 1);
  ::close(writer);
}

TEST_F(EndToEndTest, LostOutputIsReportedAtTheClose) {
  directory.write("full.txt", "0 1 2\n1 3 4\n");
  std::filesystem::create_symlink("/dev/full", directory.file("full.wav"));
  const RunResult result = run({"full.txt"});
  EXPECT_EQ(result.standardOutput, "full.txt, freq 0 Hz, 2 samples, sr 1 Hz, starttime 0\r\n");
  EXPECT_EQ(result.standardError, lineStop43Io);
  EXPECT_EQ(result.exitStatus, 3);
}

TEST_F(EndToEndTest, ClosedOrBrokenStandardOutputStillWritesTheFile) {
  directory.write("in.txt", "0 1 2\n1 3 4\n");
  const std::string expected = twoRecordsHeader + sampleBytesOf({{1, 2}, {3, 4}});
  RunOptions closed;
  closed.closeStandardOutput = true;
  RunOptions broken;
  broken.standardOutputToClosedPipe = true;
  for (const RunOptions& options : {closed, broken}) {
    std::filesystem::remove(directory.file("in.wav"));
    const RunResult result = run({"in.txt"}, options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(output("in.wav"), expected);
  }
}

TEST_F(EndToEndTest, DecimalCommaLocaleChangesNothing) {
  std::vector<Frame> frames;
  directory.write("sig.txt", workedExampleInput(frames));
  const RunResult plain = run({"sig.txt", "44.1"});
  const std::string plainFile = output("sig.wav");
  std::filesystem::remove(directory.file("sig.wav"));
  RunOptions german;
  german.environment = {"LC_ALL=de_DE.UTF-8", "LANG=de_DE.UTF-8"};
  const RunResult localised = run({"sig.txt", "44.1"}, german);
  EXPECT_EQ(localised.standardOutput, plain.standardOutput);
  EXPECT_EQ(localised.standardOutput,
            "sig.txt, freq 44.1 Hz, 44100 samples, sr 44100 Hz, starttime 0\r\n");
  EXPECT_EQ(output("sig.wav"), plainFile);
}

TEST_F(EndToEndTest, RunningOutOfMemoryStopsWithItsMessage) {
  if (QUORLEN_SANITIZED || QUORLEN_EMULATED) {
    GTEST_SKIP() << "the sanitizers and the emulator need more address space than the limit";
  }
  // Three line ends make a record of zeros: 18 MB of input wants 48 MB of samples.
  directory.write("big.txt", std::string(18'000'000, '\n'));
  RunOptions limited;
  limited.addressSpaceLimit = 40u << 20;
  const RunResult result = run({"big.txt"}, limited);
  EXPECT_EQ(result.standardOutput, "big.txt, freq 0 Hz,");
  EXPECT_EQ(result.standardError, "\nAborting due to runtime error 4 (out of memory)\n\n");
  EXPECT_EQ(result.exitStatus, 4);
  EXPECT_FALSE(exists("big.wav"));
}

// A small data limit (ulimit -d 4096): the program itself must start under it, so that a
// small run completes and a large one ends with the out-of-memory stop, never with a crash.
TEST_F(EndToEndTest, SmallDataLimitCompletesOrRunsOutOfMemory) {
  if (QUORLEN_SANITIZED || QUORLEN_EMULATED) {
    GTEST_SKIP() << "the sanitizers and the emulator need more memory than the limit";
  }
  RunOptions limited;
  limited.dataLimit = 4096u << 10;
  directory.write("small.txt", "0 1 2\n1 3 4\n");
  const std::string expected = twoRecordsHeader + sampleBytesOf({{1, 2}, {3, 4}});
  const RunResult small = run({"small.txt"}, limited);
  EXPECT_EQ(small.signalNumber, 0);
  EXPECT_EQ(small.exitStatus, 0);
  EXPECT_EQ(small.standardOutput, "small.txt, freq 0 Hz, 2 samples, sr 1 Hz, starttime 0\r\n");
  EXPECT_EQ(output("small.wav"), expected);
  // A million records of zeros (three line ends each) want 8 MB of samples.
  directory.write("large.txt", std::string(3'000'000, '\n'));
  const RunResult large = run({"large.txt"}, limited);
  EXPECT_EQ(large.signalNumber, 0);
  EXPECT_EQ(large.exitStatus, 4);
  EXPECT_EQ(large.standardError, "\nAborting due to runtime error 4 (out of memory)\n\n");
  EXPECT_FALSE(exists("large.wav"));
}

// Waits until the child has printed at least `bytes` bytes on standard output.
void awaitOutput(const Child& child, std::size_t bytes) {
  for (int i = 0; i < 2000 && readWholeFile(child.outputPath).size() < bytes; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

TEST_F(EndToEndTest, TerminationWhileReadingLeavesNoOutput) {
  // A large sparse file: its zero bytes make long fields, which keep the reader busy.
  const std::string name = directory.write("large.txt", "");
  ASSERT_EQ(truncate(name.c_str(), std::int64_t{1} << 30), 0);
  RunOptions options;
  options.directory = directory.path().string();
  const Child child = startQuorlen({"large.txt"}, options);
  const std::string firstHalf = "large.txt, freq 0 Hz,";
  awaitOutput(child, firstHalf.size());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kill(child.pid, SIGTERM);
  const RunResult result = finishQuorlen(child);
  EXPECT_EQ(result.standardOutput, firstHalf);
  EXPECT_EQ(result.standardError,
            "\nAborting due to runtime error 13 (\"termination request\" signal)\n\n");
  EXPECT_EQ(result.exitStatus, 13);
  EXPECT_FALSE(exists("large.wav"));
}

TEST_F(EndToEndTest, InterruptWhileWritingLeavesAPrefixOfTheFile) {
  std::vector<Frame> frames;
  directory.write("sig.txt", workedExampleInput(frames));
  const std::string complete = workedExampleHeaderWithoutFrequency + sampleBytesOf(frames);
  const std::string fifo = directory.file("sig.wav");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  RunOptions options;
  options.directory = directory.path().string();
  const Child child = startQuorlen({"sig.txt"}, options);
  const int reader = ::open(fifo.c_str(), O_RDONLY);
  ASSERT_GE(reader, 0);
  std::string received;
  char block[4096];
  ssize_t got = ::read(reader, block, sizeof block);
  ASSERT_GT(got, 0);
  received.append(block, static_cast<std::size_t>(got));
  kill(child.pid, SIGINT);
  while ((got = ::read(reader, block, sizeof block)) > 0)
    received.append(block, static_cast<std::size_t>(got));
  ::close(reader);
  const RunResult result = finishQuorlen(child);
  EXPECT_EQ(result.exitStatus, 9);
  EXPECT_EQ(result.standardError, "\nAborting due to runtime error 9 (\"interrupted\" signal)\n\n");
  ASSERT_LE(received.size(), complete.size());
  EXPECT_EQ(received, complete.substr(0, received.size()));
  // Nothing is lost at the front: at least the header and the first buffer arrived.
  EXPECT_GE(received.size(), 8192u);
}

}  // namespace
