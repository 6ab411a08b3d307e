// Arbitrary bytes as a rawfile: headers that lie about their counts, data cut anywhere,
// layouts mixed. The reader must neither read past what it was given nor crash, and its
// memory must not follow the counts the header claims.
#include <cstddef>
#include <cstdint>

#include "MemoryFile.h"
#include "check/RawFileExport.h"
#include "check/RawFileScan.h"

namespace {

std::uint64_t written = 0;

bool countBytes(ByteView bytes) {
  written += bytes.size();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name = memoryFileWith(data, size);
  for (const std::uint64_t plot : {std::uint64_t{0}, std::uint64_t{2}}) {
    const RawFileSummary summary = scanRawFile(name, plot);
    if (!summary.readable || summary.runs.empty()) continue;
    // Every complete point needs at least one byte of the input.
    if (summary.completePoints > size) __builtin_trap();
    const std::size_t last = summary.header.variables.size() - 1;
    for (const bool resample : {false, true}) {
      const RawRun& run = summary.runs.back();
      RawExportRequest request;
      request.left = last;
      request.right = last > 1 ? 1 : last;
      request.firstPoint = run.firstPoint;
      request.points = run.points;
      // Resampled only onto a short grid: a lying time stamp may span years.
      request.resample = resample && run.backwardPoint == noRawPoint &&
                         (run.endTime - run.startTime) * 1000.0 <= 1e4 &&
                         resampleRefusal(1000.0, run.startTime, run.endTime).empty();
      request.rate = 1000.0;
      std::string error;
      written = 0;
      writeRawExport(name, summary, request, countBytes, error);
    }
  }
  return 0;
}
