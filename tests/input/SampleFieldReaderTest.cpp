#include "input/SampleFieldReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include "base/BitCast.h"
#include "input/LiteralFieldReader.h"
#include "input/WatchedFieldLines.h"
#include "support/SameBits.h"
#include "support/TempDirectory.h"

namespace {

struct Expected {
  double time;
  float left;
  float right;
};

// Reads the channel's records up to the end of input or `most` of them (give or take a
// batch): one record at a time, or `batched` as the conversion run reads them, in batches
// while the records lie in the buffer and one at a time where they do not.
std::vector<SampleRecord> readChannelRecords(FileChannel& channel, std::size_t most, bool batched) {
  std::vector<SampleRecord> records;
  while (!atEndOfInput(channel) && records.size() < most) {
    if (batched) {
      SampleRecord batch[5];
      const std::size_t count = readSampleRecords(channel, batch, 5);
      records.insert(records.end(), batch, batch + count);
    } else {
      records.push_back(readSampleRecord(channel));
    }
  }
  return records;
}

// Reads every record of `bytes`, in binary mode unless `textMode` (the same rules on every
// system, whichever mode the system's own input channel takes).
std::vector<SampleRecord> readRecords(const TempDirectory& directory, const std::string& bytes,
                                      std::size_t most = 100000, bool textMode = false,
                                      bool batched = false) {
  const std::string path = directory.write("input.txt", bytes);
  const ChannelOpenResult opened =
      openFileChannelNumber(inputChannelNumber, path, ChannelMode::input, textMode);
  EXPECT_EQ(opened.error, noRuntimeError);
  if (opened.channel == nullptr) return {};
  const std::vector<SampleRecord> records = readChannelRecords(*opened.channel, most, batched);
  EXPECT_EQ(closeFileChannel(*opened.channel), noRuntimeError);
  return records;
}

std::string describe(const std::vector<SampleRecord>& records) {
  std::string text;
  for (const SampleRecord& r : records) {
    text += '(' + bitsText(r.time) + ", " + bitsText(r.left) + ", " + bitsText(r.right) + ") ";
  }
  return text;
}

template <typename Record>
bool sameRecordBits(const std::vector<SampleRecord>& records, const std::vector<Record>& expected) {
  if (records.size() != expected.size()) return false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (!sameBits(records[i].time, expected[i].time) ||
        !sameBits(records[i].left, expected[i].left) ||
        !sameBits(records[i].right, expected[i].right)) {
      return false;
    }
  }
  return true;
}

bool sameBits(const std::vector<SampleRecord>& records, const std::vector<Expected>& expected) {
  return sameRecordBits(records, expected);
}

struct ReaderCase {
  const char* name;
  std::string input;
  std::vector<Expected> records;
};

std::string digits(std::size_t count) {
  std::string text(count, '0');
  text[0] = '1';
  return text;
}

std::string quoted(const std::string& text) {
  std::string result = text;
  result.insert(result.begin(), '"');
  result += '"';
  return result;
}

