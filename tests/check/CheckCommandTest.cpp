// Runs the built quorlen-check, and quorlen on the same files.
#include <gtest/gtest.h>
#if QUORLEN_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "check/CheckPipeline.h"
#include "check/RepairRoundTrip.h"
#include "e2e/FaultSupport.h"
#include "e2e/RunBinary.h"
#include "platform/Platform.h"
#include "support/TempDirectory.h"

namespace {

// Holds the checker's command line to exact statuses and texts. Most tests write exports into a
// temporary directory of their own, run the program there and compare its exit status, standard
// output and standard error; some also call checkExport in this process, so that the library and
// the program are held to the same figures. Repaired or resampled text comes back on standard
// output, and a test that needs it as a file writes it out before checking it again. The last part
// damages a clean export in many ways and expects each repair to lead back to the WAV of the clean
// one. That part and the JSON test are built only where the JSON library is present, the last part
// also not on Windows.
struct Fixture {
  const char* name;
  std::string text;
};

// Writes one line per k, with the time start + k * step followed by the same values, so both
// channels are constant. Seventeen significant digits carry a double through text and back
// unchanged. snprintf cuts a line at 95 characters, and a longer `values` would lose its line end.
std::string linesOf(int count, double start, double step, const char* values) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    char line[96];
    std::snprintf(line, sizeof line, "%.17g %s\n", start + k * step, values);
    text += line;
  }
  return text;
}

// Turns each LF into CR CR LF and copies the other bytes, so "a\nb\n" becomes "a\r\r\nb\r\r\n".
// The text passed in must have plain LF ends, as a CR already there would stay and add to the two.
std::string crCrLf(const std::string& text) {
  std::string ends;
  for (const char c : text) ends += c == '\n' ? std::string("\r\r\n") : std::string(1, c);
  return ends;
}

// The clean export stays first, because the command line test takes it by front(). The other
// entries may be reordered, since they are looked up by name.
std::vector<Fixture> fixtures() {
  std::string wrdata;
  for (int k = 0; k < 50; ++k) {
    char line[96];
    // The time is written twice, before each channel's value, so line k = 8 reads 0.001, 0.1,
    // 0.001, 0.2: four values, which the JSON test expects back as valuesPerLine.
    std::snprintf(line, sizeof line, " %.9e  %.9e  %.9e  %.9e\n", k / 8000.0, 0.1, k / 8000.0, 0.2);
    wrdata += line;
  }
  return {
      {"clean.txt", linesOf(480, 0.0, 1 / 48000.0, "0.5 -0.5")},
      {"header.txt", "time v(l) v(r)\n" + linesOf(100, 0.1, 1e-4, "0.1 0.1")},
      {"trailing.txt", linesOf(100, 0.0, 1e-4, "0.1 0.1") + "\n"},
      {"wrdata.txt", wrdata},
      {"loud.txt", linesOf(100, 0.0, 1e-4, "4.6 -4.6")},
      // Read in text mode where the system has one, as the converter reads them.
      {"crcrlf.txt", crCrLf(linesOf(100, 0.0, 1e-4, "0.1 -0.1"))},
      {"endmark.txt", linesOf(100, 0.0, 1e-4, "0.1 -0.1") + "\x1A" + "1 1 1\n"},
  };
}

// Compares three sources of the same figures: the library's result, the converter's whole output
// and one line of the checker's. The converter has to succeed on the faulty fixtures too, as it
// converts them all and only the figures show what went wrong.
TEST(CheckCommandTest, FiguresAreThoseTheConverterReports) {
  TempDirectory directory;
  for (const Fixture& fixture : fixtures()) {
    SCOPED_TRACE(fixture.name);
    directory.write(fixture.name, fixture.text);
    const CheckResult check = checkExport(directory.file(fixture.name));
    ASSERT_TRUE(check.readable);
    const RunResult converted = runConverter(fixture.name, directory);
    ASSERT_EQ(converted.exitStatus, 0) << converted.standardError;
    // The figures bring their own leading blank, as in " 101 samples, sr inf Hz, starttime 0", so
    // none is added after the comma. The whole output is compared, so an additional line from the
    // converter would fail here.
    EXPECT_EQ(converted.standardOutput,
              std::string(fixture.name) + ", freq 1000 Hz," + check.check.reportFigures + "\r\n");
    const RunResult checked = runCheck({fixture.name}, directory);
    EXPECT_NE(checked.standardOutput.find("quorlen reports:" + check.check.reportFigures + "\n"),
              std::string::npos)
        << checked.standardOutput;
  }
}

