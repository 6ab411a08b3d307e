// Puts fuzz input into an anonymous in-memory file that the channels can open by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Replaces the file's content with [data, data + size) and returns a name that opens it.
std::string memoryFileWith(const std::uint8_t* data, std::size_t size);
