// The binary under faults: a full file system, an input that changes while it is read, and
// stop signals at random moments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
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

// The read position of the child's descriptor for `path`, or -1 while it has none open.
long long readPosition(pid_t pid, const std::string& path) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code unreadable;
    if (std::filesystem::read_symlink(entry.path(), unreadable) != path) continue;
    const std::string info = readWholeFile("/proc/" + std::to_string(pid) + "/fdinfo/" +
                                           entry.path().filename().string());
    if (info.rfind("pos:", 0) == 0) return std::stoll(info.substr(4));
  }
  return -1;
}

// The input is cut short or grown while the run has read part of it: the child is held
// (SIGSTOP) once its read position is inside the file, changed, and let go. A run in which
// the read could not be caught inside the file is made again, so that every outcome checked
// comes from a change during the read.
TEST(FaultTest, InputThatChangesWhileReadEndsCleanly) {
  const TempDirectory directory;
  const std::string text = exportText(200000);
  for (const bool shrink : {true, false}) {
    SCOPED_TRACE(shrink ? "shrinking" : "growing");
    bool caught = false;
    int runs = 0;
    for (; runs < 20 && !caught; ++runs) {
      const std::string name = directory.write("moving.txt", text);
      const std::string path = std::filesystem::canonical(name).string();
      const Child child = startQuorlen({"moving.txt"}, inDirectory(directory));
      long long position = -1;
      for (int i = 0; i < 200000 && position <= 0; ++i) position = readPosition(child.pid, path);
      kill(child.pid, SIGSTOP);
      position = readPosition(child.pid, path);
      caught = position > 0 && position < static_cast<long long>(text.size());
      if (caught && shrink) {
        ASSERT_EQ(truncate(name.c_str(), static_cast<off_t>(text.size() / 3)), 0);
      } else if (caught) {
        const int append = ::open(name.c_str(), O_WRONLY | O_APPEND);
        for (int i = 0; i < 20; ++i) {
          if (::write(append, text.data(), 65536) < 0) break;
        }
        ::close(append);
      }
      kill(child.pid, SIGCONT);
      const RunResult result = finishQuorlen(child);
      if (!caught) continue;
      EXPECT_EQ(result.exitStatus, 0);
      EXPECT_EQ(result.standardError, "");
      // Growing: the records up to the size measured at open, and no more.
      if (!shrink) {
        EXPECT_EQ(result.standardOutput,
                  "moving.txt, freq 0 Hz, 200000 samples, sr 48000 Hz, starttime 0\r\n");
      }
    }
    EXPECT_TRUE(caught) << "the read was never caught inside the file";
    std::printf("%s: caught inside the read after %d run(s)\n", shrink ? "shrinking" : "growing",
                runs);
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
    // qemu-user itself sometimes crashes (it dies of SIGSEGV without a word) when SIGILL,
    // SIGFPE or SIGSEGV comes in as the program changes its signal mask; the few lines of
    // tests/qemu/signal-mask-crash.c show it without this program. Such a run tells nothing
    // about the program, so it is made again with another moment: only for those signals.
    const bool qemuCrashes =
        stop.signalNumber == SIGILL || stop.signalNumber == SIGFPE || stop.signalNumber == SIGSEGV;
    if (QUORLEN_EMULATED && qemuCrashes && result.signalNumber == SIGSEGV &&
        result.standardError.empty() && ++emulatorCrashes <= 100) {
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
