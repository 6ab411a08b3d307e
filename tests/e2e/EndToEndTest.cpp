// Runs the built binary on small inputs and compares standard output, standard error, the
// exit status and the whole output file byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#if QUORLEN_HAVE_SNDFILE
#include <sndfile.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "e2e/RunBinary.h"
#include "run/WavHeader.h"
#include "support/TempDirectory.h"

namespace {

const std::string lineStop27File =
    "\nAborting due to runtime error 2 (file not found) at line 27 of quorlen()\n\n";
const std::string lineStop27Illegal =
    "\nAborting due to runtime error 1 (illegal function call) at line 27 of quorlen()\n\n";
const std::string lineStop41File =
    "\nAborting due to runtime error 2 (file not found) at line 41 of quorlen()\n\n";
const std::string lineStop41Illegal =
    "\nAborting due to runtime error 1 (illegal function call) at line 41 of quorlen()\n\n";
const std::string lineStop43Io =
    "\nAborting due to runtime error 3 (file I/O error) at line 43 of quorlen()\n\n";

struct Frame {
  float left;
  float right;
};

std::string sampleBytesOf(const std::vector<Frame>& frames) {
  std::string bytes;
  for (const Frame& frame : frames) {
    for (const float value : {frame.left, frame.right}) {
      const auto bits = std::bit_cast<std::uint32_t>(value);
      for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(bits >> shift);
    }
  }
  return bytes;
}

// The input of the worked example: 44100 records at k/44100 s, written to read back exactly.
std::string workedExampleInput(std::vector<Frame>& frames) {
  std::string text;
  char line[96];
  for (int k = 0; k < 44100; ++k) {
    const Frame frame{static_cast<float>(0.8 * std::sin(k * 0.0627)),
                      static_cast<float>(-0.5 * std::cos(k * 0.0941))};
    frames.push_back(frame);
    std::snprintf(line, sizeof line, "%.17g\t%.9g\t%.9g\n", k / 44100.0, frame.left, frame.right);
    text += line;
  }
  return text;
}

// Reads the file back with libsndfile and checks format, frame count and every sample bit.
void expectReadableWav(const std::string& path, const std::vector<Frame>& frames) {
#if !QUORLEN_HAVE_SNDFILE
  // Built without libsndfile (a cross build): the byte comparisons stand alone.
  (void)path;
  (void)frames;
#else
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAVEX);
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
  EXPECT_EQ(info.frames, static_cast<sf_count_t>(frames.size()));
  std::vector<float> read(frames.size() * 2 + 2);
  EXPECT_EQ(sf_readf_float(file, read.data(), static_cast<sf_count_t>(frames.size() + 1)),
            static_cast<sf_count_t>(frames.size()));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(read[2 * i]),
              std::bit_cast<std::uint32_t>(frames[i].left))
        << i;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(read[2 * i + 1]),
              std::bit_cast<std::uint32_t>(frames[i].right))
        << i;
  }
  sf_close(file);
#endif
}

class EndToEndTest : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& arguments, RunOptions options = {}) {
    options.directory = directory.path().string();
    return runQuorlen(arguments, options);
  }
  bool exists(const std::string& name) const {
    return std::filesystem::exists(directory.file(name));
  }
  std::string output(const std::string& name) const { return readWholeFile(directory.file(name)); }

  TempDirectory directory;
};

TEST_F(EndToEndTest, WorkedExampleGivesTheExactLineAndFile) {
  std::vector<Frame> frames;
  directory.write("sig.txt", workedExampleInput(frames));
  const RunResult result = run({"sig.txt", "1000"});
  EXPECT_EQ(result.standardOutput,
            "sig.txt, freq 1000 Hz, 44100 samples, sr 44100 Hz, starttime 0\r\n");
  EXPECT_EQ(result.standardOutput.size(), 64u);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(result.exitStatus, 0);
  const std::string header = buildWavHeader(44100.0f, 1000.0f, 0.0, 44100);
  EXPECT_EQ(header.substr(80, 20), "sr=44100 rf=1000 ut=");
  EXPECT_EQ(output("sig.wav"), header + sampleBytesOf(frames));
  expectReadableWav(directory.file("sig.wav"), frames);
}

TEST_F(EndToEndTest, ReportLineVariants) {
  std::vector<Frame> frames;
  directory.write("sig.txt", workedExampleInput(frames));
  std::string eightThousand;
  for (int k = 0; k <= 8000; ++k) eightThousand += std::to_string(0.25 + k / 8000.0) + " 0 0\n";
  directory.write("steps.txt", eightThousand);
  directory.write("three.txt", "0 1 2\n0.3 3 4\n0.7 5 6\n");
  directory.write("none.txt", "");
  directory.write("one.txt", "0.5 1 2\n");
  struct LineCase {
    std::vector<std::string> arguments;
    std::string line;
  };
  const LineCase cases[] = {
      {{"sig.txt", "-440"}, "sig.txt, freq-440 Hz, 44100 samples, sr 44100 Hz, starttime 0\r\n"},
      {{"sig.txt"}, "sig.txt, freq 0 Hz, 44100 samples, sr 44100 Hz, starttime 0\r\n"},
      {{" sig.txt ", " 44.1 kHz"},
       "sig.txt, freq 44.1 Hz, 44100 samples, sr 44100 Hz, starttime 0\r\n"},
      {{"three.txt", "1000"},
       "three.txt, freq 1000 Hz, 3 samples, sr 2.857143 Hz, starttime 0\r\n"},
      {{"steps.txt", "1000"},
       "steps.txt, freq 1000 Hz, 8001 samples, sr 8000 Hz, starttime 0.25\r\n"},
      {{"none.txt", "&H10"}, "none.txt, freq 16 Hz, 0 samples, sr-inf Hz, starttime 0\r\n"},
      {{"one.txt"}, "one.txt, freq 0 Hz, 1 samples, sr-nan Hz, starttime 0.5\r\n"},
  };
  for (const LineCase& c : cases) {
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.standardOutput, c.line);
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, 0);
  }
}

