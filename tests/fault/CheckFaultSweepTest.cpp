// quorlen-check over the fault-injecting platform layer: every write of its report, its
// repaired export and its messages to the standard streams is failed in each way the system
// can fail it. A write that goes on (short, interrupted, stalled for a moment) must leave
// the unfaulted output; one that fails must end with status 2, a message saying so, and
// standard output an exact prefix of the unfaulted output.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

#include "check/CheckCommand.h"
#include "fault/FaultPlatform.h"
#include "support/TempDirectory.h"

namespace {

// Runs the check command inside the test process, first without a fault and then once for each
// chosen fault, and compares every faulted run with the clean one. The clean run also supplies the
// number of output writes, from which the faulted positions are picked. All runs share one log and
// one armed fault in the platform layer, so they must come one after another, each through
// runCheck.
struct CheckRun {
  int status = -1;
  CallLog log;
};

CheckRun runCheck(const std::vector<ByteString>& arguments, const Fault& fault) {
  // Arming also empties the log and drops any pending error, so it must come before the command
  // starts.
  armFault(fault);
  CheckRun run;
  try {
    run.status = checkCommand(arguments);
  } catch (const ProcessExit& exit) {
    run.status = exit.status;
  }
  // Copied, because callLog refers to the shared log that the next armFault clears; the clean run
  // must outlive the faulted ones.
  run.log = callLog();
  return run;
}

struct ConsoleError {
  const char* name;
  bool fails;
  FaultEffect effect;
  int code = 0;
};
#ifdef _WIN32
const ConsoleError consoleErrors[] = {
    {"ERROR_NO_DATA", true, FaultEffect::refused},
    {"short write", false, FaultEffect::shortWrite},
    {"zero write", true, FaultEffect::zeroWrite},
};
#else
// The effect stays none here because a nonzero code takes its place: it becomes the result of the
// real layer's next system call.
const ConsoleError consoleErrors[] = {
    {"EIO", true, FaultEffect::none, EIO},
    {"EPIPE", true, FaultEffect::none, EPIPE},
    {"EINTR", false, FaultEffect::none, EINTR},
    {"EAGAIN", false, FaultEffect::none, EAGAIN},
    {"short write", false, FaultEffect::none, shortWriteResult},
    {"zero write", true, FaultEffect::none, zeroWriteResult},
};
#endif

class CheckFaultSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = std::filesystem::current_path();
    std::filesystem::current_path(directory.path());
    std::string text = "time left right\n";  // a header line, which the repair drops
    // For example, k = 12 gives the line "12e-3,2,5".
    for (int k = 0; k < 3000; ++k) {
      text +=
          std::to_string(k) + "e-3," + std::to_string(k % 10) + "," + std::to_string(k % 7) + "\n";
    }
    directory.write("in.txt", text);
  }
  // Runs before the fixture's members are destroyed, so the process has left the directory by
  // then.
  void TearDown() override { std::filesystem::current_path(previous); }

  TempDirectory directory;
  std::filesystem::path previous;
};

TEST_F(CheckFaultSweepTest, FailedOutputWritesEndWithStatusTwoAndAPrefix) {
  const std::vector<std::vector<ByteString>> commands = {
      {"in.txt"}, {"--json", "in.txt"}, {"--repair", "in.txt"}, {"--resample", "500", "in.txt"}};
  for (const auto& command : commands) {
    const CheckRun clean = runCheck(command, {});
    SCOPED_TRACE(command.front());
    ASSERT_FALSE(clean.log.standardOutput.empty());
    // The clean status need not be 0, but a 2 would be indistinguishable from a failed write.
    ASSERT_NE(clean.status, 2) << clean.log.standardError;
    const int writes = clean.log.counts[static_cast<std::size_t>(CallKind::standardOutput)];
    // The set merges equal positions: 1 write gives {1}, 2 give {1, 2} and 5 give {1, 2, 5}.
    for (const int occurrence : std::set<int>{1, std::min(2, writes), writes}) {
      for (const ConsoleError& error : consoleErrors) {
        SCOPED_TRACE(::testing::Message() << "write #" << occurrence << ": " << error.name);
        const CheckRun run =
            runCheck(command, {CallKind::standardOutput, occurrence, error.effect, error.code});
        if (!error.fails) {
          EXPECT_EQ(run.status, clean.status);
          EXPECT_TRUE(run.log.standardOutput == clean.log.standardOutput);
          EXPECT_EQ(run.log.standardError, clean.log.standardError);
          continue;
        }
        EXPECT_EQ(run.status, 2);
        // Strictly shorter, since the failed write's bytes must be missing; equal length would
        // mean that nothing was lost.
        EXPECT_LT(run.log.standardOutput.size(), clean.log.standardOutput.size());
        EXPECT_TRUE(run.log.standardOutput ==
                    clean.log.standardOutput.substr(0, run.log.standardOutput.size()));
        EXPECT_EQ(run.log.standardError.rfind("quorlen-check: ", 0), 0u) << run.log.standardError;
        EXPECT_NE(run.log.standardError.find("cannot write"), std::string::npos)
            << run.log.standardError;
      }
    }
  }
}

TEST_F(CheckFaultSweepTest, MessagesUnderFailedWritesKeepTheStatus) {
  const std::string message = "quorlen-check: missing.txt: ";
  const CheckRun clean = runCheck({"missing.txt"}, {});
  ASSERT_EQ(clean.status, 2);
  ASSERT_EQ(clean.log.standardError.rfind(message, 0), 0u) << clean.log.standardError;
  for (const ConsoleError& error : consoleErrors) {
    SCOPED_TRACE(error.name);
    const CheckRun run =
        runCheck({"missing.txt"}, {CallKind::standardError, 1, error.effect, error.code});
    EXPECT_EQ(run.status, 2);
    // The error strikes the message's first write before any byte is taken, so nothing of it
    // arrives.
    EXPECT_EQ(run.log.standardError, error.fails ? "" : clean.log.standardError);
  }
}

}  // namespace
