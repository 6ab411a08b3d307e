#include "input/ReferenceConversion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hexadecimal form as strtod reads it, "0x" digits with at most one point and an
// optional binary exponent, rounded exactly. Every digit's four bits are kept in a string,
// so the value is that string of bits times a power of two: the result keeps the bits from
// the first one on (53 of them, or as many as reach down to 2^-1074), and the first bit
// after them and whether any later one is set decide the one rounding, to nearest with ties
// to even. (The C library rounds some subnormal results of this form toward zero.) False
// when the text does not start with that form.
bool exactHexadecimal(const char* p, double& value) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X')) return false;
  p += 2;
  std::string bits;
  long long pointAt = -1;  // how many bits stand before the point
  for (;; ++p) {
    if (*p == '.' && pointAt < 0) {
      pointAt = static_cast<long long>(bits.size());
      continue;
    }
    const int digit = hexDigitValue(*p);
    if (digit < 0) break;
    for (int bit = 3; bit >= 0; --bit) bits += (digit >> bit & 1) ? '1' : '0';
  }
  if (bits.empty()) return false;
  if (pointAt < 0) pointAt = static_cast<long long>(bits.size());
  long long exponent = 0;
  if (*p == 'p' || *p == 'P') {
    const char* q = p + 1;
    const bool negativeExponent = *q == '-';
    if (*q == '-' || *q == '+') ++q;
    for (; *q >= '0' && *q <= '9'; ++q) exponent = std::min(exponent * 10 + (*q - '0'), 1LL << 40);
    if (negativeExponent) exponent = -exponent;
  }
  const std::size_t first = bits.find('1');
  double magnitude = 0;
  if (first != std::string::npos) {
    // Bit i stands for 2^(pointAt - 1 - i + exponent).
    const long long top = pointAt - 1 - static_cast<long long>(first) + exponent;
    const long long kept = std::min<long long>(53, top + 1075);
    if (top > 1023) {
      magnitude = HUGE_VAL;
    } else if (kept >= 0) {
      std::uint64_t rounded = 0;
      for (long long i = 0; i < kept; ++i) {
        const std::size_t at = first + static_cast<std::size_t>(i);
        rounded = rounded << 1 | (at < bits.size() && bits[at] == '1' ? 1 : 0);
      }
      const std::size_t next = first + static_cast<std::size_t>(kept);
      const bool half = next < bits.size() && bits[next] == '1';
      const bool below = next + 1 < bits.size() && bits.find('1', next + 1) != std::string::npos;
      if (half && (below || (rounded & 1) != 0)) ++rounded;
      magnitude = std::ldexp(static_cast<double>(rounded), static_cast<int>(top - kept + 1));
    }
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

// strtod, with the hexadecimal form rounded exactly.
double referenceStrtod(const std::string& text) {
  double value = 0;
  return exactHexadecimal(text.c_str(), value) ? value : std::strtod(text.c_str(), nullptr);
}

struct Reading {
  bool isInteger;
  std::int64_t integer;
  double decimal;
};

std::int64_t radixValue(const std::string& text) {
  int radix = 8;
  std::size_t at = 1;
  const char letter = text[1];
  if (letter == 'B' || letter == 'b') radix = 2, at = 2;
  if (letter == 'H' || letter == 'h') radix = 16, at = 2;
  if (letter == 'O' || letter == 'o') radix = 8, at = 2;
  std::uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    int digit = 99;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit >= radix) break;
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
  }
  return static_cast<std::int64_t>(value);
}

Reading read(ByteView field) {
  std::string text(field);
  const std::size_t ampersand = text.find('&');
  const std::size_t markEnd = ampersand == std::string::npos ? text.size() : ampersand;
  bool marked = false;
  for (std::size_t i = 0; i < markEnd; ++i) {
    char& c = text[i];
    if (c == 'D') c = 'E';
    if (c == 'd') c = 'e';
    if (c == '.' || c == 'E' || c == 'e') marked = true;
  }
  if (!marked && (text.size() <= 18 || text[0] == '&')) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return {true, 0, 0};
    text.erase(0, start);
    if (text.size() >= 2 && text[0] == '&') return {true, radixValue(text), 0};
    return {true, std::strtoll(text.c_str(), nullptr, 10), 0};
  }
  return {false, 0, referenceStrtod(text)};
}

}  // namespace

double referenceFieldToNumber64(ByteView field) {
  const Reading reading = read(field);
  return reading.isInteger ? static_cast<double>(reading.integer) : reading.decimal;
}

float referenceFieldToNumber32(ByteView field) {
  const Reading reading = read(field);
  return reading.isInteger ? static_cast<float>(reading.integer)
                           : static_cast<float>(reading.decimal);
}

double referenceDecimalToDouble(ByteView text) {
  return referenceStrtod(std::string(text));
}

// Where a field's number ends, as the C library tells it: strtod's end for decimal text
// (the "D" ahead of the first "&" read as "E"), strtoll's for an integer, the digits of the
// radix after "&"; an offset into the field.
std::size_t referenceFieldEnd(const std::string& field) {
  const std::string text = field.substr(0, field.find('\0'));
  const std::size_t ampersand = field.find('&');
  const std::string ahead = field.substr(0, ampersand);
  const bool marked = ahead.find_first_of(".eEdD") != std::string::npos;
  if (marked || (field.size() > 18 && field[0] != '&')) {
    std::string copy = text;
    for (std::size_t i = 0; i < copy.size() && i < ampersand; ++i) {
      if (copy[i] == 'd' || copy[i] == 'D') copy[i] = static_cast<char>(copy[i] + 1);
    }
    char* end = nullptr;
    std::strtod(copy.c_str(), &end);
    return static_cast<std::size_t>(end - copy.c_str());
  }
  std::size_t at = 0;
  while (at < field.size() && field[at] == ' ') ++at;
  if (field.size() - at >= 2 && field[at] == '&') {
    const char letter = static_cast<char>(field[at + 1] | 0x20);
    const int radix = letter == 'b' ? 2 : letter == 'h' ? 16 : 8;
    std::size_t digit = at + (letter == 'b' || letter == 'h' || letter == 'o' ? 2 : 1);
    const std::string digits = radix == 2   ? "01"
                               : radix == 8 ? "01234567"
                                            : "0123456789abcdefABCDEF";
    const std::size_t first = digit;
    while (digit < field.size() && field[digit] != '\0' &&
           digits.find(field[digit]) != std::string::npos) {
      ++digit;
    }
    return digit == first ? 0 : digit;
  }
  char* end = nullptr;
  std::strtoll(text.c_str(), &end, 10);
  return static_cast<std::size_t>(end - text.c_str());
}
