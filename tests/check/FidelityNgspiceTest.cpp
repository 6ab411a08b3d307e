// The fidelity diagnosis on ngspice's own exports of audio circuits: the usual exports (tran
// at the sample period, with and without linearize) are named a problem with a maximum
// step; the export made with that step is not, nor its band-limited resampling. Under the
// label `long`: that export, resampled, is within -80 dB of the truth (the same circuit
// at a 512th of the sample period, resampled), and so is one at tstep / 32.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "check/RawFileSupport.h"

#if QUORLEN_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

namespace {

// A hard diode clipper at 5 kHz, and a square wave with 5 us edges with its filtered copy,
// as the corpus of bench/fidelity has them.
const char clipper[] = R"(* clipper
V1 in 0 SIN(0 2 5k)
R1 in out 1k
D1 out 0 DCLIP
D2 0 out DCLIP
C1 out 0 1n
.model DCLIP D(IS=4n N=1.9 RS=0.6 CJO=2p M=0.35 TT=10n)
)";
const char square[] = R"(* square
V1 out 0 PULSE(-0.5 0.5 0 5u 5u 328.3333333333u 666.6666666667u)
R1 out in 1k
C1 in 0 10n
)";

constexpr char tstep[] = "20.833333333333333u";

class FidelityNgspiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QUORLEN_TARGET_WINDOWS || QUORLEN_EMULATED ||
        std::system("command -v ngspice >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "ngspice is not installed (Debian: apt-get install ngspice)";
  }

  // Simulates `circuit` for `stop` with tran tstep (and `tmax` when not empty), exports v(out)
  // and v(in)/2 with 17 digits, after linearize when asked.
  std::string simulate(const char* circuit, const std::string& name, const std::string& stop,
                       const std::string& tmax, bool linearize) {
    std::string netlist =
        std::string(circuit) + ".control\ntran " + tstep + " " + stop +
        (tmax.empty() ? "" : " 0 " + tmax) + "\nlet left = v(out)\nlet right = v(in)/2\n" +
        (linearize ? "linearize left right\n" : "") + "set wr_singlescale\nset numdgt=17\nwrdata " +
        name + " left right\n.endc\n.end\n";
    directory.write(name + ".cir", netlist);
    const std::string command = "cd '" + directory.path().string() + "' && ngspice -b " + name +
                                ".cir >" + name + ".log 2>&1";
    std::system(command.c_str());
    EXPECT_TRUE(std::filesystem::exists(directory.file(name)))
        << readWholeFile(directory.file(name + ".log"));
    return name;
  }

  // Simulates `circuit` as `ngspice -b -r` does, into the binary rawfile `name`.
  std::string simulateRaw(const char* circuit, const std::string& name, const std::string& stop,
                          const std::string& tmax) {
    directory.write(name + ".cir", std::string(circuit) + ".tran " + tstep + " " + stop +
                                       (tmax.empty() ? "" : " 0 " + tmax) + "\n.end\n");
    const std::string command = "cd '" + directory.path().string() + "' && ngspice -b -r " + name +
                                " " + name + ".cir >" + name + ".log 2>&1";
    std::system(command.c_str());
    EXPECT_TRUE(std::filesystem::exists(directory.file(name)))
        << readWholeFile(directory.file(name + ".log"));
    return name;
  }

  RunResult check(const std::vector<std::string>& arguments) {
    return runRawCheck(arguments, directory);
  }

  // The maximum step the fidelity problem of the check's report advises, or "" when it
  // names none.
  std::string advisedStep(const std::string& name) {
    const std::string report = check({name}).standardOutput;
    std::smatch match;
    if (!std::regex_search(report, match,
                           std::regex("problem \\(fidelity\\).*\n.*tran \\S+ \\S+ 0 (\\S+);")))
      return "";
    return match[1];
  }

  // quorlen-check --resample 48000 of `name`, into `name`.48k.
  std::string resampled(const std::string& name) {
    const RunResult result = check({"--resample", "48000", name});
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    directory.write(name + ".48k", result.standardOutput);
    return name + ".48k";
  }

  TempDirectory directory;
};

TEST_F(FidelityNgspiceTest, UsualExportsAreNamedAndTheAdvisedOneIsNot) {
  for (const char* circuit : {clipper, square}) {
    SCOPED_TRACE(circuit);
    const std::string linearized = simulate(circuit, "lin.txt", "20m", "", true);
    const std::string plain = simulate(circuit, "plain.txt", "20m", "", false);
    const std::string fromLinearized = advisedStep(linearized);
    const std::string tmax = advisedStep(plain);
    EXPECT_FALSE(fromLinearized.empty()) << check({linearized}).standardOutput;
    ASSERT_FALSE(tmax.empty()) << check({plain}).standardOutput;
    const std::string advised = simulate(circuit, "advised.txt", "20m", tmax, false);
    EXPECT_EQ(advisedStep(advised), "") << check({advised}).standardOutput;
    const RunResult again = check({resampled(advised)});
    EXPECT_EQ(again.standardOutput.find("fidelity"), std::string::npos) << again.standardOutput;
  }
}

// The fidelity problem of a report: its message and its fix, or two empty texts.
std::pair<std::string, std::string> fidelityOf(const std::string& report) {
  std::smatch match;
  if (!std::regex_search(report, match, std::regex("problem \\(fidelity\\): (.*)\n    fix: (.*)")))
    return {};
  return {match[1], match[2]};
}

