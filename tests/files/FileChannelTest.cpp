/*
 * Exercises file channels against the real system: temporary files, a pipe, /dev/null and
 * /dev/full, and at the end a source function that hands out bytes from memory. Open channels are
 * shared state of the process, found by number, so a test that opens one also closes it, or the
 * next open of that number would be refused. The tests run from failed opens through byte-wise
 * reading, scanning in place and failing reads to output. The last one turns the records read from
 * a file into text and expects the same text from a source holding the same bytes.
 */
#include "files/FileChannel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "input/SampleFieldReader.h"

#include "support/TempDirectory.h"

namespace {

// The result comes back unchecked: after a failed open its channel is null, so callers assert the
// error before they use it.
ChannelOpenResult openInputWith(const TempDirectory& directory, const std::string& bytes) {
  return openFileChannel(directory.write("in.txt", bytes), ChannelMode::input);
}

// A failed open must do three things: give the error number, return no channel, and leave the
// channel number free.
TEST(FileChannelTest, OpenFailuresGiveTheirNumbers) {
  const TempDirectory directory;
  const std::string missingDirectory = directory.file("no/such/dir/out.wav");
  // 300 bytes is more than the 255 that common file systems allow for one name, so the system
  // refuses it for another reason than a missing file, yet the error number is the same.
  const std::string longName = directory.file(std::string(300, 'n'));
  // POSIX lets a directory be opened for reading, so the input case cannot be caught by the
  // system's open failing; for output the open itself fails.
  std::filesystem::create_directory(directory.file("adir"));
  struct OpenCase {
    std::string name;
    ChannelMode mode;
    RuntimeError error;
  };
  const OpenCase cases[] = {
      {"", ChannelMode::input, illegalFunctionCall},
      {"", ChannelMode::output, illegalFunctionCall},
      {directory.file("missing.txt"), ChannelMode::input, fileNotFound},
      {directory.file("adir"), ChannelMode::input, fileNotFound},
      {directory.file("adir"), ChannelMode::output, fileNotFound},
      {missingDirectory, ChannelMode::output, fileNotFound},
      {longName, ChannelMode::output, fileNotFound},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ChannelOpenResult result = openFileChannel(c.name, c.mode);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.channel, nullptr);
    // Without a number given, input takes channel 1 and output channel 2; neither may stay
    // registered after the failure.
    EXPECT_EQ(findFileChannel(c.mode == ChannelMode::input ? 1 : 2), nullptr);
  }
}

// Standard input is made a pipe for the test, whatever it was, so that "/dev/stdin" names
// a file whose end cannot be sought.
TEST(FileChannelTest, StandardInputPipeCannotBeMeasured) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no /dev/stdin";
#else
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  // Keeps the process's own standard input reachable while descriptor 0 stands for the pipe.
  const int savedInput = dup(STDIN_FILENO);
  ASSERT_GE(savedInput, 0);
  ASSERT_EQ(dup2(pipeEnds[0], STDIN_FILENO), STDIN_FILENO);
  // The name is resolved during this call, so the pipe has to be in place before it. The file
  // exists, which is why the error is illegalFunctionCall and not fileNotFound.
  const ChannelOpenResult result = openFileChannel("/dev/stdin", ChannelMode::input);
  // Put back before the expectations, so that a failed one cannot leave later tests with the pipe
  // as input. The saved copy may be closed only after this.
  dup2(savedInput, STDIN_FILENO);
  for (const int descriptor : {savedInput, pipeEnds[0], pipeEnds[1]}) ::close(descriptor);
  EXPECT_EQ(result.error, illegalFunctionCall);
  EXPECT_EQ(result.channel, nullptr);
  EXPECT_EQ(findFileChannel(inputChannelNumber), nullptr);
#endif
}

