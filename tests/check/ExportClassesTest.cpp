// Exports whose text the converter reads otherwise than their writer meant, records wrapped
// over lines, zero tails and the levels of the channels: each diagnosed, and where a repair
// is offered it keeps every record the writer meant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "check/CheckPipeline.h"
#include "check/RepairRoundTrip.h"
#include "check/Step7Report.h"
#include "input/FieldConversion.h"
#include "platform/Platform.h"
#include "support/TempDirectory.h"

namespace {

std::vector<ProblemKind> kindsOf(const std::vector<Problem>& problems) {
  std::vector<ProblemKind> kinds;
  for (const Problem& problem : problems) kinds.push_back(problem.kind);
  return kinds;
}

bool holds(const std::vector<Problem>& problems, ProblemKind kind) {
  const std::vector<ProblemKind> kinds = kindsOf(problems);
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// What --repair writes of `path`; empty when it refuses.
std::string repaired(const std::string& path) {
  std::string written;
  std::string error;
  bool rawfile = false;
  CheckRequest request;
  request.textMode = systemHasTextMode;
  const bool ok = repairExport(
      path, request,
      [&](ByteView bytes) {
        written.append(bytes);
        return true;
      },
      error, rawfile);
  return ok ? written : std::string();
}

// `count` lines of t a b: a sine in the left channel, another in the right.
std::vector<std::string> sineFields(int count) {
  std::vector<std::string> fields;
  for (int k = 0; k < count; ++k) {
    char text[3][32];
    std::snprintf(text[0], sizeof text[0], "%.9e", k / 48000.0);
    std::snprintf(text[1], sizeof text[1], "%.6f", 0.5 * std::sin(k / 7.0));
    std::snprintf(text[2], sizeof text[2], "%.6f", 0.25 * std::cos(k / 5.0));
    for (const char* field : text) fields.push_back(field);
  }
  return fields;
}

// The fields, three a line, with the lines from `at` on cut after the counts of fields in
// `cuts` (the rest of the record stream as it was).
std::string linesCut(const std::vector<std::string>& fields, std::size_t at,
                     const std::vector<std::size_t>& cuts) {
  std::string text;
  std::size_t next = 0;
  const auto line = [&](std::size_t count) {
    for (std::size_t i = 0; i < count && next < fields.size(); ++i)
      text += (i == 0 ? "" : " ") + fields[next++];
    text += "\n";
  };
  for (std::size_t k = 0; k < at; ++k) line(3);
  for (const std::size_t count : cuts) line(count);
  while (next < fields.size()) line(3);
  return text;
}

// Records wrapped over lines, at places that fall on every side of the reader's batches and
// after the usual step is known: no problem, a note, and the converter's records are those
// of the lines unwrapped. Lines with a value too many and then one too few are no wrap.
TEST(ExportClassesTest, RecordsWrappedOverLinesAreIntact) {
  TempDirectory directory;
  const std::vector<std::string> fields = sineFields(4400);
  const std::vector<std::vector<std::size_t>> wraps = {{2, 1}, {1, 2}, {1, 1, 1},
                                                       {4, 2}, {5, 1}, {4, 5}};
  for (const std::size_t at : {60u, 61u, 62u, 63u, 64u, 65u, 127u, 128u, 4200u}) {
    for (const std::vector<std::size_t>& cuts : wraps) {
      SCOPED_TRACE("line " + std::to_string(at + 1) + ", " + std::to_string(cuts.size()) +
                   " lines from " + std::to_string(cuts[0]) + " values");
      const std::string path = directory.write("w.txt", linesCut(fields, at, cuts));
      const CheckResult result = checkExport(path);
      ASSERT_TRUE(result.readable);
      EXPECT_TRUE(result.check.problems.empty()) << checkReportText("w.txt", result);
      ASSERT_EQ(result.check.notes.size(), 1u) << checkReportText("w.txt", result);
      EXPECT_EQ(result.check.notes[0].kind, ProblemKind::wrappedValues);
      EXPECT_EQ(result.check.notes[0].lines.front(), at + 1);
      // Nothing to mend: the repair writes the export as it is, every record kept.
      EXPECT_TRUE(repaired(path) == linesCut(fields, at, cuts));
    }
  }
  // t a b X, then a line of two: the values between are shifted, not wrapped.
  std::string broken = linesCut(fields, 0, {});
  for (const std::size_t at : {70u, 4200u}) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = broken.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(broken.substr(start, end - start));
    lines[at] += " 0.123456";
    lines[at + 3] = lines[at + 3].substr(0, lines[at + 3].rfind(' '));
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    const CheckResult result = checkExport(directory.write("b.txt", text));
    ASSERT_TRUE(result.readable);
    EXPECT_EQ(kindsOf(result.check.problems), std::vector<ProblemKind>{ProblemKind::shiftedRecords})
        << checkReportText("b.txt", result);
  }
}

// Every record wrapped over two lines, the time stamp first on each pair: the records are
// those of three a line, so no problem, a note, and the steps judged as theirs.
TEST(ExportClassesTest, EveryRecordWrappedOverTwoLinesIsIntact) {
  TempDirectory directory;
  const std::vector<std::string> fields = sineFields(600);
  for (const std::vector<std::size_t>& cut : {std::vector<std::size_t>{2, 1}, {1, 2}}) {
    SCOPED_TRACE(std::to_string(cut[0]) + " values, then " + std::to_string(cut[1]));
    std::vector<std::size_t> cuts;
    for (std::size_t k = 0; k < 600; ++k) cuts.insert(cuts.end(), cut.begin(), cut.end());
    const std::string text = linesCut(fields, 0, cuts);
    const std::string path = directory.write("w.txt", text);
    const CheckResult result = checkExport(path);
    ASSERT_TRUE(result.readable);
    EXPECT_TRUE(result.check.problems.empty()) << checkReportText("w.txt", result);
    EXPECT_EQ(kindsOf(result.check.notes), std::vector<ProblemKind>{ProblemKind::wrappedValues});
    EXPECT_TRUE(repaired(path) == text);
    // One step in the middle twice as long: named, as on three a line.
    std::vector<std::string> gap = fields;
    for (std::size_t k = 300; k < 600; ++k) {
      char time[32];
      std::snprintf(time, sizeof time, "%.9e", (static_cast<double>(k) + 1) / 48000.0);
      gap[3 * k] = time;
    }
    const CheckResult gapped = checkExport(directory.write("g.txt", linesCut(gap, 0, cuts)));
    EXPECT_TRUE(holds(gapped.check.problems, ProblemKind::stepGaps))
        << checkReportText("g.txt", gapped);
  }
}

// Zero bytes to the end, after whole lines or inside the last: named with their offset and
// length, and the repair keeps every byte before them.
TEST(ExportClassesTest, AZeroTailIsCutAtItsOffset) {
  TempDirectory directory;
  const std::string data = linesCut(sineFields(300), 0, {});
  struct Case {
    const char* label;
    std::size_t kept;  // bytes of the data before the zeros
    std::size_t zeros;
    const char* command;  // after head -c
  };
  // A line cut short in its last value holds a field without a number, which goes too.
  const Case cases[] = {
      {"after the data", data.size(), 5000, ""},
      {"a hole cut short inside the last line", data.size() - 9, 300, " | sed '300d'"},
      {"fewer than a field", data.size(), 20, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path =
        directory.write("z.txt", data.substr(0, c.kept) + std::string(c.zeros, '\0'));
    const CheckResult result = checkExport(path);
    ASSERT_TRUE(result.readable);
    const auto tail =
        std::find_if(result.check.problems.begin(), result.check.problems.end(),
                     [](const Problem& p) { return p.kind == ProblemKind::zeroTail; });
    ASSERT_NE(tail, result.check.problems.end()) << checkReportText("z.txt", result);
    EXPECT_NE(tail->message.find(std::to_string(c.zeros) + " zero bytes from byte offset " +
                                 std::to_string(c.kept)),
              std::string::npos)
        << tail->message;
    EXPECT_TRUE(result.check.plan.verified) << result.check.plan.refusal;
    // The command works in the export's own directory, whatever separates the path's parts.
    EXPECT_EQ(result.check.plan.command,
              "head -c " + std::to_string(c.kept) + " z.txt" + c.command + " > z-repaired.txt");
    EXPECT_TRUE(repaired(path) == data.substr(0, data.rfind('\n', c.kept - 1) + 1));
  }
}

// The levels of the channels, judged together.
TEST(ExportClassesTest, LevelsAreJudgedAcrossTheChannels) {
  TempDirectory directory;
  struct Case {
    const char* label;
    double left;  // the peaks of two sines; 0: silent; a negative: constant at its size
    double right;
    bool opposite;
    std::vector<ProblemKind> problems;
    std::vector<ProblemKind> notes;
    const char* fixPart;              // of the first problem
    std::vector<std::string> leaves;  // what the plan says it leaves: each kind once
  };
  const Case cases[] = {
      {"millivolts",
       500,
       250,
       false,
       {ProblemKind::beyondFullScale, ProblemKind::beyondFullScale},
       {},
       "make them volts: divide both channels by 1000, one factor for both",
       {"beyond-full-scale"}},
      {"one channel loud",
       3.2,
       0.5,
       false,
       {ProblemKind::beyondFullScale},
       {},
       "let left = v(in)/4; let right = v(out)/4",
       {"beyond-full-scale"}},
      {"a supply node",
       0.5,
       -5,
       false,
       {ProblemKind::constantChannel},
       {},
       "export the node you mean to hear in the right channel instead of v(out)",
       {"constant-channel"}},
      {"a constant level within full scale",
       0.5,
       -0.25,
       false,
       {},
       {ProblemKind::constantChannel},
       "",
       {}},
      {"a silent channel", 0.5, 0, false, {}, {ProblemKind::silentChannel}, "", {}},
      {"currents in amperes",
       2e-7,
       3e-7,
       false,
       {},
       {ProblemKind::quietChannel, ProblemKind::quietChannel},
       "",
       {}},
      {"the same vector twice", 0.5, 0.5, false, {}, {ProblemKind::identicalChannels}, "", {}},
      {"a balanced pair", 0.5, 0.5, true, {}, {ProblemKind::oppositeChannels}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text = "time v(in) v(out)\n";
    for (int k = 0; k < 400; ++k) {
      const double wave = std::sin(k / 7.0);
      const double left = c.left < 0 ? -c.left : c.left * wave;
      const double right = c.right < 0 ? c.right : (c.opposite ? -1 : 1) * c.right * wave;
      char line[96];
      std::snprintf(line, sizeof line, "%.9e %.9g %.9g\n", k / 48000.0, left, right);
      text += line;
    }
    const CheckResult result = checkExport(directory.write("l.txt", text));
    ASSERT_TRUE(result.readable);
    std::vector<Problem> levels = result.check.problems;
    std::erase_if(levels, [](const Problem& p) { return p.kind == ProblemKind::headerLine; });
    EXPECT_EQ(kindsOf(levels), c.problems) << checkReportText("l.txt", result);
    EXPECT_EQ(kindsOf(result.check.notes), c.notes) << checkReportText("l.txt", result);
    if (!levels.empty()) {
      EXPECT_NE(levels[0].fix.find(c.fixPart), std::string::npos) << levels[0].fix;
    }
    EXPECT_TRUE(result.check.plan.verified) << result.check.plan.refusal;
    EXPECT_EQ(result.check.plan.leaves, c.leaves);
  }
}

// Numbers in a header line are no samples: the levels are those of the records the repair
// keeps, and no level fix is made of a temperature or a resistor value.
TEST(ExportClassesTest, NumbersInAHeaderLineDriveNoLevelFix) {
  TempDirectory directory;
  const std::string path =
      directory.write("h.txt", "Temp 27 4700\n" + linesCut(sineFields(300), 0, {}));
  const CheckResult result = checkExport(path);
  ASSERT_TRUE(result.readable);
  EXPECT_EQ(kindsOf(result.check.problems), std::vector<ProblemKind>{ProblemKind::headerLine})
      << checkReportText("h.txt", result);
  EXPECT_TRUE(result.check.plan.verified);
  EXPECT_TRUE(result.check.plan.leaves.empty());
}

// A header, millivolts and no-break spaces at once: each named, the repair mends the text and
// deletes the header, and the level fix it leaves names the header's vectors.
TEST(ExportClassesTest, AHeaderMillivoltsAndNoBreakSpacesAreMendedTogether) {
  TempDirectory directory;
  std::string text = "time\xC2\xA0v(in)\xC2\xA0v(out)\n";
  std::string expected;
  for (int k = 0; k < 400; ++k) {
    char line[96];
    std::snprintf(line, sizeof line, "%.9e|%.3f|%.3f\n", k / 48000.0, 800 * std::sin(k / 7.0),
                  -400 * std::sin(k / 7.0));
    std::string plain = line;
    std::replace(plain.begin(), plain.end(), '|', ' ');
    expected += plain;
    std::string spaced;
    for (const char c : std::string(line))
      spaced += c == '|' ? std::string("\xC2\xA0") : std::string(1, c);
    text += spaced;
  }
  const std::string path = directory.write("c.txt", text);
  const CheckResult result = checkExport(path);
  ASSERT_TRUE(result.readable);
  EXPECT_EQ(kindsOf(result.check.problems),
            (std::vector<ProblemKind>{ProblemKind::noBreakSpaces, ProblemKind::headerLine,
                                      ProblemKind::beyondFullScale, ProblemKind::beyondFullScale}))
      << checkReportText("c.txt", result);
  ASSERT_TRUE(holds(result.check.problems, ProblemKind::beyondFullScale));
  for (const Problem& problem : result.check.problems) {
    if (problem.kind != ProblemKind::beyondFullScale) continue;
    EXPECT_NE(problem.message.find("the values look like millivolts"), std::string::npos);
    EXPECT_NE(problem.fix.find("let left = v(in)/1000; let right = v(out)/1000"), std::string::npos)
        << problem.fix;
  }
  EXPECT_TRUE(result.check.plan.verified) << result.check.plan.refusal;
  EXPECT_TRUE(repaired(path) == expected);
}

// Where the steps change: two exports joined at different rates are named by the line where
// the step changes and both rates, early or late in the file; a few odd steps of an adaptive
// export by their own lines, not by the largest step of the regular part.
TEST(ExportClassesTest, StepsThatChangeAreNamedWhereTheyChange) {
  TempDirectory directory;
  const auto steps = [](int count, auto stepBefore) {
    std::string text;
    double time = 0;
    for (int k = 0; k < count; ++k) {
      char line[96];
      std::snprintf(line, sizeof line, "%.12e %.6f %.6f\n", time, 0.5 * std::sin(k / 9.0),
                    0.25 * std::sin(k / 5.0));
      text += line;
      time += stepBefore(k + 2);  // the step before line k + 2
    }
    return text;
  };
  struct Joined {
    int at;  // the first line of the second rate
    int count;
  };
  for (const Joined joined : {Joined{202, 400}, Joined{2002, 9000}, Joined{6002, 9000}}) {
    SCOPED_TRACE(joined.at);
    const CheckResult result =
        checkExport(directory.write("j.txt", steps(joined.count, [&](int line) {
                                      return line < joined.at ? 1 / 48000.0 : 1 / 96000.0;
                                    })));
    ASSERT_EQ(kindsOf(result.check.problems), std::vector<ProblemKind>{ProblemKind::stepChange})
        << checkReportText("j.txt", result);
    const Problem& problem = result.check.problems[0];
    EXPECT_EQ(problem.lines, std::vector<std::uint64_t>{static_cast<std::uint64_t>(joined.at)});
    EXPECT_NE(problem.message.find("at line " + std::to_string(joined.at) +
                                   ", from 2.083333e-05 s (48000"),
              std::string::npos)
        << problem.message;
    EXPECT_NE(problem.message.find("to 1.041667e-05 s (96000"), std::string::npos)
        << problem.message;
    EXPECT_EQ(result.check.plan.resampleRate, 96000);
    EXPECT_TRUE(result.check.plan.verified) << result.check.plan.refusal;
  }
  const CheckResult adaptive = checkExport(directory.write(
      "a.txt", steps(5000, [](int line) {
        return (line >= 1202 && line <= 1204) || line == 3002 ? 0.3 / 48000 : 1 / 48000.0;
      })));
  // Its sines are coarse for steps of 1/48000 s, which the fidelity estimate names too.
  ASSERT_EQ(kindsOf(adaptive.check.problems),
            (std::vector<ProblemKind>{ProblemKind::nonUniformSteps, ProblemKind::fidelity}))
      << checkReportText("a.txt", adaptive);
  EXPECT_EQ(adaptive.check.problems[0].lines, (std::vector<std::uint64_t>{1202, 1203, 1204, 3002}));
  EXPECT_NE(adaptive.check.problems[0].message.find("before lines 1202, 1203, 1204 and 3002"),
            std::string::npos)
      << adaptive.check.problems[0].message;
}

// A time first that repeats itself (printed with few digits) is still the time, even beside
// a value that rises too (a capacitor charging): no column to move.
TEST(ExportClassesTest, ATimeFirstStaysTheTime) {
  TempDirectory directory;
  std::string text;
  for (int k = 0; k < 400; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "%.4f %.6f %.6f\n", k / 48000.0, 0.001 * k,
                  0.25 * std::sin(k / 5.0));
    text += line;
  }
  const CheckResult result = checkExport(directory.write("t.txt", text));
  ASSERT_TRUE(result.readable);
  EXPECT_FALSE(holds(result.check.problems, ProblemKind::columnRoles))
      << checkReportText("t.txt", result);
}

#if QUORLEN_HAVE_JSON && !defined(_WIN32)

// `change` applied to every field of every line of the clean export, between its tabs.
std::string eachField(const std::string& clean, std::string (*change)(const std::string&, int)) {
  std::string out;
  std::istringstream lines(clean);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    int column = 0;
    for (std::string field; fields >> field; ++column) {
      out += column ? '\t' : ' ';
      out += change(field, column);
    }
    out += "\n";
  }
  return out;
}

// A field of %.9e with its exponent made a multiple of three and an SI prefix, the digits as
// they were ("3.775735131e-01" is "377.5735131m").
std::string withPrefix(const std::string& field, const char* unit) {
  const std::size_t letter = field.find('e');
  const int exponent = std::stoi(field.substr(letter + 1));
  if (exponent == 0) return field.substr(0, letter) + unit;
  const int engineering = (exponent >= 0 ? exponent / 3 : -((2 - exponent) / 3)) * 3;
  std::string digits = field.substr(0, letter);
  const bool negative = digits[0] == '-';
  if (negative) digits.erase(0, 1);
  digits.erase(1, 1);  // the point
  const std::size_t point = 1 + static_cast<std::size_t>(exponent - engineering);
  std::string mantissa = digits.substr(0, point) + "." + digits.substr(point);
  static const char* const prefixes[] = {"f", "p", "n", "u", "m", "", "k"};
  return (negative ? "-" : "") + mantissa + prefixes[engineering / 3 + 5] + unit;
}

// Damage to the clean export in the styles of other writers: the plan names it, mends it,
// and the converter makes the clean export's WAV of the result, from the shell command and
// from --repair alike: no record is lost or changed.
TEST(ExportClassesTest, NumberStylesAreMendedToTheValuesMeant) {
  TempDirectory directory;
  const std::string clean = spiceLines(400);
  const std::string cleanWav = cleanWavOf(clean, directory);
  struct Style {
    const char* label;
    std::string text;
    const char* kind;
  };
  const auto swapped = [](const std::string& original, const std::string& from,
                          const std::string& to) {
    std::string text;
    for (std::size_t at = 0; at < original.size();) {
      if (original.compare(at, from.size(), from) == 0) {
        text += to;
        at += from.size();
      } else {
        text += original[at++];
      }
    }
    return text;
  };
  const auto replaced = [&](const std::string& from, const std::string& to) {
    return swapped(clean, from, to);
  };
  std::string loneCarriageReturns = "time v(a) v(b)\r" + replaced("\n", "\r");
  const Style styles[] = {
      {"no-break spaces in UTF-8", replaced("\t", "\xC2\xA0"), "no-break-spaces"},
      {"no-break spaces in Windows-1252", replaced("\t", "\xA0"), "no-break-spaces"},
      {"U+2212 minus signs", replaced("-", "\xE2\x88\x92"), "minus-signs"},
      {"SI prefixes and units",
       eachField(clean, [](const std::string& f,
                           int column) { return withPrefix(f, column ? "V" : "s"); }),
       "unit-prefixes"},
      {"SPICE's scale factors",
       eachField(clean, [](const std::string& f, int) { return withPrefix(f, ""); }),
       "unit-prefixes"},
      {"hexadecimal floats",
       eachField(clean,
                 [](const std::string& f, int) {
                   char hex[48];
                   std::snprintf(hex, sizeof hex, "%a", convertField<double>(f).value);
                   return std::string(hex);
                 }),
       "hex-floats"},
      {"a zero tail", clean + std::string(3000, '\0'), "zero-tail"},
      {"lone CR line ends and a header", loneCarriageReturns, "line-without-numbers"},
      {"lone CR line ends after a CR LF header", "time v(a) v(b)\r\n" + replaced("\n", "\r"),
       "line-without-numbers"},
      // Fixes applied together.
      {"a header, no-break spaces and a zero tail",
       "time\xC2\xA0v(a)\xC2\xA0v(b)\n" + replaced("\t", "\xC2\xA0") + std::string(700, '\0'),
       "no-break-spaces"},
      {"lone CR line ends, a header and U+2212 signs",
       "time v(a) v(b)\r" + swapped(replaced("-", "\xE2\x88\x92"), "\n", "\r"), "minus-signs"},
      {"SI prefixes after a header, with a zero tail",
       "time v(a) v(b)\n" +
           eachField(clean, [](const std::string& f,
                               int column) { return withPrefix(f, column ? "V" : "s"); }) +
           std::string(100, '\0'),
       "unit-prefixes"},
  };
  for (const Style& style : styles) {
    SCOPED_TRACE(style.label);
    directory.write("d.txt", style.text);
    const RunResult checked = runCheck({"--json", "d.txt"}, directory);
    const nlohmann::json object = nlohmann::json::parse(checked.standardOutput);
    ASSERT_FALSE(object["problems"].empty());
    EXPECT_EQ(object["problems"][0]["kind"], style.kind);
    expectBothRenderingsUndo(style.text, cleanWav, directory, style.label);
  }
}

// Columns whose roles the data tell: a line counter, a copy of the time, an empty field
// after a separator at the end, a comment, the time in the second of three columns. Each is
// named, the plan keeps the time and the values in order (with awk where it cuts the fields
// as the converter does), and the result gives the clean export's WAV: no sort, no run kept.
TEST(ExportClassesTest, ColumnRolesAreToldAndTheColumnsReordered) {
  TempDirectory directory;
  const std::string clean = spiceLines(400);
  const std::string cleanWav = cleanWavOf(clean, directory);
  struct Layout {
    const char* label;
    std::string (*line)(const std::vector<std::string>& fields, int number);
    const char* role;
    const char* command;  // the start of the plan's command
  };
  const Layout layouts[] = {
      {"cat -n",
       [](const std::vector<std::string>& f, int n) {
         char counter[16];
         std::snprintf(counter, sizeof counter, "%6d\t", n);
         return counter + f[0] + "\t" + f[1] + "\t" + f[2];
       },
       "column 1 counts the lines", "awk '{print $2, $3, $4}' d.txt"},
      {"wrdata's t a t b",
       [](const std::vector<std::string>& f, int) {
         return f[0] + " " + f[1] + " " + f[0] + " " + f[2];
       },
       "column 3 is a copy of the time", "awk '{print $1, $2, $4}' d.txt"},
      {"a separator at the end",
       [](const std::vector<std::string>& f, int) { return f[0] + "," + f[1] + "," + f[2] + ","; },
       "column 4 is empty on every line", "quorlen-check --repair d.txt"},
      {"a comment",
       [](const std::vector<std::string>& f, int) {
         return f[0] + " " + f[1] + " " + f[2] + " ok";
       },
       "column 4 holds words on every line (\"ok\"", "awk '{print $1, $2, $3}' d.txt"},
      {"the time second",
       [](const std::vector<std::string>& f, int) { return f[1] + " " + f[0] + " " + f[2]; },
       "the time is in column 2", "awk '{print $2, $1, $3}' d.txt"},
      // The unit shows only once the columns are in order: both mended in one repair.
      {"cat -n of milliseconds",
       [](const std::vector<std::string>& f, int n) {
         char line[96];
         std::snprintf(line, sizeof line, "%6d\t%.9g\t%s\t%s", n, std::stod(f[0]) * 1000,
                       f[1].c_str(), f[2].c_str());
         return std::string(line);
       },
       "column 1 counts the lines", "awk '{print $2, $3, $4}' d.txt | awk 'NF { $1 = "},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.label);
    std::string text;
    std::istringstream lines(clean);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::vector<std::string> fields(3);
      words >> fields[0] >> fields[1] >> fields[2];
      text += layout.line(fields, ++number) + "\n";
    }
    const CheckResult result = checkExport(directory.write("d.txt", text));
    ASSERT_TRUE(result.readable);
    ASSERT_FALSE(result.check.problems.empty());
    const Problem& problem = result.check.problems[0];
    EXPECT_EQ(problem.kind, ProblemKind::columnRoles) << checkReportText("d.txt", result);
    EXPECT_NE(problem.message.find(layout.role), std::string::npos) << problem.message;
    EXPECT_FALSE(holds(result.check.problems, ProblemKind::severalRuns));
    EXPECT_FALSE(holds(result.check.problems, ProblemKind::timeGoesBackwards));
    EXPECT_TRUE(result.check.plan.command.starts_with(layout.command)) << result.check.plan.command;
    expectBothRenderingsUndo(text, cleanWav, directory, layout.label);
  }
}