// CR CR LF is one line end in text mode, and an empty line after each line without it.
TEST(CheckCommandTest, CrCrLfIsJudgedInTheConvertersMode) {
  TempDirectory directory;
  for (const Fixture& fixture : fixtures()) directory.write(fixture.name, fixture.text);
  const RunResult result = runCheck({"crcrlf.txt"}, directory);
  if (systemHasTextMode) {
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
  } else {
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_NE(result.standardOutput.find("problem (cr-cr-lf): lines end CR CR LF (lines 1, 3, 5"),
              std::string::npos)
        << result.standardOutput;
  }
}

// A 0x1A byte ends the text only where the system reads text mode; elsewhere it is a byte
// of a field.
TEST(CheckCommandTest, CtrlZIsJudgedInTheConvertersMode) {
  TempDirectory directory;
  for (const Fixture& fixture : fixtures()) directory.write(fixture.name, fixture.text);
  const RunResult result = runCheck({"endmark.txt"}, directory);
  EXPECT_EQ(result.exitStatus, 1);
  const bool named = result.standardOutput.find(
                         "problem (ctrl-z): a 0x1A byte (Ctrl-Z) on line 101 (at byte offset ") !=
                     std::string::npos;
  // Compared as two truth values, so the test also fails when the byte is named on a system
  // without text mode.
  EXPECT_EQ(named, systemHasTextMode) << result.standardOutput;
}

// Status 0 means no problem, 1 a problem found and 2 a file that could not be read, and 2 wins
// over 1. In the case with the missing file in the middle, header.txt is still reported after it.
// After "--" an argument is a file name even if it looks like an option, so "--json" is then
// looked for on disk.
TEST(CheckCommandTest, StatusesAndMessages) {
  TempDirectory directory;
  for (const Fixture& fixture : fixtures()) directory.write(fixture.name, fixture.text);
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string outputPart;
    std::string error;
  } cases[] = {
      {{"clean.txt"}, 0, "no problem: the file plays at 48000 Hz", ""},
      {{"header.txt"}, 1, "problem (line-without-numbers): no number on line 1 ", ""},
      {{"clean.txt", "loud.txt"}, 1, "problem (constant-channel)", ""},
      {{"missing.txt"}, 2, "", "quorlen-check: missing.txt: cannot open it\n"},
      {{"clean.txt", "missing.txt", "header.txt"},
       2,
       "header.txt\n",
       "quorlen-check: missing.txt: cannot open it\n"},
      {{"--version"}, 0, "quorlen-check ", ""},
      {{"--help"}, 0, "The output is\n      band-limited", ""},
      {{"--", "--json"}, 2, "", "quorlen-check: --json: cannot open it\n"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.arguments.front());
    const RunResult result = runCheck(testCase.arguments, directory);
    EXPECT_EQ(result.exitStatus, testCase.status);
    // An empty outputPart is found in any text, so those cases leave standard output unchecked.
    // Standard error is compared whole, and an empty `error` therefore demands that nothing was
    // written there.
    EXPECT_NE(result.standardOutput.find(testCase.outputPart), std::string::npos)
        << result.standardOutput;
    EXPECT_EQ(result.standardError, testCase.error);
  }
}

TEST(CheckCommandTest, CommandLineErrorsEndWithStatus2AndTheUsage) {
  TempDirectory directory;
  directory.write("clean.txt", fixtures().front().text);
  // The first entry has no arguments at all, which is why the loop sets no trace from front(),
  // undefined on an empty vector. The others cover an unknown option, a missing, negative or
  // non-numeric rate, two files where one is taken, and --run without --repair or with a number
  // below 1.
  const std::vector<std::string> wrongLines[] = {
      {},
      {"--frobnicate", "clean.txt"},
      {"--resample"},
      {"--resample", "-5", "clean.txt"},
      {"--resample", "fast", "clean.txt"},
      {"--resample", "48000", "clean.txt", "clean.txt"},
      {"--json", "--resample", "fast", "clean.txt"},
      {"--run", "2", "clean.txt"},
      {"--repair", "--run", "0", "clean.txt"},
      {"--repair", "--run", "two", "clean.txt"},
      {"--repair", "clean.txt", "clean.txt"},
  };
  for (const std::vector<std::string>& arguments : wrongLines) {
    const RunResult result = runCheck(arguments, directory);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_TRUE(result.standardError.starts_with("quorlen-check: ")) << result.standardError;
    // The line break in front of "usage" makes sure that the message has a line of its own before
    // it.
    EXPECT_NE(result.standardError.find("\nusage: quorlen-check"), std::string::npos);
  }
}

