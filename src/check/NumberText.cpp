#include "check/NumberText.h"

#include "input/CharacterClasses.h"

namespace {

// The digits from `at` on; returns how many.
std::size_t skipDigits(ByteView text, std::size_t& at) {
  const std::size_t start = at;
  while (at < text.size() && isDigit(text[at])) ++at;
  return at - start;
}

bool isExponentLetter(char c) {
  const char lower = static_cast<char>(c | 0x20);
  return lower == 'e' || lower == 'd';
}

}  // namespace

bool isWholeNumber(ByteView text) {
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  if (at + 1 < text.size() && text[at] == '&') {
    // &H1F, &B101, &O17 or &17: every byte after the letter a digit of its radix.
    std::size_t digits = at + 1;
    int radix = 8;
    const char letter = static_cast<char>(text[digits] | 0x20);
    if (letter == 'h' || letter == 'b' || letter == 'o') {
      radix = letter == 'h' ? 16 : letter == 'b' ? 2 : 8;
      ++digits;
    }
    if (digits == text.size()) return false;
    for (; digits < text.size(); ++digits) {
      const int digit = hexDigit(text[digits]);
      if (digit < 0 || digit >= radix) return false;
    }
    return true;
  }
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = skipDigits(text, at);
  if (at < text.size() && text[at] == '.') {
    ++at;
    digits += skipDigits(text, at);
  }
  if (digits == 0) return false;
  if (at < text.size() && isExponentLetter(text[at])) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    if (skipDigits(text, at) == 0) return false;
  }
  return at == text.size();
}

bool isPlainInteger(ByteView text) {
  std::size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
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
