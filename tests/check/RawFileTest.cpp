// quorlen-check on rawfiles: the simulators' own files in place, and small files written
// here from the format for the layouts and refusals they do not show.
#include <gtest/gtest.h>

#include <cmath>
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
#include "check/Step1Reading.h"
#include "check/Step2Recognition.h"
#include "e2e/RunBinary.h"

namespace {

// The directory comes from the build as a string literal. It may be relative, so the tests go
// through sharedFile() for a path instead of joining names to it themselves.
const std::string sharedFiles = QUORLEN_RAWFILES_DIR;

// Absolute with its drive, where the system has drives: the programs run in a temporary
// directory, which under Wine lies on another drive than the source tree.
std::string sharedFile(const std::string& name) {
  // A relative path is resolved here against the test process's own working directory. The
  // programs are started in a TempDirectory, where the same relative path would lead nowhere.
  return std::filesystem::absolute(std::filesystem::path(sharedFiles) / name).string();
}

// This has to be a macro, because GTEST_SKIP returns from the function it expands in, and from a
// helper function the test body would carry on. Only TRAN.raw is probed, so a directory that holds
// it but lacks another of the files makes tests fail, not skip.
#define SKIP_WITHOUT_SHARED_FILES()                     \
  if (!std::filesystem::exists(sharedFile("TRAN.raw"))) \
  GTEST_SKIP() << "the simulators' rawfiles are not in " << sharedFiles

// A point of a file, its values read by hand from the file's bytes (binary: the IEEE images
// of the time double and the value floats; ASCII: the decimals as printed).
struct KnownPoint {
  // A bare name within the shared directory, which sharedFile() turns into a path.
  const char* file;
  // Passed to --vectors as it stands. Some rows deliberately spell a name in another case than the
  // file does, such as v(OUT), since names are matched without regard to case.
  const char* vectors;
  std::size_t line;  // the export's line, counting from 0: the plot's point
  // The numbers are kept as text, so that the digits here are those read from the file. The test
  // turns them and the exported words into doubles with the same strtod.
  const char* time;
  const char* left;
  // Where a row names a single vector, the export still has two value columns with the same number
  // in both, so left and right are then equal.
  const char* right;
};

// The digits need not match the export's spelling: 1.50000000e-10 here and a shorter 1.5e-10 in
// the export are the same double. Values from 4-byte floats are written with the digits of the
// widened double, as in 0.10973525047302246, because the export is read back as doubles.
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

// Each row runs the program afresh and looks at one line of its export. The ASSERT checks end the
// whole test at the first row that fails, and the trace names that row.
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
    // Exact equality is intended. A decimal in shortest form reads back to the very double it was
    // made from, so a tolerance would only hide a wrong conversion.
    EXPECT_EQ(std::strtod(line[1].c_str(), nullptr), std::strtod(known.left, nullptr));
    EXPECT_EQ(std::strtod(line[2].c_str(), nullptr), std::strtod(known.right, nullptr));
  }
}

// Compares text where the test above compares numbers, which pins the spelling of the export:
// single blanks, a bare 0 for zero, and 1e-08 with a two-digit exponent. The time of the third
// line must also come out positive although it is stored with its sign bit set.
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

