// Number texts for the report line and the "inf1" chunk: the texts of the "%d" and "%g"
// conversions, 7 significant digits for a 32-bit float and 16 for a 64-bit float, always with
// "." as the decimal point and the same on every system.
#pragma once

#include <cstdint>
#include <optional>

#include "base/ByteString.h"

// "% d": a blank before a value that is not negative; `appendBlank` adds one blank after
// the digits, `lineEnd` CR LF after that.
ByteString printForm(std::int32_t value, bool appendBlank, bool lineEnd);

// "%.7g" / "%.16g" behind a sign position that holds a blank unless the text begins with
// "-". No text when the conversion does not fit its room (no finite value does that).
std::optional<ByteString> printForm(float value);
std::optional<ByteString> printForm(double value);

// "%.*g" with `digits` significant digits (1 to 40), without a sign position: the same text
// on every system.
ByteString figureText(double value, int digits);

// "% .7g" / "% .16g": the same texts, always present.
ByteString shortForm(float value);
ByteString shortForm(double value);
