// Finds where the text of a field that holds a plain number can end at the latest: at the
// first byte below "+" or at a ",". Every byte before it is one that the reader stores as
// part of a field (digits, ".", "+", "-", letters, bytes from 128 on), so a field whose text
// is closed there by a separator has exactly that text. With SSE2, sixteen bytes at a time.
#pragma once

#include "base/ScanPadding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The first byte at or after p that is below "+" or is ",": a blank, a tab, a line end, a
// comma, a quote, a zero byte or another control byte.
// REQUIRES: such a byte follows within the text (a zero byte, say), and 15 readable bytes
// after it.
static_assert(scanPadding >= 16);
[[gnu::always_inline]] inline const unsigned char* nextNumberEnd(const unsigned char* p) {
#if defined(__SSE2__)
  // Two comparisons a step, so that the next field waits for as little as can be.
  const __m128i belowPlus = _mm_set1_epi8('+' - 1);
  const __m128i comma = _mm_set1_epi8(',');
  for (;;) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(bytes, belowPlus), bytes),
                                      _mm_cmpeq_epi8(bytes, comma));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
    if (mask != 0) return p + __builtin_ctz(mask);
    p += 16;
  }
#else
  while (*p >= '+' && *p != ',') ++p;
  return p;
#endif
}
