// What a file is, told from its first bytes; and the "lines ... and N more" phrase.
#include "check/Step1Reading.h"
#include "check/Step2Recognition.h"

#include <gtest/gtest.h>

#include <string>

#include "check/FigureText.h"

namespace {

// Builds UTF-16 or UTF-32 test input from ASCII: every char becomes one code unit of `width`
// bytes, so 'T' (0x54) at width 2 gives 54 00 when little and 00 54 when not. With `mark`, a byte
// order mark goes in front.
std::string wide(const std::string& ascii, int width, bool little, bool mark) {
  std::string out;
  const auto unit = [&](unsigned c) {
    for (int i = 0; i < width; ++i) {
      // The shift picks which byte of the unit goes out at position i: at width 4, big-endian
      // starts at shift 24 and ends at 0, little-endian runs the other way.
      const int shift = little ? 8 * i : 8 * (width - 1 - i);
      out += static_cast<char>((c >> shift) & 0xFF);
    }
  };
  // Written through the same lambda, the mark takes the byte order of the text: FF FE for little
  // at width 2, FF FE 00 00 at width 4. The shorter is a prefix of the longer, so the two rows
  // with these marks hold the recogniser to telling them apart.
  if (mark) unit(0xFEFF);
  // Without the cast, a char above 0x7F could be negative and fill the upper bytes of a wide unit
  // with FF.
  for (const char c : ascii) unit(static_cast<unsigned char>(c));
  return out;
}

// Every ngspice line begins with a blank: the zero bytes, not the first unreadable field,
// tell the byte order.
const std::string spiceText = " 0.000000e+00\t1.0e-01\n 2.083333e-05\t1.1e-01\n";

TEST(FileRecognitionTest, TellsEachKindAndEncodingFromTheFirstBytes) {
  const struct {
    const char* label;
    // A std::string keeps zero bytes, which a C string would end at; the gzip and xz rows pass
    // their lengths for the same reason.
    std::string bytes;
    FileKind kind;
    TextEncoding encoding;
  } cases[] = {
      {"plain text", spiceText, FileKind::text, TextEncoding::utf8},
      {"UTF-8 mark", "\xEF\xBB\xBF" + spiceText, FileKind::text, TextEncoding::utf8WithMark},
      {"UTF-16LE", wide(spiceText, 2, true, false), FileKind::text, TextEncoding::utf16le},
      {"UTF-16LE mark", wide(spiceText, 2, true, true), FileKind::text, TextEncoding::utf16le},
      {"UTF-16BE", wide(spiceText, 2, false, false), FileKind::text, TextEncoding::utf16be},
      {"UTF-16BE mark", wide(spiceText, 2, false, true), FileKind::text, TextEncoding::utf16be},
      {"UTF-32LE", wide(spiceText, 4, true, false), FileKind::text, TextEncoding::utf32le},
      {"UTF-32LE mark", wide(spiceText, 4, true, true), FileKind::text, TextEncoding::utf32le},
      {"UTF-32BE", wide(spiceText, 4, false, false), FileKind::text, TextEncoding::utf32be},
      {"gzip", std::string("\x1F\x8B\x08\0", 4) + "abc", FileKind::gzip, TextEncoding::utf8},
      {"zip", "PK\x03\x04rest", FileKind::zip, TextEncoding::utf8},
      {"xz",
       std::string("\xFD"
                   "7zXZ\0",
                   6),
       FileKind::xz, TextEncoding::utf8},
      {"bzip2", "BZh91AY&SY", FileKind::bzip2, TextEncoding::utf8},
      {"zstd", "\x28\xB5\x2F\xFD....", FileKind::zstd, TextEncoding::utf8},
      {"png", "\x89PNG\r\n\x1A\n....", FileKind::image, TextEncoding::utf8},
      {"jpeg", "\xFF\xD8\xFF\xE0....", FileKind::image, TextEncoding::utf8},
      {"gif", "GIF89a....", FileKind::image, TextEncoding::utf8},
      {"binary", std::string("\x01\x02\x03\x04\x05\x06\x07\x08 1 2 3", 14), FileKind::binary,
       TextEncoding::utf8},
      {"rawfile",
       "Title: * amp\nDate: today\nPlotname: Transient Analysis\nFlags: real\n"
       "No. Variables: 2\nNo. Points: 3\nVariables:\n\t0\ttime\ttime\nBinary:\n\x01\x02",
       FileKind::rawfile, TextEncoding::utf8},
      {"UTF-16 rawfile",
       wide("Title: * amp\nPlotname: Transient Analysis\nVariables:\n", 2, true, false),
       FileKind::rawfile, TextEncoding::utf16le},
      {"rawfile whose title fills the first bytes",
       ("Title: " + std::string(5000, '*') + "\nPlotname: Transient Analysis\n")
           .substr(0, firstBytesExamined),
       FileKind::rawfile, TextEncoding::utf8},
      {"UTF-16 rawfile whose date reaches past the first bytes",
       wide("Title: amp\nDate: " + std::string(2000, 'd') + "\nPlotname: Transient Analysis\n", 2,
            true, false)
           .substr(0, firstBytesExamined),
       FileKind::rawfile, TextEncoding::utf16le},
      {"rawfile header cut short", "Title: amp\nDate: today\n", FileKind::rawfile,
       TextEncoding::utf8},
      {"text whose first line is a title", "Title: sweep\n0 0 0\n1 2 3\n", FileKind::text,
       TextEncoding::utf8},
      {"text that begins BZh", "BZh is a word\n", FileKind::text, TextEncoding::utf8},
  };
  for (const auto& testCase : cases) {
    SCOPED_TRACE(testCase.label);
    const FileRecognition found = recogniseFile(testCase.bytes);
    // The std::string on one side makes this a comparison of characters, and a failure prints the
    // names.
    EXPECT_EQ(fileKindName(found.kind), std::string(fileKindName(testCase.kind)));
    // For the other kinds the table's encoding is only a filler and is not compared.
    if (testCase.kind == FileKind::text || testCase.kind == FileKind::rawfile) {
      EXPECT_EQ(encodingName(found.encoding), std::string(encodingName(testCase.encoding)));
    }
    // The separate raw file test must agree with the recogniser on every row, including text that
    // merely opens with "Title:".
    EXPECT_EQ(looksLikeRawFile(testCase.bytes), testCase.kind == FileKind::rawfile);
  }
}

TEST(FigureTextTest, NamesAFewLinesAndCountsTheRest) {
  EXPECT_EQ(linesPhrase({4}, 1), "line 4");
  EXPECT_EQ(linesPhrase({1, 2, 7}, 3), "lines 1, 2 and 7");
  // The second argument is the total, not the size of the list: five of the seven numbers are
  // named, and 24002 - 5 leaves 23,997.
  EXPECT_EQ(linesPhrase({2, 4, 6, 8, 10, 12, 14}, 24002), "lines 2, 4, 6, 8, 10 and 23,997 more");
  EXPECT_EQ(countFigure(1234567), "1,234,567");
  EXPECT_EQ(countFigure(999), "999");
}

}  // namespace
