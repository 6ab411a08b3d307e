// Decimal text to double, bit for bit as the C library of Linux reads it in the "C" locale,
// on every system and whatever locale the user runs under.
#pragma once

#include "base/ByteString.h"

// Converts the number at the start of `text`: optional white space, a sign, digits with at
// most one ".", an optional exponent; also the "0x" form, "inf", "infinity" and "nan" with
// an optional "(payload)". Reading stops at the first byte that cannot continue the number
// or at a zero byte; text that starts no number gives 0. Overflow gives an infinity,
// underflow a zero of the sign.
double decimalToDouble(ByteView text);

// decimalToDouble's value, and where the number's text ends in `text` (its start when the
// text starts no number).
struct DecimalReading {
  double value;
  const char* end;
};
DecimalReading readDecimalText(ByteView text);
