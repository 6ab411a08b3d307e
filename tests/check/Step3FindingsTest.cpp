#include "check/Step3Findings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "support/TempDirectory.h"

namespace {

// A long export of lines of three values with damage scattered over it, most of it after
// the first few thousand lines, where lines that fill a record each are told many at once.
// Returns the damage done, for the message of a failure.
std::string damagedExport(std::mt19937_64& random, std::string& text) {
  static const char* const separators[] = {" ", ",", "\t", "  "};
  const char* const separator = separators[random() % 4];
  const char* const lineEnd = random() % 3 == 0 ? "\r\n" : "\n";
  const int lineCount = 4400 + static_cast<int>(random() % 3000);
  std::string damage;
  long step = 0;
  const auto clean = [&](long k) {
    char line[96];
    std::snprintf(line, sizeof line, "%.9g%s%.6g%s%.6g", k / 48000.0, separator, 0.5 * (k % 7) / 7,
                  separator, -0.25);
    return std::string(line);
  };
  text.clear();
  for (int line = 1; line <= lineCount; ++line) {
    const bool damaged = random() % (line < 4000 ? 2000 : 60) == 0;
    const int kind = damaged ? static_cast<int>(random() % 14) : -1;
    if (damaged) damage += std::to_string(line) + ":" + std::to_string(kind) + " ";
    const std::string time = clean(step).substr(0, clean(step).find(separator));
    switch (kind) {
      case 0:
        text += "time v(l) v(r)";
        break;
      case 1:
        text += "";
        break;
      case 2:
        text += time + separator + "0.5";
        break;
      case 3:
        text += clean(step) + separator + "0.125";
        break;
      case 4:  // the last value wrapped onto a line of its own
        text += time + separator + "0.5" + lineEnd + "0.25";
        break;
      case 5:
        text += clean(step - 5);
        break;
      case 6:
        text += clean(step - 1);
        break;
      case 7:
        step += 10;
        text += clean(step);
        break;
      case 8:
        text += time + separator + (step % 2 == 0 ? "1e39" : "-3500000000000000000e+20") +
                separator + "0";
        break;
      case 9:
        text += clean(step) + "\r";
        break;
      case 10:
        text += time + separator + "0." + std::string(80, '3') + separator + "0";
        break;
      case 11:
        text += time + separator + "0,5" + separator + "0,25";
        break;
      case 12:
        text += time + ";0.5;0.25";
        break;
      case 13:  // time begins again: a second run
        step = 0;
        text += clean(step);
        break;
      default:
        text += clean(step);
    }
    text += lineEnd;
    ++step;
  }
  if (random() % 4 == 0) text += lineEnd;
  return damage;
}

// The findings are the same whether the lines that each hold a record are told many at once
// or one by one, wherever damage interrupts them and in either way of reading line ends.
TEST(ExportFindingsTest, LinesToldAtOnceFindWhatLinesToldOneByOneFind) {
  std::mt19937_64 random(2612);
  const TempDirectory directory;
  std::string text;
  for (int round = 0; round < 60; ++round) {
    const std::string damage = damagedExport(random, text);
    const std::string path = directory.write("damaged.txt", text);
    for (const bool textMode : {false, true}) {
      const FindingsResult atOnce = findInExport(path, textMode, LineTelling::inRuns);
      const FindingsResult oneByOne = findInExport(path, textMode, LineTelling::oneByOne);
      ASSERT_TRUE(atOnce.readable && oneByOne.readable);
      ASSERT_GT(atOnce.found.shape.dataLines, 4095u);
      EXPECT_TRUE(atOnce.found == oneByOne.found)
          << "round " << round << (textMode ? " in text mode" : "") << ", damage " << damage
          << "\nlines " << atOnce.found.shape.lines << " / " << oneByOne.found.shape.lines
          << ", steps " << atOnce.found.time.steps << " / " << oneByOne.found.time.steps
          << ", runs " << atOnce.found.time.runCount << " / " << oneByOne.found.time.runCount;
    }
  }
}

// Where the records follow the lines, the reading takes the values of the lines that each
// hold a record as the repair's edits take them, a line at a time: the lines of three
// numbers, words and odd numbers among them, in both ways of telling the lines.
TEST(ExportFindingsTest, TheLineValuesOfTheReadingAreThoseOfTheLines) {
  static const char* const values[] = {
      "0.5", "-0.25", "abc", "inf.", "1e39", "0x1e", "-INF", "3500000000000000000e+20", "7"};
  std::mt19937_64 random(7331);
  const TempDirectory directory;
  for (int round = 0; round < 20; ++round) {
    std::string text = random() % 2 ? "time v(l) v(r)\n" : "";
    const int lineCount = 4400 + static_cast<int>(random() % 2000);
    for (int line = 0; line < lineCount; ++line) {
      char time[32];
      std::snprintf(time, sizeof time, "%.9g", (line % 3000) / 48000.0);
      const bool odd = random() % 50 == 0;
      text += std::string(time) + (random() % 2 ? " " : ",") +
              (odd ? values[random() % 9] : "0.5") + " " + (odd ? values[random() % 9] : "0.25") +
              (random() % 3 == 0 ? "\r\n" : "\n");
    }
    const std::string path = directory.write("lines.txt", text);
    for (const bool withTime : {true, false}) {
      LineValues lines;
      ExportLine line;
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        cutLine(ByteView(text).substr(at, end - at), line);
        addValuesOfLine(lines, line, withTime);
        at = end + 1;
      }
      for (const LineTelling telling : {LineTelling::inRuns, LineTelling::oneByOne}) {
        const FindingsResult read =
            findInExport(path, false, telling,
                         withTime ? LineValuesAsked::withTime : LineValuesAsked::withoutTime);
        ASSERT_TRUE(read.readable);
        EXPECT_EQ(read.lineValues.lines, lines.lines) << "round " << round;
        EXPECT_EQ(read.lineValues.digest, lines.digest) << "round " << round;
      }
    }
  }
}

}  // namespace
