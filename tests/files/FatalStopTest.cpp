/*
 * Checks the stop that a runtime error or a signal leads to: the text for a number, the fixed
 * message built around it, and the exit status that repeats the number. The first two tests call
 * the composing functions directly. The others run the stop in a death-test child, because it ends
 * the process, and match the child's status and standard error. Where a signal is raised,
 * installStops has to run first in that same child, and nothing it sets up reaches the parent.
 */
#include "files/FatalStop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "files/FileChannel.h"
#include "support/StopSignalCases.h"
#include "support/TempDirectory.h"
#include "support/UnderWine.h"

namespace {

using ::testing::ExitedWithCode;

// composeStopMessage fills the buffer and returns the length, which bounds the string, so the test
// relies on no closing zero byte.
std::string message(int number, int line, bool ofModule) {
  char text[stopMessageCapacity];
  return {text, composeStopMessage(text, number, line, ofModule)};
}

TEST(FatalStopTest, RuntimeErrorTexts) {
  const std::pair<int, const char*> texts[] = {
      {0, ""},
      {1, "illegal function call"},
      {2, "file not found"},
      {3, "file I/O error"},
      {4, "out of memory"},
      {9, "\"interrupted\" signal"},
      {10, "\"illegal instruction\" signal"},
      {11, "\"floating point error\" signal"},
      {12, "\"segmentation violation\" signal"},
      {13, "\"termination request\" signal"},
      {14, "\"abnormal termination\" signal"},
  };
  for (const auto& [number, text] : texts) EXPECT_EQ(runtimeErrorText(number), text) << number;
}

TEST(FatalStopTest, MessagesTakeTheirFixedForm) {
  EXPECT_EQ(message(2, 27, true),
            "\nAborting due to runtime error 2 (file not found) at line 27 of quorlen()\n\n");
  EXPECT_EQ(
      message(1, 41, true),
      "\nAborting due to runtime error 1 (illegal function call) at line 41 of quorlen()\n\n");
  EXPECT_EQ(message(9, 0, false), "\nAborting due to runtime error 9 (\"interrupted\" signal)\n\n");
  EXPECT_EQ(message(4, 0, false), "\nAborting due to runtime error 4 (out of memory)\n\n");
  EXPECT_EQ(message(18, 0, false), "\nAborting due to runtime error 18\n\n");
  // The lowest int is written as a subtraction because 2147483648 does not fit an int. Its message
  // keeps an empty pair of parentheses, while number 18 has none at all.
  EXPECT_EQ(message(-2147483647 - 1, 0, false),
            "\nAborting due to runtime error -2147483648 ()\n\n");
}

TEST(FatalStopDeathTest, FatalStopReportsTheStepAndExitsWithTheNumber) {
  EXPECT_EXIT(
      fatalStop(fileNotFound, openInputLine), ExitedWithCode(2),
      ::testing::StrEq(
          "\nAborting due to runtime error 2 (file not found) at line 27 of quorlen()\n\n"));
  EXPECT_EXIT(
      fatalStop(fileIoError, closeOutputLine), ExitedWithCode(3),
      ::testing::StrEq(
          "\nAborting due to runtime error 3 (file I/O error) at line 43 of quorlen()\n\n"));
}

TEST(FatalStopDeathTest, EachSignalStopsWithItsNumber) {
  for (const StopSignalCase& c : stopSignalCases) {
    const std::string expected = signalStopMessage(c);
    EXPECT_EXIT(
        {
          installStops();
          raise(c.signalNumber);
        },
        ExitedWithCode(c.status), ::testing::StrEq(expected));
  }
}

// Recurses without end; the stop must still run, on its own stack.
volatile bool keepRecursing = true;

// Each call must really use stack. The volatile frame takes at least 1024 bytes, so 8 MiB last for
// fewer than 8192 calls, and the addition after the inner call keeps it from becoming a jump.
// Reading the volatile flag stops the compiler from treating the recursion as endless.
[[gnu::noinline]] int overflowStack(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  return keepRecursing ? overflowStack(depth + 1) + frame[0] : frame[0];
}

TEST(FatalStopDeathTest, StackOverflowIsASegmentationViolation) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reports stack overflows itself";
#endif
  if (QUORLEN_EMULATED) GTEST_SKIP() << "the emulator does not deliver a guest stack overflow";
  if (runningUnderWine()) {
    GTEST_SKIP() << "Wine 8 leaves too little stack to dispatch the overflow in this child";
  }
  EXPECT_EXIT(
      {
        installStops();
        overflowStack(0);
      },
      ExitedWithCode(12),
      ::testing::StrEq(
          "\nAborting due to runtime error 12 (\"segmentation violation\" signal)\n\n"));
}

TEST(FatalStopDeathTest, ExitSequenceWritesOutOpenChannelsFirst) {
  // A fixed name: on Windows the dying child runs the test from its start in a new process.
  const std::string name =
      (std::filesystem::temp_directory_path() / "quorlen-exit-sequence-test.wav").string();
  // A file left by an earlier run could hold the same bytes and let the final check pass without
  // any write.
  std::filesystem::remove(name);
  EXPECT_EXIT(
      {
        const ChannelOpenResult output = openFileChannel(name, ChannelMode::output);
        writeFileChannel(*output.channel, "buffered bytes");
        installStops();
        raise(SIGTERM);
      },
      ExitedWithCode(13), ::testing::HasSubstr("termination request"));
  // The child never closes the channel itself, so finding the bytes here shows that the stop wrote
  // them out before exiting.
  EXPECT_EQ(readWholeFile(name), "buffered bytes");
  std::filesystem::remove(name);
}

TEST(FatalStopDeathTest, NormalEndWritesNothing) {
  EXPECT_EXIT(exitSequence(0), ExitedWithCode(0), ::testing::StrEq(""));
}

}  // namespace
