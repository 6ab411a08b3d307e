#include "report/NumberToText.h"

#include <cstdio>

namespace {

constexpr int floatDigits = 7;
constexpr int doubleDigits = 16;
// Room for a float text: the precision plus 8 characters, behind the sign position.
constexpr int roomBeyondDigits = 8;

// The conversion runs in the program's numeric locale, which stays "C": only the character
// classes are taken from the user's environment.
// The text of `format` (a "%g" conversion taking the precision) without a final ".".
ByteString formatted(const char* format, int precision, double value) {
  char text[64];
  const int length = std::snprintf(text, sizeof text, format, precision, value);
  if (length <= 0) return {};
  ByteString result(text, static_cast<std::size_t>(length));
  if (result.back() == '.') result.pop_back();
  return result;
}

std::optional<ByteString> floatPrintForm(double value, int precision) {
  ByteString result = formatted("%.*g", precision, value);
  if (result.empty() || static_cast<int>(result.size()) >= precision + roomBeyondDigits) {
    return std::nullopt;
  }
  if (result.front() != '-') result.insert(result.begin(), ' ');
  return result;
}

}  // namespace

ByteString printForm(std::int32_t value, bool appendBlank, bool lineEnd) {
  char text[24];
  const int length = std::snprintf(text, sizeof text, "% d", value);
  ByteString result(text, static_cast<std::size_t>(length));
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

ByteString shortForm(float value) {
  return formatted("% .*g", floatDigits, static_cast<double>(value));
}

ByteString shortForm(double value) {
  return formatted("% .*g", doubleDigits, value);
}