std::vector<ReaderCase> readerCases() {
  return {
      {"crlf", "0 1 2\r\n1 3 4\r\n", {{0, 1, 2}, {1, 3, 4}}},
      {"lf", "0 1 2\n1 3 4\n", {{0, 1, 2}, {1, 3, 4}}},
      // One rounding for the integer, two for the decimal twin: the floats differ.
      {"integer and decimal twin",
       "0 18014399583223809 18014399583223809.0\n",
       {{0, 18014400656965632.0f, 18014398509481984.0f}}},
      {"no final line end", "0 1 2\n1 3 4", {{0, 1, 2}, {1, 3, 4}}},
      {"lone cr", "0 1 2\r1 3 4\r", {{0, 1, 2}, {1, 3, 4}}},
      {"cr before a value", "1\r2\r3", {{1, 2, 3}}},
      {"two crs at the end", "1 2 3\r\r", {{1, 2, 3}, {0, 0, 0}}},
      {"trailing empty line", "0 1 2\n\n", {{0, 1, 2}, {0, 0, 0}}},
      {"trailing blank line", "0 1 2\n   ", {{0, 1, 2}, {0, 0, 0}}},
      {"trailing blank line with end", "0 1 2\n \t \n", {{0, 1, 2}, {0, 0, 0}}},
      {"trailing blanks on lines", "0 1 2  \n1 3 4\t\n", {{0, 1, 2}, {1, 3, 4}}},
      {"trailing blanks at the end", "0 1 2\n1 3 4 \t ", {{0, 1, 2}, {1, 3, 4}}},
      {"header line", "time V(out) V(in)\n0 1 2\n", {{0, 0, 0}, {0, 1, 2}}},
      {"two values a line", "0 1\n2 3\n", {{0, 1, 2}, {3, 0, 0}}},
      {"four values a line", "0 1 2 9\n1 3 4 9\n", {{0, 1, 2}, {9, 1, 3}, {4, 9, 0}}},
      {"trailing comma", "1,2,3,\n4,5,6\n", {{1, 2, 3}, {0, 4, 5}, {6, 0, 0}}},
      {"empty line between", "0 1 2\n\n1 3 4\n", {{0, 1, 2}, {0, 1, 3}, {4, 0, 0}}},
      {"mixed separators", "0, 1 ,2\n0\t1\t2\n", {{0, 1, 2}, {0, 1, 2}}},
      {"two commas", "1,,2\n", {{1, 0, 2}}},
      {"quoted values", "\"0.5\",\"1\",\"2\"\n", {{0.5, 1, 2}}},
      {"comma inside quotes", "\"1,5\" 2 3\n", {{1, 2, 3}}},
      {"blank inside quotes", "\" 5\" 2 3\n", {{5, 2, 3}}},
      {"quote inside a field", "7\"5 2 3\n", {{7, 2, 3}}},
      {"empty quotes", "\"\" 2 3\n", {{0, 2, 3}}},
      {"quote left open", "1 2 \"3", {{1, 2, 3}}},
      {"66 bytes", digits(66) + " 2 3\n", {{1e65, 2, 3}}},
      {"67 bytes then blank", digits(67) + " 2 3\n", {{1e66, 2, 3}}},
      {"67 bytes then line end", digits(67) + "\n4 5 6\n", {{1e66, 4, 5}, {6, 0, 0}}},
      {"68 bytes", digits(68) + " 2 3\n", {{1e66, 0, 2}, {3, 0, 0}}},
      {"70 bytes", digits(70) + " 5 6\n", {{1e66, 0, 5}, {6, 0, 0}}},
      // The closing quote starts the next field, which then quotes " 2 3".
      {"67 quoted bytes", quoted(digits(67)) + " 2 3\n", {{1e66, 2, 0}}},
      {"byte order mark",
       "\xEF\xBB\xBF"
       "5 1 2\n",
       {{0, 1, 2}}},
      {"zero byte",
       std::string("1\0"
                   "2 3 4\n",
                   8),
       {{1, 3, 4}}},
      {"ctrl-z is data", "1 2 3\n\x1A", {{1, 2, 3}, {0, 0, 0}}},
      {"one line end", "\n", {{0, 0, 0}}},
      {"fixed width",
       "1.000000000000000e+00\t-2.500000000000000e-01\t3.000000000000000E+02\n",
       {{1, -0.25f, 300}}},
      {"fixed width, near misses",
       "1.00000000000000e+00 1.000000000000000e+100,+5.000000000000000e-01\n",
       {{1, std::numeric_limits<float>::infinity(), 0.5f}}},
  };
}

// Leading blanks are skipped before the first field, so padding the input with them moves
// every byte across the end of the first buffer without changing the records. Returns the
// first padding that does change them, described, or "" when none does.
std::string paddingMismatch(const TempDirectory& directory, const ReaderCase& c, bool textMode,
                            bool batched) {
  for (std::size_t pad = channelBufferSize - c.input.size() - 2; pad <= channelBufferSize; ++pad) {
    const std::vector<SampleRecord> records =
        readRecords(directory, std::string(pad, ' ') + c.input, 100000, textMode, batched);
    if (!sameBits(records, c.records)) {
      std::string mismatch = "padded by ";
      mismatch += std::to_string(pad);
      mismatch += batched ? " in batches: " : ": ";
      mismatch += describe(records);
      return mismatch;
    }
  }
  return "";
}

TEST(SampleFieldReaderTest, CutsFieldsIntoRecordsUpToTheEndOfInput) {
  const TempDirectory directory;
  for (const ReaderCase& c : readerCases()) {
    for (const bool batched : {false, true}) {
      const std::vector<SampleRecord> records =
          readRecords(directory, c.input, 100000, false, batched);
      EXPECT_TRUE(sameBits(records, c.records))
          << c.name << (batched ? " in batches" : "") << ": " << describe(records);
    }
  }
  EXPECT_TRUE(readRecords(directory, "").empty());
}

