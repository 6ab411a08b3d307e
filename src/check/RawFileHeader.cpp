/*
 * Reads the text header of one plot and answers questions about its layout and its vectors.
 * readRawPlotHeader tells one-byte text from UTF-16LE by the first bytes, takes line after line
 * through readLine and stores the known keys until Binary: or Values: ends the header. Only then
 * does it derive the layout flags, check the sizes and give the vectors their unique names, so the
 * size and lookup functions depend on a header that was read successfully. The source is left at
 * the first byte of the data, and that position is kept in the header.
 */
#include "check/RawFileHeader.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "check/TextEscaping.h"

namespace {

// Bounds that keep a lying header from taking unbounded memory.
constexpr std::size_t longestHeaderLine = 1 << 16;
// Counted over the whole header with its line ends; in UTF-16 a joined surrogate pair counts once.
constexpr std::uint64_t mostHeaderCharacters = 1 << 24;
constexpr std::uint64_t mostVariables = 1 << 16;

// Changes ASCII letters only. Bytes of a UTF-8 sequence pass through untouched, and the result
// does not depend on the locale.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerText(ByteView text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

ByteView trimmed(ByteView text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The views point into `text`, which has to outlive them.
std::vector<ByteView> words(ByteView text) {
  std::vector<ByteView> out;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && isBlank(text[at])) ++at;
    const std::size_t start = at;
    while (at < text.size() && !isBlank(text[at])) ++at;
    if (at > start) out.push_back(text.substr(start, at - start));
  }
  return out;
}