// A rawfile's points are judged as the text export of the same simulation is, in the same
// words and with the same settings, then its own resampling; a fine one is not named.
TEST_F(FidelityNgspiceTest, ARawfileIsJudgedAsItsTextExport) {
  for (const char* circuit : {clipper, square}) {
    SCOPED_TRACE(circuit);
    const std::string text = simulate(circuit, "plain.txt", "20m", "", false);
    const std::string coarse = simulateRaw(circuit, "coarse.raw", "20m", "");
    const auto [message, fix] = fidelityOf(check({text}).standardOutput);
    ASSERT_FALSE(message.empty());
    const RunResult described = check({"--vectors", "v(out),v(in)", coarse});
    EXPECT_EQ(described.exitStatus, 1) << described.standardError;
    const auto [rawMessage, rawFix] = fidelityOf(described.standardOutput);
    EXPECT_EQ(rawMessage, message) << described.standardOutput;
    const std::string settings = fix.substr(0, fix.rfind("; then "));
    EXPECT_EQ(rawFix, settings +
                          "; then quorlen-check --repair --vectors 'v(out),v(in)' --resample "
                          "48000 coarse.raw > coarse.txt");
#if QUORLEN_HAVE_JSON
    const nlohmann::json object = nlohmann::json::parse(
        check({"--json", "--vectors", "v(out),v(in)", coarse}).standardOutput);
    ASSERT_EQ(object["problems"].size(), 2u) << object.dump();
    EXPECT_EQ(object["problems"][1]["kind"], "fidelity");
    EXPECT_EQ(object["problems"][1]["message"], message);
    EXPECT_EQ(object["problems"][1]["fix"], rawFix);
    EXPECT_FALSE(object["problems"][1].contains("command"));
#endif
    std::smatch advised;
    ASSERT_TRUE(
        std::regex_search(settings, advised, std::regex("TMAX = (\\S+) \\(tstep / (\\d+)\\)")));
    const std::string tmax = advised[1];
#if QUORLEN_HAVE_JSON
    // The same TMAX as a number, for a program that simulates again.
    EXPECT_DOUBLE_EQ(object["rawfile"]["fidelityMaximumStep"].get<double>(),
                     1.0 / 48000 / std::stod(advised[2].str()));
#endif
    const std::string fine = simulateRaw(circuit, "fine.raw", "20m", tmax);
    const RunResult fineReport = check({fine});
    EXPECT_EQ(fineReport.exitStatus, 1) << fineReport.standardError;
    EXPECT_EQ(fineReport.standardOutput.find("fidelity"), std::string::npos)
        << "TMAX " << tmax << "\n"
        << fineReport.standardOutput;
#if QUORLEN_HAVE_JSON
    // Where the fine one still reads worse than -80 dB, only a finer TMAX is offered.
    const nlohmann::json again = nlohmann::json::parse(
        check({"--json", fine}).standardOutput)["rawfile"]["fidelityMaximumStep"];
    if (!again.is_null())
      EXPECT_LT(again.get<double>(), object["rawfile"]["fidelityMaximumStep"].get<double>() / 1.5);
#endif
  }
}

// --- The long test: the error against the truth. ---

struct Channels {
  std::vector<double> left, right;
};

Channels readResampled(const std::string& path) {
  std::ifstream in(path);
  Channels channels;
  double t, l, r;
  while (in >> t >> l >> r) {
    channels.left.push_back(l);
    channels.right.push_back(r);
  }
  return channels;
}

// Error energy over signal energy in 0 .. 20 kHz, in dB: Blackman-Harris windowed spectra
// of both, at 48 kHz.
double errorDecibels(const std::vector<double>& got, const std::vector<double>& truth) {
  const std::size_t n = std::min(got.size(), truth.size());
  double error = 0;
  double signal = 0;
  const auto bins = static_cast<std::size_t>(20000.0 * static_cast<double>(n) / 48000);
  for (std::size_t k = 0; k <= bins; ++k) {
    double er = 0, ei = 0, sr = 0, si = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n);
      const double w =
          0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
      const double a = x * static_cast<double>(k);
      er += w * (got[i] - truth[i]) * std::cos(a);
      ei += w * (got[i] - truth[i]) * std::sin(a);
      sr += w * truth[i] * std::cos(a);
      si += w * truth[i] * std::sin(a);
    }
    error += er * er + ei * ei;
    signal += sr * sr + si * si;
  }
  return 10 * std::log10(error / signal);
}

double worseChannel(const Channels& got, const Channels& truth) {
  return std::max(errorDecibels(got.left, truth.left), errorDecibels(got.right, truth.right));
}

TEST_F(FidelityNgspiceTest, AdvisedAndFineExportsResampleWithinMinus80DecibelsOfTheTruth) {
  for (const char* circuit : {clipper, square}) {
    SCOPED_TRACE(circuit);
    const Channels truth = readResampled(directory.file(
        resampled(simulate(circuit, "truth.txt", "0.1", "40.690104166666667n", false))));
    const std::string tmax = advisedStep(simulate(circuit, "plain.txt", "0.1", "", false));
    ASSERT_FALSE(tmax.empty());
    const Channels advised = readResampled(
        directory.file(resampled(simulate(circuit, "advised.txt", "0.1", tmax, false))));
    EXPECT_LT(worseChannel(advised, truth), -80) << "TMAX " << tmax;
    const Channels fine = readResampled(directory.file(
        resampled(simulate(circuit, "fine.txt", "0.1", "651.04166666666667n", false))));
    EXPECT_LT(worseChannel(fine, truth), -80);
  }
}

}  // namespace
