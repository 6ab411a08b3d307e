// The bytes of the output file that precede the samples: a RIFF WAVE header in the
// extensible format for two channels of 32-bit IEEE floats, with a private "inf1" chunk.
#pragma once

#include <cstdint>
#include <limits>

#include "base/ByteString.h"

using WavHeader = ByteString;

// Bytes a sample frame: the 32-bit floats of the left and the right channel.
inline constexpr std::uint32_t bytesPerFrame = 8;

// Every chunk opens with a head of a 4-byte identifier and a 4-byte size of the body that
// follows; the body of the RIFF chunk opens with the 4-byte form type "WAVE".
inline constexpr std::uint32_t chunkHeadSize = 8;
inline constexpr std::uint32_t formTypeSize = 4;
inline constexpr std::uint32_t fmtBodySize = 40;  // the extensible format record
inline constexpr std::uint32_t factBodySize = 4;  // the frame count

// The info text follows the RIFF head, the form type, the "fmt " and "fact" chunks and the
// head of "inf1"; only the head of "data" comes after it.
inline constexpr std::uint32_t infoTextOffset = chunkHeadSize + formTypeSize + chunkHeadSize +
                                                fmtBodySize + chunkHeadSize + factBodySize +
                                                chunkHeadSize;
static_assert(infoTextOffset == 80);
inline constexpr std::uint32_t headerSizeWithoutInfo = infoTextOffset + chunkHeadSize;
static_assert(headerSizeWithoutInfo == 88);

// The RIFF size field counts every byte of the file after the RIFF chunk's head.
inline constexpr std::uint64_t largestRiffSize = 0xFFFFFFFF;

// The most frames that any header can describe with its 32-bit sizes (an empty info text
// would leave the most room).
inline constexpr std::uint64_t mostFramesDescribed =
    (largestRiffSize - (headerSizeWithoutInfo - chunkHeadSize)) / bytesPerFrame;

// What a 32-bit rate field holds for a rate it cannot hold (an infinite, NaN or too large
// one): -2,147,483,648.
inline constexpr std::int32_t outOfRangeField = std::numeric_limits<std::int32_t>::min();

// The rates, in whole hertz, that both the sample-rate and the byte-rate field hold: from
// 1 Hz up to the rate whose byte rate is the largest 32-bit integer.
inline constexpr std::int32_t lowestRateField = 1;
inline constexpr std::int32_t highestRateField =
    std::numeric_limits<std::int32_t>::max() / static_cast<std::int32_t>(bytesPerFrame);
static_assert(highestRateField == 268435455);

// "sr=R rf=F ut=U" with the short number texts of the rate, the frequency and the start
// time, leading blanks removed.
ByteString wavInfoText(float sampleRate, float frequency, double startTime);

// The info text padded with zero bytes to a multiple of 4.
std::uint32_t paddedInfoLength(std::size_t infoLength);

// The whole header, 88 + padded info length bytes, sized for `recordCount` frames.
WavHeader buildWavHeader(float sampleRate, float frequency, double startTime,
                         std::int32_t recordCount);

// True when the file made of `header` and `recordCount` frames can be described by the
// 32-bit RIFF size field.
bool wavSizeFits(const WavHeader& header, std::uint64_t recordCount);

// The sample-rate field: the rate rounded to the nearest integer, ties to even.
std::int32_t sampleRateField(float sampleRate);
// The byte-rate field: floor(rate + 0.5) times the bytes of a frame.
std::int32_t byteRateField(float sampleRate);
