// quorlen: converts a text file of (time, left, right) records into a stereo float WAV file.
#include <vector>

#include "base/ByteString.h"
#include "run/ConversionRun.h"
#include "run/StartUp.h"

int main(int argc, char** argv) {
  startUp();
  const std::vector<ByteString> arguments(argv + 1, argv + argc);
  conversionRun(arguments);
}
