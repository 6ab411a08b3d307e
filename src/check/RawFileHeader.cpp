#include "check/RawFileHeader.h"

#include <algorithm>
#include <cstring>

#include "check/TextEscaping.h"

namespace {

// Bounds that keep a lying header from taking unbounded memory.
constexpr std::size_t longestHeaderLine = 1 << 16;
constexpr std::uint64_t mostHeaderCharacters = 1 << 24;
constexpr std::uint64_t mostVariables = 1 << 16;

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
  if (text.empty() || text.size() > 19) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

enum class LineOutcome { line, end, tooLong };

// The next header line without its line end, in UTF-8 when the header is UTF-16LE.
LineOutcome readLine(RawFileSource& source, bool utf16, std::string& line,
                     std::uint64_t& characters) {
  line.clear();
  const std::size_t width = utf16 ? 2 : 1;
  bool any = false;
  for (;;) {
    if (fillRawFileSource(source, width) < width) return any ? LineOutcome::line : LineOutcome::end;
    const unsigned char* at = source.buffer.data() + source.at;
    const unsigned code = utf16 ? at[0] | (static_cast<unsigned>(at[1]) << 8) : at[0];
    takeRawBytes(source, width);
    any = true;
    if (++characters > mostHeaderCharacters) return LineOutcome::tooLong;
    if (code == '\n') break;
    if (utf16) {
      appendUtf8(line, code);
    } else {
      line += static_cast<char>(code);
    }
    if (line.size() > longestHeaderLine) return LineOutcome::tooLong;
  }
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

bool readVariable(ByteView line, std::uint64_t index, RawVariable& variable) {
  const std::vector<ByteView> parts = words(line);
  std::uint64_t given = 0;
  if (parts.size() < 2 || !wholeNumber(parts[0], given) || given != index) return false;
  variable.name = std::string(parts[1]);
  variable.type = parts.size() > 2 ? lowerText(parts[2]) : "notype";
  return true;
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
  const unsigned char* first = source.buffer.data() + source.at;
  if (ready >= utf8ByteOrderMark.size() &&
      std::memcmp(first, utf8ByteOrderMark.data(), utf8ByteOrderMark.size()) == 0) {
    takeRawBytes(source, utf8ByteOrderMark.size());
  } else if (ready >= 2 && first[0] == 0xFF && first[1] == 0xFE) {
    takeRawBytes(source, 2);
    header.utf16 = true;
  } else if (ready >= 2 && first[0] != 0 && first[1] == 0) {
    header.utf16 = true;
  }
  std::string line;
  std::uint64_t characters = 0;
  std::uint64_t lineNumber = 0;
  bool titled = false;
  bool countedVariables = false;
  bool countedPoints = false;
  const auto refuse = [&](const std::string& why) {
    error = "the header cannot be read: " + why;
    return RawHeaderOutcome::unreadable;
  };
  for (;;) {
    const LineOutcome outcome = readLine(source, header.utf16, line, characters);
    if (outcome == LineOutcome::tooLong) return refuse("a line or the whole is far too long");
    if (outcome == LineOutcome::end) {
      if (!titled && lineNumber == 0) return RawHeaderOutcome::noMorePlots;
      return refuse("it ends before its Binary: or Values: line");
    }
    ++lineNumber;
    const ByteView text = trimmed(line);
    if (text.empty()) continue;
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
      for (const ByteView flag : words(value)) header.flags.push_back(lowerText(flag));
    } else if (keyed(text, "No. Variables:", value)) {
      if (!wholeNumber(value, header.variableCount) || header.variableCount == 0)
        return refuse("No. Variables: is not a count (" + std::string(value) + ")");
      if (header.variableCount > mostVariables)
        return refuse("No. Variables: " + std::string(value) + " is more than " +
                      std::to_string(mostVariables));
      countedVariables = true;
    } else if (keyed(text, "No. Points:", value)) {
      if (!wholeNumber(value, header.pointCount))
        return refuse("No. Points: is not a count (" + std::string(value) + ")");
      countedPoints = true;
    } else if (keyed(text, "Command:", value)) {
      header.command = std::string(value);
      header.hasCommand = true;
    } else if (keyed(text, "Variables:", value)) {
      if (!countedVariables) return refuse("Variables: comes before No. Variables:");
      if (!header.variables.empty()) return refuse("Variables: is given twice");
      std::string variableLine(value);
      for (std::uint64_t i = 0; i < header.variableCount; ++i) {
        if (i > 0 || variableLine.empty()) {
          do {
            const LineOutcome next = readLine(source, header.utf16, variableLine, characters);
            if (next != LineOutcome::line)
              return refuse("it lists " + std::to_string(i) + " of its " +
                            std::to_string(header.variableCount) + " variables");
          } while (trimmed(variableLine).empty());
        }
        RawVariable variable;
        if (!readVariable(variableLine, i, variable))
          return refuse("variable " + std::to_string(i) + " is not \"" + std::to_string(i) +
                        " NAME TYPE\": " + std::string(trimmed(variableLine)));
        header.variables.push_back(std::move(variable));
      }
    } else if (keyed(text, "Binary:", value) || keyed(text, "Values:", value)) {
      header.binary = sameNameIgnoringCase(text.substr(0, 7), "Binary:");
      break;
    } else if (text.find(':') == ByteView::npos) {
      return refuse("line " + std::to_string(lineNumber) + " is not \"Name: value\"");
    }
  }
  if (!countedVariables) return refuse("it gives no No. Variables:");
  if (!countedPoints) return refuse("it gives no No. Points:");
  if (header.variables.size() != header.variableCount) return refuse("it lists no Variables:");
  const auto flagged = [&](ByteView flag) {
    return std::find(header.flags.begin(), header.flags.end(), flag) != header.flags.end();
  };
  header.complex = flagged("complex");
  header.stepped = flagged("stepped");
  header.fastaccess = flagged("fastaccess");
  header.doubleValues = flagged("double");
  header.ltspice = header.utf16 || lowerText(header.command).find("ltspice") != std::string::npos;
  // Every size computed from the counts fits 64 bits.
  if (header.pointCount > (std::uint64_t{1} << 62) / rawPointBytes(header))
    return refuse("No. Points: " + std::to_string(header.pointCount) +
                  " is more than any file holds");
  header.dataOffset = source.offset;
  return RawHeaderOutcome::read;
}

std::uint64_t rawValueBytes(const RawPlotHeader& header, std::size_t variable) {
  if (header.complex) return 16;
  if (header.ltspice && !header.doubleValues && variable > 0) return 4;
  return 8;
}

std::uint64_t rawPointBytes(const RawPlotHeader& header) {
  if (header.variableCount == 0) return 0;
  return rawValueBytes(header, 0) + (header.variableCount - 1) * rawValueBytes(header, 1);
}

std::string nonTransientKind(const RawPlotHeader& header) {
  const std::string name = lowerText(header.plotname);
  const std::string first = header.variables.empty() ? "" : header.variables[0].type;
  if (name.find("transient") != std::string::npos && first == "time") return {};
  if (name.find("ac analysis") != std::string::npos || name.starts_with("ac"))
    return "an AC analysis";
  if (name.find("noise") != std::string::npos) return "a noise analysis";
  if (name.find("operating point") != std::string::npos) return "an operating point";
  if (name.find("dc") != std::string::npos) return "a DC sweep";
  if (name.find("transfer function") != std::string::npos) return "a transfer function";
  if (name.find("transient") != std::string::npos)
    return "a transient whose first variable is not the time";
  return "a \"" + header.plotname + "\" plot";
}

std::string rawVariableKind(const RawVariable& variable) {
  const std::string& type = variable.type;
  if (type == "time" || type == "voltage" || type == "frequency") return type;
  if (type.find("current") != std::string::npos) return "current";
  return type;
}
