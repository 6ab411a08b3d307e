/*
 * Checks how text mode turns raw file bytes into delivered ones: CR LF becomes LF, and control-Z
 * ends the data. The first test translates single blocks in place and looks at the recorded pairs
 * and flags. The second reads through a channel, where those pairs let the read position count
 * file bytes although fewer bytes are delivered.
 */
#include "files/TextMode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/FileChannel.h"
#include "support/TempDirectory.h"

namespace {

struct TranslationCase {
  const char* name;
  std::string raw;
  bool atEndOfFile;
  std::string delivered;
  // Indexes of the LFs in the delivered bytes that stood for a CR LF: "a\r\nb\r\n" becomes
  // "a\nb\n", with pairs at 1 and 3.
  std::vector<std::uint16_t> pairs;
  // Set when the block ends in a CR and more of the file follows, as the next block may start with
  // its LF.
  bool heldBack;
  bool endMark;
};

TEST(TextModeTest, TranslatesOneBlock) {
  // Some literals are split after \x1A because a hexadecimal escape would also take in the digits
  // that follow it.
  const TranslationCase cases[] = {
      {"CR LF", "a\r\nb\r\n", true, "a\nb\n", {1, 3}, false, false},
      {"CR CR LF", "0\r\r\n", true, "0\r\n", {2}, false, false},
      {"lone CR inside", "a\rb", true, "a\rb", {}, false, false},
      {"lone CR at the end of the file", "a\r", true, "a\r", {}, false, false},
      {"CR at the end of a block", "a\r", false, "a", {}, true, false},
      {"LF CR", "\n\r", true, "\n\r", {}, false, false},
      {"control-Z in a field",
       "12\x1A"
       "34",
       true,
       "12",
       {},
       false,
       true},
      {"control-Z after a CR", "1\r\x1A\n", false, "1\r", {}, false, true},
      {"control-Z first",
       "\x1A"
       "1 2 3",
       true,
       "",
       {},
       false,
       true},
      {"zero bytes are data",
       std::string("\0\r\n\0", 4),
       true,
       std::string("\0\n\0", 3),
       {1},
       false,
       false},
  };
  for (const TranslationCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = c.raw;
    // The extra element keeps the array from being empty, even for a block that can hold no pair.
    std::vector<std::uint16_t> pairs(mostPairsIn(bytes.size()) + 1);
    const TextBlock block = translateTextBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                               bytes.size(), c.atEndOfFile, pairs.data());
    EXPECT_EQ(bytes.substr(0, block.delivered), c.delivered);
    EXPECT_EQ(std::vector<std::uint16_t>(pairs.begin(), pairs.begin() + block.pairs), c.pairs);
    EXPECT_EQ(block.heldBack, c.heldBack);
    EXPECT_EQ(block.endMark, c.endMark);
  }
}

// The read position counts the file's bytes, both of a pair once its LF is read, also where
// the pair is split across two blocks.
TEST(TextModeTest, ChannelCountsFileBytesAcrossBlocks) {
  const TempDirectory directory;
  const std::string head(channelBufferSize - 1, 'x');
  const std::string name = directory.write("in.txt", head + "\r\ny\r\n\r");
  const ChannelOpenResult input = openFileChannelNumber(1, name, ChannelMode::input, true);
  ASSERT_EQ(input.error, noRuntimeError);
  FileChannel& channel = *input.channel;
  for (std::size_t i = 0; i < head.size(); ++i) ASSERT_EQ(readChannelByte(channel), 'x');
  EXPECT_EQ(channelReadPosition(channel), head.size());
  EXPECT_EQ(readChannelByte(channel), '\n');
  EXPECT_EQ(channelReadPosition(channel), head.size() + 2);
  EXPECT_EQ(readChannelByte(channel), 'y');
  EXPECT_EQ(readChannelByte(channel), '\n');
  giveBackChannelByte(channel);
  // Giving back the LF of a pair takes back both file bytes, from head.size() + 5 to + 3, and
  // reading it again restores them.
  EXPECT_EQ(channelReadPosition(channel), head.size() + 3);
  EXPECT_EQ(readChannelByte(channel), '\n');
  EXPECT_EQ(channelReadPosition(channel), head.size() + 5);
  EXPECT_EQ(readChannelByte(channel), '\r');
  EXPECT_EQ(channelReadPosition(channel), channel.size);
  EXPECT_EQ(readChannelByte(channel), -1);
  EXPECT_TRUE(channel.metEnd);
  EXPECT_EQ(closeFileChannel(channel), noRuntimeError);
}

}  // namespace
