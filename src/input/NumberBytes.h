// Finds where a run of the bytes that a plain number is written with ends: digits, ".",
// "+", "-", "e" and "E". With SSE2, sixteen bytes at a time.
#pragma once

#include <array>

#include "base/ScanPadding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace number_bytes {

inline constexpr std::array<bool, 256> isNumberByte = [] {
  std::array<bool, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[static_cast<unsigned char>(c)] = true;
  for (const char c : {'.', '+', '-', 'e', 'E'}) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

}  // namespace number_bytes

// The first byte at or after p that is not a digit, ".", "+", "-", "e" or "E".
// REQUIRES: such a byte follows within the text (a zero byte, say), and scanPadding - 1
// readable bytes after it.
static_assert(scanPadding >= 16);
[[gnu::always_inline]] inline const unsigned char* skipNumberBytes(const unsigned char* p) {
#if defined(__SSE2__)
  // "+" (0x2B) to "9" (0x39) but "," and "/", then "e" either case.
  const __m128i plusSign = _mm_set1_epi8(0x2B);
  const __m128i span = _mm_set1_epi8(0x39 - 0x2B);
  const __m128i comma = _mm_set1_epi8(',' - 0x2B);
  const __m128i slash = _mm_set1_epi8('/' - 0x2B);
  const __m128i lowerCase = _mm_set1_epi8(0x20);
  const __m128i letterE = _mm_set1_epi8('e');
  const auto numberBytes = [&](const unsigned char* at) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i offset = _mm_sub_epi8(bytes, plusSign);
    const __m128i inSpan = _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);
    const __m128i gap = _mm_or_si128(_mm_cmpeq_epi8(offset, comma), _mm_cmpeq_epi8(offset, slash));
    const __m128i isE = _mm_cmpeq_epi8(_mm_or_si128(bytes, lowerCase), letterE);
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(gap, inSpan), isE)));
  };
  for (;;) {
    const unsigned others = ~numberBytes(p) & 0xFFFF;
    if (others != 0) return p + __builtin_ctz(others);
    p += 16;
  }
#else
  while (number_bytes::isNumberByte[*p]) ++p;
  return p;
#endif
}