// Follows the samples through both programs: quorlen-check exports the rawfile as text, quorlen
// turns that text into a WAV file, and the WAV's sample bytes are compared with the rawfile's. A
// digit lost in the text between them would show as a changed float.
TEST(RawFileTest, ConverterStoresTheRawfilesFloatsBitForBit) {
  SKIP_WITHOUT_SHARED_FILES();
  TempDirectory directory;
  const RunResult exported = runRawCheck(
      {"--repair", "--vectors", "V(in),V(out)", sharedFile("tran_ltspice.bin.raw")}, directory);
  ASSERT_EQ(exported.exitStatus, 0) << exported.standardError;
  // The export is written into the directory the converter runs in, so that it can be given by its
  // bare name and export.wav is found beside it.
  directory.write("export.txt", exported.standardOutput);
  RunOptions options;
  options.directory = directory.path().string();
  const RunResult converted = runQuorlen({"export.txt", "1000"}, options);
  ASSERT_EQ(converted.exitStatus, 0) << converted.standardError;
  const std::string wav = readWholeFile(directory.file("export.wav"));
  // The rawfile's points: after the UTF-16LE "Binary:" line, an 8-byte time and five 4-byte
  // floats each, V(out) first and V(in) second.
  const std::string raw = readWholeFile(sharedFile("tran_ltspice.bin.raw"));
  // The marker is searched for in its UTF-16 form, newline included. Its 8 characters take 16
  // bytes, which is the 16 added below to reach the first point.
  const std::size_t binary = raw.find(utf16("Binary:\n"));
  ASSERT_NE(binary, std::string::npos);
  std::string expected;
  for (std::size_t point = 0; point < 21; ++point) {
    // A point takes 8 + 5 * 4 = 28 bytes, and the last 8 skips its time. For point 2 this gives
    // binary + 16 + 56 + 8 = binary + 80, so V(out) lies at bytes 80 to 83 after the marker's
    // start and V(in) at 84 to 87.
    const std::size_t at = binary + 16 + point * 28 + 8;
    // The two floats are swapped against their order in the file, because the export was asked for
    // V(in) first and the first vector becomes the left channel.
    expected += raw.substr(at + 4, 4);  // V(in), the left channel
    expected += raw.substr(at, 4);      // V(out)
  }
  const std::size_t data = wav.rfind("data");
  ASSERT_NE(data, std::string::npos);
  // The 8 skips the chunk's four-letter name and its 4-byte size. Everything to the end of the
  // file is compared, so the samples must be exactly 21 * 2 * 4 = 168 bytes with nothing after
  // them. EXPECT_TRUE keeps the raw bytes out of a failure message.
  EXPECT_TRUE(wav.substr(data + 8) == expected) << "the samples differ from the rawfile's floats";
}

TEST(RawFileTest, FastaccessFileEqualsItsPointByPointTwin) {
  SKIP_WITHOUT_SHARED_FILES();
  TempDirectory directory;
  // The three choices cover vectors in the file's order, a pair of currents, and a single vector.
  // With values stored variable by variable, each needs different offsets from those in the
  // point-by-point file.
  for (const char* vectors : {"V(out),V(in)", "I(Vin),I(C1)", "I(R1)"}) {
    SCOPED_TRACE(vectors);
    const RunResult fast = runRawCheck(
        {"--repair", "--vectors", vectors, sharedFile("tran_ltspice.fast.bin.raw")}, directory);
    const RunResult plain = runRawCheck(
        {"--repair", "--vectors", vectors, sharedFile("tran_ltspice.bin.raw")}, directory);
    ASSERT_EQ(fast.exitStatus, 0) << fast.standardError;
    // Without this count, two empty exports would pass as equal.
    EXPECT_EQ(wordLines(fast.standardOutput).size(), 21u);
    EXPECT_EQ(fast.standardOutput, plain.standardOutput);
  }
}

TEST(RawFileTest, SteppedFileListsItsRunsAndWritesTheOneChosen) {
  SKIP_WITHOUT_SHARED_FILES();
  TempDirectory directory;
  const std::string file = sharedFile("TRAN_-_STEP.raw");
  // With several runs in the file and none named, the repair refuses instead of picking one, and
  // leaves standard output empty so that no partial export can be mistaken for a result.
  const RunResult unnamed = runRawCheck({"--repair", "--vectors", "V(out)", file}, directory);
  EXPECT_EQ(unnamed.exitStatus, 2);
  EXPECT_EQ(unnamed.standardOutput, "");
  // Runs found by hand from the times: 45, 48, 13 and 14 points, each from 0 to 5 ms.
  EXPECT_NE(unnamed.standardError.find("4 runs"), std::string::npos) << unnamed.standardError;
  // The ranges count points from 1 and include both ends: 45 points end at 45, 48 more at 93, 13
  // more at 106 and 14 more at 120.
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
    // The first and last times show that the cut falls exactly between runs. One point too many at
    // either end would bring in a 0.005 or a 0 from the neighbouring run.
    EXPECT_EQ(lines.front()[0], "0");
    EXPECT_EQ(lines.back()[0], "0.005");
  }
  // One past the last run must be refused as well, not taken as the last one.
  EXPECT_EQ(
      runRawCheck({"--repair", "--vectors", "V(out)", "--run", "5", file}, directory).exitStatus,
      2);
}