#if QUORLEN_HAVE_JSON
// With --json the program writes one object per line, in the order of the arguments, and a file
// that cannot be opened gets its object too. The third check of each group depends on that order,
// since the objects are reached by index.
TEST(CheckCommandTest, JsonParsesBackWithTheFiguresAndProblems) {
  TempDirectory directory;
  for (const Fixture& fixture : fixtures()) directory.write(fixture.name, fixture.text);
  // The byte 0xE9 followed by a letter is not valid UTF-8, and JSON text has to be. The name is
  // expected back with U+FFFD, the bytes EF BF BD, in place of that byte.
  directory.write("bad\xe9name.txt", "0 0 0\n");
  const RunResult result = runCheck(
      {"--json", "clean.txt", "trailing.txt", "wrdata.txt", "bad\xe9name.txt", "missing.txt"},
      directory);
  EXPECT_EQ(result.exitStatus, 2);
  std::istringstream lines(result.standardOutput);
  std::vector<nlohmann::json> objects;
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
  // An assertion rather than an expectation, because the lines below index the vector and would
  // read past its end if an object were missing.
  ASSERT_EQ(objects.size(), 5u);

  EXPECT_EQ(objects[0]["file"], "clean.txt");
  EXPECT_EQ(objects[0]["records"], 480);
  EXPECT_EQ(objects[0]["sampleRate"], 48000.0);
  EXPECT_EQ(objects[0]["plays"], true);
  EXPECT_TRUE(objects[0]["problems"].empty());

  EXPECT_EQ(objects[1]["report"], " 101 samples, sr inf Hz, starttime 0");
  // JSON has no infinity, so the infinite rate that the report text shows as "inf" is null here.
  // The empty line after 100 data lines counts as record 101 and is named first, before the rate
  // it spoils.
  EXPECT_TRUE(objects[1]["sampleRate"].is_null());
  EXPECT_EQ(objects[1]["problems"][0]["kind"], "trailing-empty-line");
  EXPECT_EQ(objects[1]["problems"][0]["lines"], nlohmann::json::array({101}));
  EXPECT_EQ(objects[1]["problems"][1]["kind"], "unplayable-rate");

  EXPECT_EQ(objects[2]["valuesPerLine"], 4);
  EXPECT_EQ(objects[2]["problems"][0]["kind"], "column-roles");
  EXPECT_NE(objects[2]["problems"][0]["fix"].get<std::string>().find("wr_singlescale"),
            std::string::npos);

  EXPECT_EQ(objects[3]["file"], "bad\xef\xbf\xbdname.txt");
  EXPECT_EQ(objects[3]["problems"][0]["kind"], "one-record");

  EXPECT_EQ(objects[4]["readable"], false);
  EXPECT_EQ(objects[4]["error"], "cannot open it");

  // A fix that is one shell command carries it, naming the file as its directory knows it.
  directory.write("header.txt", "time v(l) v(r)\n" + linesOf(100, 0.1, 1e-4, "0.1 -0.1"));
  const RunResult header = runCheck({"--json", "header.txt"}, directory);
  const nlohmann::json object = nlohmann::json::parse(header.standardOutput);
  EXPECT_EQ(object["problems"][0]["command"], "sed '1d' header.txt > header-repaired.txt");
  EXPECT_EQ(object["plan"]["steps"][0]["edit"], "delete-lines");
  EXPECT_EQ(object["plan"]["verified"], true);
  EXPECT_EQ(object["plan"]["output"], "header-repaired.txt");
  // Every problem has words for someone who runs no shell.
  EXPECT_FALSE(objects[2]["problems"][0]["words"].get<std::string>().empty());
}
#endif

