/*
 * Carries out text edits in two ways: applyTextEdits makes them line by line in this program, and
 * planCommand writes the same edits as a pipeline of iconv, sed and awk. Both take the edits in
 * the same order, and mendQuotedCommas, scaleTime and beginsWithNumber follow what the scripts do.
 * A change on one side needs the same change on the other, or the command gives another text than
 * the one applied here. A plan that resamples becomes a call of quorlen-check instead.
 */
#include "check/RepairPlan.h"

#include <algorithm>

#include "check/ShellCommand.h"
#include "files/FileChannel.h"
#include "input/FieldConversion.h"

namespace {

// The longest line the edits hold at once; a longer one is refused, so that memory does
// not grow with a file that has no line ends.
constexpr std::size_t longestEditedLine = 1 << 20;

// Reads the export's bytes through a binary channel and gives its text as UTF-8, line by
// line.
struct TextSource {
  FileChannel* channel = nullptr;
  TextEncoding encoding = TextEncoding::utf8;
  std::size_t width = 1;
  bool first = true;
  bool bad = false;  // a unit that is no character, or a cut-short unit at the end
};

// The next code unit of a wide encoding, or -1 at the end.
long nextUnit(TextSource& source) {
  unsigned long unit = 0;
  for (std::size_t i = 0; i < source.width; ++i) {
    const int byte = readChannelByte(*source.channel);
    if (byte < 0) {
      // An end between two units is the plain end of the text; an end inside a unit means that the
      // text was cut. Both return -1, and `bad` tells them apart.
      if (i > 0) source.bad = true;
      return -1;
    }
    const bool little =
        source.encoding == TextEncoding::utf16le || source.encoding == TextEncoding::utf32le;
    // The bytes 41 00 give 0x41 in a little-endian encoding and 0x4100 in a big-endian one.
    unit |= static_cast<unsigned long>(byte) << (little ? 8 * i : 8 * (source.width - 1 - i));
  }
  return static_cast<long>(unit);
}

// Each byte after the first holds six bits: 0x20AC becomes E2 82 AC. The caller has already ruled
// out surrogates and values above 0x10FFFF.
void appendUtf8(std::string& out, unsigned long c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The next character of the text as UTF-8 bytes appended to `out`; false at the end.
bool nextCharacter(TextSource& source, std::string& out) {
  // With one-byte units the bytes are handed on as they are, without a test that they form valid
  // UTF-8.
  if (source.width == 1) {
    const int byte = readChannelByte(*source.channel);
    if (byte < 0) return false;
    out += static_cast<char>(byte);
    return true;
  }
  long unit = nextUnit(source);
  if (unit < 0) return false;
  unsigned long c = static_cast<unsigned long>(unit);
  // A surrogate pair makes one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
  // 0x1F600. At the end of the text `low` is -1, which fails the range test as well.
  if (source.width == 2 && c >= 0xD800 && c <= 0xDBFF) {
    const long low = nextUnit(source);
    if (low < 0xDC00 || low > 0xDFFF) {
      source.bad = true;
      return false;
    }
    c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<unsigned long>(low) - 0xDC00);
  } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    source.bad = true;
    return false;
  }
  appendUtf8(out, c);
  return true;
}

// The next line with its LF, if it has one; false at the end of the text or when the line
// is too long (`tooLong`).
bool nextLine(TextSource& source, std::string& line, bool& tooLong) {
  line.clear();
  while (nextCharacter(source, line)) {
    if (line.back() == '\n') return true;
    // The LF is looked for first, so a line of exactly 1048576 bytes and its LF still passes.
    if (line.size() > longestEditedLine) {
      tooLong = true;
      return false;
    }
  }
  return !line.empty();
}

// s/\(^\|[,;[:blank:]]\)"\([^",]*\),\([^",]*\)"/\1\2.\3/g: a quoted value with one decimal
// comma, at the start of the line or after a separator, unquoted with a point. Matches are
// found from the left, each search going on after the last match, as sed's are.
void mendQuotedCommas(std::string& line) {
  const auto separator = [](char c) { return c == ',' || c == ';' || c == ' ' || c == '\t'; };
  const auto runEnd = [&](std::size_t from) {
    while (from < line.size() && line[from] != '"' && line[from] != ',') ++from;
    return from;
  };
  // The line "1,5";"2,25" becomes 1.5;2.25. The field "1,234,5" stays as it is, because the run
  // after its first comma ends at another comma and not at a quote, and so does "abc", which has
  // no comma.
  std::string out;
  std::size_t at = 0;
  while (at < line.size()) {
    // The match beginning here: the quote at `at` (only at the start), or after a separator.
    std::size_t quote = std::string::npos;
    if (at == 0 && line[0] == '"') {
      quote = 0;
    } else if (separator(line[at]) && at + 1 < line.size() && line[at + 1] == '"') {
      quote = at + 1;
    }
    if (quote != std::string::npos) {
      const std::size_t comma = runEnd(quote + 1);
      if (comma < line.size() && line[comma] == ',') {
        const std::size_t close = runEnd(comma + 1);
        if (close < line.size() && line[close] == '"') {
          out.append(line, at, quote - at);
          out.append(line, quote + 1, comma - quote - 1);
          out += '.';
          out.append(line, comma + 1, close - comma - 1);
          at = close + 1;
          continue;
        }
      }
    }
    out += line[at++];
  }
  line = std::move(out);
}

