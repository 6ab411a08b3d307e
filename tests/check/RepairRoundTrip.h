// What the tests of the check's repairs share: the programs run in a directory, an
// ngspice-like export, and the test that a plan's shell command and --repair give the same
// bytes, which the converter makes the clean twin's WAV of.
#pragma once

#include <gtest/gtest.h>
#if QUORLEN_HAVE_JSON
#include <nlohmann/json.hpp>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/FaultSupport.h"
#include "e2e/RunBinary.h"
#include "support/TempDirectory.h"

namespace {

[[maybe_unused]] RunResult runCheck(const std::vector<std::string>& arguments,
                                    const TempDirectory& directory) {
  return finishQuorlen(
      startProgram(builtProgramCommand(QUORLEN_CHECK_BINARY, arguments), inDirectory(directory)));
}

[[maybe_unused]] RunResult runConverter(const std::string& name, const TempDirectory& directory) {
  return runQuorlen({name, "1000"}, inDirectory(directory));
}

[[maybe_unused]] std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An ngspice-like export: a blank before each value, ten significant digits.
[[maybe_unused]] std::string spiceLines(int count) {
  std::string text;
  for (int k = 0; k < count; ++k) {
    char line[128];
    const double value = 0.5 * std::sin(k / 7.0);
    std::snprintf(line, sizeof line, " %.9e\t%.9e\t%.9e\n", k / 48000.0, value, -value / 2);
    text += line;
  }
  return text;
}

[[maybe_unused]] std::string eachLine(const std::string& text,
                                      std::string (*change)(const std::string&)) {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) out += change(line) + "\n";
  return out;
}

// The WAV file the converter makes of `clean`, written as c.txt in `directory`.
[[maybe_unused]] std::string cleanWavOf(const std::string& clean, const TempDirectory& directory) {
  directory.write("c.txt", clean);
  EXPECT_EQ(runConverter("c.txt", directory).exitStatus, 0);
  return readFile(directory.file("c.wav"));
}

#if QUORLEN_HAVE_JSON && !defined(_WIN32)
// The plan's shell command, run with sh, and --repair with the plan's arguments: the same
// bytes; and the converter makes the clean twin's WAV of them.
[[maybe_unused]] void expectBothRenderingsUndo(const std::string& damaged,
                                               const std::string& cleanWav,
                                               TempDirectory& directory, const std::string& label) {
  SCOPED_TRACE(label);
  directory.write("d.txt", damaged);
  const RunResult checked = runCheck({"--json", "d.txt"}, directory);
  const nlohmann::json object = nlohmann::json::parse(checked.standardOutput);
  ASSERT_TRUE(object.contains("plan")) << checked.standardOutput;
  const nlohmann::json& plan = object["plan"];
  ASSERT_TRUE(plan["verified"].get<bool>()) << plan.dump();
  const std::string command = plan["command"];
  const std::string shell = "cd '" + directory.path().string() + "' && PATH='" +
                            std::filesystem::path(QUORLEN_CHECK_BINARY).parent_path().string() +
                            "':\"$PATH\" && " + command;
  ASSERT_EQ(std::system(shell.c_str()), 0) << command;
  std::vector<std::string> arguments = plan["arguments"];
  arguments.push_back("d.txt");
  const RunResult repaired = runCheck(arguments, directory);
  ASSERT_EQ(repaired.exitStatus, 0) << repaired.standardError;
  // The file the command writes is the plan's output, beside the export.
  EXPECT_EQ(plan["output"], "d-repaired.txt");
  EXPECT_TRUE(readFile(directory.file(plan["output"])) == repaired.standardOutput) << command;
  directory.write("r.txt", repaired.standardOutput);
  ASSERT_EQ(runConverter("r.txt", directory).exitStatus, 0);
  EXPECT_TRUE(readFile(directory.file("r.wav")) == cleanWav)
      << command << "\n"
      << repaired.standardOutput.substr(0, 300);
}
#endif

}  // namespace
