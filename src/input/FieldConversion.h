// The conversion of an input field for every layer above the reader: its number as the
// converter reads it (through the plain-number path when the whole field is a plain
// number: the same result, sooner; through the general conversion otherwise), and where
// the number's text ends. The other conversions of src/input serve the reader and this.
#pragma once

#include "base/ByteString.h"
#include "input/TextToNumber.h"

// In the manner of from_chars: `value` is the field's number (0 when it starts none),
// `end` the first byte after the number's text, the field's start when it starts no
// number. Number is double (the width of a time) or float (that of a left or right value).
template <typename Number>
FieldNumber<Number> convertField(ByteView field);

extern template FieldNumber<double> convertField<double>(ByteView field);
extern template FieldNumber<float> convertField<float>(ByteView field);

// The values alone, for the reader.
double convertField64(ByteView field);
float convertField32(ByteView field);
