// How long a field of the input can be.
#pragma once

#include <cstddef>

// A field never holds more bytes than this; what follows starts the next field.
inline constexpr std::size_t longestField = 67;
