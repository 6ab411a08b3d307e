// quorlen-check on small rawfiles written here from the format: one table of files, each
// with the export it gives or the one-line refusal, and the words of the description.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "check/RawFileSupport.h"

namespace {

// Rows are brace lists that fill the members by position, and four of the six are strings, so
// swapping two of those would still compile and put a text in the wrong place.
struct WrittenCase {
  std::string name;
  std::string bytes;
  std::vector<std::string> arguments;  // before the file's name
  // 0 when --repair writes the values, 1 when the file is only described, 2 when it is refused.
  int status;
  std::string output;     // expected exactly for status 0; for 1, a part of the description
  // Rows of status 0 use it too, for the note on what was dropped, left unread or padded. An empty
  // part is found in any message, so a row that leaves it empty does not check that standard error
  // is silent.
  std::string errorPart;  // expected in the one line on standard error
};

// The text as UTF-16LE, with the UTF-16 units `units` in place of each '@'.
std::string utf16With(const std::string& text, const std::string& units) {
  // The text must be ASCII and hold '@' only as the marker. The units go in as raw bytes, low byte
  // first: 34 D8 1E DD are the units D834 and DD1E, the pair for U+1D11E, while 34 D8 alone is a
  // surrogate without its partner, which the table expects to see shown as U+FFFD.
  std::string out;
  // The braces make a string of two characters; in parentheses the same arguments would mean c
  // copies of '\0'.
  for (const char c : text) out += c == '@' ? units : std::string{c, '\0'};
  return out;
}

// Rows for the ASCII words that no simulator writes for a number: each is refused, named
// with its point.
std::vector<WrittenCase> malformedWordCases(const std::string& header) {
  // The header passed in must end in "Values:" and give two points of three variables with v(a)
  // the second, to fit the body and the message below.
  std::vector<WrittenCase> cases;
  // Six of these begin with something strtod would accept, such as 1.2 in 1.2.3 or nan in nanx, so
  // they are refused only if the whole word has to be a number. The other three, --1, e5 and +e5,
  // have no such beginning.
  for (const char* word : {"1.2.3", "1e", "1-2", "1e5e5", "--1", "e5", "+e5", "1.0x", "nanx"}) {
    // The first point is whole (0, 1, 2) and the word stands as v(a) of the second. That point has
    // index 1 in the file but is point 2 in the message, which counts from 1. For 1e the expected
    // part ends in "(1e)".
    cases.push_back({std::string("ASCII word ") + word,
                     header + " 0\t0\n\t1\n\t2\n 1\t1\n\t" + word + "\n\t3\n",
                     {"--repair", "--vectors", "v(a)"},
                     2,
                     "",
                     std::string("point 2: the value of v(a) is not a number (") + word + ")"});
  }
  return cases;
}

std::vector<WrittenCase> writtenCases() {
  const std::string transient = "Transient Analysis";
  // Three points of 24 bytes, 72 in all. A header that claims 5 points needs 120, so with 3 stray
  // bytes behind these, 75 bytes hold 3 whole points and 3 bytes over. 1e-300 is too small for a
  // float and comes out as written only if the values stay doubles throughout.
  const std::string points3 = doubleRows({{0, 0.25, -1}, {0.5, 0.125, 3}, {1, 1e-300, 0.1}});
  const std::string twoPoints = doubleRows({{0, 1, 2}, {1, 4, 5}});
  // The first name looks like an option itself. One row wants the described command to quote the
  // list after --vectors, the other passes that list and wants its values written.
  const std::string dashed =
      rawHeader(transient, "real", 2, {"time\ttime", "-v(a)\tvoltage", "v(b)\tvoltage"}, true) +
      twoPoints;
  // Only the header goes through utf16. The points are added afterwards as they are, since
  // widening them like text would put a zero after each byte of the doubles.
  std::string ltspiceDouble =
      utf16(rawHeader(transient, "real forward double", 2, threeVariables, true, "LTspice XVII"));
  // LTspice's double flag: every value 8 bytes; the second time stored with its sign bit.
  ltspiceDouble += doubleRows({{0, 0.25, -1}, {-0.5, 0.125, 3}});
  // Without the double flag the time takes 8 bytes and each other value 4, so a point is 8 + 4 + 4
  // = 16 bytes, not 24. doubleRows cannot write such a mix, so the values are appended one by one
  // in the order of the variables.
  std::string ltspiceFloats =
      rawHeader(transient, "real forward", 2, threeVariables, true, "LTspice XVII");
  appendLittleDouble(ltspiceFloats, 0);
  // The float nearest 0.1 is 0.10000000149011612 as a double, and the export has to show those
  // digits, not 0.1.
  appendLittleFloat(ltspiceFloats, 0.1f);
  appendLittleFloat(ltspiceFloats, -2.5f);
  // This time has its sign bit set as well and must come out as 0.001.
  appendLittleDouble(ltspiceFloats, -1e-3);
  appendLittleFloat(ltspiceFloats, 1e-20f);
  appendLittleFloat(ltspiceFloats, 3.0f);
  // Two points with a blank line between them, which must not count as a value. Rows pair the
  // block with other counts: with "No. Points: 1" the second point is reported as not read. With
  // 0, and a third point appended that ends in 1.2 without a line end, that last value is taken as
  // cut, and 2 points are written.
  const std::string asciiPoints =
      " 0\t0.000e+00\n\t1.5e-01\n\t-2.0e+00\n\n 1\t1.0e-03\n\t"
      "2.5e-01\n\t1.0e+00\n";
  // A whole plot, one point of two values, put in front of a transient in the same file. Without
  // --plot the transient is taken; --plot 1 names this one, as plots are counted from 1, and is
  // refused.
  const std::string opPlot =
      rawHeader("Operating Point", "real", 1, {"v(a)\tvoltage", "v(b)\tvoltage"}, false) +
      " 0\t1.0\n\t2.0\n";
  // Two rows need working out. Where v(out), V(OUT) and v(out)#2 stand together, names match
  // without regard to case, and the second v(out) is asked for as v(out)#3 because the file
  // already uses #2: the values 2 and 3 come out in that order. In the row on either byte order,
  // the second time reads as about 1.5e-5 one way and 4.7e-10 the other; both are above 0, so
  // increasing times cannot decide and the file must be refused.
  return {
      {"double flag, UTF-16LE",
       ltspiceDouble,
       {"--repair", "--vectors", "V(A),v(b)"},
       0,
       "0 0.25 -1\n0.5 0.125 3\n",
       ""},
      {"4-byte values widened",
       ltspiceFloats,
       {"--repair", "--vectors", "v(a),v(b)"},
       0,
       "0 0.10000000149011612 -2.5\n0.001 9.999999682655225e-21 3\n",
       ""},
      {"one vector for both",
       rawHeader(transient, "real", 3, threeVariables, true) + points3,
       {"--repair", "--vectors", "v(b)"},
       0,
       "0 -1 -1\n0.5 3 3\n1 0.1 0.1\n",
       ""},
      {"ASCII in UTF-16LE",
       utf16(rawHeader(transient, "real", 2, threeVariables, false) + asciiPoints),
       {"--repair", "--vectors", "v(a),v(b)"},
       0,
       "0 0.15 -2\n0.001 0.25 1\n",
       ""},
      {"the transient after an operating point",
       opPlot + rawHeader(transient, "real", 2, threeVariables, false) + asciiPoints,
       {"--repair", "--vectors", "v(b),v(a)"},
       0,
       "0 -2 0.15\n0.001 1 0.25\n",
       ""},
      {"the plot chosen is an operating point",
       opPlot + rawHeader(transient, "real", 2, threeVariables, false) + asciiPoints,
       {"--repair", "--plot", "1", "--vectors", "v(a)"},
       2,
       "",
       "not a transient: plot 1 is an operating point"},
      {"a noise analysis",
       rawHeader("Noise Spectral Density Curves", "real", 1,
                 {"frequency\tfrequency", "onoise\tnotype"}, false) +
           " 0\t1\n\t2\n",
       {},
       2,
       "",
       "not a transient: it holds a noise analysis"},
      {"a DC sweep",
       rawHeader("DC transfer characteristic", "real", 1, {"v-sweep\tvoltage", "v(a)\tvoltage"},
                 false) +
           " 0\t1\n\t2\n",
       {},
       2,
       "",
       "it holds a DC sweep"},
      {"complex data",
       rawHeader(transient, "complex", 1, threeVariables, true) + std::string(48, '\0'),
       {"--repair", "--vectors", "v(a)"},
       2,
       "",
       "its data are complex"},
      {"a vector not there",
       rawHeader(transient, "real", 3, threeVariables, true) + points3,
       {"--repair", "--vectors", "v(a),v(out)"},
       2,
       "",
       "no vector v(out) in plot 1; it holds v(a), v(b)"},
      {"no vectors named",
       rawHeader(transient, "real", 3, threeVariables, true) + points3,
       {"--repair"},
       2,
       "",
       "name the vectors to write with --vectors LEFT,RIGHT (or one for both): v(a), v(b)"},
      {"cut short",
       rawHeader(transient, "real", 5, threeVariables, true) + points3 + "\1\2\3",
       {"--repair", "--vectors", "v(a)"},
       2,
       "",
       "the data are shorter than the header says: 3 of the 5 points are complete"},
      {"cut short, the complete points asked for",
       rawHeader(transient, "real", 5, threeVariables, true) + points3 + "\1\2\3",
       {"--repair", "--vectors", "v(a)", "--complete-points"},
       0,
       "0 0.25 0.25\n0.5 0.125 0.125\n1 1e-300 1e-300\n",
       "the data end after 3 complete points of the 5 the header gives; the other 2 are dropped"},
      {"a count beyond any file",
       rawHeader(transient, "real", 100000000000000000, threeVariables, true) + points3,
       {"--repair", "--vectors", "v(a)"},
       2,
       "",
       "3 of the 100000000000000000 points are complete"},
      {"time standing still",
       rawHeader(transient, "real", 3, threeVariables, true) +
           doubleRows({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}}),
       {"--repair", "--vectors", "v(a)"},
       2,
       "",
       "the time does not increase within the run: point 3"},
      {"time going back in a plot not stepped",
       rawHeader(transient, "real", 3, threeVariables, true) +
           doubleRows({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}),
       {},
       2,
       "",
       "the time does not increase within the run: point 3 has 0 s after 1 s"},
      {"no variables listed",
       "Title: x\nPlotname: Transient Analysis\nNo. Variables: 3\nNo. Points: 1\nBinary:\n",
       {},
       2,
       "",
       "the header cannot be read: it lists no Variables:"},
      {"a header cut short",
       "Title: x\nPlotname: Transient Analysis\nNo. Variables: 3\nNo. Points: "
       "1\nVariables:\n\t0\ttime\ttime\n",
       {},
       2,
       "",
       "the header cannot be read: it lists 1 of its 3 variables"},
      {"No. Points: 0 of a run stopped, the complete points asked for",
       rawHeader(transient, "real", 0, threeVariables, true) + points3 + "\1\2\3",
       {"--repair", "--vectors", "v(a),v(b)", "--complete-points"},
       0,
       "0 0.25 -1\n0.5 0.125 3\n1 1e-300 0.1\n",
       "the header gives No. Points: 0 (a simulation stopped before its end leaves it so); "
       "written are the 3 complete points the data hold; the 3 bytes of a point cut short are "
       "dropped"},
      {"No. Points: 0 of a run stopped",
       rawHeader(transient, "real", 0, threeVariables, true) + points3 + "\1\2\3",
       {"--repair", "--vectors", "v(a)"},
       2,
       "",
       "No. Points: 0 (a simulation stopped before its end leaves it so): the data hold 3 "
       "complete points, and 3 bytes of one cut short; --complete-points writes those 3"},
      {"No. Points: 0 described",
       rawHeader(transient, "real", 0, threeVariables, true) + points3,
       {"--complete-points"},
       1,
       "3 points whole (the header gives No. Points: 0)",
       ""},
      {"a negative No. Points",
       replacedOnce(rawHeader(transient, "real", 0, threeVariables, true), "Points: 0",
                    "Points: -1") +
           points3,
       {"--repair", "--vectors", "v(b)", "--complete-points"},
       0,
       "0 -1 -1\n0.5 3 3\n1 0.1 0.1\n",
       "the header gives No. Points: -1"},
      {"No. Points: 0 in ASCII, the last value cut",
       rawHeader(transient, "real", 0, threeVariables, false) + asciiPoints +
           " 2\t2.0e-03\n\t3.5e-01\n\t1.2",
       {"--repair", "--vectors", "v(a),v(b)", "--complete-points"},
       0,
       "0 0.15 -2\n0.001 0.25 1\n",
       "written are the 2 complete points the data hold"},
      {"No. Points: 0 with the values stored variable by variable",
       rawHeader(transient, "real fastaccess", 0, threeVariables, true) + points3,
       {"--complete-points"},
       2,
       "",
       "cannot be told apart without the count"},
      {"No. Points smaller than the binary data",
       rawHeader(transient, "real", 2, threeVariables, true) + points3 + "\1\2",
       {"--repair", "--vectors", "v(a)"},
       0,
       "0 0.25 0.25\n0.5 0.125 0.125\n",
       "the data go on after the 2 points the header gives: 1 more whole point and 2 bytes are "
       "not read"},
      {"No. Points smaller than the ASCII data",
       rawHeader(transient, "real", 1, threeVariables, false) + asciiPoints,
       {"--repair", "--vectors", "v(a)"},
       0,
       "0 0.15 0.15\n",
       "the data go on after the 1 point the header gives: 1 more whole point is not read"},
      {"No. Points smaller than the data, described",
       rawHeader(transient, "real", 2, threeVariables, true) + points3,
       {},
       1,
       "note: the data go on after the 2 points the header gives: 1 more whole point is not read",
       ""},
      {"a value written as the converter reads it",
       rawHeader(transient, "real", 1, threeVariables, false) + " 0\t0\n\t1.5d-3\n\t&H10\n",
       {"--repair", "--vectors", "v(a),v(b)"},
       0,
       "0 0.0015 16\n",
       ""},
      {"big-endian doubles, two points",
       rawHeader(transient, "real", 2, threeVariables, true) +
           doubleRows({{0, 0.25, -1}, {1e-5, 0.5, 2}}, true),
       {"--repair", "--vectors", "v(a),v(b)"},
       0,
       "0 0.25 -1\n1e-05 0.5 2\n",
       ""},
      {"big-endian doubles, one point at time 0: told by its values",
       rawHeader(transient, "real", 1, threeVariables, true) + doubleRows({{0, 0.25, -1}}, true),
       {"--repair", "--vectors", "v(a),v(b)"},
       0,
       "0 0.25 -1\n",
       ""},
      {"times that increase in either byte order",
       rawHeader(transient, "real", 2, threeVariables, true) + doubleRows({{0, 1, 1}}) +
           std::string("\x3E\0\0\0\0\0\xF0\x3E", 8) + doubleRows({{1, 1}}),
       {},
       2,
       "",
       "the byte order of its data cannot be told: its first points read as likely either way"},
      {"big-endian doubles described",
       rawHeader(transient, "real", 3, threeVariables, true) +
           doubleRows({{0, 0.25, -1}, {0.5, 0.125, 3}, {1, 1e-300, 0.1}}, true),
       {},
       1,
       "a simulator's rawfile (binary, big-endian)",
       ""},
      {"a title of 5000 characters",
       replacedOnce(rawHeader(transient, "real", 3, threeVariables, true), "test",
                    std::string(5000, 't')) +
           points3,
       {"--repair", "--vectors", "v(a)"},
       0,
       "0 0.25 0.25\n0.5 0.125 0.125\n1 1e-300 1e-300\n",
       ""},
      {"a UTF-16LE header past 3900 bytes",
       utf16(replacedOnce(
           rawHeader(transient, "real double", 2, threeVariables, true, "LTspice XVII"), "today",
           std::string(1990, 'd'))) +
           doubleRows({{0, 0.25, -1}, {0.5, 0.125, 3}}),
       {"--repair", "--vectors", "v(b)"},
       0,
       "0 -1 -1\n0.5 3 3\n",
       ""},
      {"a header cut short",
       "Title: x\nDate: today\nPlotname: Transient Analysis\nFlags: real\n",
       {"--repair", "--vectors", "v(a)"},
       2,
       "",
       "the header cannot be read: it ends before its Binary: or Values: line"},
      {"an empty file", "", {"--repair", "--vectors", "v(a)"}, 2, "", "the file is empty"},
      {"a header line that is no \"Name: value\", counted with the variable lines",
       replacedOnce(rawHeader(transient, "real", 1, threeVariables, true),
                    "Binary:", "bogus\nBinary:"),
       {},
       2,
       "",
       "line 11 is not \"Name: value\""},
      {"a variable line that cannot be read, its line named",
       replacedOnce(rawHeader(transient, "real", 1, threeVariables, true), "\t2\tv(b)", "\tv(b)"),
       {},
       2,
       "",
       "variable 2 is not \"2 NAME TYPE\" (line 10): v(b)"},
      {"names that appear twice, the second chosen",
       rawHeader(transient, "real", 2,
                 {"time\ttime", "v(out)\tvoltage", "V(OUT)\tvoltage", "v(out)#2\tvoltage"}, true) +
           doubleRows({{0, 1, 2, 3}, {1, 4, 5, 6}}),
       {"--repair", "--vectors", "v(out)#3,v(out)#2"},
       0,
       "0 2 3\n1 5 6\n",
       ""},
      {"names that appear twice, described",
       rawHeader(transient, "real", 2, {"time\ttime", "v(out)\tvoltage", "v(out)\tvoltage"}, true) +
           twoPoints,
       {},
       1,
       "    v(out)#2 (voltage; the header names it v(out) too): peak 5",
       ""},
      {"names with blanks",
       rawHeader(transient, "real", 1,
                 {"time\ttime", "(v(out) + v(in))\tnotype", "2*v(in) -v(out)\tnotype"}, false) +
           " 0\t0\n\t1\n\t2\n",
       {"--repair", "--vectors", "2*v(in) -v(out),(v(out) + v(in))"},
       0,
       "0 2 1\n",
       ""},
      {"control characters in a name and the plot's name",
       rawHeader("Transient Analysis\x1B]0;x\x07", "real", 2,
                 {"time\ttime", "v\x1B[2Ja\tvoltage",
                  "v\xC2\x9B"
                  "b\tvoltage"},
                 true) +
           twoPoints,
       {},
       1,
       "    v\\x1B[2Ja (voltage): peak 4",
       ""},
      {"control characters in a name refused",
       rawHeader(transient, "real", 2, {"time\ttime", "v\x1B[2Ja\tvoltage", "v(b)\tvoltage"},
                 true) +
           twoPoints,
       {"--repair", "--vectors", "v(x)"},
       2,
       "",
       "no vector v(x) in plot 1; it holds v\\x1B[2Ja, v(b)"},
      {"a first vector beginning with a dash, described",
       dashed,
       {},
       1,
       "quorlen-check --repair --vectors '-v(a),v(b)' ",
       ""},
      {"a first vector beginning with a dash, written",
       dashed,
       {"--repair", "--vectors", "-v(a),v(b)"},
       0,
       "0 1 2\n1 4 5\n",
       ""},
      {"a plot of only the time",
       rawHeader(transient, "real", 2, {"time\ttime"}, true) + doubleRows({{0}, {1}}),
       {"--repair", "--vectors", "v(a)"},
       2,
       "",
       "plot 1 holds only the time (time), no vector to write"},
      {"a vector ngspice padded with zeros",
       rawHeader(transient, "real", 3, {"time\ttime", "v(a)\tvoltage", "short\tnotype dims=1"},
                 false) +
           " 0\t0\n\t1\n\t5\n 1\t1\n\t2\n\t0\n 2\t2\n\t3\n\t0\n",
       {"--repair", "--vectors", "v(a),short"},
       0,
       "0 1 5\n1 2 0\n2 3 0\n",
       "short holds 1 value (dims=1): points 2 to 3 are zeros the simulator padded it with"},
      {"a vector ngspice padded with zeros, described",
       rawHeader(transient, "real", 3, {"time\ttime", "v(a)\tvoltage", "short\tnotype dims=2"},
                 false) +
           " 0\t0\n\t1\n\t5\n 1\t1\n\t2\n\t6\n 2\t2\n\t3\n\t0\n",
       {},
       1,
       "note: short holds 2 values (dims=2): points 3 to 3 are zeros",
       ""},
      {"a surrogate pair in a UTF-16LE name",
       utf16With(rawHeader(transient, "real double", 2,
                           {"time\ttime", "v(@)\tvoltage", "v(b)\tvoltage"}, true, "LTspice"),
                 std::string("\x34\xD8\x1E\xDD", 4)) +
           doubleRows({{0, 0.25, -1}, {0.5, 0.125, 3}}),
       {"--repair", "--vectors", "v(\xF0\x9D\x84\x9E)"},
       0,
       "0 0.25 0.25\n0.5 0.125 0.125\n",
       ""},
      {"a lone surrogate in a UTF-16LE name",
       utf16With(rawHeader(transient, "real double", 2,
                           {"time\ttime", "v(@)\tvoltage", "v(b)\tvoltage"}, true, "LTspice"),
                 std::string("\x34\xD8", 2)) +
           doubleRows({{0, 0.25, -1}, {0.5, 0.125, 3}}),
       {},
       1,
       "    v(\xEF\xBF\xBD) (voltage): peak 0.25",
       ""},
      {"ASCII that is no number",
       rawHeader(transient, "real", 2, threeVariables, false) +
           " 0\t0\n\t1\n\t2\n 1\t1\n\tx\n\t3\n",
       {"--repair", "--vectors", "v(a)"},
       2,
       "",
       "point 2: the value of v(a) is not a number (x); the 1 point before it is whole"},
  };
}

