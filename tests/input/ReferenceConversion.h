// A plain, literal reading of the field conversion through the C library's strtod and
// strtoll, to check the conversions against. The test process keeps the "C" locale. Only
// the C library of Linux is the reference: other systems' libraries read some forms
// (NaN payloads, exponent texts) their own way.
#pragma once

#include "base/ByteString.h"

double referenceFieldToNumber64(ByteView field);
float referenceFieldToNumber32(ByteView field);
double referenceDecimalToDouble(ByteView text);

// True where the C library is the one the conversions must agree with.
inline constexpr bool referenceLibraryAvailable = QUORLEN_REFERENCE_LIBRARY;
