// A field's number as the reader makes it: through the plain-number path when the whole
// field is a plain number (the same result, sooner), through the general conversion
// otherwise.
#pragma once

#include "base/ByteString.h"

double convertField64(ByteView field);
float convertField32(ByteView field);