TEST(SampleFieldReaderTest, BufferBoundaryAnywhereChangesNothing) {
  const TempDirectory directory;
  for (const ReaderCase& c : readerCases()) {
    for (const bool batched : {false, true}) {
      EXPECT_EQ(paddingMismatch(directory, c, false, batched), "") << c.name;
    }
  }
}

// The size measured at open ends the input, even when the file has grown since: the test
// comes between records, so the record that holds the last byte of that size is read whole.
TEST(SampleFieldReaderTest, InputEndsAtTheSizeMeasuredAtOpen) {
  const TempDirectory directory;
  for (const bool batched : {false, true}) {
    const std::string path = directory.write("growing.txt", "0 1 2\n3 4 5\n6 7");
    const ChannelOpenResult opened = openFileChannel(path, ChannelMode::input);
    ASSERT_EQ(opened.error, noRuntimeError);
    std::ofstream(path, std::ios::binary | std::ios::app) << " 8\n9 10 11\n12 13 14\n";
    const std::vector<SampleRecord> records = readChannelRecords(*opened.channel, 100, batched);
    EXPECT_EQ(closeFileChannel(*opened.channel), noRuntimeError);
    EXPECT_TRUE(sameBits(records, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}})) << describe(records);
  }
}

TEST(SampleFieldReaderTest, ManyRecordsAcrossManyBuffers) {
  const TempDirectory directory;
  std::string input;
  std::vector<Expected> expected;
  for (int k = 0; k < 5000; ++k) {
    input += std::to_string(k) + "\t" + std::to_string(k % 7) + ".5,\"" + std::to_string(-k) +
             "\"" + (k % 3 == 0 ? "\r\n" : "\n");
    expected.push_back(
        {static_cast<double>(k), static_cast<float>(k % 7) + 0.5f, static_cast<float>(-k)});
  }
  const std::vector<SampleRecord> records = readRecords(directory, input);
  ASSERT_EQ(records.size(), expected.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    ASSERT_TRUE(sameBits({records[i]}, {expected[i]})) << i << ": " << describe({records[i]});
  }
}

// Inputs made of the pieces real and broken exports are made of, long enough to cross
// buffer boundaries, read by the channel reader and by the literal reading of the rules.
// Random inputs of numbers, words, separators, quotes, line ends and odd bytes, most of
// them long enough to cross several buffers.
std::string randomInput(std::mt19937_64& random) {
  static const char* const pieces[] = {
      "0",
      "1",
      "-2.5",
      "3.25e-3",
      "1.5D2",
      "&H1F",
      "&",
      " ",
      "  ",
      "\t",
      ",",
      ",,",
      "\n",
      "\r",
      "\r\n",
      "\"",
      "\"1,5\"",
      "x",
      "time",
      "e",
      ".",
      "\0",
      "\xEF\xBB\xBF",
      "\x1A",
      "12345678901234567890",
      "0.000000000000000e+00",
      "2.083333333333333e-05",
      "9999999",
      "1e5",
      "-7.25E+012",
      "4.605122156765383e-02",
      "-9.999999999999999E+00",
      "1.000000000000000e+100",
      "+1.000000000000000e-01",
      "1.000000000000000e-0",
      "+.5",
      "5.",
      "1e100000",
      "-0",
      "-0.0",
      "9007199254740993",
      "-12345678901234567",
      "0.12345678",
      "-0.1234567890123456",
      "1.00000000000000000001",
      "0.000000000000000000000000000000000000000000000000000000000000000001",
      "000000000000000000000000000000000000000000000000000000000000000001"};
  std::string input;
  const std::size_t target = random() % 4 == 0 ? random() % 40 : random() % 20000;
  while (input.size() < target) {
    const char* piece = pieces[random() % (sizeof pieces / sizeof *pieces)];
    input.append(piece, piece[0] == '\0' ? 1 : std::char_traits<char>::length(piece));
  }
  return input;
}

TEST(SampleFieldReaderTest, MatchesTheLiteralRulesOnRandomInputs) {
  std::mt19937_64 random(4242);
  const TempDirectory directory;
  for (int round = 0; round < 400; ++round) {
    const std::string input = randomInput(random);
    const std::vector<SampleRecord> expected = literalRecords(input, 100000);
    for (const bool batched : {false, true}) {
      const std::vector<SampleRecord> records =
          readRecords(directory, input, 200000, false, batched);
      if (!sameRecordBits(records, expected)) {
        ADD_FAILURE() << "round " << round << (batched ? " in batches" : "") << ": "
                      << records.size() << " records, expected " << expected.size();
        return;
      }
    }
  }
}

