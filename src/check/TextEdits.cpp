#include "check/TextEdits.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "check/NumberStyles.h"
#include "check/NumberText.h"
#include "check/TextEscaping.h"
#include "input/CharacterClasses.h"
#include "input/FieldConversion.h"
#include "input/FieldLimits.h"

const char sedRecordLineAddress[] = "/^[[:blank:]]*\"\\{0,1\\}[-+]\\{0,1\\}[.0-9]/";

namespace {

bool isBlankOrTab(char c) {
  return c == ' ' || c == '\t';
}

// The next code unit of a wide encoding, or -1 at the end.
long nextUnit(EditedText& text) {
  unsigned long unit = 0;
  const TextEncoding encoding = text.edits.encoding;
  const bool little = encoding == TextEncoding::utf16le || encoding == TextEncoding::utf32le;
  for (std::size_t i = 0; i < text.width; ++i) {
    const int byte = readChannelByte(*text.input);
    if (byte < 0) {
      if (i > 0) text.badText = true;
      return -1;
    }
    unit |= static_cast<unsigned long>(byte) << (little ? 8 * i : 8 * (text.width - 1 - i));
  }
  return static_cast<long>(unit);
}

// The next character of wide text as UTF-8 bytes appended to the line; false at the end or
// at a unit that is no character.
bool nextWideCharacter(EditedText& text) {
  const long unit = nextUnit(text);
  if (unit < 0) return false;
  auto c = static_cast<std::uint32_t>(unit);
  if (text.width == 2 && c >= 0xD800 && c <= 0xDBFF) {
    const long low = nextUnit(text);
    if (low < 0xDC00 || low > 0xDFFF) {
      text.badText = true;
      return false;
    }
    c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(low) - 0xDC00);
  } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    text.badText = true;
    return false;
  }
  appendUtf8(text.line, c);
  return true;
}

// Where the line in `bytes` ends: after its LF, or after a lone CR when that ends a line
// too; npos when it goes on past them. A CR that is the last of the bytes is left to the
// caller, which sees the byte after it.
std::size_t lineEndIn(ByteView bytes, bool loneCarriageReturns) {
  const std::size_t feed = bytes.find('\n');
  if (!loneCarriageReturns) return feed == ByteView::npos ? feed : feed + 1;
  for (std::size_t at = bytes.find('\r'); at != ByteView::npos && at < feed;
       at = bytes.find('\r', at + 1)) {
    if (at + 1 == bytes.size()) return ByteView::npos;
    if (bytes[at + 1] != '\n') return at + 1;
  }
  return feed == ByteView::npos ? feed : feed + 1;
}

