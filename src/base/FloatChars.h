// std::to_chars for a double in the general or fixed format with a precision, also where
// the standard library has no floating to_chars: there the C library's snprintf, whose
// "%.*g" and "%.*f" give the same text in the "C" locale, writes it.
#pragma once

#include <charconv>
#include <system_error>

#if !QUORLEN_FLOAT_CHARCONV
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#endif

inline std::to_chars_result floatToChars(char* first, char* last, double value,
                                         std::chars_format format, int precision) {
#if QUORLEN_FLOAT_CHARCONV
  return std::to_chars(first, last, value, format, precision);
#else
  char text[400];  // the longest "%.*f" of a double with a small precision fits
  const int length = std::snprintf(
      text, sizeof text, format == std::chars_format::fixed ? "%.*f" : "%.*g", precision, value);
  if (length < 0 || length >= static_cast<int>(sizeof text) || length > last - first)
    return {last, std::errc::value_too_large};
  std::memcpy(first, text, static_cast<std::size_t>(length));
  return {first + length, std::errc{}};
#endif
}

// std::to_chars for a float or double in its shortest form: the fewest significant digits
// that read back as the same value, written plain or with an exponent, whichever is
// shorter (plain on a tie).
template <typename Number>
std::to_chars_result shortestFloatChars(char* first, char* last, Number value) {
#if QUORLEN_FLOAT_CHARCONV
  return std::to_chars(first, last, value);
#else
  static_assert(std::is_floating_point_v<Number>);
  char text[48];
  if (value != value || value - value != 0) {  // NaN and the infinities, as "%g" writes them
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  } else {
    // "%.*e" with as many digits as it takes for the value to read back unchanged.
    char exponentForm[48];
    for (int precision = 0; precision < 17; ++precision) {
      std::snprintf(exponentForm, sizeof exponentForm, "%.*e", precision,
                    static_cast<double>(value));
      const bool same = std::is_same_v<Number, float>
                            ? std::strtof(exponentForm, nullptr) == static_cast<float>(value)
                            : std::strtod(exponentForm, nullptr) == static_cast<double>(value);
      if (same) break;
    }
    // The digits and the exponent of that form, then the plain form of the same digits.
    const char* const e = std::strchr(exponentForm, 'e');
    const bool negative = exponentForm[0] == '-';
    std::string digits;
    for (const char* p = exponentForm + negative; p != e; ++p)
      if (*p != '.') digits += *p;
    const int exponent = std::atoi(e + 1);
    std::string plain = negative ? "-" : "";
    if (exponent < 0) {
      plain += "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
      // An integer: written with all of its own digits, not the shortest ones and zeros.
      char integer[320];
      std::snprintf(integer, sizeof integer, "%.0f", static_cast<double>(value));
      plain = integer;
    } else {
      plain += digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
    }
    std::string scientific = negative ? "-" : "";
    scientific += digits.substr(0, 1);
    if (digits.size() > 1) scientific += "." + digits.substr(1);
    char exponentText[8];
    std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+',
                  exponent < 0 ? -exponent : exponent);
    scientific += exponentText;
    const std::string& chosen = plain.size() <= scientific.size() ? plain : scientific;
    std::memcpy(text, chosen.c_str(), chosen.size() + 1);
  }
  const std::size_t length = std::strlen(text);
  if (static_cast<std::ptrdiff_t>(length) > last - first) return {last, std::errc::value_too_large};
  std::memcpy(first, text, length);
  return {first + length, std::errc{}};
#endif
}
