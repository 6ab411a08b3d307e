// What a field's text holds, as the converter will read it.
#pragma once

#include "base/ByteString.h"

// True when the converter reads the whole text as one number: [sign] digits with at most
// one point, an exponent letter (E, e, D or d) with digits, or a radix form after "&".
// "nan", "1.#IND" or "4,5" are not: they read as 0, 1 and 4.
bool isWholeNumber(ByteView text);

// True when the text is [sign] digits and nothing else.
bool isPlainInteger(ByteView text);

// Digits of the mantissa after any leading zeros: how precisely the value was printed.
int mantissaDigits(ByteView text);
