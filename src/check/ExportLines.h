// An export read line by line with the converter's own field cutter: the fields of each
// line, as texts, from a channel opened as the converter opens its input, or from the bytes
// of one line. Where the check asks whether a line holds a record, it asks here.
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

// True when the line holds a record's time stamp: its first field holds a number as the
// converter reads it. Lines that do not are no data lines: a header, a step's title, an
// empty line.
bool isRecordLine(const ExportLine& line);

struct LineSource {
  FileChannel* channel = nullptr;
  std::uint64_t lines = 0;
  FieldStorage storage;
};

// Reads the lines of `channel`, from where it stands.
void startLineSource(FileChannel& channel, LineSource& source);

// The next line, or false at the end of the input.
bool nextExportLine(LineSource& source, ExportLine& line);

// The fields of the bytes of one line (with its line end or without), cut as the converter
// cuts them; line.number is left as it is.
void cutLine(ByteView bytes, ExportLine& line);
