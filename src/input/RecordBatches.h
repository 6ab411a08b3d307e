// Every record of an input, read a batch at a time: the one loop that the programs reading
// a whole input share.
#pragma once

#include <cstddef>

#include "base/SampleRecord.h"
#include "files/FileChannel.h"
#include "input/SampleFieldReader.h"

// Records taken from the input buffer in one go.
inline constexpr std::size_t recordsReadAtOnce = 64;

// Which times a batch carries: all of them, or only its first and last record's (the times
// between are cut, not converted, and hold 0).
enum class BatchTimes { all, firstAndLast };

// Reads the records of `channel` up to the end of input, `read(channel, batch, most)` a
// batch at a time, and hands each batch to take(records, count) (count >= 1), which returns
// false to stop. Returns false when take stopped it.
template <typename Read, typename Take>
bool readBatchesWith(FileChannel& channel, Read&& read, Take&& take) {
  SampleRecord batch[recordsReadAtOnce];
  while (!atEndOfInput(channel)) {
    const std::size_t count = read(channel, batch, recordsReadAtOnce);
    if (!take(static_cast<const SampleRecord*>(batch), count)) return false;
  }
  return true;
}

// Every record, with the times that `times` asks for.
template <typename Take>
bool readRecordBatches(FileChannel& channel, BatchTimes times, Take&& take) {
  return readBatchesWith(
      channel,
      [times](FileChannel& from, SampleRecord* records, std::size_t most) {
        return times == BatchTimes::all ? readSampleRecords(from, records, most)
                                        : readSampleRecordsCutTimes(from, records, most);
      },
      take);
}

// Every record, each field told to `watcher` as readWatchedSampleRecords tells it.
template <typename Take>
bool readWatchedRecordBatches(FileChannel& channel, const FieldWatcher& watcher, Take&& take) {
  return readBatchesWith(
      channel,
      [&watcher](FileChannel& from, SampleRecord* records, std::size_t most) {
        return readWatchedSampleRecords(from, records, most, watcher);
      },
      take);
}
