// The short way for the numbers that circuit simulators write, all of one width:
// [sign] d.ddddddddddddddd e|E sign dd (one digit, fifteen after the point, a two-digit
// exponent), checked and reduced to its sixteen-digit mantissa in a few steps instead of a
// loop, then rounded exactly as scanPlainNumber rounds it. With SSE2 two 16-byte loads take
// the whole shape and the digits; elsewhere two 8-byte words, read in little-endian order
// on any byte order, take the digits.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/ScanPadding.h"
#include "input/CharacterClasses.h"
#include "input/PlainNumber.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fixed_width {

// The digits after the point and the point's position: what the exponent is adjusted by.
inline constexpr int fractionDigits = 15;

// The eight bytes at p as a number whose lowest byte is p[0], on either byte order.
inline std::uint64_t littleEndianWord(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The sixteen digits of "d.ddddddddddddddde" at p as one integer, read as two words: the
// point's byte takes the first digit's value. False when p[2..16] are not all digits or
// p[17] is no "e" or "E". REQUIRES: p[0] is a digit and p[1] is "."; p[1] to p[16] readable.
inline bool digitsByWords(const char* p, std::uint64_t& mantissa) {
  std::uint64_t first = littleEndianWord(p + 1) ^ 0x3030303030303030;
  const std::uint64_t second = littleEndianWord(p + 9) ^ 0x3030303030303030;
  first = (first & ~std::uint64_t{0xFF}) | static_cast<unsigned>(p[0] - '0');
  if ((plain_number::notDigitBytes(first) | plain_number::notDigitBytes(second)) != 0 ||
      (p[17] | 0x20) != 'e') {
    return false;
  }
  mantissa =
      plain_number::eightDigitsValue(first) * 100000000 + plain_number::eightDigitsValue(second);
  return true;
}

#if defined(__SSE2__)
// The whole shape after the sign, "d.ddddddddddddddde", its exponent's digits and a byte
// that does not continue them, checked by comparisons and masks on two 16-byte loads,
// p[1..16] and p[6..21]; `point` is left holding the values of the first load's bytes.
// (The exponent's sign is checked by the caller.) REQUIRES: p[0] to p[21] readable.
inline bool shapeByVectors(const char* p, __m128i& point) {
  const __m128i zeros = _mm_set1_epi8('0');
  const __m128i nines = _mm_set1_epi8(9);
  // The point, then the fifteen digits after it.
  point = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), zeros);
  // Eleven of those digits again, the letter, the exponent's sign and digits, the next byte.
  const __m128i tailBytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 6));
  const __m128i tail = _mm_sub_epi8(tailBytes, zeros);
  const unsigned fraction =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(point, nines), point)));
  const unsigned exponent =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(tail, nines), tail)));
  const unsigned letter = static_cast<unsigned>(_mm_movemask_epi8(
      _mm_cmpeq_epi8(_mm_or_si128(tailBytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'))));
  // Digits at 1..15 of the first load; at 13 and 14 of the second but not at 15, the letter
  // at 11.
  const unsigned shape = ((fraction & 0xFFFE) << 16) | (exponent & 0xE000) | (letter & 0x0800);
  return shape == 0xFFFE6800;
}

// The shape as shapeByVectors checks it, and the sixteen digits reduced by multiply-adds in
// pairs, quads and eights. REQUIRES: p[0] is a digit and p[1] is "."; p[0] to p[21]
// readable.
inline bool digitsByVectors(const char* p, std::uint64_t& mantissa) {
  __m128i point;
  if (!shapeByVectors(p, point)) return false;
  // The point's byte takes the first digit; in each 16-bit lane the earlier digit is the
  // low byte.
  const __m128i all = _mm_or_si128(_mm_and_si128(point, _mm_set_epi32(-1, -1, -1, -256)),
                                   _mm_cvtsi32_si128(static_cast<int>(p[0] - '0')));
  const __m128i pairs =
      _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(all, _mm_set1_epi16(0x00FF)), _mm_set1_epi16(10)),
                    _mm_srli_epi16(all, 8));
  const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32((1 << 16) | 100));
  const __m128i eights =
      _mm_madd_epi16(_mm_packs_epi32(quads, quads), _mm_set1_epi32((1 << 16) | 10000));
  const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
  mantissa = (both & 0xFFFFFFFF) * 100000000 + (both >> 32);
  return true;
}
inline constexpr bool haveVectors = true;
#else
inline constexpr bool haveVectors = false;
#endif

}  // namespace fixed_width

// Reads a number of the fixed-width form at p, with the result and end that scanPlainNumber
// gives it. Returns false, having changed nothing, for any other text (a "+" in front
// included, and one that cannot be rounded exactly here); scanPlainNumber then decides.
// `vector` picks the SSE2 reading where there is one, the word reading otherwise (both are
// tested on every system that has both).
// REQUIRES: what scanPlainNumber requires, and the vector reading 22 readable bytes at p:
// it checks the shape after loading it.
static_assert(scanPadding >= 22);
template <bool vector = fixed_width::haveVectors>
[[gnu::always_inline]] inline bool scanFixedWidth(const char* p, PlainNumber& number) {
  const bool negative = *p == '-';
  p += negative;
  if (!isDigit(p[0]) || p[1] != '.') return false;
  std::uint64_t mantissa;
#if defined(__SSE2__)
  if constexpr (vector) {
    if (!fixed_width::digitsByVectors(p, mantissa)) return false;
  } else
#endif
  {
    // p[17] is the exponent letter: the bytes up to it were no zero byte, so those up to
    // p[21] lie within the padding.
    if (!fixed_width::digitsByWords(p, mantissa) || !isDigit(p[19]) || !isDigit(p[20]) ||
        isDigit(p[21])) {
      return false;
    }
  }
  const char sign = p[18];
  if ((static_cast<unsigned char>(sign - '+') | 2) != 2) return false;  // "+" or "-"
  const int written = (p[19] - '0') * 10 + (p[20] - '0');
  // The power of ten that divides the mantissa: "-" (one past ",") adds the written
  // exponent to the fifteen digits after the point, "+" (one before) takes it away.
  const int divisor = fixed_width::fractionDigits + (sign - ',') * written;
  double value;
  if (mantissa <= (std::uint64_t{1} << 53) &&
      static_cast<unsigned>(divisor) <= plain_number::largestExactPowerOfTen) {
    // As scaleExactly divides: both operands exact, one correctly rounded division.
    const auto exact = static_cast<double>(static_cast<std::int64_t>(mantissa));
    value = exact / plain_number::signedPowersOfTen[negative][divisor];
  } else if (!plain_number::scaleExactly(mantissa, -divisor, negative, value)) {
    return false;
  }
  number.end = p + 21;
  number.value = value;
  return true;
}