// awk 'NF { $1 = sprintf("%.Ng", $1 / d) } 1': with a first field, the fields joined by
// one blank, the first divided.
void scaleTime(std::string& line, double divisor, int digits) {
  // With a divisor of 1000 and 6 digits, a line of 2.5 and 7 becomes 0.0025 7. Leading blanks go
  // and each gap shrinks to one blank, as in awk when a field is assigned; a blank line stays
  // untouched.
  std::vector<std::string> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at == line.size()) break;
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end;
  }
  if (fields.empty()) return;
  char text[40];
  std::snprintf(text, sizeof text, "%.*g", digits, convertField<double>(fields[0]).value / divisor);
  line = text;
  for (std::size_t i = 1; i < fields.size(); ++i) line += " " + fields[i];
}

void nameLine(NamedLines& list, std::uint64_t line) {
  if (list.lines.size() < 5) list.lines.push_back(line);
  ++list.count;
}

// The lines as sed addresses that delete them: "3d;7,9d".
std::string deleteScript(const std::vector<std::uint64_t>& lines) {
  // The lines must be in rising order, or neighbours are not joined into one range.
  std::string script;
  for (std::size_t i = 0; i < lines.size();) {
    std::size_t last = i;
    while (last + 1 < lines.size() && lines[last + 1] == lines[last] + 1) ++last;
    if (!script.empty()) script += ';';
    script += std::to_string(lines[i]);
    if (last > i) script += "," + std::to_string(lines[last]);
    script += "d";
    i = last + 1;
  }
  return script;
}

// Seventeen significant digits are enough to get the same double back when the text is read.
std::string figure17(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

}  // namespace

const char* editKindName(EditKind kind) {
  switch (kind) {
    case EditKind::decode:
      return "decode";
    case EditKind::stripByteOrderMark:
      return "strip-byte-order-mark";
    case EditKind::deleteLines:
      return "delete-lines";
    case EditKind::changeSeparators:
      return "change-separators";
    case EditKind::decimalCommas:
      return "decimal-commas";
    case EditKind::thousandsSeparators:
      return "thousands-separators";
    case EditKind::joinWrapped:
      return "join-wrapped";
    case EditKind::keepRun:
      return "keep-run";
    case EditKind::scaleTime:
      return "scale-time";
    case EditKind::resample:
      return "resample";
    case EditKind::lineEnds:
      return "line-ends";
  }
  return "unknown";
}

// Tells a record from a heading by its first characters: -.5 and "1,5" pass, time does not. The
// sed pattern that planCommand writes for deleteWithoutNumber makes the same test and has to
// change along with it.
bool beginsWithNumber(ByteView line) {
  std::size_t at = 0;
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  if (at < line.size() && line[at] == '"') ++at;
  if (at < line.size() && (line[at] == '-' || line[at] == '+')) ++at;
  return at < line.size() && (line[at] == '.' || (line[at] >= '0' && line[at] <= '9'));
}

