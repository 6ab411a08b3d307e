#include "input/TextToNumber.h"

#include <algorithm>

#include "input/CharacterClasses.h"
#include "input/DecimalConversion.h"
#include "input/FieldLimits.h"

namespace {

// REQUIRES: text holds at least two bytes and begins with "&".
std::int64_t radixFormValue(ByteView text) {
  int radix = 8;
  std::size_t digitsAt = 2;
  switch (text[1]) {
    case 'B':
    case 'b':
      radix = 2;
      break;
    case 'H':
    case 'h':
      radix = 16;
      break;
    case 'O':
    case 'o':
      radix = 8;
      break;
    default:
      digitsAt = 1;
      break;
  }
  return static_cast<std::int64_t>(parseRadix(text.substr(digitsAt), radix));
}

// The integer reading of a field without a fraction or exponent mark.
std::int64_t fieldInteger(ByteView field) {
  std::size_t at = 0;
  while (at < field.size() && field[at] == ' ') ++at;
  field.remove_prefix(at);
  if (field.size() >= 2 && field[0] == '&') return radixFormValue(field);
  at = 0;
  while (at < field.size() && isCWhiteSpace(field[at])) ++at;
  bool negative = false;
  if (at < field.size() && (field[at] == '+' || field[at] == '-')) negative = field[at++] == '-';
  // At most 18 digits fit the field, so the value stays far inside 64 bits.
  std::uint64_t value = 0;
  while (at < field.size() && field[at] >= '0' && field[at] <= '9') {
    value = value * 10 + static_cast<unsigned>(field[at++] - '0');
  }
  return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

enum class FieldRoute { integer, decimal, decimalWithD };

FieldRoute fieldRoute(ByteView field) {
  bool marked = false;
  bool withD = false;
  for (const char c : field) {
    if (c == '&') break;
    if (c == '.' || c == 'e' || c == 'E') marked = true;
    if (c == 'd' || c == 'D') marked = withD = true;
  }
  if (withD) return FieldRoute::decimalWithD;
  if (marked) return FieldRoute::decimal;
  if (field.size() <= longestIntegerField || field[0] == '&') return FieldRoute::integer;
  return FieldRoute::decimal;
}

// Decimal text of a field whose "D" and "d" ahead of the first "&" read as "E" and "e".
double fieldDecimalWithD(ByteView field) {
  char copy[longestField];
  const std::size_t length = std::min(field.size(), sizeof copy);
  bool beforeAmpersand = true;
  for (std::size_t i = 0; i < length; ++i) {
    char c = field[i];
    if (c == '&') beforeAmpersand = false;
    if (beforeAmpersand && (c == 'd' || c == 'D')) c = static_cast<char>(c + ('e' - 'd'));
    copy[i] = c;
  }
  return decimalToDouble(ByteView(copy, length));
}

}  // namespace

std::uint64_t parseRadix(ByteView digits, int radix) {
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int digit = hexDigit(c);
    if (digit < 0 || digit >= radix) break;
    value = value * static_cast<unsigned>(radix) + static_cast<unsigned>(digit);
  }
  return value;
}

double textToNumber(ByteView text) {
  const std::size_t start = std::min(text.find_first_not_of(' '), text.size());
  text.remove_prefix(start);
  if (text.empty()) return 0.0;
  if (text.size() >= 2 && text[0] == '&') return static_cast<double>(radixFormValue(text));
  ByteString copy(text);
  for (char& c : copy) {
    if (c == 'd' || c == 'D') c = static_cast<char>(c + ('e' - 'd'));
  }
  return decimalToDouble(copy);
}

double fieldToNumber64(ByteView field) {
  switch (fieldRoute(field)) {
    case FieldRoute::integer:
      return static_cast<double>(fieldInteger(field));
    case FieldRoute::decimal:
      return decimalToDouble(field);
    case FieldRoute::decimalWithD:
      return fieldDecimalWithD(field);
  }
  return 0.0;
}

float fieldToNumber32(ByteView field) {
  switch (fieldRoute(field)) {
    // Straight from the exact integer: one rounding, not two.
    case FieldRoute::integer:
      return static_cast<float>(fieldInteger(field));
    case FieldRoute::decimal:
      return static_cast<float>(decimalToDouble(field));
    case FieldRoute::decimalWithD:
      return static_cast<float>(fieldDecimalWithD(field));
  }
  return 0.0f;
}
