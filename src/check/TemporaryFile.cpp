/*
 * Keeps bytes in a system file so that they can be written once and read back from the start more
 * than once. Writing adds to `size`; each way of reading rewinds first and then counts `read` up
 * towards `size`. `failed` stays set once anything goes wrong, and only putting a new object in
 * place clears it.
 */
#include "check/TemporaryFile.h"

#include <algorithm>
#include <utility>

#include "check/Step1Reading.h"

namespace {

// The bytes written, from the position of the last rewind.
SourceRead temporaryBytes(void* context, unsigned char* buffer, std::size_t capacity) {
  TemporaryFile& temporary = *static_cast<TemporaryFile*>(context);
  const ReadResult got = readFile(temporary.file, buffer, capacity);
  temporary.read += got.count;
  // An end of file before `size` is reached counts as a failure: with 1000 bytes written and 600
  // read, an empty read means that 400 are lost.
  if (got.failed || (got.count == 0 && temporary.read < temporary.size)) temporary.failed = true;
  return {got.count, false, temporary.failed};
}

// An earlier failure is not cleared here, so a file whose writing failed is refused for reading
// too.
bool rewound(TemporaryFile& temporary) {
  temporary.read = 0;
  if (!rewindFile(temporary.file)) temporary.failed = true;
  return !temporary.failed;
}

}  // namespace

// The source gives up its handle, so that its destructor does not close the file the new holder
// uses.
TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : file(std::exchange(other.file, noSystemFile)),
      size(other.size),
      read(other.read),
      failed(other.failed) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    if (file != noSystemFile) closeFile(file);
    file = std::exchange(other.file, noSystemFile);
    size = other.size;
    read = other.read;
    failed = other.failed;
  }
  return *this;
}

TemporaryFile::~TemporaryFile() {
  if (file != noSystemFile) closeFile(file);
}

bool createTemporaryFile(TemporaryFile& temporary) {
  // Assigning a fresh object closes a file still held and resets the counts and the failure.
  temporary = TemporaryFile{};
  temporary.file = createTemporaryFile();
  return temporary.file != noSystemFile;
}

bool writeTemporaryFile(TemporaryFile& temporary, ByteView bytes) {
  auto data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0 && !temporary.failed) {
    const StopsHeld held;
    // A write may take only part: of 100 bytes it may take 60, and the next pass offers the other
    // 40.
    const WriteResult written = writeFile(temporary.file, data, left);
    if (written.failed) {
      temporary.failed = true;
      break;
    }
    data += written.count;
    left -= written.count;
    temporary.size += written.count;
  }
  return !temporary.failed;
}

ChannelOpenResult openTemporaryChannel(TemporaryFile& temporary, bool textMode) {
  if (!rewound(temporary)) return {fileIoError};
  // The channel reads through this object's address, so the object must stay in place while the
  // channel is in use.
  return openCheckChannel(temporaryBytes, &temporary, temporary.size, textMode);
}

bool copyTemporaryFile(TemporaryFile& temporary, const OutputWriter& write) {
  if (!rewound(temporary)) return false;
  std::string buffer(outputFlushSize, '\0');
  auto* const bytes = reinterpret_cast<unsigned char*>(buffer.data());
  while (temporary.read < temporary.size) {
    const SourceRead got = temporaryBytes(&temporary, bytes, buffer.size());
    if (got.count == 0) break;
    // A refusing writer does not set `failed`, which is how writeRepair tells the two errors
    // apart.
    if (!write(ByteView(buffer.data(), got.count))) return false;
  }
  return !temporary.failed && temporary.read == temporary.size;
}