// Adaptive steps behind a line counter: the records the converter reads mix the columns,
// and the steps show only once the columns are in order. The repair puts them in order and
// resamples them, verified; what it writes passes. A simulator's steps begin far below the
// usual one and grow (a printed table of its points, below its header, shows them so).
TEST(ExportClassesTest, StepsTheColumnsHidAreResampledInTheSameRepair) {
  struct Steps {
    const char* label;
    const char* header;
    double (*step)(int k);  // the step after line k, in sample periods
  };
  const Steps shapes[] = {
      {"jittered", "", [](int k) { return 1 + 0.2 * std::sin(k * 0.9); }},
      {"growing from a hundredth", "Index time left right\n",
       [](int k) {
         return std::min(1.0, 0.01 * std::pow(2.0, k)) * (1 + 0.2 * std::sin(k * 0.9));
       }},
  };
  for (const Steps& shape : shapes) {
    SCOPED_TRACE(shape.label);
    TempDirectory directory;
    std::string text = shape.header;
    double time = 0.0;
    double lastTime = 0.0;
    for (int k = 0; k < 2000; ++k) {
      lastTime = time;
      char line[128];
      std::snprintf(line, sizeof line, "%6d\t%.12e\t%.9f\t%.9f\n", k + 1, time,
                    0.5 * std::sin(k / 7.0), 0.25 * std::cos(k / 5.0));
      text += line;
      time += shape.step(k) / 48000;
    }
    const std::string path = directory.write("d.txt", text);
    const CheckResult result = checkExport(path);
    ASSERT_TRUE(result.readable);
    EXPECT_TRUE(holds(result.check.problems, ProblemKind::columnRoles))
        << checkReportText("d.txt", result);
    const RepairPlan& plan = result.check.plan;
    EXPECT_TRUE(plan.verified) << plan.refusal;
    ASSERT_EQ(plan.arguments.size(), 3u) << checkReportText("d.txt", result);
    EXPECT_EQ(plan.arguments[1], "--resample");
    EXPECT_NEAR(std::stod(plan.arguments[2]), 48000, 1000);
    const std::string written = directory.write("d-repaired.txt", repaired(path));
    const CheckResult again = checkExport(written);
    EXPECT_TRUE(again.check.problems.empty()) << checkReportText(written, again);
    // The grid from the first time to the last at the rate.
    const double rate = std::stod(plan.arguments[2]);
    EXPECT_EQ(again.check.sampleRate, static_cast<float>(rate));
    EXPECT_NEAR(static_cast<double>(again.check.recordCount), lastTime * rate + 1, 1.0);
  }
}

