// Puts fuzz input into anonymous in-memory files that the channels can open by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Replaces the content of file `slot` (0 or 1) with [data, data + size) and returns a name
// that opens it.
std::string memoryFileWith(const std::uint8_t* data, std::size_t size, int slot = 0);
