/*
 * Small tests on a field's text: whether the conversion gets anything out of it, whether it is a
 * bare integer, and how many significant digits it shows.
 */
#include "check/NumberText.h"

#include "input/CharacterClasses.h"
#include "input/FieldConversion.h"

namespace {

// The digits from `at` on; returns how many.
std::size_t skipDigits(ByteView text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  return at - start;
}

}  // namespace

bool readsAsNumber(ByteView text) {
  return convertField<double>(text).end != text.data();
}

bool isPlainInteger(ByteView text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  // Both conditions are needed: "+" alone has no digits, and "12.5" stops at the point, short of
  // the end.
  return skipDigits(text, at) > 0 && at == text.size();
}

int mantissaDigits(ByteView text) {
  int digits = 0;
  bool leading = true;
  for (const char c : text) {
    if (c == '.' || c == '+' || c == '-' || c == ' ') continue;
    if (!isDigit(c)) break;
    if (leading && c == '0') continue;
    leading = false;
    ++digits;
  }
  return digits;
}
