// The whole job of the program: from the command tail to the written WAV file.
#pragma once

#include <span>

#include "base/ByteString.h"

// Splits the tail into input name and frequency, reads every record of the input, prints
// the report line, writes the WAV file and ends the process with status 0, or through a
// stop with its message and number at the first failed open or close.
[[noreturn]] void conversionRun(std::span<const ByteString> arguments);
