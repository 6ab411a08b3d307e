#include "input/DecimalConversion.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cstring>

namespace {

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

double decimalToDoubleByStrtod(ByteView text) {
  // Fields are at most 67 bytes; a longer text (a frequency) takes a heap copy.
  char small[128];
  ByteString large;
  char* copy = small;
  if (text.size() >= sizeof small) {
    large.assign(text);
    copy = large.data();
  } else {
    std::memcpy(small, text.data(), text.size());
    small[text.size()] = '\0';
  }
  return strtod_l(copy, nullptr, cLocale());
}

double decimalToDouble(ByteView text) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (const void* zero = std::memchr(first, '\0', text.size()))
    last = static_cast<const char*>(zero);
  // from_chars reads the plain forms exactly as strtod does, correctly rounded; it does not
  // take white space, a "+", the "0x" form or the words, and it reports out-of-range results
  // instead of giving strtod's infinities and zeros. Those go the general way.
  const char* digits = first != last && *first == '-' ? first + 1 : first;
  if (digits != last && (isDigit(*digits) || *digits == '.') &&
      !(digits[0] == '0' && last - digits > 1 && (digits[1] | 0x20) == 'x')) {
    double value;
    const std::from_chars_result result = std::from_chars(first, last, value);
    if (result.ec == std::errc{}) return value;
  }
  return decimalToDoubleByStrtod(text);
}
