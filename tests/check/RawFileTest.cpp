// quorlen-check on rawfiles: the simulators' own files in place, and small files written
// here from the format for the layouts and refusals they do not show.
#include <gtest/gtest.h>
#if QUORLEN_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "check/RawFileHeader.h"
#include "check/RawFileSupport.h"
#include "check/Step2Recognition.h"
#include "e2e/RunBinary.h"

namespace {

const std::string sharedFiles = QUORLEN_RAWFILES_DIR;

// Absolute with its drive, where the system has drives: the programs run in a temporary
// directory, which under Wine lies on another drive than the source tree.
std::string sharedFile(const std::string& name) {
  return std::filesystem::absolute(std::filesystem::path(sharedFiles) / name).string();
}

#define SKIP_WITHOUT_SHARED_FILES()                     \
  if (!std::filesystem::exists(sharedFile("TRAN.raw"))) \
  GTEST_SKIP() << "the simulators' rawfiles are not in " << sharedFiles

// A point of a file, its values read by hand from the file's bytes (binary: the IEEE images
// of the time double and the value floats; ASCII: the decimals as printed).
struct KnownPoint {
  const char* file;
  const char* vectors;
  std::size_t line;  // the export's line, counting from 0: the plot's point
  const char* time;
  const char* left;
  const char* right;
};

const KnownPoint knownPoints[] = {
    // LTspice, UTF-16LE header; point 2's time is stored with its sign bit set.
    {"TRAN.raw", "V(out),V(in)", 1, "1e-08", "5.000105829822132e-06", "1"},
    {"TRAN.raw", "V(out),V(in)", 2, "0.00011624683250000006", "0.10973525047302246", "1"},
    {"TRAN.raw", "I(C1),I(Vin)", 22, "0.005", "6.737913736287737e-06", "-6.737913736287737e-06"},
    {"tran_ltspice.bin.raw", "V(out),V(in)", 2, "0.00011322831570901455", "0.1070498675107956",
     "1"},
    {"tran_ltspice.fast.bin.raw", "v(OUT),I(vin)", 20, "0.005", "0.9932621121406555",
     "-6.737913736287737e-06"},
    // ASCII: the printed decimals.
    {"tran_ltspice.ascii.raw", "V(out),V(in)", 1, "9.999999439624929e-11", "9.999997879250157e-10",
     "9.999999439624929e-03"},
    {"tran_ltspice.ascii.raw", "I(Vin),I(C1)", 500, "2.326056006418001e-03",
     "-9.768027648780449e-05", "9.768027648782152e-05"},
    {"tran_xyce.ascii.raw", "OUT,VIN#branch", 2, "1.50000000e-10", "1.74999981e-09",
     "-1.49999983e-05"},
    {"tran_xyce.ascii.raw", "out", 62, "5.00000000e-03", "9.93446044e-01", "9.93446044e-01"},
};

TEST(RawFileTest, SharedFilesGiveTheValuesTheirBytesHold) {
  SKIP_WITHOUT_SHARED_FILES();
  TempDirectory directory;
  for (const KnownPoint& known : knownPoints) {
    SCOPED_TRACE(std::string(known.file) + " " + known.vectors);
    const RunResult result =
        runRawCheck({"--repair", "--vectors", known.vectors, sharedFile(known.file)}, directory);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    const auto lines = wordLines(result.standardOutput);
    ASSERT_GT(lines.size(), known.line);
    const std::vector<std::string>& line = lines[known.line];
    ASSERT_EQ(line.size(), 3u);
    // The same doubles, compared as numbers read back by the C library.
    EXPECT_EQ(std::strtod(line[0].c_str(), nullptr), std::strtod(known.time, nullptr));
    EXPECT_EQ(std::strtod(line[1].c_str(), nullptr), std::strtod(known.left, nullptr));
    EXPECT_EQ(std::strtod(line[2].c_str(), nullptr), std::strtod(known.right, nullptr));
  }
}

TEST(RawFileTest, SharedFilesExportEveryPointInShortestForm) {
  SKIP_WITHOUT_SHARED_FILES();
  TempDirectory directory;
  const RunResult result =
      runRawCheck({"--repair", "--vectors", "V(out),V(in)", sharedFile("TRAN.raw")}, directory);
  ASSERT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(wordLines(result.standardOutput).size(), 23u);
  EXPECT_TRUE(result.standardOutput.starts_with(
      "0 0 0\n1e-08 5.000105829822132e-06 1\n0.00011624683250000006 0.10973525047302246 1\n"));
}

TEST(RawFileTest, ConverterStoresTheRawfilesFloatsBitForBit) {
  SKIP_WITHOUT_SHARED_FILES();
  TempDirectory directory;
  const RunResult exported = runRawCheck(
      {"--repair", "--vectors", "V(in),V(out)", sharedFile("tran_ltspice.bin.raw")}, directory);
  ASSERT_EQ(exported.exitStatus, 0) << exported.standardError;
  directory.write("export.txt", exported.standardOutput);
  RunOptions options;
  options.directory = directory.path().string();
  const RunResult converted = runQuorlen({"export.txt", "1000"}, options);
  ASSERT_EQ(converted.exitStatus, 0) << converted.standardError;
  const std::string wav = readWholeFile(directory.file("export.wav"));
  // The rawfile's points: after the UTF-16LE "Binary:" line, an 8-byte time and five 4-byte
  // floats each, V(out) first and V(in) second.
  const std::string raw = readWholeFile(sharedFile("tran_ltspice.bin.raw"));
  const std::size_t binary = raw.find(utf16("Binary:\n"));
  ASSERT_NE(binary, std::string::npos);
  std::string expected;
  for (std::size_t point = 0; point < 21; ++point) {
    const std::size_t at = binary + 16 + point * 28 + 8;
    expected += raw.substr(at + 4, 4);  // V(in), the left channel
    expected += raw.substr(at, 4);      // V(out)
  }
  const std::size_t data = wav.rfind("data");
  ASSERT_NE(data, std::string::npos);
  EXPECT_TRUE(wav.substr(data + 8) == expected) << "the samples differ from the rawfile's floats";
}

TEST(RawFileTest, FastaccessFileEqualsItsPointByPointTwin) {
  SKIP_WITHOUT_SHARED_FILES();
  TempDirectory directory;
  for (const char* vectors : {"V(out),V(in)", "I(Vin),I(C1)", "I(R1)"}) {
    SCOPED_TRACE(vectors);
    const RunResult fast = runRawCheck(
        {"--repair", "--vectors", vectors, sharedFile("tran_ltspice.fast.bin.raw")}, directory);
    const RunResult plain = runRawCheck(
        {"--repair", "--vectors", vectors, sharedFile("tran_ltspice.bin.raw")}, directory);
    ASSERT_EQ(fast.exitStatus, 0) << fast.standardError;
    EXPECT_EQ(wordLines(fast.standardOutput).size(), 21u);
    EXPECT_EQ(fast.standardOutput, plain.standardOutput);
  }
}

TEST(RawFileTest, SteppedFileListsItsRunsAndWritesTheOneChosen) {
  SKIP_WITHOUT_SHARED_FILES();
  TempDirectory directory;
  const std::string file = sharedFile("TRAN_-_STEP.raw");
  const RunResult unnamed = runRawCheck({"--repair", "--vectors", "V(out)", file}, directory);
  EXPECT_EQ(unnamed.exitStatus, 2);
  EXPECT_EQ(unnamed.standardOutput, "");
  // Runs found by hand from the times: 45, 48, 13 and 14 points, each from 0 to 5 ms.
  EXPECT_NE(unnamed.standardError.find("4 runs"), std::string::npos) << unnamed.standardError;
  EXPECT_NE(unnamed.standardError.find("run 1: points 1-45, 0 to 0.005 s; run 2: points 46-93, 0 "
                                       "to 0.005 s; run 3: points 94-106, 0 to 0.005 s; run 4: "
                                       "points 107-120, 0 to 0.005 s"),
            std::string::npos)
      << unnamed.standardError;
  for (const auto& [run, points] : {std::pair{"1", 45u}, {"2", 48u}, {"3", 13u}, {"4", 14u}}) {
    const RunResult chosen =
        runRawCheck({"--repair", "--vectors", "V(out),V(in)", "--run", run, file}, directory);
    ASSERT_EQ(chosen.exitStatus, 0) << chosen.standardError;
    const auto lines = wordLines(chosen.standardOutput);
    ASSERT_EQ(lines.size(), points) << "run " << run;
    EXPECT_EQ(lines.front()[0], "0");
    EXPECT_EQ(lines.back()[0], "0.005");
  }
  EXPECT_EQ(
      runRawCheck({"--repair", "--vectors", "V(out)", "--run", "5", file}, directory).exitStatus,
      2);
}

TEST(RawFileTest, DescribesWhatSharedFilesHold) {
  SKIP_WITHOUT_SHARED_FILES();
  TempDirectory directory;
  const RunResult text = runRawCheck({sharedFile("TRAN_-_STEP.raw")}, directory);
  EXPECT_EQ(text.exitStatus, 1) << text.standardError;
  for (const char* part : {"Linear Technology Corporation LTspice", "120 points, in 4 runs",
                           "V(out) (voltage): peak 9.932621", "not uniform",
                           "--vectors 'V(in),V(out)' --run 4 --resample"}) {
    EXPECT_NE(text.standardOutput.find(part), std::string::npos) << part << "\n"
                                                                 << text.standardOutput;
  }
  const RunResult json = runRawCheck({"--json", sharedFile("tran_xyce.ascii.raw")}, directory);
  EXPECT_EQ(json.exitStatus, 1);
  for (const char* part : {"\"recognised\":{\"kind\":\"rawfile\"", "\"plays\":false",
                           "\"not-a-text-export\"", "\"simulator\":null", "\"layout\":\"ascii\"",
                           "{\"name\":\"VIN#branch\",\"kind\":\"current\"}", "\"points\":63",
                           "\"defaultVectors\":[\"IN\",\"OUT\"]", "\"uniform\":false"}) {
    EXPECT_NE(json.standardOutput.find(part), std::string::npos) << part << "\n"
                                                                 << json.standardOutput;
  }
}

#if QUORLEN_HAVE_JSON
TEST(RawFileTest, JsonDescribesTheRunAndRateChosen) {
  SKIP_WITHOUT_SHARED_FILES();
  TempDirectory directory;
  const RunResult result = runRawCheck(
      {"--json", "--run", "2", "--resample", "44100", sharedFile("TRAN_-_STEP.raw")}, directory);
  EXPECT_EQ(result.exitStatus, 1) << result.standardError;
  const nlohmann::json object = nlohmann::json::parse(result.standardOutput);
  EXPECT_EQ(object["recognised"]["kind"], "rawfile");
  EXPECT_EQ(object["plays"], false);
  EXPECT_EQ(object["problems"][0]["kind"], "not-a-text-export");
  const nlohmann::json& raw = object["rawfile"];
  EXPECT_EQ(raw["simulator"], "Linear Technology Corporation LTspice");
  EXPECT_EQ(raw["plot"], "Transient Analysis");
  EXPECT_EQ(raw["plots"], 1);
  EXPECT_EQ(raw["plotIndex"], 1);
  EXPECT_EQ(raw["layout"], "binary");
  EXPECT_EQ(raw["flags"], nlohmann::json::parse(R"j(["real","forward","stepped"])j"));
  EXPECT_EQ(raw["variables"].size(), 6u);
  EXPECT_EQ(raw["variables"][3], nlohmann::json::parse(R"j({"name":"I(C1)","kind":"current"})j"));
  EXPECT_EQ(raw["points"], 120);
  ASSERT_EQ(raw["runs"].size(), 4u);
  EXPECT_EQ(raw["runs"][1],
            nlohmann::json::parse(R"j({"points":48,"startTime":0,"endTime":0.005})j"));
  EXPECT_EQ(raw["uniform"], false);
  EXPECT_EQ(raw["peaks"][0]["name"], "V(in)");
  EXPECT_EQ(raw["peaks"][0]["peak"], 10.0);
  EXPECT_EQ(raw["defaultVectors"], nlohmann::json::parse(R"j(["V(in)","V(out)"])j"));
  EXPECT_NE(raw["command"].get<std::string>().find(
                "quorlen-check --repair --vectors 'V(in),V(out)' --run 2 --resample 44100 "),
            std::string::npos)
      << raw["command"];
}
#endif

TEST(RawFileTest, AcAnalysisIsRefused) {
  SKIP_WITHOUT_SHARED_FILES();
  TempDirectory directory;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{sharedFile("AC.raw")},
        {"--repair", "--vectors", "V(out)", sharedFile("AC.raw")}}) {
    const RunResult result = runRawCheck(arguments, directory);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_NE(result.standardError.find("not a transient: it holds an AC analysis"),
              std::string::npos)
        << result.standardError;
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
  }
}

