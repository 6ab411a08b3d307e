// The second step of the check: what a file is, told from its first bytes before any of its
// text is judged: a text export (and in which encoding), a simulator's rawfile, a compressed
// archive, an image, or some other binary file.
#pragma once

#include <cstddef>
#include <string>

#include "base/ByteString.h"

enum class FileKind { text, rawfile, gzip, zip, xz, bzip2, zstd, image, binary };

enum class TextEncoding { utf8, utf8WithMark, utf16le, utf16be, utf32le, utf32be };

struct FileRecognition {
  FileKind kind = FileKind::text;
  TextEncoding encoding = TextEncoding::utf8;  // of text and of a rawfile's header
  std::string what;                            // in plain words, for a person
};

// The names scripts see: "text", "rawfile", "gzip", ...; "utf-8", "utf-16le", ...
const char* fileKindName(FileKind kind);
const char* encodingName(TextEncoding encoding);
// The name iconv knows the encoding by ("UTF-16LE"), for a wide encoding.
const char* iconvEncodingName(TextEncoding encoding);
// Bytes per character of the encoding's ASCII characters: 1, 2 or 4.
std::size_t encodingWidth(TextEncoding encoding);
// The length of the byte-order mark the encoding begins with (0 when none is expected).
std::size_t byteOrderMarkLength(ByteView firstBytes, TextEncoding encoding);

// The encoding of text by its byte-order mark, else by the pattern of zero bytes at its
// start; UTF-8 when there are none.
TextEncoding textEncoding(ByteView firstBytes);

// True when the bytes begin a simulator's rawfile: a "Title:" line of any length, in
// one-byte or UTF-16LE text, and after it, where the bytes reach it, another of the header's
// lines ("Date:", "Plotname:", "No. Variables:", ...).
bool looksLikeRawFile(ByteView firstBytes);

FileRecognition recogniseFile(ByteView firstBytes);
