#include "input/ReferenceConversion.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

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
  return {false, 0, std::strtod(text.c_str(), nullptr)};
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
  return std::strtod(std::string(text).c_str(), nullptr);
}
