// A plain, literal reading of the field conversion through the C library's strtod and
// strtoll, to check the fast conversions against.
#pragma once

#include "run/ByteString.h"

double referenceFieldToNumber64(ByteView field);
float referenceFieldToNumber32(ByteView field);
