#include "input/SampleFieldReader.h"

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

#include "input/LiteralFieldReader.h"
#include "support/TempDirectory.h"

namespace {

struct Expected {
  double time;
  float left;
  float right;
};

std::vector<SampleRecord> readRecords(const TempDirectory& directory, const std::string& bytes,
                                      std::size_t most = 100000) {
  const std::string path = directory.write("input.txt", bytes);
  const ChannelOpenResult opened = openFileChannel(path, ChannelMode::input);
  EXPECT_EQ(opened.error, noRuntimeError);
  std::vector<SampleRecord> records;
  if (opened.channel == nullptr) return records;
  while (!atEndOfInput(*opened.channel) && records.size() < most) {
    records.push_back(readSampleRecord(*opened.channel));
  }
  EXPECT_EQ(closeFileChannel(*opened.channel), noRuntimeError);
  return records;
}

std::string describe(const std::vector<SampleRecord>& records) {
  std::string text;
  for (const SampleRecord& r : records) {
    text += '(';
    text += std::to_string(r.time);
    text += ", ";
    text += std::to_string(r.left);
    text += ", ";
    text += std::to_string(r.right);
    text += ") ";
  }
  return text;
}

bool sameRecordBits(const std::vector<SampleRecord>& a, const std::vector<SampleRecord>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::bit_cast<std::uint64_t>(a[i].time) != std::bit_cast<std::uint64_t>(b[i].time) ||
        std::bit_cast<std::uint32_t>(a[i].left) != std::bit_cast<std::uint32_t>(b[i].left) ||
        std::bit_cast<std::uint32_t>(a[i].right) != std::bit_cast<std::uint32_t>(b[i].right)) {
      return false;
    }
  }
  return true;
}

bool sameBits(const std::vector<SampleRecord>& records, const std::vector<Expected>& expected) {
  if (records.size() != expected.size()) return false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (std::bit_cast<std::uint64_t>(records[i].time) !=
            std::bit_cast<std::uint64_t>(expected[i].time) ||
        std::bit_cast<std::uint32_t>(records[i].left) !=
            std::bit_cast<std::uint32_t>(expected[i].left) ||
        std::bit_cast<std::uint32_t>(records[i].right) !=
            std::bit_cast<std::uint32_t>(expected[i].right)) {
      return false;
    }
  }
  return true;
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
  };
}

TEST(SampleFieldReaderTest, CutsRecordsAndEndsInputAsSpecified) {
  const TempDirectory directory;
  for (const ReaderCase& c : readerCases()) {
    const std::vector<SampleRecord> records = readRecords(directory, c.input);
    EXPECT_TRUE(sameBits(records, c.records)) << c.name << ": " << describe(records);
  }
  EXPECT_TRUE(readRecords(directory, "").empty());
}

// Leading blanks are skipped before the first field, so padding the input with them moves
// every byte across the end of the first buffer without changing the records.
TEST(SampleFieldReaderTest, BufferBoundaryAnywhereChangesNothing) {
  const TempDirectory directory;
  for (const ReaderCase& c : readerCases()) {
    const std::size_t length = c.input.size();
    for (std::size_t pad = channelBufferSize - length - 2; pad <= channelBufferSize; ++pad) {
      const std::vector<SampleRecord> records =
          readRecords(directory, std::string(pad, ' ') + c.input);
      if (!sameBits(records, c.records)) {
        ADD_FAILURE() << c.name << " padded by " << pad << ": " << describe(records);
        break;
      }
    }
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
TEST(SampleFieldReaderTest, MatchesTheLiteralRulesOnRandomInputs) {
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
      "000000000000000000000000000000000000000000000000000000000000000001"};
  std::mt19937_64 random(4242);
  const TempDirectory directory;
  for (int round = 0; round < 400; ++round) {
    std::string input;
    const std::size_t target = random() % 4 == 0 ? random() % 40 : random() % 20000;
    while (input.size() < target) {
      const char* piece = pieces[random() % (sizeof pieces / sizeof *pieces)];
      input.append(piece, piece[0] == '\0' ? 1 : std::char_traits<char>::length(piece));
    }
    const std::vector<SampleRecord> expected = literalRecords(input, 100000);
    const std::vector<SampleRecord> records = readRecords(directory, input);
    if (!sameRecordBits(records, expected)) {
      ADD_FAILURE() << "round " << round << ": " << records.size() << " records, expected "
                    << expected.size();
      break;
    }
  }
}

}  // namespace
