// ngspice's own rawfiles, written at test time: the export made from its binary rawfile
// converts into the same WAV bytes as its wrdata export with every digit, the one from its
// ASCII rawfile holds exactly the printed decimals, and resampling a rawfile gives the
// lines that resampling the text export gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "check/RawFileSupport.h"

namespace {

// One circuit simulated once: an operating point and a transient appended in one file; the
// transient as it came from the simulator and linearized, in both rawfile layouts and as
// wrdata text with 17 digits.
constexpr char circuit[] = R"(quorlen rawfile test circuit
V1 in 0 SIN(0 0.5 1k) AC 1
R1 in out 1k
C1 out 0 100n
.control
op
set filetype=binary
write multi.raw
tran 10u 3m
write tran.bin.raw v(out) v(in)
set appendwrite
write multi.raw v(out) v(in)
unset appendwrite
set wr_singlescale
set numdgt=17
wrdata tran.txt v(out) v(in)
linearize
write lin.bin.raw v(out) v(in)
set filetype=ascii
write lin.ascii.raw v(out) v(in)
wrdata lin.txt v(out) v(in)
.endc
.end
)";

class RawFileNgspiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QUORLEN_TARGET_WINDOWS || QUORLEN_EMULATED ||
        std::system("command -v ngspice >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "ngspice is not installed (Debian: apt-get install ngspice)";
    directory.write("circuit.cir", circuit);
    const std::string command =
        "cd '" + directory.path().string() + "' && ngspice -b circuit.cir >ngspice.log 2>&1";
    std::system(command.c_str());
    for (const char* file :
         {"multi.raw", "tran.bin.raw", "tran.txt", "lin.bin.raw", "lin.ascii.raw", "lin.txt"}) {
      ASSERT_TRUE(std::filesystem::exists(directory.file(file)))
          << file << "\n"
          << readWholeFile(directory.file("ngspice.log"));
    }
  }

  RunResult check(const std::vector<std::string>& arguments) {
    return runRawCheck(arguments, directory);
  }

  // Converts the text `name` with the built quorlen; the WAV file's bytes.
  std::string convert(const std::string& name) {
    RunOptions options;
    options.directory = directory.path().string();
    const RunResult result = runQuorlen({name, "1000"}, options);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    return readWholeFile(directory.file(name.substr(0, name.find('.')) + ".wav"));
  }

  TempDirectory directory;
};

TEST_F(RawFileNgspiceTest, BinaryRawfileMakesTheWavOfTheFullDigitTextExport) {
  const RunResult exported = check({"--repair", "--vectors", "v(out),v(in)", "lin.bin.raw"});
  ASSERT_EQ(exported.exitStatus, 0) << exported.standardError;
  directory.write("fromraw.txt", exported.standardOutput);
  const std::string fromRaw = convert("fromraw.txt");
  const std::string fromText = convert("lin.txt");
  ASSERT_GT(fromText.size(), 44u + 8u * 300u);
  EXPECT_TRUE(fromRaw == fromText) << "the WAV files differ";
}

TEST_F(RawFileNgspiceTest, AsciiRawfileExportHoldsThePrintedDecimals) {
  const RunResult exported = check({"--repair", "--vectors", "V(OUT),v(in)", "lin.ascii.raw"});
  ASSERT_EQ(exported.exitStatus, 0) << exported.standardError;
  // The file's own decimals: after "Values:", each point's index and then its three values.
  const std::string raw = readWholeFile(directory.file("lin.ascii.raw"));
  const std::size_t values = raw.find("Values:\n");
  ASSERT_NE(values, std::string::npos);
  std::vector<std::string> words;
  for (const auto& line : wordLines(raw.substr(values + 8)))
    words.insert(words.end(), line.begin(), line.end());
  ASSERT_EQ(words.size() % 4, 0u);
  const auto lines = wordLines(exported.standardOutput);
  ASSERT_EQ(lines.size(), words.size() / 4);
  ASSERT_EQ(lines.size(), 301u);
  for (std::size_t point = 0; point < lines.size(); ++point) {
    ASSERT_EQ(lines[point].size(), 3u);
    for (std::size_t v = 0; v < 3; ++v) {
      const std::string& printed = words[point * 4 + 1 + v];
      ASSERT_EQ(std::strtod(lines[point][v].c_str(), nullptr),
                std::strtod(printed.c_str(), nullptr))
          << "point " << point << ": " << lines[point][v] << " for " << printed;
    }
  }
}

TEST_F(RawFileNgspiceTest, ResampledRawfileMatchesTheResampledTextExport) {
  for (const char* rate : {"48000", "44100", "12345.5"}) {
    SCOPED_TRACE(rate);
    const RunResult fromRaw =
        check({"--repair", "--vectors", "v(out),v(in)", "--resample", rate, "tran.bin.raw"});
    const RunResult fromText = check({"--resample", rate, "tran.txt"});
    ASSERT_EQ(fromRaw.exitStatus, 0) << fromRaw.standardError;
    ASSERT_EQ(fromText.exitStatus, 0) << fromText.standardError;
    EXPECT_GT(fromRaw.standardOutput.size(), 1000u);
    EXPECT_EQ(fromRaw.standardOutput, fromText.standardOutput);
  }
}

TEST_F(RawFileNgspiceTest, AppendedPlotsGiveTheTransientUnlessAnotherIsChosen) {
  const RunResult described = check({"multi.raw"});
  EXPECT_EQ(described.exitStatus, 1) << described.standardError;
  EXPECT_NE(described.standardOutput.find("plot 2 of 2: Transient Analysis"), std::string::npos)
      << described.standardOutput;
  EXPECT_NE(described.standardOutput.find("not uniform"), std::string::npos);
  const RunResult exported = check({"--repair", "--vectors", "v(out),v(in)", "multi.raw"});
  EXPECT_EQ(exported.exitStatus, 0) << exported.standardError;
  EXPECT_EQ(exported.standardOutput,
            readWholeFile(directory.file("tran.txt")).empty()
                ? std::string("?")
                : check({"--repair", "--vectors", "v(out),v(in)", "tran.bin.raw"}).standardOutput);
  const RunResult operatingPoint = check({"--plot", "1", "multi.raw"});
  EXPECT_EQ(operatingPoint.exitStatus, 2);
  EXPECT_NE(operatingPoint.standardError.find("plot 1 is an operating point"), std::string::npos)
      << operatingPoint.standardError;
  const RunResult linearized = check({"lin.bin.raw"});
  EXPECT_NE(linearized.standardOutput.find("time steps: uniform, 1e-05 s (100000 Hz)"),
            std::string::npos)
      << linearized.standardOutput;
}

}  // namespace
