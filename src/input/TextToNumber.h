// Text to number: the frequency after the input name, and the text of every input field.
// Nothing here fails: text that starts no number gives 0.
#pragma once

#include <cstdint>

#include "base/ByteString.h"

// Reads digits of `radix` (2, 8 or 16) from the start of `digits` up to the first byte that
// is not one, wrapping modulo 2^64. No leading digit gives 0.
std::uint64_t parseRadix(ByteView digits, int radix);

// The whole-text conversion: leading blanks skipped; "&" with at least one more byte is a
// radix form ("&B", "&H", "&O" or a bare "&" for octal) read as a signed 64-bit integer;
// anything else is decimal text in which every "D" or "d" reads as "E" or "e".
double textToNumber(ByteView text);

// The field conversions, for the time (64-bit) and for the two values (32-bit). A field
// with ".", "E", "e", "D" or "d" ahead of its first "&" is decimal text (D as E); one
// without such a mark is an integer when it is at most 18 bytes long or begins with "&",
// and decimal text otherwise. An integer is rounded to the result width in one step;
// decimal text is read as a double first, and then rounded to a float for the 32-bit width.
double fieldToNumber64(ByteView field);
float fieldToNumber32(ByteView field);

// A field's number and, in the manner of from_chars, the first byte after its text (the
// field's start when it starts no number).
template <typename Number>
struct FieldNumber {
  Number value;
  const char* end;
};

// The field conversions with the end of the number's text.
FieldNumber<double> fieldNumber64(ByteView field);
FieldNumber<float> fieldNumber32(ByteView field);

// Fields up to this length without a mark are read as integers.
inline constexpr std::size_t longestIntegerField = 18;
