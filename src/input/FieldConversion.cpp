#include "input/FieldConversion.h"

#include <cstring>

#include "input/FieldLimits.h"
#include "input/PlainNumber.h"
#include "input/TextToNumber.h"

namespace {

// The plain-number path on a copy of the field with the zero bytes it needs behind it.
bool wholePlainNumber(ByteView field, PlainNumber& number) {
  if (field.empty() || field.size() > longestField) return false;
  char padded[longestField + 16];
  std::memcpy(padded, field.data(), field.size());
  std::memset(padded + field.size(), 0, 16);
  return scanPlainNumber(padded, number) && number.end == padded + field.size();
}

// The plain-number path on the field where it lies; everything after it up to the block's
// zero bytes is readable.
bool paddedPlainNumber(ByteView field, PlainNumber& number) {
  if (field.empty() || field.size() > longestField) return false;
  return scanPlainNumber(field.data(), number) && number.end == field.data() + field.size();
}

}  // namespace

double convertField64(ByteView field) {
  PlainNumber number;
  return wholePlainNumber(field, number) ? plainNumber64(number) : fieldToNumber64(field);
}

float convertField32(ByteView field) {
  PlainNumber number;
  return wholePlainNumber(field, number) ? plainNumber32(number) : fieldToNumber32(field);
}

double convertPaddedField64(ByteView field) {
  PlainNumber number;
  return paddedPlainNumber(field, number) ? plainNumber64(number) : fieldToNumber64(field);
}

float convertPaddedField32(ByteView field) {
  PlainNumber number;
  return paddedPlainNumber(field, number) ? plainNumber32(number) : fieldToNumber32(field);
}
