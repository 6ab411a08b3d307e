/*
 * Checks the header built from a rate, a frequency, a start time and a record count, first as a
 * whole against known bytes and then field by field. The info text has a variable length P, padded
 * to a multiple of four, so the header takes 88 + P bytes and what follows the text moves with it.
 * Fields before the text are read at fixed offsets, and the data size is read from the last four
 * bytes. Further tests cover rounding of the two rate fields and the largest record count the
 * 32-bit sizes can hold.
 */
#include "run/WavHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

std::vector<unsigned char> bytesOf(const ByteString& text) {
  return {text.begin(), text.end()};
}

// Starts at the highest byte and shifts down to the lowest, so 40 1F 00 00 gives 0x1F40 = 8000.
// The caller must make sure that offset + 3 lies inside `bytes`.
std::uint32_t little32At(const ByteString& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) {
    // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and
    // would overwrite the higher bits.
    value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
  }
  return value;
}

TEST(WavHeaderTest, ThreeRecordsAtHalfSecondStepsGiveTheKnownBytes) {
  const std::vector<unsigned char> expected = {
      0x52, 0x49, 0x46, 0x46, 0x78, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6D, 0x74,
      0x20, 0x28, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x10, 0x00,
      0x00, 0x00, 0x08, 0x00, 0x20, 0x00, 0x16, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71,
      0x66, 0x61, 0x63, 0x74, 0x04, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x69, 0x6E, 0x66,
      0x31, 0x10, 0x00, 0x00, 0x00, 0x73, 0x72, 0x3D, 0x32, 0x20, 0x72, 0x66, 0x3D, 0x34, 0x34,
      0x30, 0x20, 0x75, 0x74, 0x3D, 0x30, 0x64, 0x61, 0x74, 0x61, 0x18, 0x00, 0x00, 0x00};
  // Compares the whole header, so it also catches changes in fields that the other tests do not
  // read.
  EXPECT_EQ(bytesOf(buildWavHeader(2.0f, 440.0f, 0.0, 3)), expected);
}

TEST(WavHeaderTest, InfoTextIsPaddedWithZeroBytesToAMultipleOfFour) {
  struct PaddingCase {
    float rate;
    float frequency;
    double start;
    ByteString paddedText;
  };
  // The explicit length 24 keeps the trailing zero bytes, which a string built from the bare
  // literal would lose.
  const PaddingCase cases[] = {
      {44100.0f, 440.0f, 1.5, ByteString("sr=44100 rf=440 ut=1.5\0\0", 24)},  // 22 bytes
      {4410.0f, 440.0f, 1.5, ByteString("sr=4410 rf=440 ut=1.5\0\0\0", 24)},  // 21 bytes
      {44100.0f, 440.0f, 1.25, ByteString("sr=44100 rf=440 ut=1.25\0", 24)},  // 23 bytes
      {44100.0f, 440.0f, 12.25, ByteString("sr=44100 rf=440 ut=12.25")},      // 24 bytes
      {2.0f, -440.0f, -0.5, ByteString("sr=2 rf=-440 ut=-0.5")},              // signs kept
  };
  for (const PaddingCase& c : cases) {
    const ByteString header = buildWavHeader(c.rate, c.frequency, c.start, 1);
    SCOPED_TRACE(c.paddedText);
    // Must be fatal, because the reads below rely on this length.
    ASSERT_EQ(header.size(), 88 + c.paddedText.size());
    EXPECT_EQ(little32At(header, 76), c.paddedText.size());
    EXPECT_EQ(header.substr(80, c.paddedText.size()), c.paddedText);
    EXPECT_EQ(header.substr(80 + c.paddedText.size(), 4), "data");
    // The size at offset 4 leaves out the first 8 bytes of the file: 88 + P of header plus 8 for
    // the one record, less 8.
    EXPECT_EQ(little32At(header, 4), 80 + c.paddedText.size() + 8);
  }
}

