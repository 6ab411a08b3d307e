// What each input byte is to the field reader and to the number conversions, as bit flags
// that a scan ORs together so that a field's conversion can be chosen without a second look.
#pragma once

#include <array>
#include <cstdint>

enum ByteClass : std::uint8_t {
  separatorByte = 0x01,  // blank, tab, comma, line feed, carriage return
  digitByte = 0x02,
  pointByte = 0x04,      // "."
  exponentByte = 0x08,   // "E" or "e"
  dExponentByte = 0x10,  // "D" or "d"
  signByte = 0x20,       // "+" or "-"
  otherByte = 0x40,      // anything else: letters, "&", quotes, zero bytes, bytes above 127
};

constexpr std::array<std::uint8_t, 256> makeByteClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (auto& c : classes) c = otherByte;
  for (int c : {' ', '\t', ',', '\n', '\r'}) classes[static_cast<std::size_t>(c)] = separatorByte;
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<std::size_t>(c)] = digitByte;
  classes['.'] = pointByte;
  classes['E'] = classes['e'] = exponentByte;
  classes['D'] = classes['d'] = dExponentByte;
  classes['+'] = classes['-'] = signByte;
  return classes;
}

inline constexpr std::array<std::uint8_t, 256> byteClasses = makeByteClasses();
