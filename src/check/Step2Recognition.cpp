#include "check/Step2Recognition.h"

#include <algorithm>
#include <array>

#include "check/Step1Reading.h"
#include "check/TextEscaping.h"

namespace {

bool startsWith(ByteView bytes, ByteView magic) {
  return bytes.substr(0, magic.size()) == magic;
}

// The text with the zero bytes of a wide encoding taken out: its ASCII characters.
std::string narrowed(ByteView bytes, TextEncoding encoding) {
  const std::size_t width = encodingWidth(encoding);
  if (width == 1) return std::string(bytes);
  const bool littleEndian = encoding == TextEncoding::utf16le || encoding == TextEncoding::utf32le;
  std::string text;
  for (std::size_t at = 0; at + width <= bytes.size(); at += width) {
    const ByteView unit = bytes.substr(at, width);
    const std::size_t lowAt = littleEndian ? 0 : width - 1;
    bool ascii = static_cast<unsigned char>(unit[lowAt]) < 0x80;
    for (std::size_t i = 0; i < width; ++i) ascii = ascii && (i == lowAt || unit[i] == 0);
    // A character beyond ASCII stands as one byte that is neither a digit nor a control.
    text += ascii ? unit[lowAt] : '\x80';
  }
  return text;
}

// Bytes that no text holds: control bytes other than the white space of text, and zero
// bytes.
bool isBinaryByte(unsigned char byte) {
  if (byte >= 0x20 && byte != 0x7F) return false;
  return !(byte == '\t' || byte == '\n' || byte == '\r' || byte == '\f' || byte == '\v' ||
           byte == 0x1A);
}

// Whether the text begins with the header key, compared without case as the header's
// reader compares it.
bool startsWithKey(ByteView text, ByteView key) {
  if (text.size() < key.size()) return false;
  const auto upper = [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  for (std::size_t i = 0; i < key.size(); ++i) {
    if (upper(text[i]) != upper(key[i])) return false;
  }
  return true;
}

bool isBlankCharacter(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

const char* fileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::text:
      return "text";
    case FileKind::rawfile:
      return "rawfile";
    case FileKind::gzip:
      return "gzip";
    case FileKind::zip:
      return "zip";
    case FileKind::xz:
      return "xz";
    case FileKind::bzip2:
      return "bzip2";
    case FileKind::zstd:
      return "zstd";
    case FileKind::image:
      return "image";
    case FileKind::binary:
      return "binary";
  }
  return "binary";
}

const char* encodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::utf8:
      return "utf-8";
    case TextEncoding::utf8WithMark:
      return "utf-8-bom";
    case TextEncoding::utf16le:
      return "utf-16le";
    case TextEncoding::utf16be:
      return "utf-16be";
    case TextEncoding::utf32le:
      return "utf-32le";
    case TextEncoding::utf32be:
      return "utf-32be";
  }
  return "utf-8";
}

const char* iconvEncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::utf16le:
      return "UTF-16LE";
    case TextEncoding::utf16be:
      return "UTF-16BE";
    case TextEncoding::utf32le:
      return "UTF-32LE";
    case TextEncoding::utf32be:
      return "UTF-32BE";
    default:
      return "UTF-8";
  }
}

std::size_t encodingWidth(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::utf16le:
    case TextEncoding::utf16be:
      return 2;
    case TextEncoding::utf32le:
    case TextEncoding::utf32be:
      return 4;
    default:
      return 1;
  }
}

std::size_t byteOrderMarkLength(ByteView bytes, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::utf8WithMark:
      return utf8ByteOrderMark.size();
    case TextEncoding::utf16le:
      return startsWith(bytes, "\xFF\xFE") ? 2 : 0;
    case TextEncoding::utf16be:
      return startsWith(bytes, "\xFE\xFF") ? 2 : 0;
    case TextEncoding::utf32le:
      return startsWith(bytes, ByteView("\xFF\xFE\0\0", 4)) ? 4 : 0;
    case TextEncoding::utf32be:
      return startsWith(bytes, ByteView("\0\0\xFE\xFF", 4)) ? 4 : 0;
    default:
      return 0;
  }
}

