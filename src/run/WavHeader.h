// The bytes of the output file that precede the samples: a RIFF WAVE header in the
// extensible format for two channels of 32-bit IEEE floats, with a private "inf1" chunk.
#pragma once

#include <cstdint>

#include "base/ByteString.h"

using WavHeader = ByteString;

// The bytes ahead of the info text, and the "data" chunk head after it.
inline constexpr std::uint32_t headerBytesBeforeInfo = 80;
inline constexpr std::uint32_t dataChunkHeadSize = 8;

// "sr=R rf=F ut=U" with the short number texts of the rate, the frequency and the start
// time, leading blanks removed.
ByteString wavInfoText(float sampleRate, float frequency, double startTime);

// The info text padded with zero bytes to a multiple of 4.
std::uint32_t paddedInfoLength(std::size_t infoLength);

// The whole header, 88 + padded info length bytes, sized for `recordCount` frames of 8 bytes.
WavHeader buildWavHeader(float sampleRate, float frequency, double startTime,
                         std::int32_t recordCount);

// True when a file of `recordCount` frames after a header with `paddedInfo` bytes of info
// text can be described by the 32-bit RIFF size field.
bool wavSizeFits(std::uint64_t recordCount, std::uint32_t paddedInfo);

// The sample-rate field: the rate rounded to the nearest integer, ties to even.
std::int32_t sampleRateField(float sampleRate);
// The byte-rate field: floor(rate + 0.5) times 8.
std::int32_t byteRateField(float sampleRate);
