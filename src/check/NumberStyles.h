// Number styles that the converter reads otherwise than their writer meant: no-break spaces
// between the values, U+2212 minus signs, SI prefixes and units after a number, and C's
// hexadecimal floats. Each is told apart here, for the findings, and rewritten here, for the
// edits of a repair: one rule for both.
#pragma once

#include <string>

#include "base/ByteString.h"

// How no-break spaces between the values are written: U+00A0 in UTF-8 (C2 A0), or the one
// byte A0 of Windows-1252 (and Latin-1).
enum class NoBreakSpaces { none, utf8, windows1252 };

// The rewritings of number styles that a line is to get.
struct NumberStyleEdits {
  NoBreakSpaces noBreakSpaces = NoBreakSpaces::none;
  bool minusSigns = false;    // U+2212
  bool unitPrefixes = false;  // 12.5us, 3.2m
  bool hexFloats = false;     // 0x1.8p-3
  bool any() const {
    return noBreakSpaces != NoBreakSpaces::none || minusSigns || unitPrefixes || hexFloats;
  }
  bool operator==(const NumberStyleEdits&) const = default;
};

// The no-break space a text holds next to a number, if any: C2 A0 (UTF-8) is told first, a
// lone A0 byte (Windows-1252) otherwise.
NoBreakSpaces noBreakSpaceIn(ByteView text);

// True when the text holds U+2212 (E2 88 92) before a digit or a point: a minus sign, of a
// value or of an exponent, from a document or a web page.
bool holdsMinusSign(ByteView text);

// A number followed by an SI prefix, or a SPICE scale factor, and maybe a unit ("12.5us",
// "3.2mV", "12.5u", "4.7meg"): true with `decimal` set to the same number as plain decimal
// text ("12.5e-6"), whose reading is the nearest double to what was meant. A number followed
// by a unit alone ("2V") gives the number, with `power` 0. SPICE's rules hold: letters are
// read without regard to case, "m" is milli and "meg" mega.
bool unitPrefixedNumber(ByteView field, std::string& decimal, int& power);

// C's hexadecimal float ("0x1.8p-3", "-0X1P+4", "0x10"): true with `decimal` set to its
// exact value as the shortest decimal text that reads back as the same double. The converter
// reads such a field inexactly, or as 0.
bool hexFloatNumber(ByteView field, std::string& decimal);

// The edits carried out on one line, whose line end is taken off.
void rewriteNumberStyles(const NumberStyleEdits& edits, std::string& line);
