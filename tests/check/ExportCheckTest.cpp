#include "check/CheckPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "check/Resample.h"
#include "check/Step7Report.h"
#include "platform/Platform.h"
#include "support/TempDirectory.h"

namespace {

struct ProblemCase {
  const char* label;
  std::string text;
  ProblemKind kind;
  std::vector<std::uint64_t> lines;
  const char* fixPart;  // the fix names this
};

// Steps of 1 ms with every value inside full scale, three values a line.
std::string cleanLines(int count, double start = 0.0) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "%.17g 0.25 -0.25\n", start + k / 1000.0);
    text += line;
  }
  return text;
}

const Problem* findProblem(const ExportCheck& check, ProblemKind kind) {
  const auto found = std::find_if(check.problems.begin(), check.problems.end(),
                                  [&](const Problem& problem) { return problem.kind == kind; });
  return found == check.problems.end() ? nullptr : &*found;
}

std::vector<ProblemCase> problemCases() {
  return {
      {"header line",
       "time v(l) v(r)\n" + cleanLines(4, 0.1),
       ProblemKind::headerLine,
       {1},
       "sed '1d' f.txt > f-repaired.txt"},
      {"empty line between the data",
       "0 0 0\n\n0.001 0 0\n0.002 0 0\n",
       ProblemKind::emptyLine,
       {2},
       "sed '2d' f.txt > f-repaired.txt"},
      {"trailing empty line",
       cleanLines(4) + "\n",
       ProblemKind::trailingEmptyLine,
       {5},
       "sed '5d' f.txt > f-repaired.txt"},
      {"trailing blank line with CR LF",
       "0 0 0\r\n0.001 0 0\r\n0.002 0 0\r\n  \r\n",
       ProblemKind::trailingEmptyLine,
       {4},
       "sed"},
      {"trailing text line",
       cleanLines(3) + "end of data\n",
       ProblemKind::headerLine,
       {4},
       "sed '4d' f.txt > f-repaired.txt"},
      {"plain wrdata",
       "0 0.1 0 0.2\n0.001 0.1 0.001 0.2\n0.002 0.1 0.002 0.2\n",
       ProblemKind::valuesPerLine,
       {1},
       "set wr_singlescale"},
      {"one channel",
       "0 0.1\n0.001 0.1\n0.002 0.1\n",
       ProblemKind::valuesPerLine,
       {1},
       "--resample 2000 f.txt > f-repaired.txt"},
      {"time goes backwards",
       "0 0 0\n0.001 0 0\n0.0005 0 0\n0.002 0 0\n",
       ProblemKind::timeGoesBackwards,
       {3},
       "sort -g f.txt > f-sorted.txt"},
      {"adaptive steps",
       "0 0 0\n1.1e-05 0 0\n2.2e-05 0 0\n8.8e-05 0 0\n9.9e-05 0 0\n",
       ProblemKind::nonUniformSteps,
       {4},
       "linearize"},
      {"not finite",
       "0 1e39 0\n0.001 0 -1e400\n0.002 0 0\n",
       ProblemKind::nonFiniteValues,
       {1, 2},
       "convergence"},
      {"a time stamp beyond a double's range",
       "0 0 0\n0.001 0 0\n1e400 0 0\n0.003 0 0\n",
       ProblemKind::nonFiniteValues,
       {3},
       "convergence"},
      // After line 2 the records no longer follow the lines: 1e39 lands in a time stamp,
      // which holds it, so no record is beyond range; the shift is what is wrong.
      {"a value missing shifts the records",
       "0 0 0\n0.001 0\n0.002 1e39 0\n0.003 0 0\n",
       ProblemKind::shiftedRecords,
       {2},
       "mend the line(s)"},
      {"many shifts are one problem",
       [] {
         std::string text;
         for (int k = 0; k < 40; ++k) {
           char line[64];
           const char* const values = k % 10 == 2 ? " 0" : k % 10 == 4 ? " 0 0 0" : " 0 0";
           std::snprintf(line, sizeof line, "%.17g%s\n", k / 1000.0, values);
           text += line;
         }
         return text;
       }(),
       ProblemKind::shiftedRecords,
       {3, 13, 23, 33},
       "mend the lines"},
      {"beyond full scale",
       "0 4.6 0\n0.001 -2 0\n0.002 0 0.5\n",
       ProblemKind::beyondFullScale,
       {},
       "let left = LEFT/5; let right = RIGHT/5"},
      {"rate beyond 32 bits",
       "0 0 0\n1e-12 0 0\n2e-12 0 0\n",
       ProblemKind::unplayableRate,
       {},
       "mend what the other problems name"},
      {"rate below 1 Hz",
       "0 0 0\n3 0 0\n6 0 0\n",
       ProblemKind::unplayableRate,
       {},
       "mend what the other problems name"},
      {"a repeated time stamp",
       "0 0 0\n0.00100 0 0\n0.00100 0 0\n0.00200 0 0\n0.00300 0 0\n",
       ProblemKind::repeatedTime,
       {3},
       "sed '3d' f.txt > f-repaired.txt"},
      {"lines in reverse order",
       "0.003 0 0\n0.002 0 0\n0.001 0 0\n0 0 0\n",
       ProblemKind::timeGoesBackwards,
       {2, 3, 4},
       "tac f.txt > f-sorted.txt"},
      {"time in milliseconds",
       "0 0 0\n0.020833333 0 0\n0.041666667 0 0\n0.0625 0 0\n",
       ProblemKind::timeUnit,
       {1},
       "awk 'NF { $1 = sprintf(\"%.8g\", $1 / 1000) } 1' f.txt > f-repaired.txt"},
      {"a sample index as time",
       "0 0 0\n1 0 0\n2 0 0\n3 0 0\n",
       ProblemKind::timeUnit,
       {1},
       "$1 / 48000"},
      // Time stamps that awk reads otherwise than the converter: the divisor the problem
      // names is the one its repair takes, and the repair is quorlen-check's own.
      {"a sample index in radix form",
       "&H0 0 0\n&H1 0 0\n&H2 0 0\n&H3 0 0\n",
       ProblemKind::timeUnit,
       {1},
       "(the repair takes 48000 Hz); the whole repair: quorlen-check --repair f.txt > "
       "f-repaired.txt"},
      {"milliseconds with D exponents",
       "0 0 0\n2.083333333D-02 0 0\n4.166666667D-02 0 0\n6.25D-02 0 0\n",
       ProblemKind::timeUnit,
       {1},
       "divide the time column by 1000 to make it seconds; the whole repair: quorlen-check "
       "--repair f.txt > f-repaired.txt"},
      {"a spreadsheet's semicolons and decimal commas",
       "t;a;b\n0;0,5;0,25\n0,001;0,5;0,25\n0,002;0,5;0,25\n",
       ProblemKind::semicolons,
       {1, 2, 3, 4},
       "sed '1d;s/;/ /g;s/,/./g' f.txt > f-repaired.txt"},
      {"quoted decimal commas",
       "\"0\",\"0,5\",\"0,25\"\n\"0,001\",\"0,5\",\"0,25\"\n\"0,002\",\"0,5\",\"0,25\"\n",
       ProblemKind::decimalCommas,
       {1, 2, 3},
       "sed 's/\\(^\\|[,;[:blank:]]\\)\"\\([^\",]*\\),\\([^\",]*\\)\"/\\1\\2.\\3/g' f.txt "
       "> f-repaired.txt"},
      {"thousands separators",
       "1,000.000 0.5 0.25\n1,000.001 0.5 0.25\n1,000.002 0.5 0.25\n",
       ProblemKind::thousandsSeparators,
       {1, 2, 3},
       "sed 's/,//g' f.txt > f-repaired.txt"},
      {"a field longer than the reader takes",
       "0 0 0\n0.001 0 0\n0.00" + std::string(70, '1') + " 0 0\n0.003 0 0\n0.004 0 0\n",
       ProblemKind::longField,
       {3},
       "fewer digits"},
      {"one record", "0 0 0\n", ProblemKind::oneRecord, {1}, "more than one"},
      {"no record", "", ProblemKind::noRecords, {}, "export the simulation's data into f.txt"},
  };
}

