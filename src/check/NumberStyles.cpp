#include "check/NumberStyles.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/FloatChars.h"
#include "input/CharacterClasses.h"

namespace {

constexpr char minusSign[] = "\xE2\x88\x92";
constexpr char utf8NoBreakSpace[] = "\xC2\xA0";

bool startsNumber(ByteView text, std::size_t at) {
  return at < text.size() && (isDigit(text[at]) || text[at] == '.');
}

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isLetter(char c) {
  return lower(c) >= 'a' && lower(c) <= 'z';
}

// The plain decimal number at the start of `text`: [sign] digits [. digits] [e [sign]
// digits]. Returns where it ends (0: none); `mantissaEnd` where its exponent begins and
// `exponent` the exponent's value.
std::size_t decimalPrefix(ByteView text, std::size_t& mantissaEnd, long& exponent) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = 0;
  for (; at < text.size() && isDigit(text[at]); ++at) ++digits;
  if (at < text.size() && text[at] == '.') {
    for (++at; at < text.size() && isDigit(text[at]); ++at) ++digits;
  }
  if (digits == 0) return 0;
  mantissaEnd = at;
  exponent = 0;
  if (at + 1 < text.size() && lower(text[at]) == 'e') {
    std::size_t e = at + 1;
    const bool negative = text[e] == '-';
    if (text[e] == '+' || text[e] == '-') ++e;
    const std::size_t first = e;
    long value = 0;
    for (; e < text.size() && isDigit(text[e]) && e - first < 6; ++e)
      value = value * 10 + (text[e] - '0');
    if (e > first && (e == text.size() || !isDigit(text[e]))) {
      exponent = negative ? -value : value;
      at = e;
    }
  }
  return at;
}

// The power of ten of the SI prefix or SPICE scale factor that `suffix` begins with, and
// the length of the prefix; 0 and 0 for a unit alone.
int prefixPower(ByteView suffix, std::size_t& length) {
  length = 1;
  if (suffix.size() >= 3 && lower(suffix[0]) == 'm' && lower(suffix[1]) == 'e' &&
      lower(suffix[2]) == 'g') {
    length = 3;
    return 6;
  }
  if (suffix.starts_with("\xC2\xB5")) {  // the micro sign, U+00B5
    length = 2;
    return -6;
  }
  switch (lower(suffix[0])) {
    case 'f':
      return -15;
    case 'p':
      return -12;
    case 'n':
      return -9;
    case 'u':
      return -6;
    case 'm':
      return -3;
    case 'k':
      return 3;
    case 'g':
      return 9;
    case 't':
      return 12;
    default:
      length = 0;
      return 0;
  }
}

void replaceAll(std::string& line, const char* from, char to) {
  const std::string_view what(from);
  for (std::size_t at = line.find(what); at != std::string::npos; at = line.find(what, at + 1))
    line.replace(at, what.size(), 1, to);
}

bool isSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '"' || c == '\r';
}

}  // namespace

NoBreakSpaces noBreakSpaceIn(ByteView text) {
  bool lone = false;
  for (std::size_t at = text.find('\xA0'); at != ByteView::npos; at = text.find('\xA0', at + 1)) {
    if (at > 0 && text[at - 1] == '\xC2') return NoBreakSpaces::utf8;
    lone = true;
  }
  return lone ? NoBreakSpaces::windows1252 : NoBreakSpaces::none;
}

bool holdsMinusSign(ByteView text) {
  for (std::size_t at = text.find(minusSign); at != ByteView::npos;
       at = text.find(minusSign, at + 1)) {
    if (startsNumber(text, at + 3)) return true;
  }
  return false;
}

