// Little-endian images of the integers and floats that the output file holds.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "base/BitCast.h"
#include "base/ByteString.h"

inline void appendLittle16(ByteString& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

inline void appendLittle32(ByteString& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Stores the IEEE binary32 image of `value`, bit for bit (NaN payloads and -0 included).
inline void storeLittleFloat(unsigned char* out, float value) {
  const std::uint32_t bits = bitCast<std::uint32_t>(value);
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &bits, sizeof bits);
    return;
  }
  out[0] = static_cast<unsigned char>(bits);
  out[1] = static_cast<unsigned char>(bits >> 8);
  out[2] = static_cast<unsigned char>(bits >> 16);
  out[3] = static_cast<unsigned char>(bits >> 24);
}