TEST(ExportCheckTest, NamesEachProblemWhereItStandsWithItsFix) {
  TempDirectory directory;
  for (const ProblemCase& testCase : problemCases()) {
    SCOPED_TRACE(testCase.label);
    const std::string path = directory.write("f.txt", testCase.text);
    // The fixes name the file as the user gave it.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(directory.path());
    const CheckResult result = checkExport("f.txt");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(result.readable) << result.error;
    const Problem* problem = findProblem(result.check, testCase.kind);
    ASSERT_NE(problem, nullptr) << checkReportText("f.txt", result);
    EXPECT_EQ(problem->lines, testCase.lines);
    EXPECT_NE(problem->fix.find(testCase.fixPart), std::string::npos) << problem->fix;
    EXPECT_FALSE(problem->message.empty());
  }
}

// A field holds a number when the converter reads one from it, if only from its first bytes;
// one that it reads none from, and stores as 0, is named, on every way the reader takes.
TEST(ExportCheckTest, AFieldHoldsANumberWhenTheConverterReadsOne) {
  const struct {
    const char* text;
    bool number;
  } cases[] = {
      // Without a fraction or exponent mark a field is read as an integer: "-INF" and "nan"
      // give no number there, "inf." and "0x1e" are read by the decimal conversion.
      {"inf.", true}, {"0x1e", true}, {"1.#IND", true}, {"&H1F", true},  {"1.5D2", true},
      {"+.5", true},  {"0abc", true}, {"5V", true},     {"-INF", false}, {"nan", false},
      {"abc", false}, {"-", false},   {".", false},     {"e5", false},   {"x0", false},
  };
  TempDirectory directory;
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.text);
    // Alone on a short export, and where the reader reads most records in place.
    const std::string value = testCase.text;
    for (const std::string& text :
         {"0 0 0\n0.001 " + value + " 0\n0.002 0 0\n",
          cleanLines(5000) + "5 " + value + " 0\n" + cleanLines(3, 5.001)}) {
      const CheckResult result = checkExport(directory.write("f.txt", text));
      ASSERT_TRUE(result.readable);
      EXPECT_EQ(findProblem(result.check, ProblemKind::fieldWithoutNumber) == nullptr,
                testCase.number)
          << checkReportText("f.txt", result);
    }
  }
}

