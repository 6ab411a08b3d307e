// A plain, literal reading of the field conversion through the C library's strtod and
// strtoll, to check the conversions against. The test process keeps the "C" locale. Only
// the C library of Linux is the reference: other systems' libraries read some forms
// (NaN payloads, exponent texts) their own way.
#pragma once

#include <cstddef>
#include <string>

#include "base/ByteString.h"

double referenceFieldToNumber64(ByteView field);
float referenceFieldToNumber32(ByteView field);
double referenceDecimalToDouble(ByteView text);

// Where a field's number ends, as the C library tells it: strtod's end for decimal text (the
// "D" ahead of the first "&" read as "E"), strtoll's for an integer, the digits of the
// radix after "&"; an offset into the field, 0 when it starts no number.
std::size_t referenceFieldEnd(const std::string& field);

// True where the C library is the one the conversions must agree with.
inline constexpr bool referenceLibraryAvailable = QUORLEN_REFERENCE_LIBRARY;
