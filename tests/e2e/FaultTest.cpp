// The binary under faults: a full file system, an input that changes while it is read, and
// stop signals at random moments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "e2e/FaultSupport.h"
#include "e2e/RunBinary.h"
#include "support/StopSignalCases.h"
#include "support/TempDirectory.h"

namespace {

TEST(FaultTest, FullFileSystemStopsAtTheCloseAndKeepsWhatWasWritten) {
  const TempDirectory directory;
  const std::string mountPoint = directory.file("small");
  std::filesystem::create_directory(mountPoint);
  if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  // The input lies outside; a link to it inside names the output.
  directory.write("sig.txt", exportText(30000));
  std::filesystem::create_symlink("../sig.txt", directory.file("small/sig.txt"));
  const RunResult complete = runQuorlen({"sig.txt"}, inDirectory(directory));
  ASSERT_EQ(complete.exitStatus, 0);
  const RunResult full = runQuorlen({"small/sig.txt"}, inDirectory(directory));
  const std::string written = readWholeFile(directory.file("small/sig.wav"));
  const std::string expected = readWholeFile(directory.file("sig.wav"));
  umount(mountPoint.c_str());
  EXPECT_EQ(full.standardError,
            "\nAborting due to runtime error 3 (file I/O error) at line 43 of quorlen()\n\n");
  EXPECT_EQ(full.exitStatus, 3);
  EXPECT_GT(written.size(), 0u);
  EXPECT_LT(written.size(), expected.size());
  EXPECT_EQ(written, expected.substr(0, written.size()));
}

TEST(FaultTest, InputThatChangesWhileReadEndsCleanly) {
  const TempDirectory directory;
  const std::string text = exportText(200000);
  for (const bool shrink : {true, false}) {
    const std::string name = directory.write("moving.txt", text);
    const Child child = startQuorlen({"moving.txt"}, inDirectory(directory));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (shrink) {
      truncate(name.c_str(), static_cast<off_t>(text.size() / 3));
    } else {
      const int append = ::open(name.c_str(), O_WRONLY | O_APPEND);
      for (int i = 0; i < 20; ++i) {
        if (::write(append, text.data(), 65536) < 0) break;
      }
      ::close(append);
    }
    const RunResult result = finishQuorlen(child);
    EXPECT_EQ(result.exitStatus, 0) << (shrink ? "shrinking" : "growing");
    EXPECT_EQ(result.standardError, "");
  }
}

TEST(FaultTest, StopSignalsAtRandomMomentsGiveTheirMessages) {
  const TempDirectory directory;
  directory.write("sig.txt", exportText(30000));
  ASSERT_EQ(runQuorlen({"sig.txt"}, inDirectory(directory)).exitStatus, 0);
  const std::string complete = readWholeFile(directory.file("sig.wav"));
  const std::string completeLine =
      "sig.txt, freq 0 Hz, 30000 samples, sr 48000 Hz, starttime 0\r\n";
  std::mt19937 random(77);
  int emulatorCrashes = 0;
  for (int run = 0; run < 200; ++run) {
    std::filesystem::remove(directory.file("sig.wav"));
    const StopSignalCase& stop = stopSignalCases[run % 6];
    const Child child = startQuorlen({"sig.txt"}, inDirectory(directory));
    // The first bytes on standard output show that the stops are in place.
    for (int i = 0; i < 4000 && readWholeFile(child.outputPath).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    kill(child.pid, stop.signalNumber);
    const RunResult result = finishQuorlen(child);
    // qemu-user itself sometimes crashes (a segmentation fault of the emulator, with a core
    // of its own) when the signal comes in as the program changes its signal mask. Such a
    // run tells nothing about the program, so it is made again with another moment.
    if (QUORLEN_EMULATED && result.signalNumber == SIGSEGV && result.standardError.empty() &&
        ++emulatorCrashes <= 100) {
      --run;
      continue;
    }
    SCOPED_TRACE(::testing::Message() << "run " << run << ", signal " << stop.signalNumber);
    const bool exists = std::filesystem::exists(directory.file("sig.wav"));
    const std::string output = exists ? readWholeFile(directory.file("sig.wav")) : "";
    EXPECT_EQ(output, complete.substr(0, output.size()));
    EXPECT_EQ(result.standardOutput, completeLine.substr(0, result.standardOutput.size()));
    if (result.exitStatus == 0) {  // the run was over before the signal came
      EXPECT_EQ(output, complete);
      EXPECT_EQ(result.standardError, "");
      continue;
    }
    EXPECT_EQ(result.exitStatus, stop.status);
    EXPECT_EQ(result.standardError, signalStopMessage(stop));
  }
}

}  // namespace