// What cannot be repaired or resampled for certain is refused with status 2 and one line,
// and nothing is written.
TEST(CheckCommandTest, RefusalsWriteNothing) {
  TempDirectory directory;
  const std::string clean = linesOf(20, 0.0, 1e-3, "0.25 -0.125");
  directory.write("clean.txt", clean);
  // Five lines of four values come first, then twenty clean lines whose time starts again at 0, so
  // there is more than one stretch of data to choose from.
  directory.write("extra.txt", linesOf(5, 0.0, 1e-3, "0.25 -0.125 9") + clean);
  directory.write("runs.txt", clean + clean);
  // 1.5e39 fits a double but not a float, whose largest value is about 3.4e38, and it is refused
  // as not finite.
  directory.write("huge.txt", "0 0 0\n0.001 1.5e39 0\n0.002 0 0\n");
  // Two points 1e6 seconds apart: at 200000000 Hz they would need 2e14 frames, far more than a WAV
  // file's 32-bit sizes can count.
  directory.write("long.txt", "0 0 0\n1e6 0 0\n");
  directory.write("one.txt", "0 0 0\n0.001\n0.002 0 0\n");
  directory.write("five.txt", "0 0 0\n0.001 0 0 0 0\n0.002 0 0\n");
  const struct {
    std::vector<std::string> arguments;
    const char* reason;
  } cases[] = {
      {{"--resample", "1e99", "clean.txt"}, "rate fields cannot hold 1e+99 Hz"},
      {{"--resample", "1e12", "clean.txt"}, "rate fields cannot hold"},
      {{"--resample", "3e9", "clean.txt"}, "rate fields cannot hold"},
      {{"--resample", "200000000", "long.txt"}, "more than a WAV file holds"},
      {{"--resample", "1000", "huge.txt"}, "line 2 holds a value that is not finite"},
      {{"--resample", "1000", "one.txt"}, "line 2 holds 1 value; resampling takes 2, 3 or 4"},
      {{"--resample", "1000", "five.txt"}, "line 2 holds 5 values; resampling takes 2, 3 or 4"},
      {{"--repair", "extra.txt"}, "name the one to keep with --run N"},
      {{"--repair", "huge.txt"}, "non-finite-values"},
      {{"--repair", "runs.txt"}, "2 runs (1 = lines 1-20, 2 = lines 21-40)"},
      {{"--repair", "--run", "3", "runs.txt"}, "there is no run 3"},
      {{"--repair", "--run", "1234567890", "runs.txt"}, "there is no run 1234567890"},
      {{"--repair", "--resample", "1e12", "clean.txt"}, "rate fields cannot hold"},
  };
  for (const auto& testCase : cases) {
    // Reads a second argument without a check, so a case added to the table needs at least two.
    SCOPED_TRACE(testCase.arguments.front() + " " + testCase.arguments[1]);
    const RunResult result = runCheck(testCase.arguments, directory);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_NE(result.standardError.find(testCase.reason), std::string::npos)
        << result.standardError;
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
  }
}

// A sine with steps that wander between 0.3 and 1.7 of the mean, as a simulator's adaptive
// step control gives them.
std::string adaptiveSine(double frequency, double duration, double largestStep, double start) {
  std::mt19937_64 random(20261222);
  // The shares run from 0.176 to 1 of the largest step, with a mean of 1 / 1.7, or 0.588. Seen
  // from the mean, the steps thus lie between 0.3 and 1.7. The seed fixes the engine's numbers,
  // but the standard leaves the distribution's method open, so tests should rely on these limits
  // and not on single steps.
  std::uniform_real_distribution<double> share(0.3 / 1.7, 1.0);
  std::string text;
  for (double t = start;; t += largestStep * share(random)) {
    // The last step is cut so that the run ends exactly at start + duration. The equality test
    // that ends the loop works because min then returns that very sum, computed from the same
    // operands.
    const double end = std::min(t, start + duration);
    char line[96];
    const float value =
        static_cast<float>(0.8 * std::sin(2 * std::numbers::pi * frequency * (end - start)));
    // Nine significant digits bring a float back exactly, and the right channel is the exact
    // negative of the left. The resampling test relies on this when it compares the two channels
    // for equality.
    std::snprintf(line, sizeof line, "%.17g %.9g %.9g\n", end, value, -value);
    text += line;
    if (end == start + duration) return text;
  }
}

