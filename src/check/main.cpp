// quorlen-check: tells what quorlen will make of a text export and what to change in it;
// resamples an export onto a uniform time grid.
#include <vector>

#include "base/ByteString.h"
#include "check/CheckCommand.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
  setUpProcess();
  const std::vector<ByteString> arguments(argv + 1, argv + argc);
  // Standard output is never a file that is read: what is written would be read back, or
  // the export truncated under the reading. Refused before anything is read.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--resample" || arguments[i] == "--run") {
      ++i;  // a value, not a file
    } else if (standardOutputIsFile(systemFileName(arguments[i]))) {
      writeStandardError("quorlen-check: " + arguments[i] + ": input file is output file\n");
      exitProcess(checkFailed);
    }
  }
  int status = checkCommand(arguments);
  // Some file systems report lost output only when the file is closed.
  if (!closeStandardOutput()) {
    writeStandardError("quorlen-check: cannot write the output\n");
    status = checkFailed;
  }
  exitProcess(status);
}