// Inputs for the reading that cuts the times: randomInput's pieces among time fields made
// of the plain-number bytes, plain numbers or not ("1.2.3", "--", "e5", too many digits, a
// field at the length limit), of other bytes that the rules store ("1/2", letters, bytes
// from 128 on) and with bytes that close no field (a control byte, a quote).
std::string randomCutInput(std::mt19937_64& random) {
  static const char* const timeLike[] = {"1.2.3", "--", "e5", "1e", "5e+", "+-1", ".", "-",
                                         "123456789012345678901234", "1.000000000000000000000e-5",
                                         "9.999999999999999e+22", "0.000000000000000e+00",
                                         "2.083333333333333e-05", "1.5E+308", "1e-400", "-0.0",
                                         // Bytes the rules store but no number holds, and
                                         // bytes that close no field.
                                         "1/2", "t\xC3\xA9", "0x1p-3", "1\0132", "3\x7F", "4\"5"};
  std::string input = randomInput(random);
  std::string mixed;
  for (std::size_t at = 0; at < input.size();) {
    const std::size_t take = random() % 40;
    mixed.append(input, at, take);
    at += take;
    if (random() % 3 == 0) {
      mixed += random() % 40 == 0 ? std::string(longestField - random() % 2, '1')
                                  : timeLike[random() % (sizeof timeLike / sizeof *timeLike)];
      mixed += " 1.25 -3\n";
    }
  }
  return mixed;
}

// The channel's state, as far as the next read and the end-of-input test can tell.
struct ChannelState {
  std::uint64_t position;
  bool pending;
  bool metEnd;
  bool atEnd;
  bool operator==(const ChannelState&) const = default;
};

ChannelState stateOf(const FileChannel& channel) {
  return {channelReadPosition(channel), channel.pending, channel.metEnd, atEndOfInput(channel)};
}

// Cutting the times changes nothing but the times between a call's first and last record:
// the same values, the same first and last times of each call, and after each call the
// channel where reading as many records one by one leaves it, in both modes of reading.
TEST(SampleFieldReaderTest, CuttingTheTimesChangesOnlyTheTimesBetween) {
  std::mt19937_64 random(2929);
  const TempDirectory directory;
  for (int round = 0; round < 400; ++round) {
    const std::string input = randomCutInput(random);
    const std::string path = directory.write("cut.txt", input);
    const std::size_t most = round % 3 == 0 ? 1 + random() % 4 : 64;
    for (const bool textMode : {false, true}) {
      const ChannelOpenResult cut =
          openFileChannelNumber(inputChannelNumber, path, ChannelMode::input, textMode);
      const ChannelOpenResult each =
          openFileChannelNumber(inputChannelNumber + 2, path, ChannelMode::input, textMode);
      ASSERT_EQ(cut.error, noRuntimeError);
      ASSERT_EQ(each.error, noRuntimeError);
      std::size_t count = 0;
      while (!atEndOfInput(*cut.channel)) {
        SampleRecord batch[64];
        const std::size_t got = readSampleRecordsCutTimes(*cut.channel, batch, most);
        ASSERT_TRUE(got >= 1 && got <= most);
        for (std::size_t i = 0; i < got; ++i, ++count) {
          ASSERT_FALSE(atEndOfInput(*each.channel)) << "round " << round << ", record " << count;
          const SampleRecord expected = readSampleRecord(*each.channel);
          const bool timeSet = i == 0 || i == got - 1;
          ASSERT_TRUE(::sameBits(batch[i].left, expected.left) &&
                      ::sameBits(batch[i].right, expected.right) &&
                      (!timeSet || ::sameBits(batch[i].time, expected.time)))
              << "round " << round << (textMode ? " in text mode" : "") << ", record " << count
              << ": " << describe({batch[i]}) << " against " << describe({expected});
        }
        ASSERT_EQ(stateOf(*cut.channel), stateOf(*each.channel))
            << "round " << round << (textMode ? " in text mode" : "") << ", after " << count;
      }
      EXPECT_TRUE(atEndOfInput(*each.channel)) << "round " << round;
      EXPECT_EQ(closeFileChannel(*cut.channel), noRuntimeError);
      EXPECT_EQ(closeFileChannel(*each.channel), noRuntimeError);
    }
  }
}

// What a text-mode channel delivers for `bytes`: CR LF as LF, nothing from a 0x1A byte on.
std::string textModeBytes(const std::string& bytes) {
  std::string text = bytes.substr(0, bytes.find('\x1A'));
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    text.erase(at, 1);
  }
  return text;
}

