/*
 * Builds the header bytes front to back in one byte string: the RIFF head, "fmt ", "fact", "inf1"
 * and the head of "data". The info text is made and padded first, since its length enters both the
 * header size and the RIFF size field. Both rate fields pass through one range check, which turns
 * a rate they cannot hold into outOfRangeField. wavSizeFits needs the finished header, because the
 * padded info text makes its length vary.
 */
#include "run/WavHeader.h"

#include <cmath>
#include <limits>

#include "base/LittleEndian.h"
#include "report/NumberToText.h"

namespace {

constexpr std::uint16_t extensibleFormatTag = 0xFFFE;
constexpr std::uint16_t channelCount = 2;
constexpr std::uint16_t blockAlign = bytesPerFrame;
constexpr std::uint16_t bitsPerSample = 32;
constexpr std::uint16_t extensionSize = 22;
constexpr std::uint32_t channelMask = 0;  // no speaker positions
// KSDATAFORMAT_SUBTYPE_IEEE_FLOAT, 00000003-0000-0010-8000-00AA00389B71, as stored.
constexpr unsigned char ieeeFloatSubFormat[16] = {0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The size of the RIFF chunk's body for a file of `fileSize` bytes.
constexpr std::uint64_t riffSizeFor(std::uint64_t fileSize) {
  return fileSize - chunkHeadSize;
}

// The negated test also catches NaN, for which both comparisons are false. Converting such a
// value, or one out of range, to an integer would be undefined behaviour.
std::int32_t fieldOrOutOfRange(double value) {
  if (!(value >= -2147483648.0 && value <= 2147483647.0)) return outOfRangeField;
  return static_cast<std::int32_t>(value);
}

// A text of blanks alone adds nothing.
void appendWithoutLeadingBlanks(ByteString& out, const ByteString& text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start != ByteString::npos) out.append(text, start);
}

// Taking an array of 5 makes the compiler insist on a four-character literal; its closing zero is
// left out.
void appendId(ByteString& out, const char (&id)[5]) {
  out.append(id, 4);
}

}  // namespace

std::int32_t sampleRateField(float sampleRate) {
  // nearbyint rounds to nearest, ties to even, in the default rounding mode.
  return fieldOrOutOfRange(std::nearbyint(static_cast<double>(sampleRate)));
}

std::int32_t byteRateField(float sampleRate) {
  // Exact: a float plus 0.5 is exact in double wherever the result can fit the field.
  const double rounded = std::floor(static_cast<double>(sampleRate) + 0.5);
  // The two fields can part at a tie: 44100.5 Hz gives floor(44101.0) * 8 = 352808 here, while
  // sampleRateField rounds to the even 44100.
  return fieldOrOutOfRange(rounded * bytesPerFrame);
}

ByteString wavInfoText(float sampleRate, float frequency, double startTime) {
  ByteString text = "sr=";
  appendWithoutLeadingBlanks(text, shortForm(sampleRate));
  text += " rf=";
  appendWithoutLeadingBlanks(text, shortForm(frequency));
  text += " ut=";
  appendWithoutLeadingBlanks(text, shortForm(startTime));
  return text;
}

std::uint32_t paddedInfoLength(std::size_t infoLength) {
  // Rounds up and leaves multiples of 4 alone: 29 and 32 both give 32.
  return static_cast<std::uint32_t>((infoLength + 3) / 4 * 4);
}

bool wavSizeFits(const WavHeader& header, std::uint64_t recordCount) {
  return riffSizeFor(header.size() + std::uint64_t{bytesPerFrame} * recordCount) <= largestRiffSize;
}

WavHeader buildWavHeader(float sampleRate, float frequency, double startTime,
                         std::int32_t recordCount) {
  ByteString info = wavInfoText(sampleRate, frequency, startTime);
  const std::uint32_t padded = paddedInfoLength(info.size());
  info.resize(padded, '\0');
  const auto frames = static_cast<std::uint32_t>(recordCount);
  const std::uint32_t dataSize = bytesPerFrame * frames;
  const std::uint32_t headerSize = headerSizeWithoutInfo + padded;

  WavHeader header;
  header.reserve(headerSize);
  appendId(header, "RIFF");
  // Sizes that do not fit wrap around; the run checks wavSizeFits before it writes.
  appendLittle32(header,
                 static_cast<std::uint32_t>(riffSizeFor(std::uint64_t{headerSize} + dataSize)));
  appendId(header, "WAVE");

  appendId(header, "fmt ");
  appendLittle32(header, fmtBodySize);
  appendLittle16(header, extensibleFormatTag);
  appendLittle16(header, channelCount);
  appendLittle32(header, static_cast<std::uint32_t>(sampleRateField(sampleRate)));
  appendLittle32(header, static_cast<std::uint32_t>(byteRateField(sampleRate)));
  appendLittle16(header, blockAlign);
  appendLittle16(header, bitsPerSample);
  appendLittle16(header, extensionSize);
  appendLittle16(header, bitsPerSample);  // valid bits per sample
  appendLittle32(header, channelMask);
  header.append(reinterpret_cast<const char*>(ieeeFloatSubFormat), sizeof ieeeFloatSubFormat);

  appendId(header, "fact");
  appendLittle32(header, factBodySize);
  appendLittle32(header, frames);

  appendId(header, "inf1");
  // The size counts the padding too, so that a reader adding it to the start of the text lands on
  // the "data" head, as quorlenWavLayout does.
  appendLittle32(header, padded);
  header += info;

  appendId(header, "data");
  appendLittle32(header, dataSize);
  return header;
}