TextEncoding textEncoding(ByteView bytes) {
  if (startsWith(bytes, ByteView("\xFF\xFE\0\0", 4))) return TextEncoding::utf32le;
  if (startsWith(bytes, ByteView("\0\0\xFE\xFF", 4))) return TextEncoding::utf32be;
  if (startsWithByteOrderMark(bytes)) return TextEncoding::utf8WithMark;
  if (startsWith(bytes, "\xFF\xFE")) return TextEncoding::utf16le;
  if (startsWith(bytes, "\xFE\xFF")) return TextEncoding::utf16be;
  // Without a mark: ASCII characters of wide text have their zero bytes at fixed places
  // in each unit. Counted by the place of a byte in four, over whole units.
  const std::size_t length = bytes.size() / 4 * 4;
  if (length == 0) return TextEncoding::utf8;
  std::array<std::size_t, 4> zeros{};
  for (std::size_t i = 0; i < length; ++i) zeros[i % 4] += bytes[i] == 0;
  const std::size_t units = length / 4;
  const auto mostly = [&](std::size_t place) { return zeros[place] * 10 >= units * 9; };
  const auto seldom = [&](std::size_t place) { return zeros[place] * 2 < units; };
  if (mostly(1) && mostly(2) && mostly(3) && seldom(0)) return TextEncoding::utf32le;
  if (mostly(0) && mostly(1) && mostly(2) && seldom(3)) return TextEncoding::utf32be;
  if (mostly(1) && mostly(3) && seldom(0) && seldom(2)) return TextEncoding::utf16le;
  if (mostly(0) && mostly(2) && seldom(1) && seldom(3)) return TextEncoding::utf16be;
  return TextEncoding::utf8;
}

bool looksLikeRawFile(ByteView firstBytes) {
  // The header is text, but binary data may follow it within the first bytes: the width of
  // its characters is told by the title it begins with, not by the zero bytes of the start.
  ByteView header = firstBytes;
  TextEncoding encoding = TextEncoding::utf8;
  if (startsWithByteOrderMark(header)) {
    header.remove_prefix(utf8ByteOrderMark.size());
  } else if (header.starts_with("\xFF\xFE")) {
    header.remove_prefix(2);
    encoding = TextEncoding::utf16le;
  }
  if (header.size() >= 2 && header[0] != 0 && header[1] == 0) encoding = TextEncoding::utf16le;
  const std::string text = narrowed(header, encoding);
  if (!startsWithKey(text, "Title:")) return false;
  // A title may be of any length: the line after it, when the first bytes reach it, must be
  // another of the header's lines.
  std::size_t at = text.find('\n');
  if (at == std::string::npos) return true;
  while (at < text.size() && isBlankCharacter(text[at])) ++at;
  if (at == text.size()) return true;
  const ByteView next = ByteView(text).substr(at);
  // The first bytes may end within that line's key.
  if (firstBytes.size() >= firstBytesExamined && next.size() < 16) return true;
  for (const char* key : {"Date:", "Plotname:", "Flags:", "No. Variables:", "No. Points:",
                          "Command:", "Variables:", "Binary:", "Values:", "Offset:"}) {
    if (startsWithKey(next, key)) return true;
  }
  return false;
}

FileRecognition recogniseFile(ByteView bytes) {
  FileRecognition found;
  const auto is = [&](FileKind kind, const char* what) {
    found.kind = kind;
    found.what = what;
    return found;
  };
  if (startsWith(bytes, "\x1F\x8B")) return is(FileKind::gzip, "a gzip-compressed file");
  if (startsWith(bytes, "PK\x03\x04") || startsWith(bytes, "PK\x05\x06"))
    return is(FileKind::zip, "a zip archive");
  if (startsWith(bytes, ByteView("\xFD"
                                 "7zXZ\0",
                                 6)))
    return is(FileKind::xz, "an xz-compressed file");
  if (bytes.size() >= 4 && startsWith(bytes, "BZh") && bytes[3] >= '1' && bytes[3] <= '9')
    return is(FileKind::bzip2, "a bzip2-compressed file");
  if (startsWith(bytes, "\x28\xB5\x2F\xFD")) return is(FileKind::zstd, "a zstd-compressed file");
  if (startsWith(bytes, "\x89PNG\r\n\x1A\n")) return is(FileKind::image, "a PNG image");
  if (startsWith(bytes, "\xFF\xD8\xFF")) return is(FileKind::image, "a JPEG image");
  if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a"))
    return is(FileKind::image, "a GIF image");
  found.encoding = textEncoding(bytes);
  if (looksLikeRawFile(bytes)) return is(FileKind::rawfile, "a simulator's rawfile");
  // Text in its encoding: the share of units that no text holds.
  const std::size_t width = encodingWidth(found.encoding);
  const std::string text =
      narrowed(bytes.substr(byteOrderMarkLength(bytes, found.encoding)), found.encoding);
  std::size_t binary = 0;
  for (const char c : text) binary += isBinaryByte(static_cast<unsigned char>(c));
  if (binary * 20 > text.size()) return is(FileKind::binary, "a binary file, not text");
  found.what = width == 1 ? (found.encoding == TextEncoding::utf8WithMark
                                 ? "text (UTF-8 with a byte-order mark)"
                                 : "text")
                          : std::string("text in ") + iconvEncodingName(found.encoding);
  return found;
}
