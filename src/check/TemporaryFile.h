// Temporary files of the check: where a repair plan is carried out before it is offered.
#pragma once

#include <cstdio>

#include "base/ByteString.h"

struct TemporaryFile {
  ByteString name;
  std::FILE* file = nullptr;  // open for writing until closeTemporaryWrite
};

// Creates an empty temporary file open for writing; false when none can be made.
bool createTemporaryFile(TemporaryFile& temporary);
// Closes the writing; false when a write failed.
bool closeTemporaryWrite(TemporaryFile& temporary);
// Closes and removes the file.
void removeTemporaryFile(TemporaryFile& temporary);
// Copies the file's bytes to `write`; false when a read or write failed.
bool copyToStandardOutput(const ByteString& name, bool (*write)(ByteView bytes));
