#include "input/TextToNumber.h"

#include <algorithm>

#include "input/CharacterClasses.h"
#include "input/DecimalConversion.h"
#include "input/FieldLimits.h"

namespace {

// A number read from the start of a text, and the first byte after its text (the text's
// start when it holds no number).
struct IntegerReading {
  std::int64_t value;
  const char* end;
};

// REQUIRES: text holds at least two bytes and begins with "&".
IntegerReading radixForm(ByteView text) {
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
  const ByteView digits = text.substr(digitsAt);
  std::size_t count = 0;
  while (count < digits.size() && hexDigit(digits[count]) >= 0 && hexDigit(digits[count]) < radix) {
    ++count;
  }
  const auto value = static_cast<std::int64_t>(parseRadix(digits, radix));
  return {value, count == 0 ? text.data() : digits.data() + count};
}

std::int64_t radixFormValue(ByteView text) {
  return radixForm(text).value;
}

// The integer reading of a field without a fraction or exponent mark.
IntegerReading fieldInteger(ByteView field) {
  const char* const start = field.data();
  std::size_t at = 0;
  while (at < field.size() && field[at] == ' ') ++at;
  field.remove_prefix(at);
  if (field.size() >= 2 && field[0] == '&') {
    const IntegerReading radix = radixForm(field);
    return {radix.value, radix.end == field.data() ? start : radix.end};
  }
  at = 0;
  while (at < field.size() && isCWhiteSpace(field[at])) ++at;
  bool negative = false;
  if (at < field.size() && (field[at] == '+' || field[at] == '-')) negative = field[at++] == '-';
  // At most 18 digits fit the field, so the value stays far inside 64 bits.
  const std::size_t digitsAt = at;
  std::uint64_t value = 0;
  while (at < field.size() && field[at] >= '0' && field[at] <= '9') {
    value = value * 10 + static_cast<unsigned>(field[at++] - '0');
  }
  const std::int64_t integer =
      negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
  return {integer, at == digitsAt ? start : field.data() + at};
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
DecimalReading fieldDecimalWithD(ByteView field) {
  char copy[longestField];
  const std::size_t length = std::min(field.size(), sizeof copy);
  bool beforeAmpersand = true;
  for (std::size_t i = 0; i < length; ++i) {
    char c = field[i];
    if (c == '&') beforeAmpersand = false;
    if (beforeAmpersand && (c == 'd' || c == 'D')) c = static_cast<char>(c + ('e' - 'd'));
    copy[i] = c;
  }
  const DecimalReading reading = readDecimalText(ByteView(copy, length));
  return {reading.value, field.data() + (reading.end - copy)};
}

// A field read by its route: an exact integer, or the double of its decimal text.
struct FieldReading {
  bool integer;
  std::int64_t integerValue;
  double decimalValue;
  const char* end;
};

FieldReading readField(ByteView field) {
  switch (fieldRoute(field)) {
    case FieldRoute::integer: {
      const IntegerReading reading = fieldInteger(field);
      return {true, reading.value, 0.0, reading.end};
    }
    case FieldRoute::decimal: {
      const DecimalReading reading = readDecimalText(field);
      return {false, 0, reading.value, reading.end};
    }
    case FieldRoute::decimalWithD: {
      const DecimalReading reading = fieldDecimalWithD(field);
      return {false, 0, reading.value, reading.end};
    }
  }
  return {true, 0, 0.0, field.data()};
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

FieldNumber<double> fieldNumber64(ByteView field) {
  const FieldReading reading = readField(field);
  return {reading.integer ? static_cast<double>(reading.integerValue) : reading.decimalValue,
          reading.end};
}

FieldNumber<float> fieldNumber32(ByteView field) {
  const FieldReading reading = readField(field);
  // An integer straight from its exact value: one rounding, not two.
  return {reading.integer ? static_cast<float>(reading.integerValue)
                          : static_cast<float>(reading.decimalValue),
          reading.end};
}

double fieldToNumber64(ByteView field) {
  return fieldNumber64(field).value;
}

float fieldToNumber32(ByteView field) {
  return fieldNumber32(field).value;
}
