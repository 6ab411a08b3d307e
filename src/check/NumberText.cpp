#include "check/NumberText.h"

#include <cmath>

#include "input/CharacterClasses.h"
#include "input/FieldConversion.h"

namespace {

// The digits from `at` on; returns how many.
std::size_t skipDigits(ByteView text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  return at - start;
}

void skipSign(ByteView text, std::size_t& at) {
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
}

}  // namespace

bool readsAsNumber(ByteView text) {
  return convertField<double>(text).end != text.data();
}

bool isPlainInteger(ByteView text) {
  std::size_t at = 0;
  skipSign(text, at);
  return skipDigits(text, at) > 0 && at == text.size();
}

bool isPlainDecimal(ByteView text) {
  std::size_t at = 0;
  skipSign(text, at);
  std::size_t digits = skipDigits(text, at);
  if (at < text.size() && text[at] == '.') {
    ++at;
    digits += skipDigits(text, at);
  }
  if (digits == 0) return false;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    skipSign(text, at);
    if (skipDigits(text, at) == 0) return false;
  }
  return at == text.size();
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

std::uint64_t wholeNumberFromOne(ByteView text) {
  if (text.empty() || text.size() > 18) return 0;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (!isDigit(c)) return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

double rateFromText(ByteView text) {
  if (text.find_first_not_of("0123456789.eE+") != ByteView::npos) return -1;
  const double rate = convertField<double>(text).value;
  if (!(rate > 0) || !std::isfinite(rate)) return -1;
  return rate;
}