TEST(CheckCommandTest, ResampledExportConvertsAtExactlyTheAskedRate) {
  TempDirectory directory;
  const double frequency = 440;
  const double largestStep = 1 / 20000.0;
  const double start = 0.1;
  directory.write("adaptive.txt", adaptiveSine(frequency, 0.05, largestStep, start));
  ASSERT_EQ(runCheck({"adaptive.txt"}, directory).exitStatus, 1);

  for (const double rate : {48000.0, 44100.0, 96000.0}) {
    SCOPED_TRACE(rate);
    const RunResult resampled =
        runCheck({"--resample", std::to_string(static_cast<int>(rate)), "adaptive.txt"}, directory);
    ASSERT_EQ(resampled.exitStatus, 0) << resampled.standardError;
    // Overwritten in each round, so the checker and the converter below both see the export at the
    // current rate.
    directory.write("fixed.txt", resampled.standardOutput);

    const CheckResult check = checkExport(directory.file("fixed.txt"));
    EXPECT_EQ(check.check.sampleRate, static_cast<float>(rate));
    EXPECT_EQ(check.check.startTime, start);
    EXPECT_TRUE(check.check.problems.empty());
    const RunResult converted = runConverter("fixed.txt", directory);
    EXPECT_NE(converted.standardOutput.find(", sr " + std::to_string(static_cast<int>(rate)) +
                                            " Hz, starttime 0.1\r\n"),
              std::string::npos)
        << converted.standardOutput;

    // Away from the ends, where the sine's abrupt start and end ring through the low-pass,
    // the resampled values are the sine's: the monotone cubic is off by less than a straight
    // line through the points would be, h^2/8 times the largest second derivative (its flat
    // slope at a turn costs as much there, and it is closer elsewhere).
    const double omega = 2 * std::numbers::pi * frequency;
    // With h = 50 microseconds and omega about 2765, the first term is 2.5e-9 / 8 * 0.8 * 7.64e6,
    // or about 0.0019. The 2e-7 is a small allowance on top of it.
    const double bound = largestStep * largestStep / 8 * 0.8 * omega * omega + 2e-7;
    const int edge = 100;  // frames from either end
    std::istringstream lines(resampled.standardOutput);
    double t = 0;
    double left = 0;
    double right = 0;
    int count = 0;
    std::vector<double> errors;
    while (lines >> t >> left >> right) {
      errors.push_back(left - 0.8 * std::sin(omega * (t - start)));
      ASSERT_EQ(right, -left);
      ++count;
    }
    // Makes sure that frames remain between the two edges, since the loop below would otherwise
    // pass without comparing anything. At 48000 Hz the 0.05 s give about 2400 frames, of which 200
    // are left out.
    ASSERT_GT(count, 2 * edge);
    for (int k = edge; k < count - edge; ++k)
      ASSERT_LT(std::fabs(errors[k]), bound) << "frame " << k;
    // The reading loop stops at the first field that is not a number, so the same count as the
    // checker's shows that it went through to the end.
    EXPECT_EQ(count, check.check.recordCount);
  }
}

// A resampling refused for what the lines hold (semicolons and decimal commas here) names
// the check's verified repair at the same rate, and that command writes the export.
TEST(CheckCommandTest, ARefusedResamplingNamesTheRepairThatMendsTheLines) {
  TempDirectory directory;
  std::string text = adaptiveSine(440, 0.02, 1 / 30000.0, 0);
  // Turns a line such as "0.5 0.25 -0.25" into "0,5;0,25;-0,25". The steps stay uneven, so the
  // export needs both its lines mended and a resampling.
  std::replace(text.begin(), text.end(), '.', ',');
  std::replace(text.begin(), text.end(), ' ', ';');
  directory.write("semicolons.txt", text);
  const RunResult refused = runCheck({"--resample", "48000", "semicolons.txt"}, directory);
  EXPECT_EQ(refused.exitStatus, 2);
  EXPECT_EQ(refused.standardOutput, "");
  const std::string repair = "quorlen-check --repair --resample 48000 semicolons.txt";
  EXPECT_NE(refused.standardError.find(
                "; the check's verified repair mends its lines and resamples it: " + repair +
                " > semicolons-repaired.txt\n"),
            std::string::npos)
      << refused.standardError;
  const RunResult repaired =
      runCheck({"--repair", "--resample", "48000", "semicolons.txt"}, directory);
  ASSERT_EQ(repaired.exitStatus, 0) << repaired.standardError;
  // Stands in for the shell's redirection in the command the message names, with the same file
  // name.
  directory.write("semicolons-repaired.txt", repaired.standardOutput);
  const CheckResult check = checkExport(directory.file("semicolons-repaired.txt"));
  EXPECT_EQ(check.check.sampleRate, 48000.0f);
  // Where the lines are not the trouble, nothing is added: the rate refused stays alone.
  const RunResult rate = runCheck({"--resample", "1e99", "semicolons.txt"}, directory);
  EXPECT_EQ(rate.standardError.find("verified repair"), std::string::npos) << rate.standardError;
}

