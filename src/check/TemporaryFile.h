// The check's temporary file: where a resampled repair is written so that it can be read
// again, checked and then copied out. It is made by the platform layer without a name (or
// unlinked at once), so that no end of the process leaves it behind, and closed with its
// holder.
#pragma once

#include <cstdint>

#include "base/ByteString.h"
#include "check/CheckOutput.h"
#include "files/FileChannel.h"
#include "platform/Platform.h"

struct TemporaryFile {
  SystemFile file = noSystemFile;
  std::uint64_t size = 0;  // bytes written
  std::uint64_t read = 0;  // bytes read back since the last rewind
  bool failed = false;     // a write or a read failed

  TemporaryFile() = default;
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();
};

// Makes the file; false when none can be made.
bool createTemporaryFile(TemporaryFile& temporary);

// Appends the bytes; false when the file took fewer (a full disk).
bool writeTemporaryFile(TemporaryFile& temporary, ByteView bytes);

// Opens a channel on what was written, from its first byte, read as the converter reads a
// file (in text mode as `textMode` says).
ChannelOpenResult openTemporaryChannel(TemporaryFile& temporary, bool textMode);

// Copies what was written to `write`; false when a read or a write failed.
bool copyTemporaryFile(TemporaryFile& temporary, const OutputWriter& write);