bool applyTextEdits(const ByteString& name, const TextEdits& edits, std::FILE* out,
                    EditsReading& reading) {
  reading = EditsReading{};
  const ChannelOpenResult opened =
      openFileChannelNumber(inputChannelNumber, name, ChannelMode::input, false);
  if (opened.error != noRuntimeError) {
    reading.error = "cannot read it";
    return false;
  }
  TextSource source{opened.channel, edits.decode ? edits.encoding : TextEncoding::utf8,
                    edits.decode ? encodingWidth(edits.encoding) : 1};
  std::string line;
  bool tooLong = false;
  std::size_t nextDeleted = 0;
  bool ok = true;
  while (nextLine(source, line, tooLong)) {
    // Counts the lines of the input, deleted ones included, because deleteLines, keepFirst and
    // keepLast are compared with these numbers.
    const std::uint64_t number = ++reading.lines;
    const bool hadEnd = line.back() == '\n';
    if (hadEnd) line.pop_back();
    // Decoding turns the mark of a wide encoding into the same three bytes. It goes before the
    // number tests, since a first record with the mark in front would fail them.
    if (number == 1 && edits.stripMark && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    while (nextDeleted < edits.deleteLines.size() && edits.deleteLines[nextDeleted] < number)
      ++nextDeleted;
    const bool listed =
        nextDeleted < edits.deleteLines.size() && edits.deleteLines[nextDeleted] == number;
    const bool outsideRun =
        edits.keepFirst != 0 && (number < edits.keepFirst || number > edits.keepLast);
    if (listed || outsideRun || (edits.deleteWithoutNumber && !beginsWithNumber(line))) {
      // Deleted lines are judged as they stand in the input, kept ones after their edits.
      if (beginsWithNumber(line)) nameLine(reading.deletedRecords, number);
      continue;
    }
    if (edits.lineEnds) {
      while (!line.empty() && line.back() == '\r') line.pop_back();
    }
    if (edits.commas == CommaStyle::quotedDecimal) mendQuotedCommas(line);
    if (edits.semicolons) std::replace(line.begin(), line.end(), ';', ' ');
    if (edits.commas == CommaStyle::decimal) std::replace(line.begin(), line.end(), ',', '.');
    if (edits.commas == CommaStyle::thousands) std::erase(line, ',');
    const bool scaled = edits.timeDivisor != 0.0;
    // This comes after the separators are changed: scaleTime cuts fields at blanks and tabs alone
    // and would take 0;1 as one field.
    if (scaled) scaleTime(line, edits.timeDivisor, edits.timeDigits);
    // awk ends each record it prints with an LF, so a scaled last line gains the one it lacked.
    if (hadEnd || scaled) line += '\n';
    ++reading.keptLines;
    reading.keptRecords += beginsWithNumber(line);
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) {
      reading.error = "cannot write the repaired text";
      ok = false;
      break;
    }
  }
  if (ok && tooLong) {
    reading.error = "line " + std::to_string(reading.lines + 1) +
                    " is longer than a repair holds at once (1 MiB)";
    ok = false;
  }
  if (ok && source.bad) {
    reading.error = std::string("its text is not whole ") + iconvEncodingName(edits.encoding) +
                    " (on line " + std::to_string(reading.lines + 1) + ")";
    ok = false;
  }
  reading.bytes = channelReadPosition(*opened.channel);
  // The channel is closed after an error too, and an error already set is kept.
  if (closeFileChannel(*opened.channel) != noRuntimeError && ok) {
    reading.error = "reading it failed";
    ok = false;
  }
  return ok;
}

// The texts `file` and `output` go in unchanged, so they have to be shell words already.
std::string planCommand(const RepairPlan& plan, const std::string& file,
                        const std::string& output) {
  if (plan.resampleRate != 0.0) {
    std::string command = "quorlen-check";
    for (const std::string& argument : plan.arguments) command += " " + argument;
    return command + " " + file + " > " + output;
  }
  const TextEdits& edits = plan.text;
  // sed numbers lines as it reads them, so a deletion does not shift later addresses, and its d
  // command skips the rest of the script just as `continue` does in applyTextEdits. The parts end
  // up inside single quotes and so must not contain one.
  std::vector<std::string> script;
  if (edits.stripMark) script.push_back("1s/^\\xEF\\xBB\\xBF//");
  if (!edits.deleteLines.empty()) script.push_back(deleteScript(edits.deleteLines));
  if (edits.deleteWithoutNumber)
    script.push_back("/^[[:blank:]]*\"\\{0,1\\}[-+]\\{0,1\\}[.0-9]/!d");
  if (edits.keepFirst != 0) {
    if (edits.keepFirst > 1) script.push_back("1," + std::to_string(edits.keepFirst - 1) + "d");
    if (edits.keepLast != keepToTheEnd)
      script.push_back(std::to_string(edits.keepLast + 1) + ",$d");
  }
  if (edits.lineEnds) script.push_back("s/\\r*$//");
  if (edits.commas == CommaStyle::quotedDecimal)
    script.push_back("s/\\(^\\|[,;[:blank:]]\\)\"\\([^\",]*\\),\\([^\",]*\\)\"/\\1\\2.\\3/g");
  if (edits.semicolons) script.push_back("s/;/ /g");
  if (edits.commas == CommaStyle::decimal) script.push_back("s/,/./g");
  if (edits.commas == CommaStyle::thousands) script.push_back("s/,//g");
  // The stages of the pipeline; the first reads the file.
  std::vector<std::string> stages;
  if (edits.decode) {
    stages.push_back("iconv -f ");
    stages.back() += iconvEncodingName(edits.encoding);
    stages.back() += " -t UTF-8";
  }
  if (!script.empty()) {
    std::string stage = "sed '";
    for (std::size_t i = 0; i < script.size(); ++i) {
      if (i > 0) stage += ';';
      stage += script[i];
    }
    stage += '\'';
    stages.push_back(stage);
  }
  // A divisor of 1000 with 9 digits gives awk 'NF { $1 = sprintf("%.9g", $1 / 1000) } 1'. NF
  // leaves blank lines unscaled, and the closing 1 prints every line.
  if (edits.timeDivisor != 0.0) {
    std::string stage = "awk 'NF { $1 = sprintf(\"%.";
    stage += std::to_string(edits.timeDigits);
    stage += "g\", $1 / ";
    stage += figure17(edits.timeDivisor);
    stage += ") } 1'";
    stages.push_back(stage);
  }
  // Without any edit the command still needs a stage that reads the file.
  if (stages.empty()) stages.push_back("cat");
  std::string command = stages.front();
  command += ' ';
  command += file;
  for (std::size_t i = 1; i < stages.size(); ++i) {
    command += " | ";
    command += stages[i];
  }
  command += " > ";
  command += output;
  return command;
}
