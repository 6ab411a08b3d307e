// A field's number as the reader makes it: through the plain-number path when the whole
// field is a plain number (the same result, sooner), through the general conversion
// otherwise.
#pragma once

#include <cstddef>

#include "base/ByteString.h"

double convertField64(ByteView field);
float convertField32(ByteView field);

// The same for a field that lies in a block of memory ending in at least
// `fieldConversionPadding` zero bytes: the field is read where it lies.
inline constexpr std::size_t fieldConversionPadding = 32;
double convertPaddedField64(ByteView field);
float convertPaddedField32(ByteView field);
