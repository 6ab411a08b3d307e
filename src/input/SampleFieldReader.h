// Cuts the input into numeric fields, three to a record, without regard to lines, and
// decides when the input has ended.
#pragma once

#include <cstddef>

#include "base/ByteString.h"
#include "base/SampleRecord.h"
#include "files/FileChannel.h"
#include "input/FieldLimits.h"

// True when no further record is to be read: the channel is not open, or no byte is
// pending and either a read has met the end of the file or every byte of the size measured
// at open has been consumed.
inline bool atEndOfInput(const FileChannel& channel) {
  if (channel.file == noSystemFile) return true;
  if (channel.pending) return false;
  if (channel.metEnd) return true;
  return channelReadPosition(channel) >= channel.size;
}

// Reads one record: three fields, converted as a 64-bit time and two 32-bit values. Missing
// fields (end of input) and fields without a number read as 0.
SampleRecord readSampleRecord(FileChannel& channel);

// Reads at least one and up to `most` records into `records` and returns how many: the
// usual input quickly, while each record lies whole in the channel's buffer as three plain
// numbers, testing for the end of input before each record after the first; otherwise one
// record as readSampleRecord reads it. The records are exactly those readSampleRecord reads.
// REQUIRES: !atEndOfInput(channel), most > 0.
std::size_t readSampleRecords(FileChannel& channel, SampleRecord* records, std::size_t most);

// readSampleRecords for a reader that needs of the times only the first and the last of each
// call: the same records and the same channel state, except that only records[0].time and
// records[count - 1].time are set (the times between hold 0), and that a call may return
// more records than readSampleRecords would (never more than `most`), since a time field
// that is no plain number does not end the batch. The time fields between are cut, not
// converted.
// REQUIRES: what readSampleRecords requires.
std::size_t readSampleRecordsCutTimes(FileChannel& channel, SampleRecord* records,
                                      std::size_t most);

// How a field was closed, as far as lines go.
enum class FieldEnd : unsigned char {
  nextField,  // blanks, the longest field or a byte right after it: the next field follows
  comma,
  lineFeed,
  carriageReturnLineFeed,
  carriageReturn,  // alone: the byte after it was given back
  endOfInput,
  nothing,  // end of input came before any byte: the field stands on no line
};

inline bool endsLine(FieldEnd end) {
  return end == FieldEnd::lineFeed || end == FieldEnd::carriageReturnLineFeed ||
         end == FieldEnd::carriageReturn;
}

// One field of a record, as the reader cut it.
struct SeenField {
  ByteView text;  // what was converted; valid only during the call that reports it
  FieldEnd end;
  bool plain;  // read where it lay as a plain number
  // The conversion read a number from the text, if only from its first bytes; otherwise the
  // field holds none and its value is 0.
  bool number;
};

// Told every field of the records read, in order: the three of a record read in place at
// once, the others one by one. When seenLines is set, a run of records read in place that
// each fill a line of their own (two fields closed by blanks or a comma, the third by a
// line end), after a record that ended a line too, is told at once: their count and how the
// last of them ended its line.
struct FieldWatcher {
  void (*seen)(void* context, const SeenField& field);
  void (*seenRecord)(void* context, const SeenField* fields);  // three fields
  void* context;
  void (*seenLines)(void* context, std::size_t records, FieldEnd lastEnd) = nullptr;
};

// readSampleRecords that also tells `watcher` each field of the records it returns: the
// same records, the same channel state.
std::size_t readWatchedSampleRecords(FileChannel& channel, SampleRecord* records, std::size_t most,
                                     const FieldWatcher& watcher);

// Room for the text of a field that could not be taken from the channel's buffer in place.
struct FieldStorage {
  char bytes[longestField];
};

// Cuts the next field. The text returned lies in the channel's buffer or in `storage`; it
// stays valid until the channel is read again. `end` tells how it was closed.
ByteView cutField(FileChannel& channel, FieldStorage& storage, FieldEnd& end);
