/*
 * Tries the plain-number scan on a padded copy of the field, and falls back to the general
 * conversion when the scan fails or ends before the field does.
 */
#include "input/FieldConversion.h"

#include <cstring>

#include "base/ScanPadding.h"
#include "input/FieldLimits.h"
#include "input/PlainNumber.h"
#include "input/TextToNumber.h"

namespace {

// The plain-number path on a copy of the field with the zero bytes it needs behind it.
bool wholePlainNumber(ByteView field, PlainNumber& number) {
  // The length check also keeps the copy below inside its buffer, with room for the padding.
  if (field.empty() || field.size() > longestField) return false;
  char padded[longestField + scanPadding];
  std::memcpy(padded, field.data(), field.size());
  std::memset(padded + field.size(), 0, scanPadding);
  // If the scan of "12x" stops after the 2, it is refused here and the general conversion decides.
  return scanPlainNumber(padded, number) && number.end == padded + field.size();
}

}  // namespace

template <typename Number>
FieldNumber<Number> convertField(ByteView field) {
  PlainNumber number;
  if (wholePlainNumber(field, number)) {
    const auto value = static_cast<Number>(number.value);
    // The end is taken from the caller's field, because number.end points into the local copy,
    // which no longer exists.
    return {value, field.data() + field.size()};
  }
  if constexpr (sizeof(Number) == sizeof(double)) {
    return fieldNumber64(field);
  } else {
    return fieldNumber32(field);
  }
}

template FieldNumber<double> convertField<double>(ByteView field);
template FieldNumber<float> convertField<float>(ByteView field);

double convertField64(ByteView field) {
  PlainNumber number;
  return wholePlainNumber(field, number) ? plainNumber64(number) : fieldToNumber64(field);
}

float convertField32(ByteView field) {
  PlainNumber number;
  return wholePlainNumber(field, number) ? plainNumber32(number) : fieldToNumber32(field);
}