// The next line into text.line, with its line end if it has one (a lone CR made an LF);
// false at the end of the text, or when the line is too long to hold. No byte from the cut
// on is taken.
bool nextLine(EditedText& text, bool& tooLong) {
  std::string& line = text.line;
  line.clear();
  if (text.width == 1) {
    // The bytes up to the next line end, a buffer at a time.
    FileChannel& channel = *text.input;
    const bool lone = text.edits.loneCarriageReturns;
    for (;;) {
      if (text.offset >= text.edits.cutAt || readChannelByte(channel) < 0) return !line.empty();
      giveBackChannelByte(channel);
      const BufferedInput buffered = bufferedInput(channel);
      const auto* const begin = reinterpret_cast<const char*>(buffered.begin);
      const auto size = static_cast<std::size_t>(
          std::min<std::uint64_t>(static_cast<std::uint64_t>(buffered.end - buffered.begin),
                                  text.edits.cutAt - text.offset));
      const std::size_t end = lineEndIn(ByteView(begin, size), lone);
      const std::size_t taken = end == ByteView::npos ? size : end;
      line.append(begin, taken);
      text.offset += taken;
      consumeBufferedInput(channel, buffered.begin + taken, false);
      // A CR at the end of the buffer: the byte after it tells whether it ends the line.
      if (end == ByteView::npos && lone && taken > 0 && line.back() == '\r' &&
          text.offset < text.edits.cutAt) {
        const int next = readChannelByte(channel);
        if (next >= 0) giveBackChannelByte(channel);
        if (next != '\n') {
          line.back() = '\n';
          return true;
        }
        continue;
      }
      if (end != ByteView::npos) {
        if (line.back() == '\r') line.back() = '\n';
        return true;
      }
      if (line.size() > longestEditedLine) {
        tooLong = true;
        return false;
      }
    }
  }
  while (nextWideCharacter(text)) {
    if (line.back() == '\n') return true;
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
  const auto separator = [](char c) { return c == ',' || c == ';' || isBlankOrTab(c); };
  const auto runEnd = [&](std::size_t from) {
    while (from < line.size() && line[from] != '"' && line[from] != ',') ++from;
    return from;
  };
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

// The text edits of one line, whose line end is already taken off.
void editText(const TextEdits& edits, std::string& line, std::uint64_t number) {
  if (number == 1 && edits.stripMark && startsWithByteOrderMark(line))
    line.erase(0, utf8ByteOrderMark.size());
  if (edits.lineEnds) {
    while (!line.empty() && line.back() == '\r') line.pop_back();
  }
  if (edits.commas == CommaStyle::quotedDecimal) mendQuotedCommas(line);
  if (edits.semicolons) std::replace(line.begin(), line.end(), ';', ' ');
  if (edits.commas == CommaStyle::decimal) std::replace(line.begin(), line.end(), ',', '.');
  if (edits.commas == CommaStyle::thousands) std::erase(line, ',');
  if (edits.styles.any()) rewriteNumberStyles(edits.styles, line);
}

// Whether the line's first field holds a number as the converter reads it: at once when it
// begins with a digit, or a sign and a digit, which always read as one; else cut as the
// converter cuts it.
bool holdsRecord(EditedText& text, ByteView line) {
  std::size_t at = 0;
  while (at < line.size() && isBlankOrTab(line[at])) ++at;
  if (at < line.size() && (line[at] == '+' || line[at] == '-')) ++at;
  if (at < line.size() && isDigit(line[at])) return true;
  cutLine(line, text.fields);
  return isRecordLine(text.fields);
}

// The words of a line between blanks and tabs, as awk cuts them.
void splitWords(ByteView line, std::vector<ByteView>& words) {
  words.clear();
  for (std::size_t at = 0; at < line.size();) {
    while (at < line.size() && isBlankOrTab(line[at])) ++at;
    if (at == line.size()) break;
    std::size_t end = at;
    while (end < line.size() && !isBlankOrTab(line[end])) ++end;
    words.push_back(line.substr(at, end - at));
    at = end;
  }
}

// The values of a kept line that holds a record. A line of three plain decimal numbers
// between blanks and tabs the converter cuts where the blanks are, so its words are its
// fields, read at once; any other line is cut as the converter cuts it.
void addKeptValues(EditedText& text, ByteView line, bool withTime) {
  const std::vector<ByteView>& words = text.words;
  const bool plain =
      words.size() == 3 && std::all_of(words.begin(), words.end(), [](ByteView word) {
        return word.size() < longestField && isPlainDecimal(word);
      });
  if (plain) {
    addLineValues(text.reading.keptValues, withTime, convertField<double>(words[0]).value,
                  convertField<float>(words[1]).value, convertField<float>(words[2]).value);
    return;
  }
  cutLine(line, text.fields);
  addValuesOfLine(text.reading.keptValues, text.fields, withTime);
}

// The time of a line divided, in the line: awk 'NF { $1 = sprintf("%.Ng", $1 / d) } 1'
// where awk's first field is a plain decimal number, which it reads as the converter does
// (the fields are then joined by one blank, as awk joins them); elsewhere the converter's
// first field, when it holds a number, replaced in place.
void scaleTime(EditedText& text, std::string& line) {
  const TextEdits& edits = text.edits;
  const std::vector<ByteView>& words = text.words;
  if (words.empty()) return;
  char divided[40];
  if (isPlainDecimal(words[0])) {
    std::snprintf(divided, sizeof divided, "%.*g", edits.timeDigits,
                  convertField<double>(words[0]).value / edits.timeDivisor);
    std::string joined = divided;
    for (std::size_t i = 1; i < words.size(); ++i) {
      joined += ' ';
      joined += words[i];
    }
    line = std::move(joined);
    return;
  }
  text.reading.awkReadsTimes = false;
  cutLine(line, text.fields);
  if (!isRecordLine(text.fields)) return;
  const std::string& field = text.fields.fields[0];
  std::size_t start = 0;
  while (start < line.size() && isBlankOrTab(line[start])) ++start;
  if (start < line.size() && line[start] == '"') ++start;
  if (line.compare(start, field.size(), field) != 0) return;
  std::snprintf(divided, sizeof divided, "%.*g", edits.timeDigits,
                convertField<double>(field).value / edits.timeDivisor);
  line.replace(start, field.size(), divided);
}

// The columns of a line that holds a record picked, in their order: awk '{print $2, $1, $3}'
// where awk cuts the line as the converter does into plain decimal numbers.
void pickColumns(EditedText& text, std::string& line) {
  cutLine(line, text.fields);
  splitWords(line, text.words);
  const std::vector<std::string>& fields = text.fields.fields;
  const std::vector<ByteView>& words = text.words;
  const std::uint32_t last =
      *std::max_element(text.edits.columns.begin(), text.edits.columns.end());
  // awk's fields up to the last one picked are the converter's, those picked plain numbers.
  bool same = last <= words.size() && last <= fields.size();
  for (std::size_t i = 0; same && i < last; ++i) same = words[i] == fields[i];
  for (const std::uint32_t column : text.edits.columns)
    same = same && isPlainDecimal(fields[column - 1]);
  if (!same) text.reading.awkReadsColumns = false;
  std::string picked;
  for (const std::uint32_t column : text.edits.columns) {
    if (!picked.empty()) picked += ' ';
    if (column >= 1 && column <= fields.size()) picked += fields[column - 1];
  }
  line = std::move(picked);
}

// Edits the line just read; false when it is deleted.
bool editLine(EditedText& text) {
  const TextEdits& edits = text.edits;
  EditsReading& reading = text.reading;
  std::string& line = text.line;
  const std::uint64_t number = ++reading.lines;
  const bool hadEnd = !line.empty() && line.back() == '\n';
  if (hadEnd) line.pop_back();
  if (hadEnd && edits.loneCarriageReturns && !line.empty() && line.back() == '\r')
    reading.carriageReturnLineFeedMet = true;
  editText(edits, line, number);
  const bool record = holdsRecord(text, line);
  if (sedTakesForRecordLine(line) != record) reading.sedReadsRecordLines = false;
  while (text.nextDeleted < edits.deleteLines.size() &&
         edits.deleteLines[text.nextDeleted] < number)
    ++text.nextDeleted;
  const bool listed =
      text.nextDeleted < edits.deleteLines.size() && edits.deleteLines[text.nextDeleted] == number;
  const bool outsideRun =
      edits.keepFirst != 0 && (number < edits.keepFirst || number > edits.keepLast);
  if (listed || outsideRun || (edits.deleteWithoutNumber && !record)) {
    if (record) reading.deletedRecords.add(number);
    reading.deletedInRun += record && !outsideRun;
    return false;
  }
  if (!edits.columns.empty() && record) pickColumns(text, line);
  const bool scaled = edits.timeDivisor != 0.0;
  if (scaled || text.valuesAsked) splitWords(line, text.words);
  if (text.valuesAsked && record) addKeptValues(text, line, !scaled);
  if (scaled) scaleTime(text, line);
  if (hadEnd || scaled) line += '\n';
  ++reading.keptLines;
  reading.keptRecords += record;
  return true;
}

// Makes the edited lines until more than `wanted` bytes are made or the export has ended.
void makeLines(EditedText& text, std::size_t wanted) {
  while (!text.ended && text.made.size() <= wanted) {
    bool tooLong = false;
    if (!nextLine(text, tooLong)) {
      text.ended = true;
      if (tooLong) {
        text.reading.error = "line " + std::to_string(text.reading.lines + 1) +
                             " is longer than a repair holds at once (" +
                             std::to_string(longestEditedLine >> 20) + " MiB)";
      } else if (text.badText) {
        text.reading.error = std::string("its text is not whole ") +
                             iconvEncodingName(text.edits.encoding) + " (on line " +
                             std::to_string(text.reading.lines + 1) + ")";
      }
      break;
    }
    if (editLine(text)) text.made += text.line;
  }
}

}  // namespace

TextEdits textEditsOf(const TextEdits& edits) {
  // Every edit of the text, without those of the lines.
  TextEdits text = edits;
  const TextEdits none;
  text.deleteLines.clear();
  text.deleteWithoutNumber = none.deleteWithoutNumber;
  text.keepFirst = none.keepFirst;
  text.keepLast = none.keepLast;
  text.columns.clear();
  text.timeDivisor = none.timeDivisor;
  text.timeDigits = none.timeDigits;
  return text;
}

bool sedTakesForRecordLine(ByteView line) {
  std::size_t at = 0;
  while (at < line.size() && isBlankOrTab(line[at])) ++at;
  if (at < line.size() && line[at] == '"') ++at;
  if (at < line.size() && (line[at] == '-' || line[at] == '+')) ++at;
  return at < line.size() && (line[at] == '.' || isDigit(line[at]));
}

void startEditedText(EditedText& text, FileChannel& input, const TextEdits& edits,
                     bool valuesAsked) {
  text = EditedText{};
  text.input = &input;
  text.edits = edits;
  text.valuesAsked = valuesAsked;
  text.width = edits.decode ? encodingWidth(edits.encoding) : 1;
}

SourceRead editedBytes(void* context, unsigned char* buffer, std::size_t capacity) {
  EditedText& text = *static_cast<EditedText*>(context);
  // More than a buffer is made ahead, so that bytes given without `last` are never the last.
  makeLines(text, capacity);
  const std::size_t count = std::min(capacity, text.made.size());
  std::memcpy(buffer, text.made.data(), count);
  text.made.erase(0, count);
  // A failure is told once the bytes made before it are given.
  const bool failed = count == 0 && !text.reading.error.empty();
  return {count, text.ended && text.made.empty() && text.reading.error.empty(), failed};
}
