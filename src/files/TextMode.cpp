/*
 * Compacts the block in place with a read and a write index; the write index never passes the read
 * index, so no unread byte is overwritten.
 */
#include "files/TextMode.h"

namespace {
constexpr unsigned char carriageReturn = '\r';
constexpr unsigned char lineFeed = '\n';
constexpr unsigned char endOfTextMark = 0x1A;
}  // namespace

TextBlock translateTextBlock(unsigned char* bytes, std::size_t length, bool atEndOfFile,
                             std::uint16_t* pairIndices) {
  TextBlock block;
  std::size_t out = 0;
  for (std::size_t in = 0; in < length; ++in) {
    const unsigned char byte = bytes[in];
    if (byte == endOfTextMark) {
      block.endMark = true;
      break;
    }
    if (byte == carriageReturn) {
      if (in + 1 == length && !atEndOfFile) {
        block.heldBack = true;
        break;
      }
      if (in + 1 < length && bytes[in + 1] == lineFeed) {
        // For "a", CR, LF, "b" this stores 1; an index above 65535 would not fit.
        pairIndices[block.pairs++] = static_cast<std::uint16_t>(out);
        bytes[out++] = lineFeed;
        ++in;
        continue;
      }
    }
    // A CR with no LF after it is kept too.
    bytes[out++] = byte;
  }
  block.delivered = out;
  return block;
}