// Without --repair the program only describes the file. Exit status 1 then means that it was read
// but does not play as it stands, while 2 is kept for files or requests that are refused.
TEST(RawFileTest, DescribesWhatSharedFilesHold) {
  SKIP_WITHOUT_SHARED_FILES();
  TempDirectory directory;
  const RunResult text = runRawCheck({sharedFile("TRAN_-_STEP.raw")}, directory);
  EXPECT_EQ(text.exitStatus, 1) << text.standardError;
  // No run was chosen, so the advised command names the last one, 4. The vectors in it are the
  // defaults, V(in) as left and V(out) as right.
  for (const char* part : {"Linear Technology Corporation LTspice", "120 points, in 4 runs",
                           "V(out) (voltage): peak 9.932621", "not uniform",
                           "--vectors 'V(in),V(out)' --run 4 --resample"}) {
    EXPECT_NE(text.standardOutput.find(part), std::string::npos) << part << "\n"
                                                                 << text.standardOutput;
  }
  const RunResult json = runRawCheck({"--json", sharedFile("tran_xyce.ascii.raw")}, directory);
  EXPECT_EQ(json.exitStatus, 1);
  // The JSON is searched as plain text so that this test also runs where the JSON library is
  // absent. The fragments therefore depend on the order of the keys and on there being no blanks
  // between them.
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
  // Arrays are compared element by element, so the order of the flags counts too.
  EXPECT_EQ(raw["flags"], nlohmann::json::parse(R"j(["real","forward","stepped"])j"));
  EXPECT_EQ(raw["variables"].size(), 6u);
  EXPECT_EQ(raw["variables"][3], nlohmann::json::parse(R"j({"name":"I(C1)","kind":"current"})j"));
  EXPECT_EQ(raw["points"], 120);
  ASSERT_EQ(raw["runs"].size(), 4u);
  // The array counts from 0 while --run counts from 1, so index 1 is the chosen run 2 with its 48
  // points. All four runs are listed even though one was chosen.
  EXPECT_EQ(raw["runs"][1],
            nlohmann::json::parse(R"j({"points":48,"startTime":0,"endTime":0.005})j"));
  EXPECT_EQ(raw["uniform"], false);
  EXPECT_EQ(raw["peaks"][0]["name"], "V(in)");
  EXPECT_EQ(raw["peaks"][0]["peak"], 10.0);
  EXPECT_EQ(raw["defaultVectors"], nlohmann::json::parse(R"j(["V(in)","V(out)"])j"));
  // The advised command must repeat the run and rate that were asked for, not the last run as it
  // would by default. The blank at the end makes sure that 44100 is the whole number and that an
  // argument follows it.
  EXPECT_NE(raw["command"].get<std::string>().find(
                "quorlen-check --repair --vectors 'V(in),V(out)' --run 2 --resample 44100 "),
            std::string::npos)
      << raw["command"];
}
#endif

TEST(RawFileTest, AcAnalysisIsRefused) {
  SKIP_WITHOUT_SHARED_FILES();
  TempDirectory directory;
  // The file is refused both when it is to be described and when it is to be repaired, with the
  // same message.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{sharedFile("AC.raw")},
        {"--repair", "--vectors", "V(out)", sharedFile("AC.raw")}}) {
    const RunResult result = runRawCheck(arguments, directory);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_NE(result.standardError.find("not a transient: it holds an AC analysis"),
              std::string::npos)
        << result.standardError;
    // One newline means that the refusal is a single line, without a second message or usage text
    // after it.
    EXPECT_EQ(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
  }
}