bool unitPrefixedNumber(ByteView field, std::string& decimal, int& power) {
  std::size_t mantissaEnd = 0;
  long exponent = 0;
  const std::size_t end = decimalPrefix(field, mantissaEnd, exponent);
  if (end == 0 || end == field.size()) return false;
  const ByteView suffix = field.substr(end);
  // "1.5d-3" and "2e" are exponents to the converter, not units.
  if (lower(suffix[0]) == 'd' || lower(suffix[0]) == 'e') return false;
  std::size_t length = 0;
  power = prefixPower(suffix, length);
  const ByteView unit = suffix.substr(length);
  for (const char c : unit) {
    if (!isLetter(c)) return false;
  }
  if (power == -3 && unit.size() >= 2 && lower(unit[0]) == 'i' && lower(unit[1]) == 'l')
    return false;  // SPICE's "mil"
  if (power == 0) {
    decimal = std::string(field.substr(0, end));
  } else {
    decimal = std::string(field.substr(0, mantissaEnd)) + "e" + std::to_string(exponent + power);
  }
  return true;
}

bool hexFloatNumber(ByteView field, std::string& decimal) {
  std::size_t at = 0;
  const bool negative = !field.empty() && field[0] == '-';
  if (!field.empty() && (field[0] == '+' || field[0] == '-')) ++at;
  if (field.size() < at + 3 || field[at] != '0' || lower(field[at + 1]) != 'x') return false;
  at += 2;
  std::uint64_t mantissa = 0;
  int significant = 0;
  int digits = 0;
  long binaryExponent = 0;
  bool point = false;
  for (; at < field.size(); ++at) {
    if (field[at] == '.' && !point) {
      point = true;
      continue;
    }
    const int digit = hexDigit(field[at]);
    if (digit < 0) break;
    ++digits;
    if (mantissa == 0 && digit == 0) {
      binaryExponent -= point ? 4 : 0;
      continue;
    }
    // More digits than 64 bits hold are rare enough to leave to the simulator.
    if (++significant > 16) return false;
    mantissa = mantissa * 16 + static_cast<unsigned>(digit);
    binaryExponent -= point ? 4 : 0;
  }
  if (digits == 0) return false;
  if (at < field.size() && lower(field[at]) == 'p') {
    ++at;
    const bool negativeExponent = at < field.size() && field[at] == '-';
    if (at < field.size() && (field[at] == '+' || field[at] == '-')) ++at;
    const std::size_t first = at;
    long value = 0;
    for (; at < field.size() && isDigit(field[at]) && at - first < 6; ++at)
      value = value * 10 + (field[at] - '0');
    if (at == first) return false;
    binaryExponent += negativeExponent ? -value : value;
  }
  if (at != field.size()) return false;
  // One rounding of the mantissa to 53 bits, then an exact scaling by a power of two.
  const double value = std::ldexp(static_cast<double>(mantissa), static_cast<int>(binaryExponent)) *
                       (negative ? -1.0 : 1.0);
  if (!std::isfinite(value)) return false;
  char text[48];
  decimal.assign(text, shortestFloatChars(text, text + sizeof text, value).ptr);
  // Read as an integer, "-0" would lose its sign.
  if (decimal == "-0") decimal = "-0.0";
  return true;
}

void rewriteNumberStyles(const NumberStyleEdits& edits, std::string& line) {
  if (edits.noBreakSpaces == NoBreakSpaces::utf8) replaceAll(line, utf8NoBreakSpace, ' ');
  if (edits.noBreakSpaces == NoBreakSpaces::windows1252)
    std::replace(line.begin(), line.end(), '\xA0', ' ');
  if (edits.minusSigns) replaceAll(line, minusSign, '-');
  if (!edits.unitPrefixes && !edits.hexFloats) return;
  std::string out;
  std::string decimal;
  for (std::size_t at = 0; at < line.size();) {
    if (isSeparator(line[at])) {
      out += line[at++];
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && !isSeparator(line[end])) ++end;
    const ByteView word(line.data() + at, end - at);
    int power = 0;
    if ((edits.hexFloats && hexFloatNumber(word, decimal)) ||
        (edits.unitPrefixes && unitPrefixedNumber(word, decimal, power))) {
      out += decimal;
    } else {
      out.append(word);
    }
    at = end;
  }
  line = std::move(out);
}