TEST(CheckCommandTest, ResamplesTwoAndFourValueLinesAndRefusesBackwardTimes) {
  // A single value per line goes to both channels. Of four values the first and third are times
  // that must agree, and the second and fourth are the channels. Both ends of the time range get a
  // frame, so 0 to 1 s gives five lines at 4 Hz and three at 2 Hz.
  TempDirectory directory;
  directory.write("two.txt", "time v\n0 0.5\n0.5 0.5\n1 0.5\n");
  directory.write("four.txt", "0 0.25 0 -0.5\n1 0.25 1 -0.5\n");
  directory.write("backwards.txt", "0 0 0\n1 0 0\n0.5 0 0\n");
  directory.write("mixed.txt", "0 0 1 0\n1 1 2 0\n");
  // A line of words with a number among them holds no record.
  directory.write("stepped.txt", "Step Information: Vin=1 (Run: 1/1)\n0 0.5 0.5\n1 0.5 0.5\n");

  // --repair --resample takes what --resample takes, and writes the same. A constant stays
  // exactly itself through the low-pass.
  const struct {
    std::vector<std::string> arguments;
    const char* output;
  } resampled[] = {
      {{"--resample", "4", "two.txt"},
       "0 0.5 0.5\n0.25 0.5 0.5\n0.5 0.5 0.5\n0.75 0.5 0.5\n1 0.5 0.5\n"},
      {{"--repair", "--resample", "4", "two.txt"},
       "0 0.5 0.5\n0.25 0.5 0.5\n0.5 0.5 0.5\n0.75 0.5 0.5\n1 0.5 0.5\n"},
      {{"--resample", "2", "four.txt"}, "0 0.25 -0.5\n0.5 0.25 -0.5\n1 0.25 -0.5\n"},
      {{"--repair", "--resample", "2", "four.txt"}, "0 0.25 -0.5\n0.5 0.25 -0.5\n1 0.25 -0.5\n"},
      {{"--resample", "2", "stepped.txt"}, "0 0.5 0.5\n0.5 0.5 0.5\n1 0.5 0.5\n"},
  };
  for (const auto& testCase : resampled) {
    SCOPED_TRACE(testCase.arguments.front() + " " + testCase.arguments.back());
    const RunResult result = runCheck(testCase.arguments, directory);
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_EQ(result.standardOutput, testCase.output);
  }

  const RunResult backwards = runCheck({"--resample", "10", "backwards.txt"}, directory);
  EXPECT_EQ(backwards.exitStatus, 2);
  EXPECT_EQ(
      backwards.standardError,
      "quorlen-check: backwards.txt: line 3: the time stamp does not increase (1 then 0.5)\n");
  const RunResult mixed = runCheck({"--resample", "10", "mixed.txt"}, directory);
  EXPECT_EQ(mixed.exitStatus, 2);
  EXPECT_EQ(mixed.standardError,
            "quorlen-check: mixed.txt: line 1: the two time stamps of a four-value line differ\n");
}

}  // namespace