// A time stamp that is no finite number is named as a value beyond range, and the steps and
// runs go on from the time before it: no restart, no time going backwards.
TEST(ExportCheckTest, ATimeStampThatIsNoNumberTakesNoPartInTheSteps) {
  TempDirectory directory;
  for (const char* time : {"1e400", "-1e400", "nan."}) {
    SCOPED_TRACE(time);
    const std::string text = cleanLines(3000) + time + " 0 0\n" + cleanLines(3000, 3.001);
    const CheckResult result = checkExport(directory.write("f.txt", text));
    ASSERT_TRUE(result.readable);
    const Problem* const nonFinite = findProblem(result.check, ProblemKind::nonFiniteValues);
    ASSERT_NE(nonFinite, nullptr) << checkReportText("f.txt", result);
    EXPECT_EQ(nonFinite->lines, std::vector<std::uint64_t>{3001});
    for (const ProblemKind kind :
         {ProblemKind::severalRuns, ProblemKind::timeGoesBackwards, ProblemKind::nonUniformSteps}) {
      EXPECT_EQ(findProblem(result.check, kind), nullptr) << checkReportText("f.txt", result);
    }
  }
}

TEST(ExportCheckTest, CleanExportsHaveNoProblem) {
  TempDirectory directory;
  // Nine significant digits jitter the steps by a few ppm: the rounding, not adaptive steps.
  std::string nineDigits;
  for (int k = 0; k < 2000; ++k) {
    char line[80];
    std::snprintf(line, sizeof line, " %.8e  %.8e  %.8e\n", k / 48000.0, 0.1, -0.1);
    nineDigits += line;
  }
  std::string tabsAndCommas;
  for (int k = 0; k < 100; ++k) {
    tabsAndCommas += std::to_string(k) + "e-3,\t0.5,\t-0.5\r\n";
  }
  std::string quoted;  // quotes around fields, and a comma kept inside one
  for (int k = 0; k < 100; ++k) {
    quoted += '"';
    quoted += std::to_string(k);
    quoted += "e-3\", \"0.5\",\"-0.5\"\n";
  }
  // Six significant digits from 10 s on: time stamps repeat where the digits cannot tell
  // the steps apart, which the rate does not feel.
  std::string sixDigits;
  for (int k = 0; k < 2000; ++k) {
    char line[80];
    std::snprintf(line, sizeof line, "%.6g %.6g %.6g\n", 10 + k / 48000.0, 0.1, -0.1);
    sixDigits += line;
  }
  for (const std::string& text : {cleanLines(480), nineDigits, tabsAndCommas, quoted, sixDigits}) {
    const CheckResult result = checkExport(directory.write("clean.txt", text));
    ASSERT_TRUE(result.readable);
    EXPECT_TRUE(result.check.problems.empty())
        << checkReportText("clean.txt", result) << text.substr(0, 200);
  }
}

// Values are converted where they lie in the reader's buffer, and from a copy on the lines
// that cross its end: every line counts the same either way.
TEST(ExportCheckTest, EveryLineOfALongExportCountsOnce) {
  TempDirectory directory;
  std::string text;
  const int lineCount = 12000;  // about 300 KB, so several lines cross a buffer's end
  for (int k = 0; k < lineCount; ++k) {
    char line[80];
    std::snprintf(line, sizeof line, "%.17g %s -0.25\n", k / 48000.0, k == 7777 ? "-1.75" : "1.5");
    text += line;
  }
  const CheckResult result = checkExport(directory.write("long.txt", text));
  ASSERT_TRUE(result.readable);
  EXPECT_EQ(result.check.dataLineCount, static_cast<std::uint64_t>(lineCount));
  EXPECT_EQ(result.check.left.beyondFullScale, static_cast<std::uint64_t>(lineCount));
  EXPECT_EQ(result.check.left.peak, 1.75);
  EXPECT_EQ(result.check.right.beyondFullScale, 0u);
  EXPECT_EQ(result.check.right.peak, 0.25);
}

TEST(ExportCheckTest, TheTrailingLineExplainsTheInfiniteRate) {
  TempDirectory directory;
  const CheckResult result = checkExport(directory.write("t.txt", cleanLines(10) + "\n"));
  EXPECT_EQ(result.check.reportFigures, " 11 samples, sr inf Hz, starttime 0");
  const Problem* rate = findProblem(result.check, ProblemKind::unplayableRate);
  ASSERT_NE(rate, nullptr);
  EXPECT_NE(rate->fix.find("after the data"), std::string::npos);
}

