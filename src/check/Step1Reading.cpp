/*
 * Takes one export through a counted reading: open, read ahead if wanted, hand the bytes to a
 * channel, close. Bytes from the file pass through readExport, which keeps the count, the failure
 * flags and the digest in step. The channel opened on a reading pulls from readingBytes, which
 * first replays the bytes read ahead and then goes on in the file. Closing yields the figures, and
 * readingsDiffer holds those of two readings against each other.
 */
#include "check/Step1Reading.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "check/CheckTexts.h"

// `capacity` must not be zero: a count of zero without a failure is taken as the end of the file.
// With a size of 1000 and 600 bytes delivered, such a read sets endedShort.
ReadResult readExport(ExportReading& reading, unsigned char* buffer, std::size_t capacity) {
  ReadingFigures& figures = reading.figures;
  const ReadResult got = readFile(reading.file, buffer, capacity);
  if (got.failed) figures.failed = true;
  if (got.count == 0 && !got.failed && figures.delivered < figures.size) figures.endedShort = true;
  figures.delivered += got.count;
  if (figures.digested) reading.digest.add(ByteView(reinterpret_cast<char*>(buffer), got.count));
  return got;
}

namespace {

// The channel's bytes: the first bytes read ahead, then the rest of the file (the channel
// takes no more than its length at open).
SourceRead readingBytes(void* context, unsigned char* buffer, std::size_t capacity) {
  // The bytes read ahead were counted and digested when they came from the file, so giving them
  // again must bypass readExport. One call never mixes both sources: with 4096 bytes ahead and
  // room for 3000, the calls give 3000, then 1096, then file bytes.
  ExportReading& reading = *static_cast<ExportReading*>(context);
  if (reading.firstGiven < reading.firstBytes.size()) {
    const std::size_t count = std::min(capacity, reading.firstBytes.size() - reading.firstGiven);
    std::memcpy(buffer, reading.firstBytes.data() + reading.firstGiven, count);
    reading.firstGiven += count;
    return {count, false, false};
  }
  const ReadResult got = readExport(reading, buffer, capacity);
  return {got.count, false, got.failed};
}

}  // namespace

bool openExportReading(const ByteString& name, ExportReading& reading, bool digested,
                       std::string& error) {
  // A reading can be used again: a file it still holds is closed before its figures are cleared.
  closeExportReading(reading, false);
  reading.figures = ReadingFigures{};
  reading.digest = BytesDigest{};
  reading.firstBytes.clear();
  reading.firstGiven = 0;
  const InputFile input = openInputFile(systemFileName(name));
  if (input.outcome != InputOpenOutcome::opened) {
    error =
        checkErrorText(input.outcome == InputOpenOutcome::refused ? CheckError::cannotOpen
                                                                  : CheckError::notReadableTwice);
    return false;
  }
  reading.file = input.file;
  reading.figures.size = input.size;
  reading.figures.digested = digested;
  return true;
}

void readFirstBytes(ExportReading& reading) {
  reading.firstBytes.resize(firstBytesExamined);
  std::size_t have = 0;
  auto* const bytes = reinterpret_cast<unsigned char*>(reading.firstBytes.data());
  while (have < firstBytesExamined) {
    const ReadResult got = readExport(reading, bytes + have, firstBytesExamined - have);
    // A read may give less than asked, so the loop goes on until a count of zero. That can be the
    // end or a failure; figures.failed tells which.
    if (got.count == 0) break;
    have += got.count;
  }
  reading.firstBytes.resize(have);
  reading.firstGiven = 0;
}

ChannelOpenResult openReadingChannel(ExportReading& reading, bool textMode) {
  // The whole length is given, even after a read-ahead, because the channel gets those bytes too.
  return openCheckChannel(readingBytes, &reading, reading.figures.size, textMode);
}

ReadingFigures closeExportReading(ExportReading& reading, bool toTheEnd) {
  if (toTheEnd && reading.file != noSystemFile) {
    std::string rest(std::min<std::uint64_t>(reading.figures.size, 1 << 16), '\0');
    auto* const bytes = reinterpret_cast<unsigned char*>(rest.data());
    // Asking for no more than is left keeps bytes appended since the opening out of the count and
    // digest. For 100000 bytes the reads ask for at most 65536, then 34464. An empty file skips
    // the loop.
    while (!reading.figures.failed && reading.figures.delivered < reading.figures.size) {
      const std::uint64_t left = reading.figures.size - reading.figures.delivered;
      if (readExport(reading, bytes,
                     static_cast<std::size_t>(std::min<std::uint64_t>(rest.size(), left)))
              .count == 0)
        break;
    }
  }
  if (reading.file != noSystemFile) closeFile(reading.file);
  reading.file = noSystemFile;
  // Taken after the rest is read, so that the digest covers those bytes as well.
  if (reading.figures.digested) reading.figures.digest = reading.digest.value();
  return reading.figures;
}

std::string readingsDiffer(const ReadingFigures& first, const ReadingFigures& again) {
  const auto changed = [](const std::string& how) {
    return std::string(checkErrorText(CheckError::changedWhileRead)) + " (" + how +
           "); check it once the simulator has finished writing it";
  };
  // Tested first, since a cut reading explains any other difference; when both were cut, the later
  // one is told.
  if (first.endedShort || again.endedShort) {
    const ReadingFigures& cut = again.endedShort ? again : first;
    return changed("it ended after " + std::to_string(cut.delivered) + " of the " +
                   std::to_string(cut.size) + " bytes it had when it was opened");
  }
  if (again.size != first.size) {
    return changed(std::to_string(first.size) + " bytes, then " + std::to_string(again.size));
  }
  // A reading in text mode ends at a 0x1A byte; only readings of the whole file are compared.
  const bool whole = first.delivered == first.size && again.delivered == again.size;
  if (whole && first.digested && again.digested && first.digest != again.digest)
    return changed("other bytes in the same length");
  return {};
}

bool firstBytesOf(const ByteString& name, ByteString& bytes) {
  ExportReading reading;
  std::string error;
  if (!openExportReading(name, reading, false, error)) return false;
  readFirstBytes(reading);
  bytes = std::move(reading.firstBytes);
  // A file shorter than the read-ahead still counts as read; only a failed read gives false.
  return !closeExportReading(reading, false).failed;
}

ChannelOpenResult openCheckChannel(ChannelSource source, void* context, std::uint64_t size,
                                   bool textMode) {
  int number = outputChannelNumber + 1;
  while (number < lastChannelNumber && findFileChannel(number) != nullptr) ++number;
  const ChannelOpenResult opened = openSourceChannel(number, source, context, size, textMode);
  // Any other error goes back in the result for the caller to test.
  if (opened.error == outOfMemory) throw std::bad_alloc();
  return opened;
}