#if QUORLEN_HAVE_JSON && !defined(_WIN32)
namespace {

// Widens each byte to one unit of `width` bytes, so 'A' with width 2 becomes 41 00 in
// little-endian order and 00 41 in big-endian. This is true UTF-16 or UTF-32 only for ASCII text,
// since a longer UTF-8 sequence would be split into several units. The mark is written through the
// same function and so takes the same byte order.
std::string encoded(const std::string& text, int width, bool little, bool mark) {
  std::string wide;
  const auto unit = [&](unsigned c) {
    for (int i = 0; i < width; ++i) {
      const int shift = little ? 8 * i : 8 * (width - 1 - i);
      wide += static_cast<char>((c >> shift) & 0xFF);
    }
  };
  if (mark) unit(0xFEFF);
  // The cast keeps a byte above 0x7F from being sign-extended, which would fill the upper bytes of
  // its unit with FF.
  for (const char c : text) unit(static_cast<unsigned char>(c));
  return wide;
}

std::string decimalCommas(const std::string& line) {
  std::string changed = line;
  std::replace(changed.begin(), changed.end(), '.', ',');
  return changed;
}

// Makes "0.001 0.5 0.25" into "0,001","0,5","0,25" with the quotes written out. The comma is then
// both separator and decimal mark, and only the quotes tell them apart. Blanks and tabs between
// the fields are lost.
std::string quotedCommas(const std::string& line) {
  std::istringstream fields(line);
  std::string out;
  for (std::string field; fields >> field;) {
    out += out.empty() ? "\"" : ",\"";
    out += decimalCommas(field);
    out += '"';
  }
  return out;
}

std::string semicolonCommas(const std::string& line) {
  std::istringstream fields(line);
  std::string out;
  for (std::string field; fields >> field;) {
    if (!out.empty()) out += ';';
    out += decimalCommas(field);
  }
  return out;
}

std::string milliseconds(const std::string& line) {
  std::istringstream fields(line);
  std::string time;
  std::string rest;
  fields >> time;
  std::getline(fields, rest);
  char text[64];
  std::snprintf(text, sizeof text, " %.9e", std::stod(time) * 1000);
  return text + rest;
}

// Milliseconds with the exponent letter D, which the converter reads and awk does not.
std::string millisecondsD(const std::string& line) {
  std::string text = milliseconds(line);
  // The first 'e' is always the time's, because "%.9e" writes an exponent and the time comes
  // first. Exponents in the later fields keep their letter.
  text[text.find('e')] = 'D';
  return text;
}

// The time field replaced by `time(index)`.
template <typename Time>
std::string withTimes(const std::string& clean, Time time) {
  std::string out;
  std::istringstream lines(clean);
  int index = 0;
  for (std::string line; std::getline(lines, line); ++index) {
    std::istringstream fields(line);
    std::string field;
    std::string rest;
    fields >> field;
    std::getline(fields, rest);
    // `rest` still begins with the separator that followed the old time, so none is added. Blanks
    // before the time are dropped, and the last line gets a line end even if it had none.
    out += time(index) + rest + "\n";
  }
  return out;
}

// The damage done to a clean export, which its repair is to undo exactly.
struct Damage {
  const char* label;
  // A plain function pointer, so the lambdas in the table cannot capture anything. The engine
  // comes by reference and moves on with each draw, which means that reordering the table changes
  // where the later entries put their lines.
  std::string (*make)(const std::string& clean, std::mt19937& random);
};

std::string insertLines(const std::string& clean, std::mt19937& random, const char* inserted,
                        int count) {
  std::vector<std::string> lines;
  std::istringstream in(clean);
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  for (int i = 0; i < count; ++i) {
    // Gives a place from 1 to size - 1, so a line never lands before the first or after the last
    // one: with three lines it is 1 or 2. The text needs at least two lines, or the remainder
    // would be taken by zero.
    const std::size_t at = 1 + random() % (lines.size() - 1);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), inserted);
  }
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

