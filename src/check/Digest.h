// Order-sensitive 64-bit digests: of words (the values of lines), and of a stream of bytes
// given in pieces of any size, so that two readings of a file, or a result written twice,
// can be compared without holding either.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/ByteString.h"

// The digest `digest` becomes with `word` after it.
inline std::uint64_t mixed(std::uint64_t digest, std::uint64_t word) {
  std::uint64_t z = digest ^ (word + 0x9E3779B97F4A7C15 + (digest << 6) + (digest >> 2));
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
  return z ^ (z >> 31);
}

// Bytes taken eight at a time, in the order they come: the same digest however the stream
// is cut into pieces.
struct BytesDigest {
  std::uint64_t digest = 0;
  std::uint64_t count = 0;  // bytes taken
  std::uint64_t pending = 0;

  void add(ByteView bytes) {
    std::size_t at = 0;
    while (at < bytes.size() && count % 8 != 0) takeByte(bytes[at++]);
    for (; at + 8 <= bytes.size(); at += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + at, sizeof word);
      // The first byte in the lowest bits, as takeByte gathers them.
      if constexpr (std::endian::native == std::endian::big) word = byteSwapped(word);
      digest = mixed(digest, word);
      count += 8;
    }
    while (at < bytes.size()) takeByte(bytes[at++]);
  }

  // The digest of everything taken, the bytes of a last part word too.
  std::uint64_t value() const { return count % 8 == 0 ? digest : mixed(digest, pending ^ count); }

 private:
  static std::uint64_t byteSwapped(std::uint64_t word) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped = (swapped << 8) | ((word >> (8 * i)) & 0xFF);
    return swapped;
  }

  void takeByte(char byte) {
    pending |= std::uint64_t{static_cast<unsigned char>(byte)} << (8 * (count % 8));
    if (++count % 8 == 0) {
      digest = mixed(digest, pending);
      pending = 0;
    }
  }
};
