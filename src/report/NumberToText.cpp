#include "report/NumberToText.h"

#include <charconv>

namespace {

constexpr int floatDigits = 7;
constexpr int doubleDigits = 16;
// Room for a float text: the precision plus 8 characters, behind the sign position.
constexpr int roomBeyondDigits = 8;

// The "%.*g" text of `value` (a "% .*g" one when `blankSign`), without a final ".". to_chars
// gives the same digits, exponent form and words as the C library's "%g" on Linux, on every
// system and in every locale.
ByteString formatted(double value, int precision, bool blankSign) {
  char text[64];
  char* const digits = text + 1;
  const std::to_chars_result result =
      std::to_chars(digits, text + sizeof text, value, std::chars_format::general, precision);
  if (result.ec != std::errc{} || result.ptr == digits) return {};
  const char* first = digits;
  if (blankSign && *digits != '-') {
    text[0] = ' ';
    first = text;
  }
  ByteString form(first, static_cast<std::size_t>(result.ptr - first));
  if (form.back() == '.') form.pop_back();
  return form;
}

std::optional<ByteString> floatPrintForm(double value, int precision) {
  ByteString result = formatted(value, precision, false);
  if (result.empty() || static_cast<int>(result.size()) >= precision + roomBeyondDigits) {
    return std::nullopt;
  }
  if (result.front() != '-') result.insert(result.begin(), ' ');
  return result;
}

}  // namespace

ByteString printForm(std::int32_t value, bool appendBlank, bool lineEnd) {
  char text[24];
  text[0] = ' ';
  // "% d": the sign position holds a blank unless to_chars writes a "-" over it.
  const char* const end = std::to_chars(text + 1, text + sizeof text, value).ptr;
  const char* const first = value < 0 ? text + 1 : text;
  ByteString result(first, static_cast<std::size_t>(end - first));
  if (appendBlank) result += ' ';
  if (lineEnd) result += "\r\n";
  return result;
}

std::optional<ByteString> printForm(float value) {
  return floatPrintForm(static_cast<double>(value), floatDigits);
}

std::optional<ByteString> printForm(double value) {
  return floatPrintForm(value, doubleDigits);
}

ByteString figureText(double value, int digits) {
  return formatted(value, digits, false);
}

ByteString shortForm(float value) {
  return formatted(static_cast<double>(value), floatDigits, true);
}

ByteString shortForm(double value) {
  return formatted(value, doubleDigits, true);
}
