// ngspice's own rawfiles, written at test time: the export made from its binary rawfile
// converts into the same WAV bytes as its wrdata export with every digit, the one from its
// ASCII rawfile holds exactly the printed decimals, and resampling a rawfile gives the
// lines that resampling the text export gives. A run stopped by a signal leaves a rawfile
// whose points are all there but not counted: they are read as the file's bytes hold them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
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

// A transient far longer than the test waits for: ngspice writes its rawfile as it goes.
constexpr char longCircuit[] = R"(quorlen stopped run
V1 in 0 SIN(0 0.5 1k)
R1 in out 1k
C1 out 0 100n
.tran 1u 100
.end
)";

// The points of a stopped run's rawfile read from its bytes: time, v(in), v(out), i(v1)
// (ngspice's order), only the points whose every value is there.
std::vector<std::vector<double>> pointsInBytes(const std::string& raw, bool binary) {
  std::vector<std::vector<double>> points;
  const std::string end = binary ? "Binary:\n" : "Values:\n";
  const std::size_t start = raw.find(end);
  if (start == std::string::npos) return points;
  if (binary) {
    for (std::size_t at = start + end.size(); at + 32 <= raw.size(); at += 32) {
      std::vector<double> point(4);
      // Doubles in this machine's byte order, as ngspice here writes them.
      std::memcpy(point.data(), raw.data() + at, 32);
      points.push_back(point);
    }
    return points;
  }
  // Index and four values a point; a last word the file ends in may have been cut.
  std::vector<std::string> words;
  for (const auto& line : wordLines(raw.substr(start + end.size())))
    words.insert(words.end(), line.begin(), line.end());
  if (!raw.ends_with('\n') && !words.empty()) words.pop_back();
  for (std::size_t at = 0; at + 5 <= words.size(); at += 5) {
    std::vector<double> point;
    for (std::size_t v = 1; v < 5; ++v)
      point.push_back(std::strtod(words[at + v].c_str(), nullptr));
    points.push_back(point);
  }
  return points;
}

TEST_F(RawFileNgspiceTest, StoppedRunsGiveTheCompletePointsTheirBytesHold) {
  directory.write("long.cir", longCircuit);
  directory.write("long-ascii.cir",
                  replacedOnce(longCircuit, ".tran", ".options filetype=ascii\n.tran"));
  for (const char* signal : {"KILL", "TERM", "INT"}) {
    for (const bool binary : {true, false}) {
      SCOPED_TRACE(std::string(signal) + (binary ? " binary" : " ASCII"));
      // Stopped once the file holds some 300 kB; a signal ngspice passes over is followed by
      // SIGKILL.
      const std::string command =
          "cd '" + directory.path().string() + "' && rm -f stopped.raw && (ngspice -b -r " +
          "stopped.raw " + (binary ? "long.cir" : "long-ascii.cir") +
          " >stopped.log 2>&1 & pid=$!; i=0; while [ \"$(stat -c %s stopped.raw 2>/dev/null || "
          "echo 0)\" -lt 300000 ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; kill -" +
          signal + " $pid; sleep 0.2; kill -KILL $pid 2>/dev/null; wait $pid) >/dev/null 2>&1";
      std::system(command.c_str());
      const std::string raw = readWholeFile(directory.file("stopped.raw"));
      ASSERT_NE(raw.find("No. Points: 0"), std::string::npos) << raw.substr(0, 400);
      const std::vector<std::vector<double>> points = pointsInBytes(raw, binary);
      ASSERT_GT(points.size(), 1000u);

      const RunResult refused = check({"stopped.raw"});
      EXPECT_EQ(refused.exitStatus, 2);
      EXPECT_NE(refused.standardError.find("No. Points: 0 (a simulation stopped before its end "
                                           "leaves it so): the data hold " +
                                           std::to_string(points.size()) + " complete points"),
                std::string::npos)
          << refused.standardError;
      const RunResult exported =
          check({"--repair", "--vectors", "v(out),v(in)", "--complete-points", "stopped.raw"});
      ASSERT_EQ(exported.exitStatus, 0) << exported.standardError;
      EXPECT_NE(exported.standardError.find("written are the " + std::to_string(points.size()) +
                                            " complete points"),
                std::string::npos)
          << exported.standardError;
      const auto lines = wordLines(exported.standardOutput);
      ASSERT_EQ(lines.size(), points.size());
      for (std::size_t p = 0; p < points.size(); ++p) {
        ASSERT_EQ(lines[p].size(), 3u);
        ASSERT_EQ(std::strtod(lines[p][0].c_str(), nullptr), points[p][0]) << "point " << p;
        ASSERT_EQ(std::strtod(lines[p][1].c_str(), nullptr), points[p][2]) << "point " << p;
        ASSERT_EQ(std::strtod(lines[p][2].c_str(), nullptr), points[p][1]) << "point " << p;
      }
    }
  }
}

}  // namespace
