// The built binary on small inputs: report line, stop message, status and output bytes.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "e2e/EndToEndSupport.h"

namespace {

TEST_F(EndToEndTest, WorkedExampleGivesTheExactLineAndFile) {
  std::vector<Frame> frames;
  // workedExampleInput appends to frames while it builds the text, so this call must come before
  // frames is compared, and frames must start empty.
  directory.write("sig.txt", workedExampleInput(frames));
  const RunResult result = run({"sig.txt", "1000"});
  EXPECT_EQ(result.standardOutput,
            "sig.txt, freq 1000 Hz, 44100 samples, sr 44100 Hz, starttime 0\r\n");
  EXPECT_EQ(result.standardOutput.size(), 64u);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(result.exitStatus, 0);
  // The data size in the header is 44100 frames of 8 bytes, 352800. With the 112 header bytes the
  // file has 352912, and the RIFF size is 8 less.
  EXPECT_EQ(output("sig.wav"), workedExampleHeader + sampleBytesOf(frames));
  expectReadableWav(directory.file("sig.wav"), frames);
}

TEST_F(EndToEndTest, ReportLineVariants) {
  std::vector<Frame> frames;
  directory.write("sig.txt", workedExampleInput(frames));
  std::string eightThousand;
  // std::to_string prints six decimals, which is just enough for steps of 1/8000 = 0.000125. The
  // loop includes k = 8000, so 8001 records span exactly one second, from 0.25 to 1.25.
  for (int k = 0; k <= 8000; ++k) eightThousand += std::to_string(0.25 + k / 8000.0) + " 0 0\n";
  directory.write("steps.txt", eightThousand);
  directory.write("three.txt", "0 1 2\n0.3 3 4\n0.7 5 6\n");
  directory.write("none.txt", "");
  directory.write("one.txt", "0.5 1 2\n");
  struct LineCase {
    std::vector<std::string> arguments;
    std::string line;
  };
  // The expected rates fit (records - 1) / (last time - first time): three.txt gives 2 / 0.7 =
  // 2.857143, no records give -1 / 0 = -inf, and one record gives 0 / 0, a NaN. A minus sign takes
  // the place of the space before a number, hence "freq-440", "sr-inf" and "sr-nan".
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
  EXPECT_EQ(output("none.wav"), noRecordsHeader);
  // Readers refuse this file: its rate fields hold -2^31 for the infinite rate.
}

TEST_F(EndToEndTest, SamplesKeepEveryBit) {
  // The values sit at the edges of float: 1e39 is above its range and becomes infinity, 1e-46
  // rounds to zero, -1e-45 rounds to the smallest subnormal, and 16777217 (2^24 + 1) lies halfway
  // between two floats and goes to the even one, 16777216.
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
  // Five frames of two 4-byte samples make 40 bytes. Without this stop, a shorter file would make
  // the unsigned subtraction below wrap and substr throw.
  ASSERT_GE(file.size(), 40u);
  EXPECT_EQ(file.substr(file.size() - 40), sampleBytesOf(frames));
  expectReadableWav(directory.file("bits.wav"), frames);
}

TEST_F(EndToEndTest, OpenFailuresStopWithTheirMessages) {
  std::filesystem::create_directory(directory.file("adir.txt"));
  std::filesystem::create_directory(directory.file("blocked.wav"));
  directory.write("blocked.txt", "0 1 2\n");
  // 253 characters still fit the usual 255-character limit for one file name, but with ".wav"
  // added the output name has 257, so the input opens and the output does not.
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
  // A failed input must leave no output behind, not even one named from an empty argument.
  EXPECT_FALSE(exists(".wav"));
  EXPECT_FALSE(exists("sig.wav"));
  EXPECT_FALSE(exists("adir.wav"));
  EXPECT_TRUE(std::filesystem::is_directory(directory.file("blocked.wav")));
}

TEST_F(EndToEndTest, ExistingOutputIsTruncatedAndReplaced) {
  directory.write("take.txt", "0 1 2\n1 3 4\n");
  // The old file is far longer than the 120 bytes of the new one, so any part of it left behind
  // would break the comparison.
  directory.write("take.wav", std::string(100000, 'x'));
  ASSERT_EQ(run({"take.txt"}).exitStatus, 0);
  EXPECT_EQ(output("take.wav"), twoRecordsHeader + sampleBytesOf({{1, 2}, {3, 4}}));
}

TEST_F(EndToEndTest, OutputThatWouldOverwriteTheInputStops) {
  const std::string input = "0 1 2\n1 3 4\n";
  directory.write("take.wav", input);
  // The output name of take.wav is take.wav itself. The input is read and reported before the
  // stop, and must be refused before the output is truncated.
  const RunResult same = run({"take.wav", "440"});
  EXPECT_EQ(same.standardOutput, "take.wav, freq 440 Hz, 2 samples, sr 1 Hz, starttime 0\r\n");
  EXPECT_EQ(same.standardError, lineStop41Illegal);
  EXPECT_EQ(same.exitStatus, 1);
  EXPECT_EQ(output("take.wav"), input);

  // Returning here ends the test as passed, so checks meant for Windows too belong above this
  // line.
  if (QUORLEN_TARGET_WINDOWS) return;  // symbolic links need a privilege there
  directory.write("a.txt", input);
  // The two names differ and only the link makes them one file, so comparing names would not catch
  // this case.
  std::filesystem::create_symlink("a.txt", directory.file("a.wav"));
  const RunResult linked = run({"a.txt"});
  EXPECT_EQ(linked.standardError, lineStop41Illegal);
  EXPECT_EQ(linked.exitStatus, 1);
  EXPECT_EQ(output("a.txt"), input);
}

// Names longer than Windows' classic 260-character limit, relative and absolute, for the
// input, the output and the check that the output is not the input. The test's own file
// calls go through std::filesystem::path, whose wide calls take long names.
TEST_F(EndToEndTest, NamesBeyondTheClassicLengthLimitWork) {
  // 120 + 1 + 120 characters of folders, a slash, 54 letters and ".txt" make 300, while each
  // single part stays well below 255.
  const std::string folders = std::string(120, 'd') + "/" + std::string(120, 'e');
  std::filesystem::create_directories(directory.path() / folders);
  const std::string input = "0 1 2\n1 3 4\n2 5 6\n";
  const std::string name = folders + "/" + std::string(54, 'f') + ".txt";
  ASSERT_EQ(name.size(), 300u);
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a run reads it.
  const auto writeFile = [](const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  };
  const auto readFile = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  writeFile(directory.path() / name, input);
  // The same records and the same frequency under a short name give the reference bytes; the
  // frequency must match because the header's info text contains it.
  directory.write("short.txt", input);
  ASSERT_EQ(run({"short.txt", "10"}).exitStatus, 0);
  const std::string expected = output("short.wav");
  ASSERT_FALSE(expected.empty());

  const std::filesystem::path wav = directory.path() / folders / (std::string(54, 'f') + ".wav");
  const std::string absolute = (directory.path() / name).string();
  for (const std::string& tail : {name, absolute}) {
    // Both passes write the same output, so the second could otherwise pass on the file left by
    // the first.
    std::filesystem::remove(wav);
    const RunResult result = run({tail, "10"});
    EXPECT_EQ(result.standardOutput, tail + ", freq 10 Hz, 3 samples, sr 1 Hz, starttime 0\r\n");
    EXPECT_EQ(result.standardError, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(readFile(wav), expected) << tail;
  }

  const std::string same = folders + "/" + std::string(54, 'g') + ".wav";
  writeFile(directory.path() / same, input);
  const RunResult refused = run({same});
  EXPECT_EQ(refused.standardError, lineStop41Illegal);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(readFile(directory.path() / same), input);
}

}  // namespace
