// Prints the items of the report line on the console and the header and samples into the
// output file.
#pragma once

#include <cstdint>

#include "base/ByteString.h"
#include "files/FileChannel.h"

// The flags given with every printed item.
enum PrintMask : unsigned {
  endLine = 0x01,            // CR LF after the item
  blankAfterInteger = 0x10,  // one blank after an integer item, before any line end
};

// Where an item goes: standard output when no channel is given.
struct PrintTarget {
  FileChannel* channel = nullptr;
};
inline constexpr PrintTarget console{};

// Each item's bytes reach the target before the call returns. On the console they are
// written at once, unbuffered and untranslated; a failed write drops the rest of the item
// silently. Into a channel, a non-empty text is one write.
void printItem(PrintTarget target, ByteView text, unsigned mask);
void printItem(PrintTarget target, std::int32_t value, unsigned mask);
void printItem(PrintTarget target, float value, unsigned mask);
void printItem(PrintTarget target, double value, unsigned mask);
