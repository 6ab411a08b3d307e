// The one home of the check's text forms, held to tables: JSON strings valid whatever the
// bytes, UTF-8 as it is written and told, shell words that no shell splits or expands.
#include "check/TextEscaping.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextEscapingTest, JsonStringsAreValidWhateverTheBytes) {
  const struct {
    std::string bytes;
    std::string json;
  } cases[] = {
      {"plain.txt", "\"plain.txt\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\there\nnew\rline", "\"tab\\there\\nnew\\rline\""},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
      // Valid UTF-8 stays as it is, a 4-byte character as one.
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5",
       "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5\""},
      // Every byte of what is not valid UTF-8 is U+FFFD: Latin-1, a sequence cut short,
      // overlong forms, surrogates, beyond U+10FFFF, a stray continuation byte.
      {"latin1 \xe9!", "\"latin1 \\ufffd!\""},
      {"cut \xe2\x82", "\"cut \\ufffd\\ufffd\""},
      {"overlong \xc0\xaf", "\"overlong \\ufffd\\ufffd\""},
      {"overlong \xe0\x80\xaf", "\"overlong \\ufffd\\ufffd\\ufffd\""},
      {"surrogate \xed\xa0\x80", "\"surrogate \\ufffd\\ufffd\\ufffd\""},
      {"beyond \xf4\x90\x80\x80", "\"beyond \\ufffd\\ufffd\\ufffd\\ufffd\""},
      {"stray \x80", "\"stray \\ufffd\""},
  };
  for (const auto& testCase : cases) {
    EXPECT_EQ(jsonString(testCase.bytes), testCase.json) << testCase.bytes;
  }
}

// Every character appended is one valid UTF-8 sequence of the length its value needs; what
// is no character becomes U+FFFD.
TEST(TextEscapingTest, CharactersAreWrittenAsOneValidSequence) {
  const struct {
    std::uint32_t character;
    std::string bytes;
  } cases[] = {
      {0x41, "A"},
      {0xE9, "\xc3\xa9"},
      {0x20AC, "\xe2\x82\xac"},
      {0x1F3B5, "\xf0\x9f\x8e\xb5"},
      {0x10FFFF, "\xf4\x8f\xbf\xbf"},
      {0xD800, "\xef\xbf\xbd"},
      {0xDFFF, "\xef\xbf\xbd"},
      {0x110000, "\xef\xbf\xbd"},
  };
  for (const auto& testCase : cases) {
    std::string out;
    appendUtf8(out, testCase.character);
    EXPECT_EQ(out, testCase.bytes) << std::hex << testCase.character;
    EXPECT_EQ(utf8SequenceLength(out, 0), out.size()) << std::hex << testCase.character;
  }
}

TEST(TextEscapingTest, ShellWordsAreOneWordAndNoOption) {
  const struct {
    const char* name;
    const char* word;
  } cases[] = {
      {"sig.txt", "sig.txt"},
      {"dir/run-2.txt", "dir/run-2.txt"},
      {"V(in),V(out)", "'V(in),V(out)'"},
      {"a,b.txt", "a,b.txt"},
      {"my file.txt", "'my file.txt'"},
      {"it's.txt", "'it'\\''s.txt'"},
      {"-x.txt", "./-x.txt"},
      {"$HOME*.txt", "'$HOME*.txt'"},
      {"", "''"},
  };
  for (const auto& testCase : cases) EXPECT_EQ(shellWord(testCase.name), testCase.word);
}

}  // namespace
