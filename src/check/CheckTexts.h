// The check's errors as one list of texts: every message about a file that cannot be read or
// written, about the command line's values and about the standard streams takes its words
// from here, for text exports and rawfiles alike.
#pragma once

#include <string>

#include "base/ByteString.h"

enum class CheckError {
  cannotOpen,         // the system refused the name, or it names a directory
  notReadableTwice,   // a pipe or a terminal: no size, no second reading
  readingFailed,      // a read failed, or the close reported it
  changedWhileRead,   // a later reading did not give what the first gave
  cannotWriteOutput,  // standard output took fewer bytes, or its close lost some
  cannotWriteReport,  // the same for a report
  outOfMemory,
  inputIsOutput,        // standard output is the file read
  closedOutput,         // standard output was closed when the command started
  noTemporaryFile,      // none can be made in the temporary folder
  temporaryFileFailed,  // writing or reading it back failed (a full disk?)
};

// The words of the error, without a file's name or a line end: "cannot open it".
const char* checkErrorText(CheckError error);

// The line on standard error: "quorlen-check: NAME: TEXT\n", or without the name when it is
// empty.
std::string errorLine(ByteView name, ByteView text);

// Writes "quorlen-check: TEXT\n" for an error of no file to standard error, without taking
// memory (so that it can tell that memory ran out); false when it could not be written.
bool writeErrorLine(CheckError error);

// The text of an error that concerns the temporary folder, which it names.
std::string temporaryFileText(CheckError error, ByteView folder);

// The refusals of option values.
std::string rateRefusal(ByteView given);  // "the rate must be a positive number of hertz, ..."
std::string countRefusal(ByteView what, ByteView given);  // "the run must be a number from 1, ..."