// Runs that the records hid while they mixed the columns (plain wrdata's t a t b of a stepped
// simulation, a line counter): named where each begins, one kept by --run, the columns put
// in order, the steps resampled; the run kept gives its own WAV.
TEST(ExportClassesTest, RunsTheColumnsHidAreNamedAndOneIsKept) {
  TempDirectory directory;
  // Run r of three, as t, left, right lines; steps jittered where `adaptive`.
  const auto run = [](int r, bool adaptive) {
    std::string text;
    double time = 0.0;
    for (int k = 0; k < 300; ++k) {
      char line[128];
      std::snprintf(line, sizeof line, "%.12e %.9f %.9f\n", time, 0.2 * r * std::sin(k / 7.0),
                    0.1 * r * std::cos(k / 5.0));
      text += line;
      time += (adaptive ? 1 + 0.2 * std::sin(k * 0.9) : 1.0) / 48000;
    }
    return text;
  };
  struct Layout {
    const char* label;
    bool adaptive;
    const char* before;  // a line before each run
    std::string (*line)(const std::vector<std::string>& fields, int number);
  };
  const Layout layouts[] = {
      {"wrdata's t a t b", false, "",
       [](const std::vector<std::string>& f, int) {
         return f[0] + " " + f[1] + " " + f[0] + " " + f[2];
       }},
      {"a line counter", false, "",
       [](const std::vector<std::string>& f, int n) {
         return std::to_string(n) + " " + f[0] + " " + f[1] + " " + f[2];
       }},
      {"t a t b of adaptive steps, each run after its step information", true,
       "Step Information: R=1k (Run: 1/3)\n",
       [](const std::vector<std::string>& f, int) {
         return f[0] + " " + f[1] + " " + f[0] + " " + f[2];
       }},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.label);
    std::string text;
    std::vector<std::uint64_t> starts;
    int number = 0;
    for (int r = 1; r <= 3; ++r) {
      if (*layout.before != '\0') {
        text += layout.before;
        ++number;
      }
      if (r > 1) starts.push_back(static_cast<std::uint64_t>(number + 1));
      std::istringstream lines(run(r, layout.adaptive));
      for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::vector<std::string> fields(3);
        words >> fields[0] >> fields[1] >> fields[2];
        text += layout.line(fields, ++number) + "\n";
      }
    }
    const std::string path = directory.write("d.txt", text);
    CheckRequest request;
    request.textMode = systemHasTextMode;
    request.run = 2;
    const CheckResult result = checkExportFor(path, request);
    ASSERT_TRUE(result.readable);
    const auto runs =
        std::find_if(result.check.problems.begin(), result.check.problems.end(),
                     [](const Problem& p) { return p.kind == ProblemKind::severalRuns; });
    ASSERT_NE(runs, result.check.problems.end()) << checkReportText("d.txt", result);
    EXPECT_EQ(runs->lines, starts);
    const RepairPlan& plan = result.check.plan;
    ASSERT_TRUE(plan.verified) << plan.refusal;
    EXPECT_EQ(plan.run, 2u);
    EXPECT_EQ(plan.resampleRate != 0, layout.adaptive) << plan.command;
    const RunResult repaired = runCheck({"--repair", "--run", "2", "d.txt"}, directory);
    ASSERT_EQ(repaired.exitStatus, 0) << repaired.standardError;
    directory.write("r.txt", repaired.standardOutput);
    const CheckResult again = checkExport(directory.file("r.txt"));
    EXPECT_TRUE(again.check.problems.empty()) << checkReportText("r.txt", again);
    if (layout.adaptive) continue;
    directory.write("c.txt", run(2, false));
    ASSERT_EQ(runConverter("c.txt", directory).exitStatus, 0);
    ASSERT_EQ(runConverter("r.txt", directory).exitStatus, 0);
    EXPECT_TRUE(readFile(directory.file("r.wav")) == readFile(directory.file("c.wav")));
  }
}

#endif

}  // namespace
