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
// optional binary exponent, rounded exactly: the digits are an integer and the exponent a
// power of two, so the value is mantissa * 2^exponent and only one rounding is needed, to
// nearest with ties to even, at the 53rd significant bit or at 2^-1074, whichever comes
// first. (The C library rounds some subnormal results of this form toward zero.) False when
// the text does not start with that form.
bool exactHexadecimal(const char* p, double& value) {
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (p[0] != '0' || (p[1] != 'x' && p[1] != 'X')) return false;
  p += 2;
  // The first 60 significant bits exactly; every bit below them only as "some are set".
  std::uint64_t mantissa = 0;
  bool sticky = false;
  long long exponent = 0;
  bool anyDigit = false;
  bool afterPoint = false;
  for (;; ++p) {
    if (*p == '.' && !afterPoint) {
      afterPoint = true;
      continue;
    }
    const int digit = hexDigitValue(*p);
    if (digit < 0) break;
    anyDigit = true;
    if (mantissa >> 56 == 0) {
      mantissa = mantissa << 4 | static_cast<unsigned>(digit);
      if (afterPoint) exponent -= 4;
    } else {
      sticky = sticky || digit != 0;
      if (!afterPoint) exponent += 4;
    }
  }
  if (!anyDigit) return false;
  if (*p == 'p' || *p == 'P') {
    const char* q = p + 1;
    const bool negativeExponent = *q == '-';
    if (*q == '-' || *q == '+') ++q;
    if (*q >= '0' && *q <= '9') {
      long long given = 0;
      for (; *q >= '0' && *q <= '9'; ++q) given = std::min(given * 10 + (*q - '0'), 1LL << 40);
      exponent += negativeExponent ? -given : given;
    }
  }
  if (mantissa == 0) {
    value = negative ? -0.0 : 0.0;
    return true;
  }
  const int bits = 64 - __builtin_clzll(mantissa);
  const long long top = exponent + bits - 1;  // the power of two of the leading bit
  // Bits kept: 53 for a normal result, fewer down to 2^-1074 for a subnormal one.
  const long long kept = std::min<long long>(53, top + 1075);
  double magnitude = 0;
  if (top > 1023) {
    magnitude = HUGE_VAL;
  } else if (kept < 0) {
    magnitude = 0;  // below half the least subnormal
  } else {
    const int dropped = bits - static_cast<int>(kept);
    std::uint64_t rounded = mantissa;
    if (dropped > 0) {
      const std::uint64_t rest = mantissa & ((std::uint64_t{1} << dropped) - 1);
      const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
      rounded = mantissa >> dropped;
      if (rest > half || (rest == half && (sticky || (rounded & 1) != 0))) ++rounded;
      magnitude = std::ldexp(static_cast<double>(rounded), static_cast<int>(exponent + dropped));
    } else {
      // Every significant bit fits; the sticky bits lie more than one place below the last.
      magnitude = std::ldexp(static_cast<double>(mantissa), static_cast<int>(exponent));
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
