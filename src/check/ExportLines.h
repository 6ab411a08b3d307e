// An export read line by line with the converter's own field cutter, through a channel
// opened as the converter opens its input: the fields of each line, as texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteString.h"
#include "files/FileChannel.h"
#include "input/SampleFieldReader.h"

// A line keeps the texts of its first fields only, so that memory does not grow with a
// line of many fields; it counts them all.
inline constexpr std::size_t mostFieldsKept = 8;

struct ExportLine {
  std::uint64_t number = 0;         // counting from 1
  std::vector<std::string> fields;  // the first mostFieldsKept
  std::vector<FieldEnd> ends;       // how each of them was closed
  std::uint64_t fieldCount = 0;     // of the whole line
};

struct LineSource {
  FileChannel* channel = nullptr;
  std::uint64_t lines = 0;
  FieldStorage storage;
};

// Opens `name`; false with `error` set when it cannot be read.
bool openLineSource(const ByteString& name, LineSource& source, std::string& error);

// The next line, or false at the end of the input.
bool nextExportLine(LineSource& source, ExportLine& line);

// Closes the channel; false when a read failed.
bool closeLineSource(LineSource& source);