TEST(WavHeaderTest, RateFieldsRoundDifferently) {
  struct RateCase {
    float rate;
    std::int32_t sampleRate;
    std::int32_t byteRate;
  };
  // The lowest 32-bit integer is expected wherever the result does not fit or the rate is a NaN.
  constexpr std::int32_t outOfRange = std::numeric_limits<std::int32_t>::min();
  constexpr float inf = std::numeric_limits<float>::infinity();
  // Halves go to the even integer in the sample rate but upwards in the byte rate, which is then
  // multiplied by 8: 2.5 gives 2 and 3 * 8 = 24, while -2.5 gives -2 and -2 * 8 = -16. The byte
  // rate therefore leaves the range much earlier, from a rate of 2^28 on.
  const RateCase cases[] = {
      {2.5f, 2, 24},
      {3.5f, 4, 32},
      {-2.5f, -2, -16},
      {-3.5f, -4, -24},
      {44100.5f, 44100, 352808},
      {44101.5f, 44102, 352816},
      {300000000.0f, 300000000, outOfRange},
      {268435440.0f, 268435440, 2147483520},
      {2147483520.0f, 2147483520, outOfRange},  // the largest float below 2^31
      {2147483648.0f, outOfRange, outOfRange},
      {-2147483648.0f, outOfRange, outOfRange},
      {inf, outOfRange, outOfRange},
      {-inf, outOfRange, outOfRange},
      {std::numeric_limits<float>::quiet_NaN(), outOfRange, outOfRange},
  };
  for (const RateCase& c : cases) {
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(sampleRateField(c.rate), c.sampleRate);
    EXPECT_EQ(byteRateField(c.rate), c.byteRate);
    const ByteString header = buildWavHeader(c.rate, 0.0f, 0.0, 0);
    EXPECT_EQ(little32At(header, 24), static_cast<std::uint32_t>(c.sampleRate));
    EXPECT_EQ(little32At(header, 28), static_cast<std::uint32_t>(c.byteRate));
  }
}

TEST(WavHeaderTest, NoRecordsLeaveAnEmptyDataChunk) {
  // A count of zero with equal end times gives a rate of minus infinity, so the info text has to
  // be able to carry "-inf".
  const ByteString header =
      buildWavHeader(-std::numeric_limits<float>::infinity(), 1000.0f, 0.0, 0);
  EXPECT_EQ(header.substr(80, 20), ByteString("sr=-inf rf=1000 ut=0"));
  EXPECT_EQ(little32At(header, 4), 80u + 20u);
  EXPECT_EQ(little32At(header, 68), 0u);
  EXPECT_EQ(little32At(header, header.size() - 4), 0u);
}

TEST(WavHeaderTest, SizesGrowByEightBytesARecord) {
  const ByteString header = buildWavHeader(48000.0f, 440.0f, 0.0, 1000);
  const std::size_t padded = header.size() - 88;
  EXPECT_EQ(little32At(header, 4), 80 + padded + 8000);
  EXPECT_EQ(little32At(header, 68), 1000u);
  EXPECT_EQ(little32At(header, header.size() - 4), 8000u);
}

TEST(WavHeaderTest, SizeFieldsLimitTheRecordCount) {
  // 80 + P + 8n must stay at or below 2^32 - 1.
  const ByteString padded24 = buildWavHeader(44100.0f, 440.0f, 1.5, 0);  // P = 24
  ASSERT_EQ(padded24.size(), 88u + 24u);
  EXPECT_TRUE(wavSizeFits(padded24, 0));
  // 80 + 24 + 8 * 536870898 = 4294967288 still fits; one more record gives exactly 2^32.
  EXPECT_TRUE(wavSizeFits(padded24, 536870898));
  EXPECT_FALSE(wavSizeFits(padded24, 536870899));
  // Cut to 32 bits, this count would be 0 and would seem to fit.
  EXPECT_FALSE(wavSizeFits(padded24, std::uint64_t{1} << 40));
  const ByteString padded16 = buildWavHeader(2.0f, 440.0f, 0.0, 0);  // P = 16
  ASSERT_EQ(padded16.size(), 88u + 16u);
  EXPECT_TRUE(wavSizeFits(padded16, 536870899));
  EXPECT_FALSE(wavSizeFits(padded16, 536870900));
}

}  // namespace
