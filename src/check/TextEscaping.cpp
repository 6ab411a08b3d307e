/*
 * Turns raw bytes into text that JSON, a POSIX shell, a message or sed can take, holding no state
 * between calls. The JSON path measures each non-ASCII sequence first and copies it whole or
 * replaces a single byte. Three of the writers share one helper for two-digit hex escapes, and the
 * shell path for names adds its prefix before the quoting is decided.
 */
#include "check/TextEscaping.h"

namespace {

constexpr char hexDigits[] = "0123456789abcdef";
constexpr char upperHexDigits[] = "0123456789ABCDEF";

void appendHexEscape(std::string& out, unsigned char byte, const char* prefix, const char* hex) {
  out += prefix;
  out += hex[byte >> 4];
  out += hex[byte & 0xF];
}

}  // namespace

// `at` must lie inside `bytes`, since the lead byte is read before any length check.
std::size_t utf8SequenceLength(ByteView bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  // The range of the byte after the lead: narrower where a lead alone would allow overlong
  // forms, surrogates or characters beyond U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Checked before the loop, so that no continuation byte is read past the end.
  if (at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

void appendUtf8(std::string& out, std::uint32_t c) {
  // The replacement then takes the three-byte branch and comes out as EF BF BD.
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

ByteString jsonString(ByteView bytes) {
  ByteString text = "\"";
  for (std::size_t at = 0; at < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[at]);
    if (c >= 0x80) {
      const std::size_t length = utf8SequenceLength(bytes, at);
      if (length == 0) {
        text += "\\ufffd";
        // Only one byte is skipped, so a valid character right after a broken sequence survives:
        // E2 82 41 gives two replacements, then "A".
        ++at;
      } else {
        text.append(bytes.substr(at, length));
        at += length;
      }
      continue;
    }
    if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      appendHexEscape(text, c, "\\u00", hexDigits);
    } else {
      text += static_cast<char>(c);
    }
    ++at;
  }
  return text + "\"";
}

std::string jsonStrings(const std::vector<std::string>& texts) {
  std::string list = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) list += ',';
    list += jsonString(texts[i]);
  }
  return list + ']';
}

std::string shellArgument(const std::string& text) {
  // Bytes that no POSIX shell expands, splits or quotes.
  constexpr char plainBytes[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._/+-:,";
  // Empty text must fall through to the quotes: as '' it stays an argument, while bare it would
  // vanish from the command line.
  if (!text.empty() && text.find_first_not_of(plainBytes) == std::string::npos) return text;
  std::string word = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds \' and reopens
  // it: it's becomes 'it'\''s'.
  for (const char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

std::string shellWord(const std::string& given) {
  return shellArgument(given.starts_with('-') ? "./" + given : given);
}

std::string shownText(ByteView text, std::size_t most) {
  std::string shown;
  // `most` counts bytes of the input; escaped, they can take four times as many characters.
  for (const char c : text.substr(0, most)) {
    const auto byte = static_cast<unsigned char>(c);
    // Escaping the backslash as \x5C keeps a literal \x41 in the field distinct from an escaped
    // byte.
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      shown += c;
    } else {
      appendHexEscape(shown, byte, "\\x", upperHexDigits);
    }
  }
  return shown;
}

std::string sedByteEscapes(ByteView bytes) {
  std::string escaped;
  for (const char c : bytes)
    appendHexEscape(escaped, static_cast<unsigned char>(c), "\\x", upperHexDigits);
  return escaped;
}