bool wholeNumber(ByteView text, std::uint64_t& value) {
  text = trimmed(text);
  // Nineteen digits reach at most 9999999999999999999, which is below 2^64, so the loop needs no
  // overflow check. Leading zeros count towards the nineteen.
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

constexpr unsigned replacementCharacter = 0xFFFD;

bool isHighSurrogate(unsigned unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(unsigned unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The header's lines read so far, and its characters, against the reader's bounds.
struct HeaderReading {
  // Held by reference: each character taken here moves the caller's source, which is how it ends
  // up at the data.
  RawFileSource& source;
  bool utf16 = false;
  std::uint64_t characters = 0;
  // Blank lines count too, so the number in an error message is the line's place in this header.
  std::uint64_t lines = 0;
};

// The next character of a UTF-16LE header: a surrogate pair joined, a lone surrogate
// replaced, so that the UTF-8 made from it is always valid. False at the end.
bool nextUtf16Character(RawFileSource& source, unsigned& code) {
  // A single odd byte at the end cannot form a unit and is treated as the end.
  if (fillRawFileSource(source, 2) < 2) return false;
  // Works out the address at each call, because filling the source may move the bytes within its
  // buffer.
  const auto unitAt = [&] {
    const unsigned char* at = source.buffer.data() + source.at;
    return at[0] | (static_cast<unsigned>(at[1]) << 8);
  };
  code = unitAt();
  takeRawBytes(source, 2);
  if (isLowSurrogate(code)) {
    code = replacementCharacter;
  } else if (isHighSurrogate(code)) {
    // The second unit is only looked at until it proves to be a low surrogate. Otherwise it stays
    // in the source and is read as a character of its own next time.
    if (fillRawFileSource(source, 2) == 2 && isLowSurrogate(unitAt())) {
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      code = 0x10000 + ((code - 0xD800) << 10) + (unitAt() - 0xDC00);
      takeRawBytes(source, 2);
    } else {
      code = replacementCharacter;
    }
  }
  return true;
}

enum class LineOutcome { line, end, tooLong };

// The next header line without its line end, in UTF-8 when the header is UTF-16LE.
LineOutcome readLine(HeaderReading& reading, std::string& line) {
  line.clear();
  // Tells an empty line, which still had its line end, from the end of the source. A last line
  // without a line end is returned as a line too.
  bool any = false;
  for (;;) {
    unsigned code = 0;
    if (reading.utf16) {
      if (!nextUtf16Character(reading.source, code)) break;
    } else {
      if (fillRawFileSource(reading.source, 1) < 1) break;
      code = reading.source.buffer[reading.source.at];
      takeRawBytes(reading.source, 1);
    }
    any = true;
    if (++reading.characters > mostHeaderCharacters) return LineOutcome::tooLong;
    if (code == '\n') break;
    if (reading.utf16) {
      appendUtf8(line, code);
    } else {
      line += static_cast<char>(code);
    }
    // Measured in the bytes stored, so UTF-16 text that grows in UTF-8 reaches the bound with
    // fewer characters.
    if (line.size() > longestHeaderLine) return LineOutcome::tooLong;
  }
  if (!any) return LineOutcome::end;
  ++reading.lines;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return LineOutcome::line;
}

// Whether `line` is "key:" followed by the value, the key compared without case.
bool keyed(ByteView line, ByteView key, ByteView& value) {
  if (line.size() < key.size() || !sameNameIgnoringCase(line.substr(0, key.size()), key))
    return false;
  value = trimmed(line.substr(key.size()));
  return true;
}

// "No. Points:" as a count; 0 or a negative count (a run that never wrote its count)
// leaves the points to the data.
bool readPointCount(ByteView text, RawPlotHeader& header) {
  // Keeps the count as the file words it, since the number may be replaced by 0 below.
  header.pointCountText = std::string(text);
  // The digits of "-1" are parsed only to prove that a number follows the sign. Text such as "-x"
  // falls through to the next test, which refuses it because a sign is no digit.
  if (text.starts_with('-') && wholeNumber(text.substr(1), header.pointCount)) {
    header.pointCount = 0;
    header.pointsUnknown = true;
    return true;
  }
  if (!wholeNumber(text, header.pointCount)) return false;
  header.pointsUnknown = header.pointCount == 0;
  return true;
}

// The fields of a variable's line: split at its tabs when it has them (a name may hold
// blanks), else at its blanks.
std::vector<ByteView> variableFields(ByteView line) {
  line = trimmed(line);
  if (line.find('\t') == ByteView::npos) return words(line);
  std::vector<ByteView> fields;
  for (std::size_t at = 0; at <= line.size();) {
    // Without a further tab, find gives npos and the minimum makes the field end with the line;
    // `at` then becomes size + 1, which ends the loop. Empty fields between two tabs are dropped.
    const std::size_t end = std::min(line.find('\t', at), line.size());
    if (const ByteView field = trimmed(line.substr(at, end - at)); !field.empty())
      fields.push_back(field);
    at = end + 1;
  }
  return fields;
}

// "INDEX NAME TYPE [ATTRIBUTES]", ngspice's "dims=N" among the attributes.
bool readVariable(ByteView line, std::uint64_t index, RawVariable& variable) {
  const std::vector<ByteView> fields = variableFields(line);
  std::uint64_t given = 0;
  // The index has to match the line's place in the list, so a missing or repeated line is noticed
  // at once and does not shift the values of later variables.
  if (fields.size() < 2 || !wholeNumber(fields[0], given) || given != index) return false;
  variable.name = std::string(fields[1]);
  variable.type = "notype";
  std::vector<ByteView> rest;
  for (std::size_t i = 2; i < fields.size(); ++i) {
    // In a line split at tabs, the type and attributes may share one field: "voltage dims=3" is
    // split again here into the type and one attribute.
    const std::vector<ByteView> parts = words(fields[i]);
    rest.insert(rest.end(), parts.begin(), parts.end());
  }
  if (!rest.empty()) variable.type = lowerText(rest.front());
  for (std::size_t i = 1; i < rest.size(); ++i) {
    ByteView held = rest[i];
    if (sameNameIgnoringCase(held.substr(0, 5), "dims="))
      wholeNumber(held.substr(5), variable.heldValues);
  }
  return true;
}

// Gives every variable its vectorName: a name met before (without case) takes #2, #3, ...,
// the first number that no other variable's name or vectorName already is.
void nameVectors(std::vector<RawVariable>& variables) {
  // All names are collected before the first number is given, so that a made-up name cannot
  // collide with a later variable. For v, V and v#2 the second becomes V#3, and the third keeps
  // its own name.
  std::set<std::string> taken;
  for (const RawVariable& variable : variables) taken.insert(lowerText(variable.name));
  std::set<std::string> given;
  std::map<std::string, std::uint64_t> seen;
  for (RawVariable& variable : variables) {
    const std::string key = lowerText(variable.name);
    std::uint64_t& times = seen[key];
    variable.vectorName = variable.name;
    // The first holder of a name finds 0 and keeps it. The second finds 1, which the increment
    // turns into 2, so its search starts at #2.
    if (times++ > 0) {
      for (std::uint64_t number = times;; ++number) {
        variable.vectorName = variable.name + "#" + std::to_string(number);
        const std::string candidate = lowerText(variable.vectorName);
        if (!taken.contains(candidate) && !given.contains(candidate)) break;
      }
    }
    given.insert(lowerText(variable.vectorName));
  }
}

// The variable lines after "Variables:" (the first may stand on that line); why they
// cannot be read, or nothing.
std::string readVariables(HeaderReading& reading, ByteView onKeyLine, RawPlotHeader& header) {
  // A copy, because the lines that follow are read into it while the caller's line stays as it
  // was.
  std::string variableLine(onKeyLine);
  for (std::uint64_t i = 0; i < header.variableCount; ++i) {
    // Only the first variable can come from the key's own line; every other one needs a fresh
    // line, with blank lines passed over.
    if (i > 0 || variableLine.empty()) {
      do {
        if (readLine(reading, variableLine) != LineOutcome::line)
          return "it lists " + std::to_string(i) + " of its " +
                 std::to_string(header.variableCount) + " variables";
      } while (trimmed(variableLine).empty());
    }
    RawVariable variable;
    if (!readVariable(variableLine, i, variable))
      return "variable " + std::to_string(i) + " is not \"" + std::to_string(i) +
             " NAME TYPE\" (line " + std::to_string(reading.lines) +
             "): " + shownRawText(trimmed(variableLine));
    header.variables.push_back(std::move(variable));
  }
  return {};
}

}  // namespace

bool sameNameIgnoringCase(ByteView a, ByteView b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

RawHeaderOutcome readRawPlotHeader(RawFileSource& source, RawPlotHeader& header,
                                   std::string& error) {
  header = {};
  // The characters' width from the first bytes, a byte-order mark passed over.
  const std::size_t ready = fillRawFileSource(source, 4);
  // Points into the buffer, so it is used only before more is filled; each test below checks
  // `ready` before it looks at a byte.
  const unsigned char* first = source.buffer.data() + source.at;
  if (ready >= utf8ByteOrderMark.size() &&
      std::memcmp(first, utf8ByteOrderMark.data(), utf8ByteOrderMark.size()) == 0) {
    takeRawBytes(source, utf8ByteOrderMark.size());
  } else if (ready >= 2 && first[0] == 0xFF && first[1] == 0xFE) {
    takeRawBytes(source, 2);
    header.utf16 = true;
  } else if (ready >= 2 && first[0] != 0 && first[1] == 0) {
    // No mark, but a first character with a zero high byte, as in 54 00 for "T". Nothing is taken,
    // since both bytes belong to the text.
    header.utf16 = true;
  }
  HeaderReading reading{source, header.utf16};
  std::string line;
  bool titled = false;
  bool countedVariables = false;
  bool countedPoints = false;
  const auto refuse = [&](const std::string& why) {
    error = "the header cannot be read: " + why;
    return RawHeaderOutcome::unreadable;
  };
  for (;;) {
    const LineOutcome outcome = readLine(reading, line);
    if (outcome == LineOutcome::tooLong) return refuse("a line or the whole is far too long");
    // An end before any text is the normal way to learn that the file holds no further plot; once
    // a title was seen, it means a header cut short.
    if (outcome == LineOutcome::end) {
      if (!titled) return RawHeaderOutcome::noMorePlots;
      return refuse("it ends before its Binary: or Values: line");
    }
    const ByteView text = trimmed(line);
    if (text.empty()) continue;
    // Only the first line that is not blank is tested, so bytes that are no header are refused
    // early.
    if (!titled && !sameNameIgnoringCase(text.substr(0, 6), "Title:"))
      return refuse("it does not begin with Title:");
    titled = true;
    ByteView value;
    if (keyed(text, "Title:", value)) {
      header.title = std::string(value);
    } else if (keyed(text, "Date:", value)) {
      header.date = std::string(value);
    } else if (keyed(text, "Plotname:", value)) {
      header.plotname = std::string(value);
    } else if (keyed(text, "Flags:", value)) {
      // Stored in lower case, so the exact comparison in `flagged` finds a flag however the file
      // spells it. A second Flags: line adds to the first.
      for (const ByteView flag : words(value)) header.flags.push_back(lowerText(flag));
    } else if (keyed(text, "No. Variables:", value)) {
      if (!wholeNumber(value, header.variableCount) || header.variableCount == 0)
        return refuse("No. Variables: is not a count (" + shownRawText(value) + ")");
      if (header.variableCount > mostVariables)
        return refuse("No. Variables: " + shownRawText(value) + " is more than " +
                      std::to_string(mostVariables));
      countedVariables = true;
    } else if (keyed(text, "No. Points:", value)) {
      if (!readPointCount(value, header))
        return refuse("No. Points: is not a count (" + shownRawText(value) + ")");
      countedPoints = true;
    } else if (keyed(text, "Command:", value)) {
      header.command = std::string(value);
      header.hasCommand = true;
    } else if (keyed(text, "Variables:", value)) {
      // The count has to be known first, as it tells readVariables how many lines to take.
      if (!countedVariables) return refuse("Variables: comes before No. Variables:");
      if (!header.variables.empty()) return refuse("Variables: is given twice");
      if (std::string why = readVariables(reading, value, header); !why.empty()) return refuse(why);
    } else if (keyed(text, "Binary:", value) || keyed(text, "Values:", value)) {
      // Either key leads here, so the line's first seven characters decide which one it was.
      header.binary = sameNameIgnoringCase(text.substr(0, 7), "Binary:");
      // Nothing past this line's end may be read as text, because the values begin with the next
      // byte.
      break;
    } else if (text.find(':') == ByteView::npos) {
      // A line with an unknown key is passed over, while one without a colon means the text is not
      // a header.
      return refuse("line " + std::to_string(reading.lines) + " is not \"Name: value\"");
    }
  }
  if (!countedVariables) return refuse("it gives no No. Variables:");
  if (!countedPoints) return refuse("it gives no No. Points:");
  // Also refuses a header whose No. Variables: is given again after the list with another number,
  // so the sizes computed from the count agree with the variables held.
  if (header.variables.size() != header.variableCount) return refuse("it lists no Variables:");
  const auto flagged = [&](ByteView flag) {
    return std::find(header.flags.begin(), header.flags.end(), flag) != header.flags.end();
  };
  // Set ahead of the size check below, because rawPointBytes chooses the width of a value from
  // complex, ltspice and doubleValues. It yields at least 8 here, so the division has no zero
  // divisor.
  header.complex = flagged("complex");
  header.stepped = flagged("stepped");
  header.fastaccess = flagged("fastaccess");
  header.doubleValues = flagged("double");
  header.ltspice = header.utf16 || lowerText(header.command).find("ltspice") != std::string::npos;
  // Every size computed from the counts fits 64 bits.
  if (header.pointCount > (std::uint64_t{1} << 62) / rawPointBytes(header))
    return refuse("No. Points: " + std::to_string(header.pointCount) +
                  " is more than any file holds");
  nameVectors(header.variables);
  header.dataOffset = source.offset;
  return RawHeaderOutcome::read;
}

std::uint64_t rawValueBytes(const RawPlotHeader& header, std::size_t variable) {
  // Tested first, since a complex plot stores two doubles for every variable, the first one
  // included.
  if (header.complex) return 16;
  // LTspice keeps the first variable as a double and the others as 4-byte floats, unless the plot
  // is flagged double.
  if (header.ltspice && !header.doubleValues && variable > 0) return 4;
  return 8;
}

std::uint64_t rawPointBytes(const RawPlotHeader& header) {
  if (header.variableCount == 0) return 0;
  // All variables after the first share one width, so that of variable 1 stands for them. Three
  // variables take 8 + 2 * 4 = 16 bytes in LTspice's default layout and 24 as doubles; a single
  // variable takes only the first term.
  return rawValueBytes(header, 0) + (header.variableCount - 1) * rawValueBytes(header, 1);
}

std::string nonTransientKind(const RawPlotHeader& header) {
  const std::string name = lowerText(header.plotname);
  const std::string first = header.variables.empty() ? "" : header.variables[0].type;
  // An empty answer means a usable transient, which needs both the plot's name and a first
  // variable of type time.
  if (name.find("transient") != std::string::npos && first == "time") return {};
  if (name.find("ac analysis") != std::string::npos || name.starts_with("ac"))
    return "an AC analysis";
  if (name.find("noise") != std::string::npos) return "a noise analysis";
  if (name.find("operating point") != std::string::npos) return "an operating point";
  // The order of the tests matters: a name with both "dc" and "transfer function" in it is called
  // a DC sweep, because this test comes first.
  if (name.find("dc") != std::string::npos) return "a DC sweep";
  if (name.find("transfer function") != std::string::npos) return "a transfer function";
  if (name.find("transient") != std::string::npos)
    return "a transient whose first variable is not the time";
  return "a \"" + header.plotname + "\" plot";
}

std::string rawVariableKind(const RawVariable& variable) {
  const std::string& type = variable.type;
  if (type == "time" || type == "voltage" || type == "frequency") return type;
  // Folds longer types such as "device_current" into one kind. The type was put in lower case when
  // the header was read, so a plain search is enough.
  if (type.find("current") != std::string::npos) return "current";
  return type;
}

std::vector<std::string> defaultRawVectors(const RawPlotHeader& header) {
  std::vector<std::string> chosen;
  // Two passes, voltages first and then the rest, until two are chosen. Variables time, i(r1) and
  // v(a) give v(a), then i(r1); a plot with fewer than two vectors beside the first variable gives
  // a shorter list.
  for (const bool voltages : {true, false}) {
    for (std::size_t v = 1; v < header.variables.size() && chosen.size() < 2; ++v) {
      if ((rawVariableKind(header.variables[v]) == "voltage") == voltages)
        chosen.push_back(header.variables[v].vectorName);
    }
  }
  return chosen;
}

// Looks at the unique vectorName, so a repeated name is reached by its number and at most one
// variable matches. The search starts at 1, so the first variable is not found, and `index` stays
// unchanged on failure.
bool findRawVector(const RawPlotHeader& header, const std::string& name, std::size_t& index) {
  for (std::size_t v = 1; v < header.variables.size(); ++v) {
    if (sameNameIgnoringCase(header.variables[v].vectorName, name)) {
      index = v;
      return true;
    }
  }
  return false;
}

std::string shownRawText(ByteView text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // A length of 0 marks a byte that begins no valid sequence; it is escaped by itself below.
    const std::size_t length = utf8SequenceLength(text, at);
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
    const bool control =
        length == 0 || (length == 1 && (lead < 0x20 || lead == 0x7F)) ||
        (length == 2 && lead == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0);
    if (!control) {
      shown.append(text.substr(at, length));
      at += length;
      continue;
    }
    // Takes at least one byte even for length 0, or the outer loop would not advance. A C1 control
    // has both its bytes escaped, so U+0085 is shown as \xC2\x85.
    for (const std::size_t end = at + std::max<std::size_t>(length, 1); at < end; ++at) {
      const auto each = static_cast<unsigned char>(text[at]);
      shown += "\\x";
      shown += hex[each >> 4];
      shown += hex[each & 0xF];
    }
  }
  return shown;
}
