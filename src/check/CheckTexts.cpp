/*
 * Turns error codes and refused option values into the words shown to the user. checkErrorText
 * supplies the bare words; errorLine adds the prefix, an optional file name and the line end to a
 * given text, while writeErrorLine assembles its line in a fixed buffer and writes it out itself.
 * The remaining functions return text without a line end.
 */
#include "check/CheckTexts.h"

#include <algorithm>
#include <cstring>

#include "platform/Platform.h"

const char* checkErrorText(CheckError error) {
  // No default, so a compiler can warn when a new error has no text; the return after the switch
  // serves values outside the list.
  switch (error) {
    case CheckError::cannotOpen:
      return "cannot open it";
    case CheckError::notReadableTwice:
      return "it is not a file that can be read twice (a pipe?)";
    case CheckError::readingFailed:
      return "reading it failed";
    case CheckError::changedWhileRead:
      return "the export changed while it was read";
    case CheckError::cannotWriteOutput:
      return "cannot write the output";
    case CheckError::cannotWriteReport:
      return "cannot write the report";
    case CheckError::outOfMemory:
      return "out of memory";
    case CheckError::inputIsOutput:
      return "input file is output file";
    case CheckError::closedOutput:
      return "standard output: Bad file descriptor";
    case CheckError::noTemporaryFile:
      return "no temporary file can be made for the resampled repair in the temporary folder";
    case CheckError::temporaryFileFailed:
      return "the resampled repair could not be written or read back in the temporary folder";
  }
  return "failed";
}

std::string errorLine(ByteView name, ByteView text) {
  std::string line = "quorlen-check: ";
  if (!name.empty()) {
    line += name;
    line += ": ";
  }
  line += text;
  return line + "\n";
}

bool writeErrorLine(CheckError error) {
  constexpr char prefix[] = "quorlen-check: ";
  const char* const text = checkErrorText(error);
  char line[160];
  const std::size_t prefixLength = sizeof prefix - 1;
  // The prefix takes 15 characters and the line end one, which leaves 144 for the text; a longer
  // one would be cut, not overrun the buffer.
  const std::size_t textLength = std::min(std::strlen(text), sizeof line - prefixLength - 1);
  std::memcpy(line, prefix, prefixLength);
  std::memcpy(line + prefixLength, text, textLength);
  line[prefixLength + textLength] = '\n';
  return writeStandardError(ByteView(line, prefixLength + textLength + 1));
}

// The folder is appended straight to the words, which fits the two errors whose texts end in "the
// temporary folder".
std::string temporaryFileText(CheckError error, ByteView folder) {
  return std::string(checkErrorText(error)) + " " + std::string(folder) +
         " (TMPDIR, TMP or TEMP names the folder)";
}

std::string rateRefusal(ByteView given) {
  return "the rate must be a positive number of hertz, not " + std::string(given);
}

std::string countRefusal(ByteView what, ByteView given) {
  return std::string(what) + " must be a number from 1, not " + std::string(given);
}