// --- Files written here ----------------------------------------------------------------------

TEST(RawFileTest, EveryLayoutOfTheSamePointsGivesTheSameExport) {
  TempDirectory directory;
  // The fixed seed gives the same points on every run, so a failure can be repeated.
  std::mt19937_64 random(27);
  // The lower bound is above zero, so that the times rise strictly. Times that stood still or fell
  // back could be taken for the start of another run.
  std::uniform_real_distribution<double> step(1e-9, 1e-4);
  std::uniform_real_distribution<double> value(-2.0, 2.0);
  constexpr std::size_t points = 1500;
  const std::vector<std::string> variables = {"time\ttime", "V(a)\tvoltage", "I(b)\tdevice_current",
                                              "V(c)\tvoltage"};
  std::vector<std::vector<double>> rows;
  double time = 0;
  for (std::size_t p = 0; p < points; ++p) {
    // Column 0 is the time, and the others follow the order of the variables above. The first row
    // is pushed before the time advances, so the file starts at 0.
    rows.push_back({time, value(random), value(random) * 1e-3, value(random)});
    time += step(random);
  }
  const auto shortest = [](double number) {
    char text[40];
    return std::string(text, std::to_chars(text, text + sizeof text, number).ptr);
  };
  // Builds the export expected for "v(C),i(B)": the time, then column 3, then column 2, with
  // column 1 left out. With floats set, each value passes through a float first, as storing it in
  // 4 bytes does, so 0.1 would be expected as 0.10000000149011612. Times stay doubles in every
  // layout.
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
    // Points 1, 4, 7 and so on get a negative time, yet the expected text has them positive, so
    // the reader must drop the sign. The variable-by-variable file marks points 2, 5, 8 instead.
    appendLittleDouble(byPoint, p % 3 == 1 ? -rows[p][0] : rows[p][0]);
    for (std::size_t v = 1; v < 4; ++v) appendLittleFloat(byPoint, static_cast<float>(rows[p][v]));
  }
  // This layout holds all 1500 times first, then all values of each variable in turn. A reader
  // that took it point by point would mix times with values.
  for (std::size_t p = 0; p < points; ++p)
    appendLittleDouble(byVariable, p % 3 == 2 ? -rows[p][0] : rows[p][0]);
  for (std::size_t v = 1; v < 4; ++v) {
    for (std::size_t p = 0; p < points; ++p)
      appendLittleFloat(byVariable, static_cast<float>(rows[p][v]));
  }
  // ngspice: doubles, and ASCII with every digit.
  const std::string doubles =
      rawHeader("Transient Analysis", "real", points, variables, true) + doubleRows(rows);
  // As a big-endian machine writes them.
  const std::string bigEndian =
      rawHeader("Transient Analysis", "real", points, variables, true) + doubleRows(rows, true);
  std::string ascii = rawHeader("Transient Analysis", "real", points, variables, false);
  for (std::size_t p = 0; p < points; ++p) {
    char line[200];
    // %.17e prints 18 significant digits, more than the 17 that any double needs to be read back
    // unchanged. That is why the ASCII file is held to the same exact text as the binary doubles.
    std::snprintf(line, sizeof line, " %zu\t%.17e\n\t%.17e\n\t%.17e\n\t%.17e\n\n", p, rows[p][0],
                  rows[p][1], rows[p][2], rows[p][3]);
    ascii += line;
  }
  for (const auto& [name, bytes, floats] : {std::tuple{"by point", byPoint, true},
                                            {"by variable", byVariable, true},
                                            {"doubles", doubles, false},
                                            {"big-endian doubles", bigEndian, false},
                                            {"ascii", ascii, false}}) {
    SCOPED_TRACE(name);
    const std::string file = directory.write("layout.raw", bytes);
    // The names differ in case from the header's V(c) and I(b), and their order is the reverse of
    // the file's.
    const RunResult result = runRawCheck({"--repair", "--vectors", "v(C),i(B)", file}, directory);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    // Only the first 300 characters are shown on failure, as the export has 1500 lines.
    EXPECT_TRUE(result.standardOutput == expected(floats)) << result.standardOutput.substr(0, 300);
  }
}