// Valid numbers run from 1 to 255, so 0 and 256 are the nearest refused ones. A number in use is
// refused even for the same file and mode.
TEST(FileChannelTest, ChannelNumbersAreCheckedAndHeldOnce) {
  const TempDirectory directory;
  const std::string name = directory.write("in.txt", "1 2 3\n");
  EXPECT_EQ(openFileChannelNumber(0, name, ChannelMode::input).error, illegalFunctionCall);
  EXPECT_EQ(openFileChannelNumber(256, name, ChannelMode::input).error, illegalFunctionCall);
  const ChannelOpenResult first = openFileChannelNumber(255, name, ChannelMode::input);
  ASSERT_EQ(first.error, noRuntimeError);
  EXPECT_EQ(openFileChannelNumber(255, name, ChannelMode::input).error, illegalFunctionCall);
  EXPECT_EQ(first.channel->size, 6u);
  EXPECT_EQ(closeFileChannel(*first.channel), noRuntimeError);
  // The same object is passed again after its close, so a closed channel must remain readable
  // memory that knows it is closed.
  EXPECT_EQ(closeFileChannel(*first.channel), illegalFunctionCall);
}

TEST(FileChannelTest, InputIsReadByteByByteWithGiveBack) {
  const TempDirectory directory;
  // Binary reading, so that 0x1A is data also where the system reads text mode.
  const ChannelOpenResult input = openFileChannelNumber(
      inputChannelNumber, directory.write("in.txt", std::string("a\0\x1A", 3)), ChannelMode::input,
      false);
  ASSERT_EQ(input.error, noRuntimeError);
  FileChannel& channel = *input.channel;
  EXPECT_EQ(readChannelByte(channel), 'a');
  EXPECT_EQ(readChannelByte(channel), 0);
  // One byte goes back and is marked pending; the next read returns it again. It counts once in
  // the position: 'a' and the zero byte, read three times in all, give 2.
  giveBackChannelByte(channel);
  EXPECT_TRUE(channel.pending);
  EXPECT_EQ(readChannelByte(channel), 0);
  EXPECT_EQ(channelReadPosition(channel), 2u);
  EXPECT_EQ(readChannelByte(channel), 0x1A);
  // Reading the last byte does not set the end mark; that takes a further read that finds nothing.
  EXPECT_FALSE(channel.metEnd);
  EXPECT_EQ(readChannelByte(channel), -1);
  EXPECT_TRUE(channel.metEnd);
  EXPECT_EQ(closeFileChannel(channel), noRuntimeError);
}