// Whether the text holds a control character other than a line end, or bytes that are no
// UTF-8.
bool holdsControlsOrBadUtf8(const std::string& text) {
  // The position moves on by one for ASCII and by the whole sequence otherwise, so each turn
  // starts at a character's first byte.
  for (std::size_t at = 0; at < text.size();) {
    // Unsigned, because where char is signed a byte such as 0xC2 would be negative and pass for
    // ASCII below.
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      // Tab and carriage return count as controls too.
      if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
      ++at;
      continue;
    }
    // Bytes 0x80 to 0xC1 get 0: those up to 0xBF only continue a character, and 0xC0 and 0xC1
    // could only begin an overlong form of ASCII.
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    // The loop below reads on without testing for the end, so a character cut off by the end of
    // the text has to be caught first.
    if (length == 0 || at + length > text.size()) return true;
    // Keeps the payload bits of the first byte: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4. For EF
    // BF BD that is 0xF, and the loop adds six bits a byte: 0x3FF, then 0xFFFD.
    std::uint32_t code = c & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return true;
      code = code << 6 | (next & 0x3F);
    }
    // The smallest code that needs each length, indexed by that length; 0 and 1 are only
    // placeholders. E0 80 AF decodes to 0x2F, below 0x800, and so is an overlong form.
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    // Surrogates and the controls 0x80 to 0x9F can be encoded in well-formed bytes, so only the
    // decoded value shows them: ED A0 B4 gives 0xD834, and C2 9B gives 0x9B, which some terminals
    // take as the start of an escape sequence.
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
        (code >= 0x80 && code < 0xA0))
      return true;
    at += length;
  }
  return false;
}

