// The classes of bytes that number texts are read by.
#pragma once

inline bool isDigit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}

// The white space the C library skips before a number: blank, and tab to carriage return.
inline bool isCWhiteSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// The value of a hexadecimal digit (either case), or -1 for any other byte.
inline int hexDigit(char c) {
  if (isDigit(c)) return c - '0';
  const char lower = static_cast<char>(c | 0x20);
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}
