/*
 * Renders one finished check, either as indented lines for a person or as a single JSON object,
 * and changes nothing in it. Both renderers build one string from the check's fields and return
 * it; writing it out is left to the caller. The JSON path sends strings through jsonString and
 * numbers through jsonNumber, which keep its syntax valid whatever bytes or values come in. Only
 * the JSON path looks at whether the file was readable, so the text path needs a check of a file
 * that was.
 */
#include "check/CheckReport.h"

#include <charconv>
#include <cmath>
#include <string>

#include "check/FigureText.h"
#include "report/NumberToText.h"

namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 when the bytes there are not one.
std::size_t utf8Length(ByteView bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  // Only the second byte's range depends on the lead; later bytes may be anything from 80 to BF.
  // So ED A0 80, which would be the surrogate U+D800, fails because A0 is above 9F.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 could only begin overlong forms, so two-byte leads start at C2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the bytes counts as invalid, which also keeps the loop below
  // from reading past the end.
  if (at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

// A JSON number, or null for a value JSON cannot hold.
template <typename Number>
std::string jsonNumber(Number value) {
  if constexpr (std::is_floating_point_v<Number>) {
    if (!std::isfinite(value)) return "null";
  }
  // Room enough: the shortest text that reads back as the same double takes at most 24 characters,
  // a 64-bit integer 20. to_chars writes no terminator, so its end pointer bounds the string.
  char text[40];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string jsonLines(const std::vector<std::uint64_t>& lines) {
  std::string text = "[";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += ',';
    text += jsonNumber(lines[i]);
  }
  return text + "]";
}

std::string jsonPeak(const ChannelPeak& peak) {
  return "{\"peak\":" + jsonNumber(peak.peak) +
         ",\"beyondFullScale\":" + jsonNumber(peak.beyondFullScale) + "}";
}

}  // namespace

ByteString jsonString(ByteView bytes) {
  static const char hex[] = "0123456789abcdef";
  ByteString text = "\"";
  for (std::size_t at = 0; at < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[at]);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      text += "\\u00";
      text += hex[c >> 4];
      text += hex[c & 0xF];
    } else if (c >= 0x80) {
      const std::size_t length = utf8Length(bytes, at);
      if (length == 0) {
        text += "\\ufffd";
        ++at;
        continue;
      }
      text.append(bytes.substr(at, length));
      at += length;
      continue;
    } else {
      text += static_cast<char>(c);
    }
    ++at;
  }
  return text + "\"";
}

ByteString checkReportText(ByteView name, const CheckResult& result) {
  ByteString text(name);
  text += "\n";
  const ExportCheck& check = result.check;
  text += "  quorlen reports:" + check.reportFigures + "\n";
  text += "  lines " + std::to_string(check.lineCount) + ", of them with numbers " +
          std::to_string(check.dataLineCount);
  if (check.valuesPerLine > 0) text += ", values per line " + std::to_string(check.valuesPerLine);
  text += "\n";
  if (check.steps.count > 0) {
    const StepFigures& steps = check.steps;
    text += "  steps: smallest " + shortFigure(steps.smallest) + " s, largest " +
            shortFigure(steps.largest) + " s, mean " + shortFigure(steps.mean) +
            " s; largest deviation " + ppmFigure(steps.largestDeviationPpm) +
            " ppm, the printed digits explain " + ppmFigure(steps.roundingPpm) + " ppm\n";
  }
  text += "  peak: left " + shortFigure(check.left.peak) + ", right " +
          shortFigure(check.right.peak) + " (full scale is 1)\n";
  for (const Problem& problem : check.problems) {
    text +=
        "  problem (" + std::string(problemKindName(problem.kind)) + "): " + problem.message + "\n";
    text += "    fix: " + problem.fix + "\n";
  }
  // Notes are shown without their fix and do not count as problems: a file with notes alone still
  // gets the closing line that it plays.
  for (const Problem& note : check.notes) {
    text += "  note (" + std::string(problemKindName(note.kind)) + "): " + note.message + "\n";
  }
  if (check.problems.empty()) {
    text += "  no problem: the file plays at" + printForm(check.sampleRate).value_or("") + " Hz\n";
  } else {
    text += "  " + std::to_string(check.problems.size()) +
            (check.problems.size() == 1 ? " problem\n" : " problems\n");
  }
  return text + "\n";
}

ByteString checkReportJson(ByteView name, const CheckResult& result) {
  ByteString text = "{\"file\":" + jsonString(name);
  // For an unreadable file the object ends here, so a script must look at readable before it asks
  // for the figures.
  if (!result.readable) {
    return text + ",\"readable\":false,\"error\":" + jsonString(result.error) + "}\n";
  }
  const ExportCheck& check = result.check;
  text += ",\"readable\":true";
  text += ",\"records\":" + jsonNumber(check.recordCount);
  text += ",\"sampleRate\":" + jsonNumber(check.sampleRate);
  text += ",\"startTime\":" + jsonNumber(check.startTime);
  text += ",\"report\":" + jsonString(check.reportFigures);
  text += ",\"lines\":" + jsonNumber(check.lineCount);
  text += ",\"dataLines\":" + jsonNumber(check.dataLineCount);
  text += ",\"valuesPerLine\":" + jsonNumber(check.valuesPerLine);
  const StepFigures& steps = check.steps;
  // Written even when count is 0, where the text report leaves the steps out.
  text += ",\"steps\":{\"count\":" + jsonNumber(steps.count) +
          ",\"smallest\":" + jsonNumber(steps.smallest) +
          ",\"largest\":" + jsonNumber(steps.largest) + ",\"mean\":" + jsonNumber(steps.mean) +
          ",\"largestDeviationPpm\":" + jsonNumber(steps.largestDeviationPpm) +
          ",\"roundingPpm\":" + jsonNumber(steps.roundingPpm) + "}";
  text += ",\"left\":" + jsonPeak(check.left) + ",\"right\":" + jsonPeak(check.right);
  text += ",\"plays\":";
  text += check.problems.empty() ? "true" : "false";
  // Shared by problems and notes, so a note carries its fix here although the text report omits
  // it. The command key is present only when there is a command.
  const auto problemsJson = [](const std::vector<Problem>& problems) {
    std::string list = "[";
    for (std::size_t i = 0; i < problems.size(); ++i) {
      const Problem& problem = problems[i];
      list += (i == 0 ? "{\"kind\":" : ",{\"kind\":") + jsonString(problemKindName(problem.kind)) +
              ",\"lines\":" + jsonLines(problem.lines) +
              ",\"message\":" + jsonString(problem.message) + ",\"fix\":" + jsonString(problem.fix);
      if (!problem.command.empty()) list += ",\"command\":" + jsonString(problem.command);
      list += "}";
    }
    return list + "]";
  };
  text += ",\"problems\":" + problemsJson(check.problems);
  text += ",\"notes\":" + problemsJson(check.notes);
  return text + "}\n";
}
