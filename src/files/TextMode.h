// Text-mode reading, done here over binary reads so that it behaves the same everywhere: a
// CR LF pair is delivered as one LF, and a 0x1A byte ends the data. Only systems that have
// a text mode switch it on; the translation is tested on every system.
#pragma once

#include <cstddef>
#include <cstdint>

// The most CR LF pairs that one block of `blockSize` bytes can hold.
inline constexpr std::size_t mostPairsIn(std::size_t blockSize) {
  return blockSize / 2;
}

struct TextBlock {
  std::size_t delivered = 0;  // bytes now at the front of the block, ready to be read
  std::size_t pairs = 0;      // CR LF pairs among them, each delivered as one LF
  bool heldBack = false;      // the last raw byte, a CR, waits for the next block's first
  bool endMark = false;       // a 0x1A byte ended the data; nothing after it is delivered
};

// Translates the `length` raw bytes at `bytes` in place. A CR that is the last raw byte is
// held back (not delivered) unless `atEndOfFile`, since the next block may begin with its
// LF; the caller puts it in front of the next block. pairIndices receives, in ascending
// order, the delivered index of the LF of every CR LF pair (room for mostPairsIn(length)).
TextBlock translateTextBlock(unsigned char* bytes, std::size_t length, bool atEndOfFile,
                             std::uint16_t* pairIndices);
