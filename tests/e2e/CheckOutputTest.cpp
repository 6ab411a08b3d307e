// quorlen-check's standard output is never a file it reads: when it is the export itself
// (appended to, or under another name), every mode refuses before reading, with one line
// and status 2, and the export stays as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "check/RawFileSupport.h"
#include "e2e/FaultSupport.h"
#include "e2e/RunBinary.h"
#include "support/TempDirectory.h"

namespace {

TEST(CheckOutputTest, OutputThatIsTheInputIsRefusedBeforeReading) {
  const TempDirectory directory;
  const std::string text = exportText(100);
  const std::string path = directory.write("sig.txt", text);
  std::filesystem::create_hard_link(path, directory.file("hard.txt"));
  std::vector<std::vector<std::string>> commands = {
      {"--repair", "sig.txt"},
      {"--repair", "--run", "1", "hard.txt"},
      {"--resample", "48000", "sig.txt"},
      {"--json", "hard.txt"},
  };
  if (!QUORLEN_TARGET_WINDOWS) {  // symbolic links need a privilege there
    std::filesystem::create_symlink("sig.txt", directory.file("soft.txt"));
    commands.push_back({"--repair", "soft.txt"});
    commands.push_back({"--repair", "/dev/stdout"});
  }
  for (const std::vector<std::string>& arguments : commands) {
    SCOPED_TRACE(arguments.back());
    RunOptions options = inDirectory(directory);
    options.standardOutputPath = path;
    options.appendStandardOutput = true;
    const RunResult result =
        finishQuorlen(startProgram(builtProgramCommand(QUORLEN_CHECK_BINARY, arguments), options));
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.standardError,
              "quorlen-check: " + arguments.back() + ": input file is output file\n");
    EXPECT_EQ(readWholeFile(path), text);
  }
  // Another file as the output is no refusal.
  RunOptions options = inDirectory(directory);
  options.standardOutputPath = directory.file("out.txt");
  const RunResult other = finishQuorlen(
      startProgram(builtProgramCommand(QUORLEN_CHECK_BINARY, {"--repair", "sig.txt"}), options));
  EXPECT_EQ(other.exitStatus, 0) << other.standardError;
  EXPECT_FALSE(readWholeFile(directory.file("out.txt")).empty());
}

// A value of an option is no file: standard output into a file named as a --vectors value is
// no refusal.
TEST(CheckOutputTest, AnOptionsValueIsNoFileRead) {
  const TempDirectory directory;
  directory.write("sig.raw", rawHeader("Transient Analysis", "real", 2,
                                       {"time\ttime", "v(out)\tvoltage"}, true) +
                                 doubleRows({{0, 0.5}, {1e-3, 0.25}}));
  RunOptions options = inDirectory(directory);
  options.standardOutputPath = directory.file("v(out)");
  const RunResult result = finishQuorlen(startProgram(
      builtProgramCommand(QUORLEN_CHECK_BINARY, {"--repair", "--vectors", "v(out)", "sig.raw"}),
      options));
  EXPECT_EQ(result.exitStatus, 0) << result.standardError;
  EXPECT_EQ(readWholeFile(directory.file("v(out)")), "0 0.5 0.5\n0.001 0.25 0.25\n");
}

}  // namespace