// A run is described only where the command it advises takes it.
TEST(RawFileTest, ARunThatIsNotThereIsRefusedAsTheRepairRefusesIt) {
  TempDirectory directory;
  const std::string file =
      directory.write("one.raw", rawHeader("Transient Analysis", "real", 2, threeVariables, true) +
                                     doubleRows({{0, 1, 2}, {1, 3, 4}}));
  // Describing and repairing must agree, or the description would advise a command that then
  // fails.
  for (const char* mode : {"--json", "--repair"}) {
    SCOPED_TRACE(mode);
    const RunResult result =
        runRawCheck({mode, "--vectors", "v(a)", "--run", "2", file}, directory);
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.standardError.find("there is no run 2: the plot holds 1"), std::string::npos)
        << result.standardError;
  }
}

// The header promises 4 points and the data hold one. With --json the refusal goes to standard
// output as an object, so that a caller reading the JSON gets the reason too, while the exit
// status is still 2.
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

// The fidelity is that of the points the export is made of: the run and the vectors chosen,
// or the last run and the default vectors. Two runs at 48 kHz: a 440 Hz sine in both
// vectors, and in the first run's v(b) a square wave, whose harmonics beyond 24 kHz
// folded back.
TEST(RawFileTest, FidelityIsThatOfTheRunAndTheVectorsChosen) {
  TempDirectory directory;
  constexpr int points = 4096;
  std::vector<std::vector<double>> rows;
  for (int run = 1; run <= 2; ++run) {
    for (int k = 0; k < points; ++k) {
      // The time starts again at 0 for the second run, which is what separates the two runs in the
      // data.
      const double t = k / 48000.0;
      const double sine = 0.5 * std::sin(2 * 3.141592653589793 * 440 * t);
      // At 48 kHz a 1000 Hz period is 48 points, switched by the sign of a sine without any
      // smoothing. The harmonics above 24 kHz have no place of their own at this rate and fold
      // back into the band.
      const double square = std::sin(2 * 3.141592653589793 * 1000 * t) < 0 ? -0.5 : 0.5;
      rows.push_back({t, sine, run == 1 ? square : sine});
    }
  }
  const std::string file = directory.write(
      "steps.raw",
      rawHeader("Transient Analysis", "real stepped", 2 * points, threeVariables, true) +
          doubleRows(rows));
  struct Case {
    std::vector<std::string> arguments;
    bool aliases;
  };
  // With no arguments the last run is judged, which is a sine in both vectors. The fourth row
  // picks only v(a) from the first run, so the square wave beside it must not count, and the last
  // row shows that it counts in either channel.
  const Case cases[] = {
      {{}, false},
      {{"--run", "1"}, true},
      {{"--run", "2"}, false},
      {{"--vectors", "v(a)", "--run", "1"}, false},
      {{"--vectors", "v(b),v(a)", "--run", "1"}, true},
  };
  for (const Case& c : cases) {
    // The mode goes in front and the file behind, which leaves each case's options whole between
    // them.
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "--json");
    arguments.push_back(file);
    const RunResult result = runRawCheck(arguments, directory);
    SCOPED_TRACE(result.standardOutput);
    EXPECT_EQ(result.exitStatus, 1) << result.standardError;
    const std::string problem = R"("kind":"fidelity","lines":[],"message":"aliases)";
    EXPECT_EQ(result.standardOutput.find(problem) != std::string::npos, c.aliases);
    // The estimate itself stands in the JSON, problem or not, on the same side of -60 dB.
    const std::string level = "\"fidelityDecibels\":";
    const std::size_t at = result.standardOutput.find(level);
    ASSERT_NE(at, std::string::npos);
    const double decibels = std::strtod(result.standardOutput.c_str() + at + level.size(), nullptr);
    // Ties the number to the verdict: the problem is reported exactly when the level reaches -60
    // dB. strtod stops at the first character that is no part of the number, so the rest of the
    // JSON does no harm.
    EXPECT_EQ(decibels >= -60.0, c.aliases) << decibels;
  }
}

