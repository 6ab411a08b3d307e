// The one home of the check's text forms: UTF-8 (what a valid sequence is, how a character is
// written, the byte-order mark), JSON strings, shell words, and a field's bytes as a message
// shows them. Every report, of exports and of rawfiles, writes its texts through these.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "base/ByteString.h"
#include "base/FloatChars.h"

// The bytes of a UTF-8 byte-order mark.
inline constexpr ByteView utf8ByteOrderMark{"\xEF\xBB\xBF", 3};

inline bool startsWithByteOrderMark(ByteView bytes) {
  return bytes.starts_with(utf8ByteOrderMark);
}

// The length of the valid UTF-8 sequence at `at` (1 for an ASCII byte), or 0 when the bytes
// there are none: a stray continuation byte, an overlong form, a surrogate, a character
// beyond U+10FFFF, or a sequence cut short.
std::size_t utf8SequenceLength(ByteView bytes, std::size_t at);

// Appends `character` as UTF-8; a surrogate, or a value beyond U+10FFFF, as U+FFFD, so that
// what is appended is always valid UTF-8.
void appendUtf8(std::string& out, std::uint32_t character);

// `bytes` as a JSON string: quotes, backslashes and control characters escaped, valid UTF-8
// sequences kept as they are (a 4-byte character too), and every byte that is not part of
// one replaced by U+FFFD, so that the output is valid UTF-8 and valid JSON whatever the
// bytes.
ByteString jsonString(ByteView bytes);

// A JSON number: an integer in digits, a float or double in the shortest text that reads
// back as it; null for a value JSON cannot hold (not finite).
template <typename Number>
std::string jsonNumber(Number value) {
  char text[40];
  if constexpr (std::is_floating_point_v<Number>) {
    if (!std::isfinite(value)) return "null";
    return std::string(text, shortestFloatChars(text, text + sizeof text, value).ptr);
  } else {
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
  }
}

// A JSON array of strings.
std::string jsonStrings(const std::vector<std::string>& texts);

// `text` as one word of a POSIX shell command line: as it is when it holds only bytes no
// shell treats specially, else in single quotes. For the value of an option, which is taken
// whatever it begins with.
std::string shellArgument(const std::string& text);

// `name` as one word of a POSIX shell command line, as shellArgument makes it; one that
// begins with "-" gets "./" before it, so that no command takes it for an option.
std::string shellWord(const std::string& name);

// The first `most` bytes of a field's text as a message shows them: printable ASCII as it
// is, every other byte (and the backslash) as \xHH, so that no raw byte reaches a terminal.
std::string shownText(ByteView text, std::size_t most);

// Each byte as the \xHH escape that GNU sed's regular expressions read.
std::string sedByteEscapes(ByteView bytes);
