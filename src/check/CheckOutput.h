// How the check's outputs are written: to a writer that takes the next bytes, in pieces of
// one size, so that memory does not grow with what is written.
#pragma once

#include <cstddef>
#include <functional>

#include "base/ByteString.h"

// Takes the next bytes of the output; false when they could not be written.
using OutputWriter = std::function<bool(ByteView bytes)>;

// Text being written is handed to its writer once this much is gathered.
inline constexpr std::size_t outputFlushSize = std::size_t{1} << 16;