// A reader that scans the buffered bytes in place and consumes them up to a position sees
// every byte of the data once, in order, each block ending in a zero byte with the padding
// readable behind it, in both modes and at every block boundary.
TEST(FileChannelTest, BufferedInputEndsInAZeroByteAndIsConsumedInPlace) {
  // Two full buffers and five bytes more, so that the data crosses a block boundary twice and ends
  // in a short block.
  std::string letters(2 * channelBufferSize + 5, '\0');
  for (std::size_t i = 0; i < letters.size(); ++i) letters[i] = static_cast<char>('a' + i % 26);
  // One byte short of a buffer, so that in the file the CR after it is the last byte of the first
  // buffer's length and its LF begins the next.
  const std::string head(channelBufferSize - 1, 'x');
  struct BufferCase {
    std::string file;
    bool textMode;
    std::string data;
    std::uint64_t consumed;  // file bytes, at the end
  };
  // The consumed count is in file bytes, not delivered ones. After the head, CR LF y CR LF CR is 6
  // bytes in the file but 4 in the data, as each pair becomes one LF and the lone CR stays. In the
  // last row "ab" and the pair make 4; the 0x1A ends the data and is not counted.
  const BufferCase cases[] = {
      {"", false, "", 0},
      {letters, false, letters, letters.size()},
      {letters.substr(0, channelBufferSize), false, letters.substr(0, channelBufferSize),
       channelBufferSize},
      {std::string("a\0\r\n", 4), false, std::string("a\0\r\n", 4), 4},
      {head + "\r\ny\r\n\r", true, head + "\ny\n\r", head.size() + 6},
      {"ab\r\n\x1Azz", true, "ab\n", 4},
  };
  const TempDirectory directory;
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "text mode " << c.textMode << ", " << c.file.size() << " bytes");
    const ChannelOpenResult input = openFileChannelNumber(
        inputChannelNumber, directory.write("in.txt", c.file), ChannelMode::input, c.textMode);
    ASSERT_EQ(input.error, noRuntimeError);
    FileChannel& channel = *input.channel;
    std::string seen;
    for (;;) {
      const BufferedInput buffered = bufferedInput(channel);
      ASSERT_LE(buffered.begin, buffered.end);
      // Data may hold zero bytes too, so a scanner that meets one must compare its address with
      // the end to know which it is.
      EXPECT_EQ(*buffered.end, 0);
      // Copied only so that an address checker sees the padding read.
      unsigned char padding[scanPadding];
      std::memcpy(padding, buffered.end, scanPadding);
      if (buffered.begin != buffered.end) {
        // Half consumed, the next byte given back: the byte-wise read goes on from there.
        const unsigned char* const middle = buffered.begin + (buffered.end - buffered.begin) / 2;
        // For a block of 5 bytes the middle is at offset 2: offsets 0 and 1 are taken here, offset
        // 2 is read singly, and the rest begins at 3. A block of one byte has its middle at its
        // start, so the rest is empty.
        seen.append(buffered.begin, middle);
        consumeBufferedInput(channel, middle, true);
        EXPECT_EQ(readChannelByte(channel), *middle);
        const BufferedInput rest = bufferedInput(channel);
        EXPECT_EQ(rest.begin, middle + 1);
        EXPECT_FALSE(rest.givenBack);
        // Starts at the middle and not at the rest's beginning, because the byte read singly has
        // not been added yet.
        seen.append(middle, rest.end);
        // The whole block is consumed before the refill, so no byte is still waiting when the
        // buffer gets its next contents.
        consumeBufferedInput(channel, rest.end, false);
      }
      if (!refillFileChannel(channel)) break;
    }
    EXPECT_EQ(seen, c.data);
    EXPECT_EQ(*bufferedInput(channel).end, 0);
    EXPECT_EQ(channelReadPosition(channel), c.consumed);
    EXPECT_EQ(closeFileChannel(channel), noRuntimeError);
  }
}

TEST(FileChannelTest, FailingReadEndsTheInputAndMakesTheCloseFail) {
  if (QUORLEN_TARGET_WINDOWS) GTEST_SKIP() << "replaces the descriptor with dup2 (POSIX)";
  const TempDirectory directory;
  const ChannelOpenResult input = openInputWith(directory, "0 1 2\n1 3 4\n");
  ASSERT_EQ(input.error, noRuntimeError);
  // Every read from a descriptor open only for writing fails.
  const int writeOnly = ::open("/dev/null", O_WRONLY);
  // Swaps the file beneath the open channel, whose descriptor number stays the same. The open must
  // not have read ahead, or buffered bytes would come back before the failing read.
  dup2(writeOnly, static_cast<int>(input.channel->file));
  ::close(writeOnly);
  // To the reader an error looks like the end of input; the failed mark tells them apart, and the
  // close reports it.
  EXPECT_EQ(readChannelByte(*input.channel), -1);
  EXPECT_TRUE(input.channel->metEnd);
  EXPECT_TRUE(input.channel->failed);
  EXPECT_EQ(closeFileChannel(*input.channel), fileIoError);
}

TEST(FileChannelTest, EmptyInputOpensWithSizeZero) {
  const TempDirectory directory;
  const ChannelOpenResult input = openInputWith(directory, "");
  ASSERT_EQ(input.error, noRuntimeError);
  EXPECT_EQ(input.channel->size, 0u);
  EXPECT_EQ(closeFileChannel(*input.channel), noRuntimeError);
}

TEST(FileChannelTest, OutputTruncatesAndStoresBytesUnchanged) {
  const TempDirectory directory;
  const std::string name = directory.write("out.wav", std::string(20000, 'x'));
  const ChannelOpenResult output = openFileChannel(name, ChannelMode::output);
  ASSERT_EQ(output.error, noRuntimeError);
  // The explicit length of 7 keeps the zero byte and what follows; without it the string would
  // stop after "head".
  std::string expected = std::string("head\0\r\n", 7);
  EXPECT_EQ(writeFileChannel(*output.channel, expected), noRuntimeError);
  // Longer than three buffers and begun with 7 bytes already written, so the block boundaries do
  // not fall on the start of this piece.
  std::string large(3 * channelBufferSize + 17, '\0');
  // As 7 is odd, the low byte of the product takes all 256 values before it repeats, so line ends
  // and 0x1A are among the bytes that must arrive unchanged.
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7);
  EXPECT_EQ(writeFileChannel(*output.channel, large), noRuntimeError);
  expected += large;
  EXPECT_EQ(closeFileChannel(*output.channel), noRuntimeError);
  EXPECT_EQ(readWholeFile(name), expected);
}

