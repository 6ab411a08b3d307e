#include "check/NumberText.h"

#include <cmath>
#include <string_view>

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
  const double value = convertField<double>(text).value;
  if (value != 0.0 || std::isnan(value)) return true;
  // A zero is a number when the text spells one ("0", "-0.00", "0e-3"), not when nothing in
  // it was read.
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  bool zero = false;
  for (; at < text.size() && (text[at] == '0' || text[at] == '.'); ++at)
    zero = zero || text[at] == '0';
  if (!zero) return false;
  if (at == text.size()) return true;
  if (std::string_view("eEdD").find(text[at]) == std::string_view::npos) return false;
  ++at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  std::size_t digits = 0;
  for (; at < text.size() && isDigit(text[at]); ++at) ++digits;
  return digits > 0 && at == text.size();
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