#if QUORLEN_HAVE_JSON
// How many points the header promised stands in the JSON beside the points the data hold,
// refused or described; the complete points written of a file cut short are a note.
TEST(RawFileTest, JsonCountsThePointsTheHeaderGives) {
  TempDirectory directory;
  // The data hold these three points in every case, and only the count in the header changes.
  const std::string points3 = doubleRows({{0, 1, 2}, {0.5, 3, 4}, {1, 5, 6}});
  struct Case {
    const char* label;
    // A count of 0 stands for a header whose points were not counted, which the JSON gives as null
    // and not as 0.
    std::uint64_t count;  // the header's
    bool completePoints;
    const char* headerPoints;  // as JSON
    std::vector<std::string> notes;
  };
  const Case cases[] = {
      {"cut short, refused", 5, false, "5", {}},
      {"cut short, its complete points", 5, true, "5", {"points-cut-short"}},
      {"not counted, refused", 0, false, "null", {}},
      {"not counted, its complete points", 0, true, "null", {"points-not-counted"}},
      {"whole", 3, false, "3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = directory.write(
        "p.raw", rawHeader("Transient Analysis", "real", c.count, threeVariables, true) + points3);
    std::vector<std::string> arguments = {"--json", file};
    if (c.completePoints) arguments.insert(arguments.begin(), "--complete-points");
    const RunResult result = runRawCheck(arguments, directory);
    // A count that differs from the 3 points present is refused unless --complete-points allows
    // the points that are there.
    const bool refused = c.count != 3 && !c.completePoints;
    EXPECT_EQ(result.exitStatus, refused ? 2 : 1) << result.standardError;
    nlohmann::json object;
    ASSERT_NO_THROW(object = nlohmann::json::parse(result.standardOutput)) << result.standardOutput;
    // A refusal has no rawfile object, so its two counts stand at the top level of the JSON.
    const nlohmann::json& points = refused ? object : object["rawfile"];
    EXPECT_EQ(points["points"], 3);
    EXPECT_EQ(points["headerPoints"], nlohmann::json::parse(c.headerPoints));
    std::vector<std::string> notes;
    // If the JSON has no notes, the lookup yields null, which is iterated as empty, so such a case
    // expects an empty list.
    for (const nlohmann::json& note : object["notes"]) notes.push_back(note["kind"]);
    EXPECT_EQ(notes, c.notes);
  }
}