TEST(FileChannelTest, LostOutputMakesTheCloseFail) {
  if (QUORLEN_TARGET_WINDOWS) GTEST_SKIP() << "needs /dev/full (POSIX)";
  // Writes to /dev/full fail with "no space left"; the buffered bytes fail at close.
  const ChannelOpenResult small = openFileChannel("/dev/full", ChannelMode::output);
  ASSERT_EQ(small.error, noRuntimeError);
  EXPECT_EQ(writeFileChannel(*small.channel, "abc"), noRuntimeError);
  EXPECT_EQ(closeFileChannel(*small.channel), fileIoError);

  // Opens the default output channel again, so the failed close above must still have released its
  // number.
  const ChannelOpenResult large = openFileChannel("/dev/full", ChannelMode::output);
  ASSERT_EQ(large.error, noRuntimeError);
  // Two buffers' worth cannot wait in memory, so the error shows in the write already, and the
  // close reports it once more.
  EXPECT_EQ(writeFileChannel(*large.channel, std::string(2 * channelBufferSize, 'x')), fileIoError);
  EXPECT_EQ(closeFileChannel(*large.channel), fileIoError);
}

TEST(FileChannelTest, WritingNeedsAnOpenOutputChannel) {
  const TempDirectory directory;
  const ChannelOpenResult input = openInputWith(directory, "1");
  ASSERT_EQ(input.error, noRuntimeError);
  EXPECT_EQ(writeFileChannel(*input.channel, "x"), illegalFunctionCall);
  // The refused write leaves no failure behind on the input channel: its close still succeeds.
  EXPECT_EQ(closeFileChannel(*input.channel), noRuntimeError);
  EXPECT_EQ(writeFileChannel(*input.channel, "x"), illegalFunctionCall);
}

TEST(FileChannelTest, DeviceNamesAreOrdinaryFiles) {
  // On Windows the system itself gives names such as "COM1:" and "PRN:" their devices.
  if (QUORLEN_TARGET_WINDOWS) GTEST_SKIP() << "Windows names devices itself";
  const TempDirectory directory;
  const std::filesystem::path previous = std::filesystem::current_path();
  // The names are relative, so the files land in the temporary directory. The current directory
  // belongs to the whole process and is set back at the end, before the temporary one goes out of
  // scope.
  std::filesystem::current_path(directory.path());
  for (const char* name : {"COM1:", "LPT:", "PRN:", "CONS:", "SCRN:", "PIPE:"}) {
    const ChannelOpenResult output = openFileChannel(name, ChannelMode::output);
    ASSERT_EQ(output.error, noRuntimeError) << name;
    EXPECT_EQ(writeFileChannel(*output.channel, name), noRuntimeError);
    EXPECT_EQ(closeFileChannel(*output.channel), noRuntimeError);
    EXPECT_EQ(readWholeFile(name), name);
  }
  std::filesystem::current_path(previous);
}

}  // namespace

