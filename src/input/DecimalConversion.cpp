#include "input/DecimalConversion.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "base/BitCast.h"

#include "input/CharacterClasses.h"

namespace {

using Bits = std::uint64_t;

constexpr Bits quietNan = 0x7FF8000000000000;
constexpr Bits payloadMask = (Bits{1} << 51) - 1;
constexpr int mostExponent = 1'000'000;  // far beyond any exponent that still matters

bool startsWithWord(const char* p, const char* last, const char* word) {
  for (; *word != '\0'; ++word, ++p) {
    if (p == last || (*p | 0x20) != *word) return false;
  }
  return true;
}

// An exponent "[sign]digits" at p; returns the first byte after it, or p itself when no
// digit follows (the letter in front is then no part of the number). Saturates.
const char* readExponent(const char* p, const char* last, int& exponent) {
  const char* q = p;
  bool negative = false;
  if (q != last && (*q == '+' || *q == '-')) negative = *q++ == '-';
  if (q == last || !isDigit(*q)) return p;
  int value = 0;
  for (; q != last && isDigit(*q); ++q)
    value = value < mostExponent ? value * 10 + (*q - '0') : value;
  exponent = negative ? -value : value;
  return q;
}

// The decimal form "[-] digits [. digits] [e [sign] digits]" at first, correctly rounded,
// with from_chars's outcomes: invalid_argument when no digit starts it, out of range when
// the result is no finite nonzero double that the text can round to.
#if QUORLEN_FLOAT_CHARCONV
std::errc readDecimal(const char* first, const char* last, double& value, const char*& end) {
  const std::from_chars_result result = std::from_chars(first, last, value);
  end = result.ptr;
  return result.ec;
}
#else
// Without a floating from_chars the C library's strtod reads it, which rounds correctly
// and is held to the same tests. It needs a terminated text and reads more forms than
// this one, so it is handed a copy of just the bytes this form may hold. Its overflow
// and underflow give the infinities and zeros that outOfRange would.
bool mayBeInDecimal(char c) {
  return isDigit(c) || c == '.' || c == '-' || c == '+' || (c | 0x20) == 'e';
}

std::errc readDecimal(const char* first, const char* last, double& value, const char*& end) {
  const char* bytes = first;
  while (bytes != last && mayBeInDecimal(*bytes)) ++bytes;
  const std::string text(first, bytes);
  char* stop = nullptr;
  value = std::strtod(text.c_str(), &stop);
  end = first + (stop - text.c_str());
  return stop == text.c_str() ? std::errc::invalid_argument : std::errc{};
}
#endif

// m * 2^exponent, m != 0, rounded once to the nearest double (ties to even, subnormals
// and overflow included); `sticky` says that nonzero bits below m were cut off.
double roundBinary(Bits m, bool sticky, long exponent) {
  const int shift = std::countl_zero(m);
  m <<= shift;
  // The value is now 1.xxx * 2^e with the leading one in bit 63.
  const long e = exponent + 63 - shift;
  if (e > 1023) return std::numeric_limits<double>::infinity();
  const long drop = e >= -1022 ? 11 : 11 + (-1022 - e);
  if (drop > 64) return 0.0;
  Bits kept = drop == 64 ? 0 : m >> drop;
  const Bits rest = drop == 64 ? m : m & ((Bits{1} << drop) - 1);
  const Bits half = Bits{1} << (drop - 1);
  if (rest > half || (rest == half && (sticky || (kept & 1) != 0))) ++kept;
  if (e < -1022) return bitCast<double>(kept);  // a carry into bit 52 makes it normal
  long biased = e + 1023;
  if (kept == (Bits{1} << 53)) {
    kept >>= 1;
    ++biased;
  }
  if (biased > 2046) return std::numeric_limits<double>::infinity();
  return bitCast<double>((static_cast<Bits>(biased) << 52) | (kept & ((Bits{1} << 52) - 1)));
}

// The hexadecimal form after "0x": hex digits with at most one ".", at least one digit,
// then an optional binary exponent "p[sign]digits". False when no digit follows; `end`
// tells where the form ends.
bool readHexadecimal(const char* p, const char* last, double& value, const char*& end) {
  Bits m = 0;
  bool sticky = false;
  long exponent = 0;
  bool anyDigit = false;
  bool inFraction = false;
  for (; p != last; ++p) {
    if (*p == '.' && !inFraction) {
      inFraction = true;
      continue;
    }
    const int digit = hexDigit(*p);
    if (digit < 0) break;
    anyDigit = true;
    if ((m >> 60) == 0) {
      m = m * 16 + static_cast<unsigned>(digit);
      if (inFraction) exponent -= 4;
    } else {
      sticky = sticky || digit != 0;
      if (!inFraction) exponent += 4;
    }
  }
  if (!anyDigit) return false;
  end = p;
  if (p != last && (*p | 0x20) == 'p') {
    int written = 0;
    const char* const after = readExponent(p + 1, last, written);
    if (after != p + 1) end = after;
    exponent += written;
  }
  value = m == 0 ? 0.0 : roundBinary(m, sticky, exponent);
  return true;
}

// "nan" has been read; an "(n-chars)" may follow, whose number (strtoull base 0 rules)
// goes into the payload when it takes all of the chars. `end` moves past the "(n-chars)".
double readNanPayload(const char* p, const char* last, const char*& end) {
  double nan = bitCast<double>(quietNan);
  end = p;
  if (p == last || *p != '(') return nan;
  const char* const chars = ++p;
  while (p != last && (isDigit(*p) || ((*p | 0x20) >= 'a' && (*p | 0x20) <= 'z') || *p == '_')) ++p;
  if (p == last || *p != ')') return nan;
  end = p + 1;
  const char* q = chars;
  int base = 10;
  if (q != p && *q == '0') {
    base = 8;
    if (p - q >= 2 && (q[1] | 0x20) == 'x' && p - q > 2 && hexDigit(q[2]) >= 0) {
      base = 16;
      q += 2;
    }
  }
  Bits payload = 0;
  bool overflow = false;
  for (; q != p; ++q) {
    const int digit = hexDigit(*q);
    if (digit < 0 || digit >= base) break;
    if (payload > (std::numeric_limits<Bits>::max() - static_cast<unsigned>(digit)) /
                      static_cast<unsigned>(base)) {
      overflow = true;
    }
    payload = payload * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
  }
  if (q != p) return nan;
  if (overflow) payload = std::numeric_limits<Bits>::max();
  if ((payload & payloadMask) == 0) return nan;
  return bitCast<double>(quietNan | (payload & payloadMask));
}

// A decimal text beyond the range of doubles: infinity when its magnitude is large, zero
// when it is small. p is at its first digit or at its ".".
double outOfRange(const char* p, const char* last) {
  long magnitude = 0;
  bool nonzero = false;
  for (; p != last && isDigit(*p); ++p) {
    if (*p != '0') nonzero = true;
    if (nonzero) ++magnitude;
  }
  if (p != last && *p == '.') {
    for (++p; p != last && isDigit(*p); ++p) {
      if (nonzero) continue;
      --magnitude;
      if (*p != '0') nonzero = true;
    }
  }
  int exponent = 0;
  if (p != last && (*p | 0x20) == 'e') readExponent(p + 1, last, exponent);
  if (nonzero && magnitude + exponent > 0) return std::numeric_limits<double>::infinity();
  return 0.0;
}

// Everything the plain route does not take: white space, a "+", the "0x" form, the words
// and results beyond the range of doubles.
DecimalReading generalDecimal(const char* first, const char* last) {
  const char* p = first;
  while (p != last && isCWhiteSpace(*p)) ++p;
  bool negative = false;
  if (p != last && (*p == '+' || *p == '-')) negative = *p++ == '-';
  double magnitude = 0.0;
  const char* end = first;
  if (last - p >= 2 && p[0] == '0' && (p[1] | 0x20) == 'x' &&
      readHexadecimal(p + 2, last, magnitude, end)) {
  } else if (startsWithWord(p, last, "inf")) {
    magnitude = std::numeric_limits<double>::infinity();
    end = startsWithWord(p, last, "infinity") ? p + 8 : p + 3;
  } else if (startsWithWord(p, last, "nan")) {
    magnitude = readNanPayload(p + 3, last, end);
  } else if (p != last && (isDigit(*p) || *p == '.')) {
    const std::errc outcome = readDecimal(p, last, magnitude, end);
    if (outcome == std::errc::invalid_argument) return {0.0, first};
    if (outcome == std::errc::result_out_of_range) magnitude = outOfRange(p, last);
  } else {
    return {0.0, first};
  }
  return {negative ? -magnitude : magnitude, end};
}

}  // namespace

DecimalReading readDecimalText(ByteView text) {
  const char* first = text.data();
  const char* last = first + text.size();
  if (const void* zero = std::memchr(first, '\0', text.size()))
    last = static_cast<const char*>(zero);
  // readDecimal reads the plain forms correctly rounded; it does not take white space, a
  // "+", the "0x" form or the words, and it reports out-of-range results instead of giving
  // infinities and zeros. Those go the general way.
  const char* digits = first != last && *first == '-' ? first + 1 : first;
  if (digits != last && (isDigit(*digits) || *digits == '.') &&
      !(digits[0] == '0' && last - digits > 1 && (digits[1] | 0x20) == 'x')) {
    double value;
    const char* end;
    if (readDecimal(first, last, value, end) == std::errc{}) return {value, end};
  }
  return generalDecimal(first, last);
}

double decimalToDouble(ByteView text) {
  return readDecimalText(text).value;
}
