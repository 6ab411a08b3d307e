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

// The items of a report line, each with the bytes its rules give, written out by hand: a
// text as it is, a number with a blank in its sign place when not negative, an integer with
// one blank after it, and the line end as CR LF. Printed one after another, the line is
// the items' bytes in order and nothing between them.
TEST(ReportPrinterTest, TheWorkedExampleLine) {
  struct Item {
    enum Kind { textItem, integerItem, floatItem, doubleItem } kind;
    const char* text;
    double value;
    unsigned mask;
    const char* bytes;
  };
  const Item items[] = {
      {Item::textItem, "sig.txt", 0, blankAfterInteger, "sig.txt"},
      {Item::textItem, ", freq", 0, blankAfterInteger, ", freq"},
      {Item::floatItem, nullptr, 1000, blankAfterInteger, " 1000"},
      {Item::textItem, " Hz,", 0, blankAfterInteger, " Hz,"},
      {Item::integerItem, nullptr, 44100, blankAfterInteger, " 44100 "},
      {Item::textItem, "samples, sr", 0, blankAfterInteger, "samples, sr"},
      {Item::floatItem, nullptr, 44100, blankAfterInteger, " 44100"},
      {Item::textItem, " Hz, starttime", 0, blankAfterInteger, " Hz, starttime"},
      {Item::doubleItem, nullptr, 0, blankAfterInteger | endLine, " 0\r\n"},
  };
  const auto print = [](const Item& item) {
    switch (item.kind) {
      case Item::textItem:
        return printItem(console, ByteView(item.text), item.mask);
      case Item::integerItem:
        return printItem(console, static_cast<std::int32_t>(item.value), item.mask);
      case Item::floatItem:
        return printItem(console, static_cast<float>(item.value), item.mask);
      case Item::doubleItem:
        return printItem(console, item.value, item.mask);
    }
  };
  std::string expected;
  for (const Item& item : items) {
    EXPECT_EQ(consoleBytes([&] { print(item); }), item.bytes);
    expected += item.bytes;
  }
  EXPECT_EQ(consoleBytes([&] {
              for (const Item& item : items) print(item);
            }),
            expected);
  EXPECT_EQ(expected, "sig.txt, freq 1000 Hz, 44100 samples, sr 44100 Hz, starttime 0\r\n");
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