TEST_F(EndToEndTest, NoRecordsGiveAHeaderOnly) {
  directory.write("none.txt", "");
  ASSERT_EQ(run({"none.txt", "1000"}).exitStatus, 0);
  const float minusInfinity = -INFINITY;
  EXPECT_EQ(output("none.wav"), buildWavHeader(minusInfinity, 1000.0f, 0.0, 0));
  EXPECT_EQ(output("none.wav").substr(80, 20), "sr=-inf rf=1000 ut=0");
  // Readers refuse this file: its rate fields hold -2^31 for the infinite rate.
}

TEST_F(EndToEndTest, SamplesKeepEveryBit) {
  directory.write("bits.txt",
                  "0 -0.0 nan.\n1 -nan. 1e39\n2 1e-46 -1e-45\n3 &H10 16777217\n4 0x1.p-3 inf.\n");
  ASSERT_EQ(run({"bits.txt"}).exitStatus, 0);
  const std::vector<Frame> frames = {
      {-0.0f, std::bit_cast<float>(0x7FC00000u)},
      {std::bit_cast<float>(0xFFC00000u), INFINITY},
      {0.0f, -1.40129846e-45f},
      {16.0f, 16777216.0f},
      {0.125f, INFINITY},
  };
  const std::string file = output("bits.wav");
  ASSERT_GE(file.size(), 40u);
  EXPECT_EQ(file.substr(file.size() - 40), sampleBytesOf(frames));
  expectReadableWav(directory.file("bits.wav"), frames);
}

TEST_F(EndToEndTest, OpenFailuresStopWithTheirMessages) {
  std::filesystem::create_directory(directory.file("adir.txt"));
  std::filesystem::create_directory(directory.file("blocked.wav"));
  directory.write("blocked.txt", "0 1 2\n");
  const std::string longName(253, 'n');
  directory.write(longName, "0 1 2\n");
  struct FailureCase {
    std::vector<std::string> arguments;
    std::string standardOutput;
    std::string standardError;
    int status;
  };
  const FailureCase cases[] = {
      {{}, ", freq 0 Hz,", lineStop27Illegal, 1},
      {{"   "}, ", freq 0 Hz,", lineStop27Illegal, 1},
      {{"sig.txt", "1000"}, "sig.txt, freq 1000 Hz,", lineStop27File, 2},
      {{"adir.txt"}, "adir.txt, freq 0 Hz,", lineStop27File, 2},
      {{"blocked.txt"},
       "blocked.txt, freq 0 Hz, 1 samples, sr-nan Hz, starttime 0\r\n",
       lineStop41File,
       2},
      {{longName},
       longName + ", freq 0 Hz, 1 samples, sr-nan Hz, starttime 0\r\n",
       lineStop41File,
       2},
  };
  for (const FailureCase& c : cases) {
    const RunResult result = run(c.arguments);
    EXPECT_EQ(result.standardOutput, c.standardOutput);
    EXPECT_EQ(result.standardError, c.standardError);
    EXPECT_EQ(result.exitStatus, c.status);
  }
  EXPECT_FALSE(exists(".wav"));
  EXPECT_FALSE(exists("sig.wav"));
  EXPECT_FALSE(exists("adir.wav"));
  EXPECT_TRUE(std::filesystem::is_directory(directory.file("blocked.wav")));
}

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

TEST_F(EndToEndTest, ExistingOutputIsTruncatedAndReplaced) {
  directory.write("take.txt", "0 1 2\n1 3 4\n");
  directory.write("take.wav", std::string(100000, 'x'));
  ASSERT_EQ(run({"take.txt"}).exitStatus, 0);
  EXPECT_EQ(output("take.wav"),
            buildWavHeader(1.0f, 0.0f, 0.0, 2) + sampleBytesOf({{1, 2}, {3, 4}}));
}

TEST_F(EndToEndTest, OutputThatWouldOverwriteTheInputStops) {
  const std::string input = "0 1 2\n1 3 4\n";
  directory.write("take.wav", input);
  const RunResult same = run({"take.wav", "440"});
  EXPECT_EQ(same.standardOutput, "take.wav, freq 440 Hz, 2 samples, sr 1 Hz, starttime 0\r\n");
  EXPECT_EQ(same.standardError, lineStop41Illegal);
  EXPECT_EQ(same.exitStatus, 1);
  EXPECT_EQ(output("take.wav"), input);

  directory.write("a.txt", input);
  std::filesystem::create_symlink("a.txt", directory.file("a.wav"));
  const RunResult linked = run({"a.txt"});
  EXPECT_EQ(linked.standardError, lineStop41Illegal);
  EXPECT_EQ(linked.exitStatus, 1);
  EXPECT_EQ(output("a.txt"), input);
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
  const std::string expected = buildWavHeader(1.0f, 0.0f, 0.0, 2) + sampleBytesOf({{1, 2}, {3, 4}});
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
  const std::string complete = buildWavHeader(44100.0f, 0.0f, 0.0, 44100) + sampleBytesOf(frames);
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
