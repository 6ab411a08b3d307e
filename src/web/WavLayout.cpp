// For the page: where the samples of a WAV file that the converter wrote begin, how many
// frames it holds and the rate a player plays them at, told from the file's first bytes by the module that wrote them, so that
// the page never reads the header's layout on its own. Built into the page's converter
// module only.
#include <emscripten/emscripten.h>

#include <cstdint>

#include "run/WavHeader.h"

namespace {

// The format record's rate: after "RIFF", its size, "WAVE", the head of "fmt ", the format
// tag and the channel count.
constexpr std::uint32_t formatRateOffset = chunkHeadSize + formTypeSize + chunkHeadSize + 2 + 2;

std::uint32_t littleEndian32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool holds(const unsigned char* bytes, const char* text) {
  for (int i = 0; i < 4; ++i) {
    if (bytes[i] != static_cast<unsigned char>(text[i])) return false;
  }
  return true;
}

}  // namespace

// The first `length` bytes of a WAV file (at least the header); *dataOffset, *frames and
// *playedRate (the format's integer rate) set, and 1 returned, when they hold the header
// that the converter writes, else 0.
extern "C" EMSCRIPTEN_KEEPALIVE int quorlenWavLayout(const unsigned char* bytes,
                                                     std::uint32_t length,
                                                     std::uint32_t* dataOffset,
                                                     std::uint32_t* frames,
                                                     std::uint32_t* playedRate) {
  *dataOffset = 0;
  *frames = 0;
  *playedRate = 0;
  if (length < headerSizeWithoutInfo || !holds(bytes, "RIFF") || !holds(bytes + 8, "WAVE")) {
    return 0;
  }
  const std::uint32_t infoHead = infoTextOffset - chunkHeadSize;
  if (!holds(bytes + infoHead, "inf1")) return 0;
  const std::uint64_t dataHead =
      std::uint64_t{infoTextOffset} + littleEndian32(bytes + infoHead + 4);
  if (dataHead + chunkHeadSize > length || !holds(bytes + dataHead, "data")) return 0;
  *dataOffset = static_cast<std::uint32_t>(dataHead + chunkHeadSize);
  *frames = littleEndian32(bytes + dataHead + 4) / bytesPerFrame;
  *playedRate = littleEndian32(bytes + formatRateOffset);
  return 1;
}
