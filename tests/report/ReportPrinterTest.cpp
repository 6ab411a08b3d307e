#include "report/ReportPrinter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/TempDirectory.h"

namespace {

// Runs `print` with standard output sent into a file and returns what arrived there.
template <typename Print>
std::string consoleBytes(Print print) {
  const TempDirectory directory;
  const std::string path = directory.write("stdout", "");
  const int saved = dup(STDOUT_FILENO);
  const int file = ::open(path.c_str(), O_WRONLY);
  dup2(file, STDOUT_FILENO);
  print();
  dup2(saved, STDOUT_FILENO);
  ::close(file);
  ::close(saved);
  return readWholeFile(path);
}

TEST(ReportPrinterTest, ItemsReachTheConsoleExactly) {
  EXPECT_EQ(consoleBytes([] { printItem(console, ByteView(""), blankAfterInteger); }), "");
  EXPECT_EQ(consoleBytes([] { printItem(console, ByteView(""), endLine); }), "\r\n");
  EXPECT_EQ(consoleBytes([] { printItem(console, ByteView("a\0b", 3), blankAfterInteger); }),
            std::string("a\0b", 3));
  EXPECT_EQ(consoleBytes([] { printItem(console, std::int32_t{7}, blankAfterInteger); }), " 7 ");
  EXPECT_EQ(consoleBytes([] { printItem(console, std::int32_t{-7}, endLine); }), "-7\r\n");
  EXPECT_EQ(consoleBytes([] { printItem(console, 1000.0f, blankAfterInteger); }), " 1000");
  EXPECT_EQ(consoleBytes([] { printItem(console, 0.25, blankAfterInteger | endLine); }),
            " 0.25\r\n");
}

TEST(ReportPrinterTest, TheWorkedExampleLine) {
  const std::string line = consoleBytes([] {
    constexpr unsigned mask = blankAfterInteger;
    printItem(console, ByteView("sig.txt"), mask);
    printItem(console, ByteView(", freq"), mask);
    printItem(console, 1000.0f, mask);
    printItem(console, ByteView(" Hz,"), mask);
    printItem(console, std::int32_t{44100}, mask);
    printItem(console, ByteView("samples, sr"), mask);
    printItem(console, 44100.0f, mask);
    printItem(console, ByteView(" Hz, starttime"), mask);
    printItem(console, 0.0, mask | endLine);
  });
  EXPECT_EQ(line, "sig.txt, freq 1000 Hz, 44100 samples, sr 44100 Hz, starttime 0\r\n");
  EXPECT_EQ(line.size(), 64u);
}

TEST(ReportPrinterTest, TextsGoIntoAFileChannelUnchanged) {
  const TempDirectory directory;
  const std::string path = directory.file("out.wav");
  const ChannelOpenResult output = openFileChannel(path, ChannelMode::output);
  ASSERT_EQ(output.error, noRuntimeError);
  printItem(PrintTarget{output.channel}, ByteView("RIFF\0\n", 6), blankAfterInteger);
  printItem(PrintTarget{output.channel}, ByteView(""), blankAfterInteger);
  printItem(PrintTarget{output.channel}, ByteView("\r\n"), blankAfterInteger);
  ASSERT_EQ(closeFileChannel(*output.channel), noRuntimeError);
  EXPECT_EQ(readWholeFile(path), std::string("RIFF\0\n\r\n", 8));
}

}  // namespace
