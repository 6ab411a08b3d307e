// quorlen-check: tells what quorlen will make of a text export and what to change in it;
// resamples an export onto a uniform time grid.
#include <vector>

#include "base/ByteString.h"
#include "check/CheckCommand.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
  setUpProcess();
  const std::vector<ByteString> arguments(argv + 1, argv + argc);
  exitProcess(checkCommand(arguments));
}