// --- Files written here ----------------------------------------------------------------------

const std::vector<std::string> threeVariables = {"time\ttime", "v(a)\tvoltage", "v(b)\tvoltage"};

struct WrittenCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> arguments;  // before the file's name
  int status;
  std::string output;     // expected exactly, for status 0
  std::string errorPart;  // expected in the one line on standard error
};

std::vector<WrittenCase> writtenCases() {
  const std::string transient = "Transient Analysis";
  const std::string points3 = doubleRows({{0, 0.25, -1}, {0.5, 0.125, 3}, {1, 1e-300, 0.1}});
  std::string ltspiceDouble =
      utf16(rawHeader(transient, "real forward double", 2, threeVariables, true, "LTspice XVII"));
  // LTspice's double flag: every value 8 bytes; the second time stored with its sign bit.
  ltspiceDouble += doubleRows({{0, 0.25, -1}, {-0.5, 0.125, 3}});
  std::string ltspiceFloats =
      rawHeader(transient, "real forward", 2, threeVariables, true, "LTspice XVII");
  appendLittleDouble(ltspiceFloats, 0);
  appendLittleFloat(ltspiceFloats, 0.1f);
  appendLittleFloat(ltspiceFloats, -2.5f);
  appendLittleDouble(ltspiceFloats, -1e-3);
  appendLittleFloat(ltspiceFloats, 1e-20f);
  appendLittleFloat(ltspiceFloats, 3.0f);
  const std::string asciiPoints =
      " 0\t0.000e+00\n\t1.5e-01\n\t-2.0e+00\n\n 1\t1.0e-03\n\t"
      "2.5e-01\n\t1.0e+00\n";
  const std::string opPlot =
      rawHeader("Operating Point", "real", 1, {"v(a)\tvoltage", "v(b)\tvoltage"}, false) +
      " 0\t1.0\n\t2.0\n";
  return {
      {"double flag, UTF-16LE",
       ltspiceDouble,
       {"--repair", "--vectors", "V(A),v(b)"},
       0,
       "0 0.25 -1\n0.5 0.125 3\n",
       ""},
      {"4-byte values widened",
       ltspiceFloats,
       {"--repair", "--vectors", "v(a),v(b)"},
       0,
       "0 0.10000000149011612 -2.5\n0.001 9.999999682655225e-21 3\n",
       ""},
      {"one vector for both",
       rawHeader(transient, "real", 3, threeVariables, true) + points3,
       {"--repair", "--vectors", "v(b)"},
       0,
       "0 -1 -1\n0.5 3 3\n1 0.1 0.1\n",
       ""},
      {"ASCII in UTF-16LE",
       utf16(rawHeader(transient, "real", 2, threeVariables, false) + asciiPoints),
       {"--repair", "--vectors", "v(a),v(b)"},
       0,
       "0 0.15 -2\n0.001 0.25 1\n",
       ""},
      {"the transient after an operating point",
       opPlot + rawHeader(transient, "real", 2, threeVariables, false) + asciiPoints,
       {"--repair", "--vectors", "v(b),v(a)"},
       0,
       "0 -2 0.15\n0.001 1 0.25\n",
       ""},
      {"the plot chosen is an operating point",
       opPlot + rawHeader(transient, "real", 2, threeVariables, false) + asciiPoints,
       {"--repair", "--plot", "1", "--vectors", "v(a)"},
       2,
       "",
       "not a transient: plot 1 is an operating point"},
      {"a noise analysis",
       rawHeader("Noise Spectral Density Curves", "real", 1,
                 {"frequency\tfrequency", "onoise\tnotype"}, false) +
           " 0\t1\n\t2\n",
       {},
       2,
       "",
       "not a transient: it holds a noise analysis"},
      {"a DC sweep",
       rawHeader("DC transfer characteristic", "real", 1, {"v-sweep\tvoltage", "v(a)\tvoltage"},
                 false) +
           " 0\t1\n\t2\n",
       {},
       2,
       "",
       "it holds a DC sweep"},
      {"complex data",
       rawHeader(transient, "complex", 1, threeVariables, true) + std::string(48, '\0'),
       {"--repair", "--vectors", "v(a)"},
       2,
       "",
       "its data are complex"},
      {"a vector not there",
       rawHeader(transient, "real", 3, threeVariables, true) + points3,
       {"--repair", "--vectors", "v(a),v(out)"},
       2,
       "",
       "no vector v(out) in plot 1; it holds v(a), v(b)"},
      {"no vectors named",
       rawHeader(transient, "real", 3, threeVariables, true) + points3,
       {"--repair"},
       2,
       "",
       "name the vectors to write with --vectors LEFT,RIGHT (or one for both): v(a), v(b)"},
      {"cut short",
       rawHeader(transient, "real", 5, threeVariables, true) + points3 + "\1\2\3",
       {"--repair", "--vectors", "v(a)"},
       2,
       "",
       "the data are shorter than the header says: 3 of the 5 points are complete"},
      {"cut short, the complete points asked for",
       rawHeader(transient, "real", 5, threeVariables, true) + points3 + "\1\2\3",
       {"--repair", "--vectors", "v(a)", "--complete-points"},
       0,
       "0 0.25 0.25\n0.5 0.125 0.125\n1 1e-300 1e-300\n",
       "the data end after 3 complete points of the 5 the header gives; the other 2 are dropped"},
      {"a count beyond any file",
       rawHeader(transient, "real", 100000000000000000, threeVariables, true) + points3,
       {"--repair", "--vectors", "v(a)"},
       2,
       "",
       "3 of the 100000000000000000 points are complete"},
      {"time standing still",
       rawHeader(transient, "real", 3, threeVariables, true) +
           doubleRows({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}),
       {"--repair", "--vectors", "v(a)"},
       2,
       "",
       "the time does not increase within the run: point 3"},
      {"time going back in a plot not stepped",
       rawHeader(transient, "real", 3, threeVariables, true) +
           doubleRows({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}),
       {},
       2,
       "",
       "the time does not increase within the run: point 3 has 0 s after 1 s"},
      {"no variables listed",
       "Title: x\nPlotname: Transient Analysis\nNo. Variables: 3\nNo. Points: 1\nBinary:\n",
       {},
       2,
       "",
       "the header cannot be read: it lists no Variables:"},
      {"a header cut short",
       "Title: x\nPlotname: Transient Analysis\nNo. Variables: 3\nNo. Points: "
       "1\nVariables:\n\t0\ttime\ttime\n",
       {},
       2,
       "",
       "the header cannot be read: it lists 1 of its 3 variables"},
      {"ASCII that is no number",
       rawHeader(transient, "real", 2, threeVariables, false) +
           " 0\t0\n\t1\n\t2\n 1\t1\n\tx\n\t3\n",
       {"--repair", "--vectors", "v(a)"},
       2,
       "",
       "point 2: the value of v(a) is not a number (x); the 1 point before it is whole"},
  };
}