// The row's status decides how standard output is compared. The checks are EXPECTs, so a row that
// fails does not keep the later ones from running, and the trace names it.
TEST(RawFileTest, WrittenFilesGiveTheirValuesOrOneLineRefusals) {
  TempDirectory directory;
  std::vector<WrittenCase> cases = writtenCases();
  // The returned vector lives until the loop ends, so its rows can be moved from. The header
  // string need not live that long, since each row holds its own copy of the bytes.
  for (WrittenCase& malformed :
       malformedWordCases(rawHeader("Transient Analysis", "real", 2, threeVariables, false)))
    cases.push_back(std::move(malformed));
  for (const WrittenCase& item : cases) {
    SCOPED_TRACE(item.name);
    // Every row overwrites the same file, so a row depends on no other.
    const std::string file = directory.write("case.raw", item.bytes);
    std::vector<std::string> arguments = item.arguments;
    arguments.push_back(file);
    const RunResult result = runRawCheck(arguments, directory);
    EXPECT_EQ(result.exitStatus, item.status) << result.standardError;
    // A description says more than the table spells out, so one passage of it is enough.
    if (item.status == 1) {
      EXPECT_NE(result.standardOutput.find(item.output), std::string::npos)
          << result.standardOutput;
    } else {
      // An export is compared whole, down to its last line end. A refusal must leave standard
      // output empty, so that no part of an export is taken for a complete one.
      EXPECT_EQ(result.standardOutput, item.status == 0 ? item.output : std::string());
    }
    EXPECT_NE(result.standardError.find(item.errorPart), std::string::npos) << result.standardError;
    // This holds for every status: a note beside an export is kept to one line just as a refusal
    // is.
    EXPECT_LE(std::count(result.standardError.begin(), result.standardError.end(), '\n'), 1);
    // Nothing from the file reaches a terminal raw.
    EXPECT_FALSE(holdsControlsOrBadUtf8(result.standardOutput)) << result.standardOutput;
    // Messages repeat names and words from the file, such as the vectors a plot holds, so standard
    // error is held to the same rule.
    EXPECT_FALSE(holdsControlsOrBadUtf8(result.standardError)) << result.standardError;
  }
}

// The same random points in every layout: each gives exactly the lines written here from
// the stored values with std::to_chars.

}  // namespace