TEST(ExportCheckTest, NamesWithBlanksOrQuotesStayOneShellWord) {
  TempDirectory directory;
  std::filesystem::create_directory(directory.path() / "it's here");
  const std::string path = directory.write("it's here/-x.txt", "a b c\n" + cleanLines(3));
  const CheckResult result = checkExport(path);
  const Problem* header = findProblem(result.check, ProblemKind::headerLine);
  ASSERT_NE(header, nullptr);
  std::string quoted = path;
  const std::size_t quote = quoted.find('\'');
  quoted.replace(quote, 1, "'\\''");
  EXPECT_NE(header->fix.find("sed '1d' '" + quoted + "' > "), std::string::npos) << header->fix;
}

// A dot in a directory's name cuts the WAV file's name there, whatever separates the path's
// parts on the system.
TEST(ExportCheckTest, ADotInADirectoryNameIsNamedAsWhereTheWavGoes) {
  TempDirectory directory;
  std::filesystem::create_directory(directory.path() / "runs.v2");
  const std::filesystem::path path = directory.path() / "runs.v2" / "sig.txt";
  std::ofstream(path, std::ios::binary) << cleanLines(10);
  const CheckResult result = checkExport(path.string());
  const Problem* name = findProblem(result.check, ProblemKind::outputName);
  ASSERT_NE(name, nullptr) << checkReportText(path.string(), result);
  EXPECT_NE(name->message.find((directory.path() / "runs.wav").string()), std::string::npos)
      << name->message;
}

// The exports the README shows going wrong, each with the problem it names there.
TEST(ExportCheckTest, BundledWrongExportsShowTheirProblem) {
  const struct {
    const char* name;
    ProblemKind kind;
    const char* figures;
  } cases[] = {
      {"adaptive.txt", ProblemKind::nonUniformSteps, " 493 samples, sr 49200 Hz, starttime 0"},
      {"header.txt", ProblemKind::headerLine, " 481 samples, sr 4364.463 Hz, starttime 0"},
      {"wrdata.txt", ProblemKind::columnRoles, " 640 samples, sr-9791.139 Hz, starttime 0"},
      {"trailing.txt", ProblemKind::trailingEmptyLine, " 481 samples, sr inf Hz, starttime 0"},
      {"loud.txt", ProblemKind::beyondFullScale, " 480 samples, sr 48000 Hz, starttime 0"},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.name);
    const CheckResult result =
        checkExport(std::string(QUORLEN_SOURCE_DIR "/examples/wrong/") + testCase.name);
    ASSERT_TRUE(result.readable);
    EXPECT_EQ(result.check.reportFigures, testCase.figures);
    EXPECT_NE(findProblem(result.check, testCase.kind), nullptr);
  }
}

TEST(ExportCheckTest, ReportsAFileItCannotOpen) {
  const CheckResult result = checkExport("/nonexistent/sig.txt");
  EXPECT_FALSE(result.readable);
  EXPECT_EQ(result.error, "cannot open it");
}

}  // namespace

