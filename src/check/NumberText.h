// What a field's text holds, as the converter will read it, and the numbers the command line
// gives.
#pragma once

#include <cstdint>

#include "base/ByteString.h"

// True when the converter reads a number from the text, if only from its first bytes: its
// own conversion ends past the start. "abc" is none; "inf.", "0x1e" and "1.#IND" are, as the
// converter reads them.
bool readsAsNumber(ByteView text);

// True when the text is [sign] digits and nothing else.
bool isPlainInteger(ByteView text);

// True when the text is a plain decimal number and nothing else: [sign] digits [. digits]
// [e|E [sign] digits], or a point and digits. Such a text every tool reads as the converter
// does (the nearest double); "1D-3", "&H10", "0x1p3" or "inf" each tool reads its own way.
bool isPlainDecimal(ByteView text);

// Digits of the mantissa after any leading zeros: how precisely the value was printed.
int mantissaDigits(ByteView text);

// A whole number from 1, written in digits alone (at most 18 of them); 0 when the text is
// not one.
std::uint64_t wholeNumberFromOne(ByteView text);

// A rate in hertz: a positive finite number, written in digits, a point and an exponent; a
// negative number when the text is not one.
double rateFromText(ByteView text);
