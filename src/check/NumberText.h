// What a field's text holds, as the converter will read it.
#pragma once

#include "base/ByteString.h"

// True when the converter reads a number from the text, if only from its first bytes: its
// own conversion ends past the start. "abc" is none; "inf.", "0x1e" and "1.#IND" are, as the
// converter reads them.
bool readsAsNumber(ByteView text);

// True when the text is [sign] digits and nothing else.
bool isPlainInteger(ByteView text);

// Digits of the mantissa after any leading zeros: how precisely the value was printed.
int mantissaDigits(ByteView text);