namespace {

// A line of a moving signal, so that no channel sits on a level: time k ms.
// The left channel may sit on a level, and the right one swing by another amplitude.
std::string signalLine(int k, double start = 0.0, double leftLevel = 0.0,
                       double rightAmplitude = 0.25) {
  char line[96];
  std::snprintf(line, sizeof line, "%.9e %.6e %.6e\n", start + k / 1000.0,
                leftLevel + 0.5 * std::sin(k / 7.0), rightAmplitude * std::cos(k / 5.0));
  return line;
}

std::vector<std::string> signalLines(int count, double start = 0.0) {
  std::vector<std::string> lines;
  for (int k = 0; k < count; ++k) lines.push_back(signalLine(k, start));
  return lines;
}

// The lines of a run whose steps vary by up to 30 % around a 48 kHz sample period, as a
// simulator's adaptive steps do.
std::vector<std::string> adaptiveLines(int count) {
  std::vector<std::string> lines;
  double time = 0.0;
  for (int k = 0; k < count; ++k) {
    char line[96];
    std::snprintf(line, sizeof line, "%.9e %.6e %.6e\n", time, 0.5 * std::sin(k / 7.0),
                  0.25 * std::cos(k / 5.0));
    lines.push_back(line);
    time += (1 + 0.3 * std::sin(k * 1.7)) / 48000;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line;
  return text;
}

// The line without its line end, with more text after its values.
std::string withExtra(const std::string& line, const std::string& extra) {
  return line.substr(0, line.size() - 1) + extra + "\n";
}

// The first `count` values of the line.
std::string firstValues(const std::string& line, int count) {
  std::istringstream values(line);
  std::string kept;
  std::string value;
  for (int i = 0; i < count && values >> value; ++i) kept += (i == 0 ? "" : " ") + value;
  return kept + "\n";
}

std::string utf16(const std::string& ascii) {
  std::string wide = "\xFF\xFE";
  for (const char c : ascii) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

struct DiagnosisCase {
  const char* label;
  std::string name;
  std::string text;
  ProblemKind kind;
  std::vector<std::uint64_t> lines;
  const char* fixPart;
  // The file to check once the command ran, when it writes a new one.
  std::string repaired;
};

std::vector<DiagnosisCase> diagnosisCases() {
  std::vector<DiagnosisCase> cases;
  std::vector<std::string> lines = signalLines(12);
  lines[4] = withExtra(lines[4], " 0.1");
  cases.push_back({"a value too many",
                   "f.txt",
                   joined(lines),
                   ProblemKind::shiftedRecords,
                   {5},
                   "sed '5d' f.txt > f-repaired.txt",
                   "f-repaired.txt"});
  lines = signalLines(12);
  lines[4] = firstValues(lines[4], 2);
  lines[8] = withExtra(lines[8], " 0.1");
  cases.push_back({"a value missing, then one too many",
                   "f.txt",
                   joined(lines),
                   ProblemKind::shiftedRecords,
                   {5, 9},
                   "sed '5d;9d' f.txt > f-repaired.txt",
                   "f-repaired.txt"});
  lines = signalLines(12);
  lines[2] = "0.002 nan 0.1\n";
  lines[6] = "0.006 0.1 -inf\n";
  cases.push_back({"words in value fields",
                   "f.txt",
                   joined(lines),
                   ProblemKind::fieldWithoutNumber,
                   {3, 7},
                   "sed '3d;7d' f.txt > f-repaired.txt",
                   "f-repaired.txt"});
  cases.push_back({"two runs",
                   "f.txt",
                   joined(signalLines(7)) + joined(signalLines(7)),
                   ProblemKind::severalRuns,
                   {8},
                   "sed '1,7d' f.txt > f-repaired.txt",
                   "f-repaired.txt"});
  // The run kept has the steps of all runs, and is resampled too.
  cases.push_back({"two runs of adaptive steps",
                   "f.txt",
                   joined(adaptiveLines(40)) + joined(adaptiveLines(40)),
                   ProblemKind::severalRuns,
                   {41},
                   "the whole repair: quorlen-check --repair --run 2 --resample ",
                   "f-repaired.txt"});
  const std::string step = "Step Information: Vin=1 (Run: 1/2)\n";
  cases.push_back({"step information lines",
                   "f.txt",
                   step + joined(signalLines(6)) + step + joined(signalLines(6)),
                   ProblemKind::severalRuns,
                   {9},
                   "sed '1,8d' f.txt > f-repaired.txt",
                   "f-repaired.txt"});
  // One channel against a sample index or milliseconds: made seconds, then resampled.
  std::string index;
  std::string milliseconds;
  for (int k = 0; k < 200; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "%d %.6f\n", k, 0.5 * std::sin(k / 3.0));
    index += line;
    std::snprintf(line, sizeof line, "%.9g %.6f\n", k / 48.0, 0.5 * std::sin(k / 3.0));
    milliseconds += line;
  }
  for (const auto& [label, text] : {std::pair{"one channel against a sample index", index},
                                    std::pair{"one channel against milliseconds", milliseconds}}) {
    cases.push_back({label,
                     "f.txt",
                     text,
                     ProblemKind::valuesPerLine,
                     {1},
                     "quorlen-check --repair --resample 48000 f.txt > f-repaired.txt",
                     "f-repaired.txt"});
  }
  // A printed table's rules are longer than a field can be; they go with their lines.
  const std::string rule = std::string(80, '-') + "\n";
  cases.push_back({"a printed table's header and rules",
                   "f.txt",
                   rule + "Index time left right\n" + rule + joined(signalLines(12)),
                   ProblemKind::headerLine,
                   {1, 2, 3},
                   "sed '1,3d' f.txt > f-repaired.txt",
                   "f-repaired.txt"});
  cases.push_back({"byte-order mark",
                   "f.txt",
                   "\xEF\xBB\xBF" + joined(signalLines(12, 0.001)),
                   ProblemKind::byteOrderMark,
                   {1},
                   "sed '1s/^\\xEF\\xBB\\xBF//' f.txt > f-repaired.txt",
                   "f-repaired.txt"});
  std::string commas = joined(signalLines(12));
  std::replace(commas.begin(), commas.end(), '.', ',');
  cases.push_back({"decimal commas",
                   "f.txt",
                   commas,
                   ProblemKind::decimalCommas,
                   {1, 2, 3, 4, 5},
                   "sed 's/,/./g' f.txt > f-repaired.txt",
                   "f-repaired.txt"});
  cases.push_back(
      {"UTF-16",
       "f.txt",
       utf16(joined(signalLines(12))),
       ProblemKind::wideText,
       {1},
       "iconv -f UTF-16LE -t UTF-8 f.txt | sed '1s/^\\xEF\\xBB\\xBF//' > f-repaired.txt",
       "f-repaired.txt"});
  std::string crcrlf;
  for (const std::string& line : signalLines(12))
    crcrlf += line.substr(0, line.size() - 1) + "\r\r\n";
  // In text mode CR CR LF is one line end (a test of its own).
  if (!systemHasTextMode) {
    cases.push_back({"CR CR LF",
                     "f.txt",
                     crcrlf,
                     ProblemKind::carriageReturnTwice,
                     {1, 3, 5, 7, 9},
                     "sed 's/\\r*$//' f.txt > f-repaired.txt",
                     "f-repaired.txt"});
  }
  lines = signalLines(201);
  lines.erase(lines.begin() + 99);
  cases.push_back({"one step missing",
                   "f.txt",
                   joined(lines),
                   ProblemKind::stepGaps,
                   {100},
                   "--resample 1000 f.txt > f-repaired.txt",
                   "f-repaired.txt"});
  cases.push_back({"a name with a blank",
                   "my file.txt",
                   joined(signalLines(12)),
                   ProblemKind::outputName,
                   {},
                   "mv 'my file.txt' my_file.txt",
                   "my_file.txt"});
  std::string biased;
  std::string loudRight;
  for (int k = 0; k < 100; ++k) {
    biased += signalLine(k, 0.0, 4.8);
    loudRight += signalLine(k, 0.0, 0.0, 3.0);
  }
  cases.push_back({"a biased stage",
                   "f.txt",
                   biased,
                   ProblemKind::dcOffset,
                   {},
                   "let left = LEFT - mean(LEFT)",
                   ""});
  cases.push_back({"only the right channel loud",
                   "f.txt",
                   loudRight,
                   ProblemKind::beyondFullScale,
                   {},
                   "let left = LEFT/3; let right = RIGHT/3",
                   ""});
  return cases;
}

#ifndef _WIN32
// The directory whose quorlen-check a fix's command runs: the built program's own, or, where
// the tests run under an emulator, one holding a script that runs it through the emulator.
std::string checkerDirectory() {
  const std::filesystem::path checker = QUORLEN_CHECK_BINARY;
  const std::string emulator = QUORLEN_EMULATOR_COMMAND;
  if (emulator.empty()) return checker.parent_path().string();
  static TempDirectory wrapperDirectory;
  const std::string wrapper = "#!/bin/sh\nexec '" + emulator + "' -L '" + QUORLEN_EMULATOR_SYSROOT +
                              "' '" + checker.string() + "' \"$@\"\n";
  wrapperDirectory.write("quorlen-check", wrapper);
  std::filesystem::permissions(wrapperDirectory.path() / "quorlen-check",
                               std::filesystem::perms::owner_all);
  return wrapperDirectory.path().string();
}
#endif

}  // namespace

// Each diagnosis names its lines, and its command, run in the file's directory, mends it.
TEST(ExportCheckTest, EachDiagnosisNamesItsLinesAndItsCommandMendsIt) {
  for (const DiagnosisCase& testCase : diagnosisCases()) {
    SCOPED_TRACE(testCase.label);
    TempDirectory directory;
    directory.write(testCase.name, testCase.text);
    // The fixes name the file as the user gave it.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(directory.path());
    const CheckResult result = checkExport(testCase.name);
    std::filesystem::current_path(previous);
    ASSERT_TRUE(result.readable) << result.error;
    const Problem* problem = findProblem(result.check, testCase.kind);
    ASSERT_NE(problem, nullptr) << checkReportText(testCase.name, result);
    EXPECT_EQ(problem->lines, testCase.lines) << problem->message;
    EXPECT_NE(problem->fix.find(testCase.fixPart), std::string::npos) << problem->fix;
#ifndef _WIN32
    if (problem->command.empty()) continue;
    const std::string shell = "cd '" + directory.path().string() + "' && PATH='" +
                              checkerDirectory() + "':\"$PATH\" && " + problem->command;
    ASSERT_EQ(std::system(shell.c_str()), 0) << problem->command;
    const std::string checked =
        directory.file(testCase.repaired.empty() ? testCase.name : testCase.repaired);
    const CheckResult after = checkExport(checked);
    ASSERT_TRUE(after.readable) << problem->command;
    EXPECT_EQ(findProblem(after.check, testCase.kind), nullptr) << problem->command << "\n"
                                                                << checkReportText(checked, after);
#endif
  }
}

// A value wrapped onto the next line leaves the records as they were: a note, no problem.
TEST(ExportCheckTest, AValueWrappedOntoTheNextLineIsHarmless) {
  TempDirectory directory;
  std::vector<std::string> lines = signalLines(12);
  const std::string wrapped = firstValues(lines[5], 2);
  std::istringstream values(lines[5]);
  std::string value;
  for (int i = 0; i < 3; ++i) values >> value;
  lines[5] = wrapped + value + "\n";
  const CheckResult result = checkExport(directory.write("w.txt", joined(lines)));
  ASSERT_TRUE(result.readable);
  EXPECT_TRUE(result.check.problems.empty()) << checkReportText("w.txt", result);
  ASSERT_EQ(result.check.notes.size(), 1u);
  EXPECT_EQ(result.check.notes[0].kind, ProblemKind::wrappedValues);
  EXPECT_EQ(result.check.notes[0].lines, (std::vector<std::uint64_t>{6, 7}));
}

// A 0x1A byte ends the data in text mode, while the bytes from it on still count as input:
// where the reading has not reached the end there, the converter reads one record more, or
// the rest of one, from nothing. Judged through the text-mode reading on every system; the
// command, run as given, leaves the data the byte ended.
TEST(ExportCheckTest, ACtrlZWithBytesAfterItIsNamedWithItsLine) {
  const std::string data = cleanLines(40);
  const std::string cut = "head -c " + std::to_string(data.size()) + " f.txt";
  const struct {
    const char* label;
    std::string text;
    std::int32_t records;  // the converter's, in text mode
    std::uint64_t line;    // where the byte stands; 0: no problem
    std::string command;   // its head: the offset or the byte's removal
  } cases[] = {
      {"a line after the byte", data + "\x1A" + "1 1 1\n", 41, 41, cut},
      {"a line end after the byte", data + "\x1A\r\n", 41, 41, cut},
      {"the byte is the file's last", data + "\x1A", 41, 41, cut},
      {"the byte first", "\x1A" + data, 1, 1, "head -c 0 f.txt"},
      {"the byte inside a record", data.substr(0, data.size() - 6) + "\x1A" + "-0.25\n", 40, 40,
       "tr -d '\\032' < f.txt"},
      // The data end with the last line's value: the input has ended.
      {"the byte closes the last line", data.substr(0, data.size() - 1) + "\x1A\n", 40, 0, ""},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.label);
    TempDirectory directory;
    directory.write("f.txt", testCase.text);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(directory.path());
    const CheckResult result = checkExport("f.txt", true);
    std::filesystem::current_path(previous);
    ASSERT_TRUE(result.readable) << result.error;
    EXPECT_EQ(result.check.recordCount, testCase.records);
    const Problem* problem = findProblem(result.check, ProblemKind::endMark);
    if (testCase.line == 0) {
      EXPECT_TRUE(result.check.problems.empty()) << checkReportText("f.txt", result);
      continue;
    }
    ASSERT_NE(problem, nullptr) << checkReportText("f.txt", result);
    EXPECT_EQ(problem->lines, std::vector<std::uint64_t>{testCase.line});
    EXPECT_EQ(problem->command.rfind(testCase.command, 0), 0u) << problem->command;
    if (testCase.records != 41) continue;  // the data before the byte are not the export
#ifndef _WIN32
    ASSERT_EQ(
        std::system(("cd '" + directory.path().string() + "' && " + problem->command).c_str()), 0);
    const CheckResult after = checkExport(directory.file("f.txt"), true);
    ASSERT_TRUE(after.readable);
    EXPECT_EQ(after.check.recordCount, 40);
    EXPECT_TRUE(after.check.problems.empty()) << checkReportText("f.txt", after);
#endif
  }
}