namespace {

// Bytes given in pieces of chosen sizes, the last of them said to be the last or not.
struct PiecesSource {
  std::string bytes;
  std::vector<std::size_t> pieces;  // sizes, used in turn
  bool tellsLast = true;
  // Offset of the next byte to give; it and the piece counter go back to zero before the source is
  // read anew.
  std::size_t given = 0;
  std::size_t next = 0;
};

// Sizes 5, 1 and 8 give at most 5, 1, 8, 5 and so on. The list must not be empty, for the modulo,
// and a size of 0 would give no bytes before the end.
SourceRead givePieces(void* context, unsigned char* buffer, std::size_t capacity) {
  PiecesSource& source = *static_cast<PiecesSource*>(context);
  const std::size_t piece = source.pieces[source.next++ % source.pieces.size()];
  // Never more than the buffer holds or the bytes left. A piece cut by the capacity is not
  // resumed: the next call uses the next size.
  const std::size_t count = std::min({capacity, piece, source.bytes.size() - source.given});
  std::memcpy(buffer, source.bytes.data() + source.given, count);
  source.given += count;
  return {count, source.tellsLast && source.given == source.bytes.size(), false};
}

// The records the converter reads from a channel, and where the reading ended.
std::string recordsOf(FileChannel& channel) {
  std::string read;
  SampleRecord records[64];
  while (!atEndOfInput(channel)) {
    const std::size_t count = readSampleRecords(channel, records, 64);
    for (std::size_t i = 0; i < count; ++i) {
      // Room enough: a double in %a takes at most 24 characters, so three with two blanks, the
      // line end and the zero byte need 76.
      char text[96];
      // Hexadecimal output is exact, so records that differ in a single bit give different texts;
      // widening to double loses nothing.
      std::snprintf(text, sizeof text, "%a %a %a\n", records[i].time,
                    static_cast<double>(records[i].left), static_cast<double>(records[i].right));
      read += text;
    }
  }
  // With the position added, two readings that give equal records but stop at different bytes do
  // not compare equal.
  return read + "at " + std::to_string(channelReadPosition(channel));
}

}  // namespace

// A channel whose bytes come from a source reads them as a channel of a file holding them
// does, in either mode, however the source cuts them into pieces and whether or not it
// tells their length beforehand: the same records, the same end, a CR LF pair or a 0x1A
// byte at a piece's edge included.
TEST(FileChannelTest, ASourceChannelReadsAsAFileChannelOfTheSameBytes) {
  const TempDirectory directory;
  std::mt19937 random(4242);
  // Joined at random, these also make new edges: "8 9\r" before "\r\n" gives CR CR LF, and before
  // other text a lone CR.
  const char* const pieces[] = {"1 2 3\n", "4.5,6e-1\t7\r\n", "8 9\r", "10 11 12",     "\r\n",
                                "\x1A",    "\"13\" 14 15\n",  "",      "  16 17 18 \n"};
  for (int round = 0; round < 200; ++round) {
    PiecesSource source;
    for (int k = static_cast<int>(random() % 3000); k > 0; --k)
      source.bytes += pieces[random() % 9];
    const std::string path = directory.write("in.txt", source.bytes);
    // Each size is at least 1. The middle one, at most 3, often cuts close to the large pieces'
    // edges, so that a CR LF pair can be split between two calls.
    source.pieces = {1 + random() % 9000, 1 + random() % 3, 1 + random() % 20000};
    for (const bool textMode : {false, true}) {
      for (const bool sizeKnown : {true, false}) {
        SCOPED_TRACE(::testing::Message() << "round " << round << (textMode ? " text" : " binary")
                                          << (sizeKnown ? ", size known" : ", size unknown"));
        const ChannelOpenResult file =
            openFileChannelNumber(inputChannelNumber, path, ChannelMode::input, textMode);
        ASSERT_EQ(file.error, noRuntimeError);
        const std::string expected = recordsOf(*file.channel);
        // Frees the input channel's number, which the next of the four combinations opens again.
        closeFileChannel(*file.channel);
        source.given = 0;
        source.next = 0;
        // The end is announced in one way per run: by the size given at opening, or by the mark on
        // the last piece.
        source.tellsLast = !sizeKnown;
        // The channel reads through this pointer to the local source, which therefore has to live
        // until the close.
        const ChannelOpenResult sourced = openSourceChannel(
            7, givePieces, &source, sizeKnown ? source.bytes.size() : unknownSourceSize, textMode);
        ASSERT_EQ(sourced.error, noRuntimeError);
        EXPECT_EQ(recordsOf(*sourced.channel), expected);
        EXPECT_EQ(closeFileChannel(*sourced.channel), noRuntimeError);
      }
    }
  }
}
