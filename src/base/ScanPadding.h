// Text that is scanned where it lies is followed by a zero byte and then by more readable
// bytes, so that a scan can stop at that zero and read eight or sixteen bytes at a time
// without testing for the end at every byte, and can check the whole shape of a fixed-width
// number (22 bytes from where it begins) after loading it. Every buffer scanned so keeps
// scanPadding bytes behind its text: the zero byte and scanPadding - 1 more.
#pragma once

#include <cstddef>

inline constexpr std::size_t scanPadding = 32;