namespace {

// A sine of `frequency` on steps of about `step`, jittered by up to 1 % (the last cut to end
// at 0.2 s), or uniform, with a tone of `alias` at 23.1 kHz; 0.2 s.
std::string sineLines(double step, bool jittered, double frequency = 1000, double alias = 0) {
  std::string text;
  std::uint64_t seed = 12345;
  double t = 0;
  for (int k = 0; t <= 0.2; ++k) {
    const double value = 0.8 * std::sin(2 * 3.141592653589793 * frequency * t) +
                         alias * std::sin(2 * 3.141592653589793 * 23100 * t);
    char line[96];
    std::snprintf(line, sizeof line, "%.17g %.9g %.9g\n", t, value, -value);
    text += line;
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    const double share = jittered ? 0.99 + 0.02 * static_cast<double>(seed >> 11) * 0x1p-53 : 1.0;
    const double next = jittered ? t + step * share : (k + 1) * step;
    t = jittered && t < 0.2 && next > 0.2 ? 0.2 : next;
  }
  return text;
}

// The lines as plain wrdata writes them: t a t b.
std::string tatb(const std::string& lines) {
  std::string text;
  std::istringstream in(lines);
  for (std::string t, a, b; in >> t >> a >> b;) text += t + " " + a + " " + t + " " + b + "\n";
  return text;
}

// The levels below follow from the signals: a straight line between points h apart on a
// sine is off by (h w)^4 / 120 of its energy (-55.0 dB at 1/44100 for 979.6 Hz), which
// each halving of the step cuts by 12 dB; a tone just below the Nyquist frequency is spread at
// its density over the audible band: 0.01 beside 0.8 is (1/80)^2 * 2048 / 136 * 20 / 24,
// -27.1 dB.
TEST(ExportCheckTest, FidelityProblemNamesTheLevelAndTheStepThatReachesMinus80Decibels) {
  TempDirectory directory;
  const struct {
    const char* label;
    std::string text;
    const char* messageStart;
    std::vector<const char*> fixParts;
    double aliasRate;  // the rate whose aliases it names
  } cases[] = {
      {"coarse adaptive steps",
       sineLines(1 / 44100.0, true, 979.6),
       "about -55 dB from the circuit: the time steps are coarse",
       {"TMAX = 2.8345u (tstep / 8)", "(about -91 dB by this estimate)",
        "ngspice: tran 22.67573696145125u 0.2 0 2.8345u;",
        "LTspice: .tran 0 0.2 0 2.8345u with .options plotwinsize=0",
        "then quorlen-check --resample 44100 f.txt > f-resampled.txt"},
       0},
      // Lines that shift the records or mixed columns hide the points until the plan mends
      // them: estimated as the plan leaves them, with the repair in the advice.
      {"coarse adaptive steps as plain wrdata's t a t b",
       tatb(sineLines(1 / 44100.0, true, 979.6)),
       "about -55 dB from the circuit: the time steps are coarse",
       {"TMAX = 2.8345u (tstep / 8)",
        "then quorlen-check --repair --resample 44100 f.txt > f-repaired.txt"},
       0},
      {"coarse adaptive steps and a trailing empty line",
       sineLines(1 / 44100.0, true, 979.6) + "\n",
       "about -55 dB from the circuit: the time steps are coarse",
       {"TMAX = 2.8345u (tstep / 8)",
        "then quorlen-check --repair --resample 44100 f.txt > f-repaired.txt"},
       0},
      {"two runs of coarse adaptive steps after their step information",
       "Step Information: R=1k (Run: 1/2)\n" + sineLines(1 / 44100.0, true, 979.6) +
           "Step Information: R=2k (Run: 2/2)\n" + sineLines(1 / 44100.0, true, 979.6),
       "about -55 dB from the circuit: the time steps are coarse",
       {"TMAX = 2.8345u (tstep / 8)",
        "then quorlen-check --repair --run 2 --resample 44100 f.txt > f-repaired.txt"},
       0},
      {"aliases in a uniform export",
       sineLines(1 / 48000.0, false, 1000, 0.01),
       "aliases about -27 dB below the signal: the band just below half the rate (24000 Hz)",
       {"ngspice: tran 20.83333333333333u ", "then quorlen-check --resample 48000 f.txt"},
       48000},
  };
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(directory.path());
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.label);
    directory.write("f.txt", testCase.text);
    const CheckResult result = checkExport("f.txt");
    ASSERT_TRUE(result.readable);
    const Problem* problem = findProblem(result.check, ProblemKind::fidelity);
    ASSERT_NE(problem, nullptr) << checkReportText("f.txt", result);
    EXPECT_TRUE(problem->message.starts_with(testCase.messageStart)) << problem->message;
    EXPECT_TRUE(problem->lines.empty());
    EXPECT_EQ(result.check.aliasRate, testCase.aliasRate);
    for (const char* part : testCase.fixParts)
      EXPECT_NE(problem->fix.find(part), std::string::npos) << part << "\n" << problem->fix;
    // A repair leaves it: no resampling undoes what the simulation lacks, and the plan for
    // the rest (the uneven steps' resampling) is verified all the same.
    const RepairPlan& plan = checkExportFor("f.txt", CheckRequest{}).check.plan;
    EXPECT_TRUE(plan.empty() || plan.verified) << plan.refusal;
  }
  std::filesystem::current_path(previous);
}

