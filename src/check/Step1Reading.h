// The first step of the check: reading the export. Every reading of it goes through one of
// these: the file opened by the platform, its first bytes read ahead for the recognition and
// given again to the channel that reads it, what it gave counted (and, where asked, boiled
// down to a digest), so that a later reading can be held against the first and an export
// that changed in between, or while it was read, is told.
#pragma once

#include <cstdint>
#include <string>

#include "base/ByteString.h"
#include "check/Digest.h"
#include "files/FileChannel.h"
#include "platform/Platform.h"

// How many bytes at the start of a file the recognition looks at.
inline constexpr std::size_t firstBytesExamined = 4096;

// What one reading of the export met.
struct ReadingFigures {
  std::uint64_t size = 0;       // the file's length at open
  std::uint64_t delivered = 0;  // bytes read from it
  bool endedShort = false;      // the file ended before `size` bytes
  bool failed = false;          // a read failed
  bool digested = false;
  std::uint64_t digest = 0;  // of the bytes delivered, when digested
};

// The file stays open until closeExportReading, or until the reading goes (memory that ran
// out unwinds through every reading).
struct ExportReading {
  SystemFile file = noSystemFile;
  ReadingFigures figures;
  BytesDigest digest;
  ByteString firstBytes;  // read ahead; the channel is given them before the rest
  std::size_t firstGiven = 0;

  ExportReading() = default;
  ExportReading(const ExportReading&) = delete;
  ExportReading& operator=(const ExportReading&) = delete;
  ~ExportReading() {
    if (file != noSystemFile) closeFile(file);
  }
};

// A channel that is closed when its holder goes, however it goes; close() closes it first
// and tells whether a read on it failed.
struct HeldChannel {
  FileChannel* channel = nullptr;
  explicit HeldChannel(const ChannelOpenResult& opened)
      : channel(opened.error == noRuntimeError ? opened.channel : nullptr) {}
  HeldChannel(const HeldChannel&) = delete;
  HeldChannel& operator=(const HeldChannel&) = delete;
  ~HeldChannel() {
    if (channel != nullptr) closeFileChannel(*channel);
  }
  bool open() const { return channel != nullptr; }
  bool close() {
    const bool closed = channel != nullptr && closeFileChannel(*channel) == noRuntimeError;
    channel = nullptr;
    return closed;
  }
};

// Opens the file `name` (bytes, as the converter takes its input name) for one reading; false
// with `error` set when it cannot be. `digested`: the bytes are boiled down to a digest.
bool openExportReading(const ByteString& name, ExportReading& reading, bool digested,
                       std::string& error);

// Reads the first firstBytesExamined bytes (fewer when the file is shorter) into
// reading.firstBytes.
void readFirstBytes(ExportReading& reading);

// The next bytes of the file after those read ahead, counted (and digested); what
// readFile gives.
ReadResult readExport(ExportReading& reading, unsigned char* buffer, std::size_t capacity);

// Opens a channel on the reading, from its first byte, as the converter opens its input: in
// text mode as `textMode` says. The reading must stay where it is until the channel is
// closed.
ChannelOpenResult openReadingChannel(ExportReading& reading, bool textMode);

// Closes the file; what the reading met. With `toTheEnd`, what is left of the file is read
// first, so that a reading that was given up early still tells whether the file ended short.
ReadingFigures closeExportReading(ExportReading& reading, bool toTheEnd = true);

// Why `again` is not a reading of the export that `first` read, or nothing: the file ended
// short, had another length, or gave other bytes.
std::string readingsDiffer(const ReadingFigures& first, const ReadingFigures& again);

// The first firstBytesExamined bytes of the file `name`; false when it cannot be read.
bool firstBytesOf(const ByteString& name, ByteString& bytes);

// Opens a free channel, above the two the converter uses, on `source` (openSourceChannel).
// Memory for its buffer that cannot be had is thrown as std::bad_alloc, as all the check's
// memory is: the command catches it once.
ChannelOpenResult openCheckChannel(ChannelSource source, void* context, std::uint64_t size,
                                   bool textMode);