const Damage damages[] = {
    {"utf-16le", [](const std::string& c, std::mt19937&) { return encoded(c, 2, true, false); }},
    {"utf-16le with a mark",
     [](const std::string& c, std::mt19937&) { return encoded(c, 2, true, true); }},
    {"utf-16be", [](const std::string& c, std::mt19937&) { return encoded(c, 2, false, false); }},
    {"utf-32le", [](const std::string& c, std::mt19937&) { return encoded(c, 4, true, false); }},
    {"a mark and a blank", [](const std::string& c, std::mt19937&) { return "\xEF\xBB\xBF" + c; }},
    {"a header", [](const std::string& c, std::mt19937&) { return "time v(a) v(b)\n" + c; }},
    {"trailing empty lines", [](const std::string& c, std::mt19937&) { return c + "\n \n"; }},
    {"empty lines inside",
     [](const std::string& c, std::mt19937& random) { return insertLines(c, random, "\n", 3); }},
    {"more empty lines than a repair lists",
     [](const std::string& c, std::mt19937& random) {
       return insertLines(c, random, " \n", 1200);
     }},
    {"decimal commas",
     [](const std::string& c, std::mt19937&) { return eachLine(c, decimalCommas); }},
    {"quoted decimal commas",
     [](const std::string& c, std::mt19937&) { return eachLine(c, quotedCommas); }},
    {"a spreadsheet's semicolons",
     [](const std::string& c, std::mt19937&) { return "t;a;b\n" + eachLine(c, semicolonCommas); }},
    {"milliseconds", [](const std::string& c, std::mt19937&) { return eachLine(c, milliseconds); }},
    {"a sample index as time",
     [](const std::string& c, std::mt19937&) {
       // The index replaces the time, and the text no longer tells the sample period. The repair
       // has to supply a rate to get seconds back.
       return withTimes(c, [](int index) { return std::to_string(index); });
     }},
    // What awk and sed read otherwise than the converter: their repair is quorlen-check's.
    {"a sample index in radix form",
     [](const std::string& c, std::mt19937&) {
       return withTimes(c, [](int index) {
         char text[16];
         // Index 31 gives "&H1F". Sixteen bytes are enough, as two characters, eight hex digits
         // and the terminator make eleven.
         std::snprintf(text, sizeof text, "&H%X", static_cast<unsigned>(index));
         return std::string(text);
       });
     }},
    {"milliseconds with D exponents",
     [](const std::string& c, std::mt19937&) { return eachLine(c, millisecondsD); }},
    {"a radix time stamp first, and more empty lines than a repair lists",
     [](const std::string& c, std::mt19937& random) {
       std::string text = insertLines(c, random, "\n", 1200);
       // Replaces all up to the first tab, which is the first record's time, because insertLines
       // puts nothing before the first line. The clean text has to separate its time with a tab,
       // or substr throws.
       return "&H0" + text.substr(text.find('\t'));
     }},
    {"lines ending CR CR LF",
     [](const std::string& c, std::mt19937&) { return systemHasTextMode ? c : crCrLf(c); }},
    {"a sweep's two runs",
     [](const std::string& c, std::mt19937&) {
       const std::string step = "Step Information: Vin=1 (Run: 1/2)\n";
       // The clean lines are the second run, after a shorter one of 50 lines, so only keeping the
       // second run can give the clean WAV.
       return step + spiceLines(50) + step + c;
     }},
    {"a header and a mark in UTF-16",
     [](const std::string& c, std::mt19937&) {
       return encoded("Index time v(a)\n" + c, 2, true, true);
     }},
};

}  // namespace

TEST(CheckCommandTest, ShellCommandAndRepairGiveTheSameBytesAndTheCleanWav) {
  TempDirectory directory;
  const std::string clean = spiceLines(400);
  // The WAV of the undamaged text is the one reference for all the damage below, fixed and random.
  const std::string cleanWav = cleanWavOf(clean, directory);
  std::mt19937 random(20261225);
  for (const Damage& damage : damages) {
    expectBothRenderingsUndo(damage.make(clean, random), cleanWav, directory, damage.label);
  }
  // Seeded random damage: a header, empty lines, lines after the data, a mark, then an
  // encoding or a decimal-comma style, in any combination.
  for (int round = 0; round < 24; ++round) {
    std::string text = clean;
    std::string label = "round " + std::to_string(round) + ":";
    // The bits of one draw choose the edits: 1 empty lines, 2 a header, 4 a trailing line, 8
    // decimal commas, 16 a mark, 32 and 64 the encoding and 128 its byte order. The empty lines go
    // in before the header, so none falls inside it, and the encoding comes last, because the
    // other edits work on single bytes.
    const unsigned choice = random();
    if (choice & 1) {
      text = insertLines(text, random, "\n", 1 + random() % 4);
      label += " empty lines";
    }
    if (choice & 2) {
      text = "* ngspice export\ntime v(a) v(b)\n" + text;
      label += " header";
    }
    if (choice & 4) {
      text += "\n";
      label += " trailing";
    }
    if (choice & 8) {
      text = eachLine(text, decimalCommas);
      label += " commas";
    }
    // True when bit 32 is set and bit 64 is not, a quarter of the draws. It excludes the UTF-8
    // mark: a choice of 48 gives UTF-16 without one.
    if ((choice & 96) == 32) {
      text = encoded(text, 2, (choice & 128) != 0, false);
      label += " utf-16";
    } else if (choice & 16) {
      text = "\xEF\xBB\xBF" + text;
      label += " mark";
    }
    if (choice == 0 || (choice & 31) == 0) continue;  // nothing to repair
    expectBothRenderingsUndo(text, cleanWav, directory, label);
  }
}

#endif