// The page lists the variables by the names --vectors takes, and the JSON it reads stays
// UTF-8 whatever the header's UTF-16 holds.
TEST(RawFileTest, JsonNamesEachVariableSoThatItCanBeChosen) {
  TempDirectory directory;
  // Two variables share a name on purpose, and the @ is a placeholder replaced below. The double
  // flag goes with the 8-byte values appended after the header.
  const std::string header = rawHeader(
      "Transient Analysis", "real double", 2,
      {"time\ttime", "v(out)\tvoltage", "v(out)\tvoltage", "v(@)\tvoltage"}, true, "LTspice");
  // A lone high surrogate in a name.
  std::string wide;
  // Each character becomes two bytes, low byte first. The bytes 3D D8 are the unit D83D, which
  // needs a low surrogate after it but is followed by the closing bracket. The length 2 is given
  // because the data after the header is appended as bytes, not widened.
  for (const char c : header) wide += c == '@' ? std::string("\x3D\xD8", 2) : std::string{c, '\0'};
  const std::string file =
      directory.write("dup.raw", wide + doubleRows({{0, 1, 2, 3}, {0.5, 4, 5, 6}}));
  const RunResult described = runRawCheck({"--json", file}, directory);
  EXPECT_EQ(described.exitStatus, 1) << described.standardError;
  const nlohmann::json object = nlohmann::json::parse(described.standardOutput);
  const nlohmann::json& variables = object["rawfile"]["variables"];
  ASSERT_EQ(variables.size(), 4u);
  EXPECT_EQ(variables[1], nlohmann::json::parse(R"j({"name":"v(out)","kind":"voltage"})j"));
  // The second variable of a name gets #2 so that it can be chosen, and "written" keeps the
  // header's own spelling. The first keeps its plain name and has no such entry.
  EXPECT_EQ(variables[2],
            nlohmann::json::parse(R"j({"name":"v(out)#2","kind":"voltage","written":"v(out)"})j"));
  // EF BF BD is the UTF-8 form of U+FFFD, the replacement character, which stands in for the
  // surrogate that UTF-8 cannot hold.
  EXPECT_EQ(variables[3]["name"], "v(\xEF\xBF\xBD)");
  EXPECT_EQ(object["rawfile"]["defaultVectors"],
            nlohmann::json::parse(R"j(["v(out)","v(out)#2"])j"));
  // The names the JSON gives are the ones --vectors takes.
  const RunResult chosen = runRawCheck(
      {"--repair", "--vectors", variables[2]["name"].get<std::string>() + ",v(out)", file},
      directory);
  EXPECT_EQ(chosen.exitStatus, 0) << chosen.standardError;
  // In the first row {0, 1, 2, 3} the second v(out) is 2 and the first is 1, so asking for the
  // second one first gives "0 2 1". Had both names led to the same column, the two values would be
  // equal.
  EXPECT_EQ(chosen.standardOutput, "0 2 1\n0.5 5 4\n");
}
#endif

TEST(RawFileTest, RecognisesRawfileHeadersOnly) {
  const std::string header =
      "Title: * C:\\a.asc\nDate: today\nPlotname: Transient Analysis\n"
      "Flags: real forward\nNo. Variables: 2\nNo. Points: 1\n";
  std::string wide;
  // The header is widened without a byte order mark, so UTF-16 must be recognised from the text
  // itself. The mark is tried separately below.
  for (const char c : header) wide += std::string{c, '\0'};
  EXPECT_TRUE(looksLikeRawFile(header));
  EXPECT_TRUE(looksLikeRawFile(wide));
  EXPECT_TRUE(looksLikeRawFile("\xFF\xFE" + wide));
  EXPECT_FALSE(looksLikeRawFile("Title: a text export's own header line\n0 0 0\n"));
  // By the first lines, whatever the title's length: the rest may lie beyond the first bytes.
  const std::string longTitle = "Title: " + std::string(5000, 'x') + "\nPlotname: x\n";
  // Cut to the part that is examined, the title may be all that is left, so a title that runs to
  // the end of the bytes must be accepted without a second line. The wide form reaches that limit
  // after half as many characters.
  EXPECT_TRUE(looksLikeRawFile(longTitle.substr(0, firstBytesExamined)));
  std::string longWide;
  for (const char c : longTitle) longWide += std::string{c, '\0'};
  EXPECT_TRUE(looksLikeRawFile(longWide.substr(0, firstBytesExamined)));
  EXPECT_TRUE(looksLikeRawFile("title: x\ndate: today\n"));
  // A Title line alone does not decide it: when a second line is visible, it must be a rawfile
  // header line too. The case of the keys does not matter, as the line before shows.
  EXPECT_FALSE(looksLikeRawFile("Title: x\nV(out) V(in)\n"));
  EXPECT_FALSE(looksLikeRawFile("0 0 0\n1e-5 0.1 0.2\n"));
  EXPECT_FALSE(looksLikeRawFile("time\tV(out)\n"));
  EXPECT_FALSE(looksLikeRawFile(""));
}

}  // namespace
