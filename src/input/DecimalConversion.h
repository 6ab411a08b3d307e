// Decimal text to double, bit for bit as the C library's strtod reads it in the "C" locale,
// whatever locale the user runs under.
#pragma once

#include "run/ByteString.h"

// Converts the number at the start of `text`: optional white space, a sign, digits with at
// most one ".", an optional exponent; also the "0x" form, "inf", "infinity" and "nan".
// Reading stops at the first byte that cannot continue the number or at a zero byte; text
// that starts no number gives 0. Overflow gives an infinity, underflow a zero of the sign.
double decimalToDouble(ByteView text);

// The same through strtod itself on a zero-terminated copy: the slow general route, and the
// reference that the fast route is tested against.
double decimalToDoubleByStrtod(ByteView text);