// What the check's own resampling writes of a circuit switched on at its first point (a
// source stepping within picoseconds, the output charging after it) holds no aliases: its
// first block begins halfway up the step, which the window must not make broadband.
TEST(ExportCheckTest, TheResampledExportOfAStepAtTheFirstPointHasNoFidelityProblem) {
  TempDirectory directory;
  std::string text = "0 0 0\n";
  char line[96];
  for (double t = 8e-12; t <= 0.005; t += t < 1e-6 ? t * 4 : 4.9e-6) {
    std::snprintf(line, sizeof line, "%.17g %.9g 1\n", t, 1 - std::exp(-t / 2e-4));
    text += line;
  }
  const std::string adaptive = directory.write("adaptive.txt", text);
  std::string resampled;
  std::string error;
  ASSERT_TRUE(resampleExport(
      adaptive, 204800,
      [&](ByteView bytes) {
        resampled += bytes;
        return true;
      },
      error))
      << error;
  const CheckResult result = checkExport(directory.write("resampled.txt", resampled));
  ASSERT_TRUE(result.readable);
  EXPECT_EQ(findProblem(result.check, ProblemKind::fidelity), nullptr)
      << checkReportText("resampled.txt", result);
}

// Fine steps, a band-limited uniform export and the bundled sine have no such problem.
TEST(ExportCheckTest, CleanExportsHaveNoFidelityProblem) {
  TempDirectory directory;
  for (const std::string& text :
       {sineLines(1 / 400000.0, true), sineLines(1 / 48000.0, false),
        readWholeFile(std::string(QUORLEN_SOURCE_DIR "/examples/sine440.txt"))}) {
    const CheckResult result = checkExport(directory.write("clean.txt", text));
    ASSERT_TRUE(result.readable);
    EXPECT_EQ(findProblem(result.check, ProblemKind::fidelity), nullptr)
        << checkReportText("clean.txt", result);
    EXPECT_EQ(result.check.aliasRate, 0);
  }
}

}  // namespace