// randomInput's pieces between runs of lines of three numbers, the lines of a run closed
// alike, as an export's are.
std::string randomLinesInput(std::mt19937_64& random) {
  static const char* const separators[] = {" ", "\t", ",", ", ", "  "};
  static const char* const lineEnds[] = {"\n", "\r\n", "\r", " \n", "\r\r\n"};
  std::string input;
  for (int block = random() % 6; block >= 0; --block) {
    const char* const separator = separators[random() % 5];
    const char* const lineEnd = lineEnds[random() % 5];
    for (int line = static_cast<int>(random() % 200); line > 0; --line) {
      for (int field = 0; field < 3; ++field) {
        input += std::to_string(static_cast<int>(random() % 2001) - 1000);
        input += field < 2 ? separator : lineEnd;
      }
    }
    input += randomInput(random).substr(0, random() % 60);
  }
  return input;
}

// Every field the watched reading reports stands on the line where the literal rules begin
// it, and the records are those of the literal rules, whether or not records that fill a
// line each are told as runs.
TEST(SampleFieldReaderTest, WatchedReadingTellsEachFieldsLine) {
  std::mt19937_64 random(1818);
  const TempDirectory directory;
  for (int round = 0; round < 600; ++round) {
    const bool runs = round % 2 == 1;
    const std::string input = round % 3 == 0 ? randomLinesInput(random) : randomInput(random);
    for (const bool textMode : {false, true}) {
      const std::string delivered = textMode ? textModeBytes(input) : input;
      std::vector<std::size_t> starts;
      const std::vector<SampleRecord> expected =
          textMode ? literalTextModeRecords(input, 100000, &starts)
                   : literalRecords(input, 100000, &starts);
      const std::string path = directory.write("watched.txt", input);
      const ChannelOpenResult opened =
          openFileChannelNumber(inputChannelNumber, path, ChannelMode::input, textMode);
      ASSERT_EQ(opened.error, noRuntimeError);
      WatchedLines watched;
      const FieldWatcher watcher{watchField, watchRecord, &watched, runs ? watchLines : nullptr};
      std::vector<SampleRecord> records;
      while (!atEndOfInput(*opened.channel)) {
        SampleRecord batch[7];
        const std::size_t count = readWatchedSampleRecords(*opened.channel, batch, 7, watcher);
        records.insert(records.end(), batch, batch + count);
      }
      EXPECT_EQ(closeFileChannel(*opened.channel), noRuntimeError);
      ASSERT_TRUE(sameRecordBits(records, expected)) << "round " << round << " text " << textMode;
      ASSERT_EQ(watched.lines.size(), starts.size()) << "round " << round;
      for (std::size_t i = 0; i < watched.lines.size(); ++i) {
        const std::uint64_t line = lineAt(delivered, starts[i]);
        ASSERT_EQ(watched.lines[i], line)
            << "round " << round << (textMode ? " in text mode" : "") << ", field " << i;
      }
    }
  }
}

// Text mode: CR LF arrives as LF and 0x1A ends the data, while the end-of-input test still
// counts the file's bytes. Each case also crosses the first buffer's end at every position.
TEST(SampleFieldReaderTest, TextModeTranslatesLineEndsAndStopsAtControlZ) {
  const ReaderCase cases[] = {
      {"CR LF", "0 1 2\r\n1 3 4\r\n", {{0, 1, 2}, {1, 3, 4}}},
      // Binary reading gives a second, empty record here: the lone CR is a field of its own.
      {"CR CR LF", "0 1 2\r\r\n", {{0, 1, 2}}},
      {"lone CR at the end", "0 1 2\r", {{0, 1, 2}}},
      {"lone CR inside", "0 1\r2\r\n", {{0, 1, 2}}},
      {"control-Z after a record",
       "1 2 3\n\x1A"
       "9 9 9\n",
       {{1, 2, 3}, {0, 0, 0}}},
      {"control-Z inside a field",
       "1 2\x1A"
       "3\n",
       {{1, 2, 0}}},
      // Looking past the CR for its LF meets the end of the data, so the input has ended.
      {"control-Z after a CR", "1 2 3\r\x1A\n", {{1, 2, 3}}},
      {"control-Z first",
       "\x1A"
       "1 2 3\n",
       {{0, 0, 0}}},
  };
  const TempDirectory directory;
  for (const ReaderCase& c : cases) {
    for (const bool batched : {false, true}) {
      EXPECT_TRUE(sameBits(readRecords(directory, c.input, 100000, true, batched), c.records))
          << c.name;
      EXPECT_EQ(paddingMismatch(directory, c, true, batched), "") << c.name;
    }
  }
}

}  // namespace