TEST(RawFileTest, WrittenFilesGiveTheirValuesOrOneLineRefusals) {
  TempDirectory directory;
  for (const WrittenCase& item : writtenCases()) {
    SCOPED_TRACE(item.name);
    const std::string file = directory.write("case.raw", item.bytes);
    std::vector<std::string> arguments = item.arguments;
    arguments.push_back(file);
    const RunResult result = runRawCheck(arguments, directory);
    EXPECT_EQ(result.exitStatus, item.status) << result.standardError;
    EXPECT_EQ(result.standardOutput, item.status == 0 ? item.output : std::string());
    EXPECT_NE(result.standardError.find(item.errorPart), std::string::npos) << result.standardError;
    EXPECT_LE(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
  }
}

// The same random points in every layout: each gives exactly the lines written here from
// the stored values with std::to_chars.
TEST(RawFileTest, EveryLayoutOfTheSamePointsGivesTheSameExport) {
  TempDirectory directory;
  std::mt19937_64 random(27);
  std::uniform_real_distribution<double> step(1e-9, 1e-4);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  constexpr std::size_t points = 1500;
  const std::vector<std::string> variables = {"time\ttime", "V(a)\tvoltage", "I(b)\tdevice_current",
                                              "V(c)\tvoltage"};
  std::vector<std::vector<double>> rows;
  double time = 0;
  for (std::size_t p = 0; p < points; ++p) {
    rows.push_back({time, value(random), value(random) * 1e-3, value(random)});
    time += step(random);
  }
  const auto shortest = [](double number) {
    char text[40];
    return std::string(text, std::to_chars(text, text + sizeof text, number).ptr);
  };
  const auto expected = [&](bool floats) {
    std::string text;
    for (const auto& row : rows) {
      const auto stored = [&](double number) {
        return floats ? static_cast<double>(static_cast<float>(number)) : number;
      };
      text +=
          shortest(row[0]) + " " + shortest(stored(row[3])) + " " + shortest(stored(row[2])) + "\n";
    }
    return text;
  };
  // LTspice: UTF-16LE header, 4-byte values, times with the sign bit set on every third
  // point; point by point and variable by variable.
  const std::string ltspice = "LTspice XVII";
  std::string byPoint =
      utf16(rawHeader("Transient Analysis", "real forward", points, variables, true, ltspice));
  std::string byVariable = utf16(
      rawHeader("Transient Analysis", "real forward fastaccess", points, variables, true, ltspice));
  for (std::size_t p = 0; p < points; ++p) {
    appendLittleDouble(byPoint, p % 3 == 1 ? -rows[p][0] : rows[p][0]);
    for (std::size_t v = 1; v < 4; ++v) appendLittleFloat(byPoint, static_cast<float>(rows[p][v]));
  }
  for (std::size_t p = 0; p < points; ++p)
    appendLittleDouble(byVariable, p % 3 == 2 ? -rows[p][0] : rows[p][0]);
  for (std::size_t v = 1; v < 4; ++v) {
    for (std::size_t p = 0; p < points; ++p)
      appendLittleFloat(byVariable, static_cast<float>(rows[p][v]));
  }
  // ngspice: doubles, and ASCII with every digit.
  const std::string doubles =
      rawHeader("Transient Analysis", "real", points, variables, true) + doubleRows(rows);
  std::string ascii = rawHeader("Transient Analysis", "real", points, variables, false);
  for (std::size_t p = 0; p < points; ++p) {
    char line[200];
    std::snprintf(line, sizeof line, " %zu\t%.17e\n\t%.17e\n\t%.17e\n\t%.17e\n\n", p, rows[p][0],
                  rows[p][1], rows[p][2], rows[p][3]);
    ascii += line;
  }
  for (const auto& [name, bytes, floats] : {std::tuple{"by point", byPoint, true},
                                            {"by variable", byVariable, true},
                                            {"doubles", doubles, false},
                                            {"ascii", ascii, false}}) {
    SCOPED_TRACE(name);
    const std::string file = directory.write("layout.raw", bytes);
    const RunResult result = runRawCheck({"--repair", "--vectors", "v(C),i(B)", file}, directory);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    EXPECT_TRUE(result.standardOutput == expected(floats)) << result.standardOutput.substr(0, 300);
  }
}

TEST(RawFileTest, JsonGivesTheRefusalAsTheError) {
  TempDirectory directory;
  const std::string file = directory.write(
      "short.raw",
      rawHeader("Transient Analysis", "real", 4, threeVariables, true) + doubleRows({{0, 1, 2}}));
  const RunResult result = runRawCheck({"--json", file}, directory);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.standardOutput.find("\"readable\":false,\"error\":\"the data are shorter than "
                                       "the header says: 1 of the 4 points are complete"),
            std::string::npos)
      << result.standardOutput;
}

TEST(RawFileTest, RecognisesRawfileHeadersOnly) {
  const std::string header = "Title: * C:\\a.asc\nDate: today\nPlotname: Transient Analysis\n"
                             "Flags: real forward\nNo. Variables: 2\nNo. Points: 1\n";
  std::string wide;
  for (const char c : header) wide += std::string{c, '\0'};
  EXPECT_TRUE(looksLikeRawFile(header));
  EXPECT_TRUE(looksLikeRawFile(wide));
  EXPECT_TRUE(looksLikeRawFile("\xFF\xFE" + wide));
  EXPECT_FALSE(looksLikeRawFile("Title: a text export's own header line\n0 0 0\n"));
  EXPECT_FALSE(looksLikeRawFile("0 0 0\n1e-5 0.1 0.2\n"));
  EXPECT_FALSE(looksLikeRawFile("time\tV(out)\n"));
  EXPECT_FALSE(looksLikeRawFile(""));
}

}  // namespace
