// What the end-to-end tests share: the expected stop messages, headers and sample bytes, the
// worked example's input, a read-back through libsndfile, and a fixture that runs the binary
// in a fresh directory.
#pragma once

#include <gtest/gtest.h>
#if QUORLEN_HAVE_SNDFILE
#include <sndfile.h>
#endif

#include <bit>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "e2e/RunBinary.h"
#include "support/SameBits.h"
#include "support/TempDirectory.h"

inline const std::string lineStop27File =
    "\nAborting due to runtime error 2 (file not found) at line 27 of quorlen()\n\n";
inline const std::string lineStop27Illegal =
    "\nAborting due to runtime error 1 (illegal function call) at line 27 of quorlen()\n\n";
inline const std::string lineStop41File =
    "\nAborting due to runtime error 2 (file not found) at line 41 of quorlen()\n\n";
inline const std::string lineStop41Illegal =
    "\nAborting due to runtime error 1 (illegal function call) at line 41 of quorlen()\n\n";
inline const std::string lineStop43Io =
    "\nAborting due to runtime error 3 (file I/O error) at line 43 of quorlen()\n\n";

// The bytes of rows of hex pairs such as "52 49 46 46".
inline std::string bytesFromHex(std::initializer_list<const char*> rows) {
  std::string bytes;
  for (const char* row : rows) {
    for (const char* p = row; *p != '\0'; ++p) {
      if (*p == ' ') continue;
      bytes += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
      ++p;
    }
  }
  return bytes;
}

// Expected headers, written out byte by byte. The first 60 bytes differ only in the RIFF
// size (offset 4) and the two rate fields (24 and 28); then come the frame count (68), the
// info text's padded length (76), the info text and the data size.

// 44100 records at 44100 Hz, frequency 1000: "sr=44100 rf=1000 ut=0" and 3 zero bytes.
inline const std::string workedExampleHeader = bytesFromHex({
    "52 49 46 46 88 62 05 00 57 41 56 45 66 6D 74 20",
    "28 00 00 00 FE FF 02 00 44 AC 00 00 20 62 05 00",
    "08 00 20 00 16 00 20 00 00 00 00 00 03 00 00 00",
    "00 00 10 00 80 00 00 AA 00 38 9B 71 66 61 63 74",
    "04 00 00 00 44 AC 00 00 69 6E 66 31 18 00 00 00",
    "73 72 3D 34 34 31 30 30 20 72 66 3D 31 30 30 30",
    "20 75 74 3D 30 00 00 00 64 61 74 61 20 62 05 00",
});

// The same without a frequency: "sr=44100 rf=0 ut=0" and 2 zero bytes.
inline const std::string workedExampleHeaderWithoutFrequency = bytesFromHex({
    "52 49 46 46 84 62 05 00 57 41 56 45 66 6D 74 20",
    "28 00 00 00 FE FF 02 00 44 AC 00 00 20 62 05 00",
    "08 00 20 00 16 00 20 00 00 00 00 00 03 00 00 00",
    "00 00 10 00 80 00 00 AA 00 38 9B 71 66 61 63 74",
    "04 00 00 00 44 AC 00 00 69 6E 66 31 14 00 00 00",
    "73 72 3D 34 34 31 30 30 20 72 66 3D 30 20 75 74",
    "3D 30 00 00 64 61 74 61 20 62 05 00",
});

// No records, frequency 1000: the rate -inf puts -2^31 into both rate fields;
// "sr=-inf rf=1000 ut=0" needs no padding.
inline const std::string noRecordsHeader = bytesFromHex({
    "52 49 46 46 64 00 00 00 57 41 56 45 66 6D 74 20",
    "28 00 00 00 FE FF 02 00 00 00 00 80 00 00 00 80",
    "08 00 20 00 16 00 20 00 00 00 00 00 03 00 00 00",
    "00 00 10 00 80 00 00 AA 00 38 9B 71 66 61 63 74",
    "04 00 00 00 00 00 00 00 69 6E 66 31 14 00 00 00",
    "73 72 3D 2D 69 6E 66 20 72 66 3D 31 30 30 30 20",
    "75 74 3D 30 64 61 74 61 00 00 00 00",
});

// Two records at times 0 and 1, no frequency: "sr=1 rf=0 ut=0" and 2 zero bytes.
inline const std::string twoRecordsHeader = bytesFromHex({
    "52 49 46 46 70 00 00 00 57 41 56 45 66 6D 74 20",
    "28 00 00 00 FE FF 02 00 01 00 00 00 08 00 00 00",
    "08 00 20 00 16 00 20 00 00 00 00 00 03 00 00 00",
    "00 00 10 00 80 00 00 AA 00 38 9B 71 66 61 63 74",
    "04 00 00 00 02 00 00 00 69 6E 66 31 10 00 00 00",
    "73 72 3D 31 20 72 66 3D 30 20 75 74 3D 30 00 00",
    "64 61 74 61 10 00 00 00",
});

struct Frame {
  float left;
  float right;
};

inline std::string sampleBytesOf(const std::vector<Frame>& frames) {
  std::string bytes;
  for (const Frame& frame : frames) {
    for (const float value : {frame.left, frame.right}) {
      const auto bits = std::bit_cast<std::uint32_t>(value);
      for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(bits >> shift);
    }
  }
  return bytes;
}

// The input of the worked example: 44100 records at k/44100 s, written to read back exactly.
inline std::string workedExampleInput(std::vector<Frame>& frames) {
  std::string text;
  char line[96];
  for (int k = 0; k < 44100; ++k) {
    const Frame frame{static_cast<float>(0.8 * std::sin(k * 0.0627)),
                      static_cast<float>(-0.5 * std::cos(k * 0.0941))};
    frames.push_back(frame);
    std::snprintf(line, sizeof line, "%.17g\t%.9g\t%.9g\n", k / 44100.0, frame.left, frame.right);
    text += line;
  }
  return text;
}

// Reads the file back with libsndfile and checks format, frame count and every sample bit.
inline void expectReadableWav(const std::string& path, const std::vector<Frame>& frames) {
#if !QUORLEN_HAVE_SNDFILE
  // Built without libsndfile (a cross build): the byte comparisons stand alone.
  (void)path;
  (void)frames;
#else
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.channels, 2);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_WAVEX);
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
  EXPECT_EQ(info.frames, static_cast<sf_count_t>(frames.size()));
  std::vector<float> read(frames.size() * 2 + 2);
  EXPECT_EQ(sf_readf_float(file, read.data(), static_cast<sf_count_t>(frames.size() + 1)),
            static_cast<sf_count_t>(frames.size()));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ASSERT_TRUE(sameBits(read[2 * i], frames[i].left)) << "left of frame " << i;
    ASSERT_TRUE(sameBits(read[2 * i + 1], frames[i].right)) << "right of frame " << i;
  }
  sf_close(file);
#endif
}

class EndToEndTest : public ::testing::Test {
 protected:
  RunResult run(const std::vector<std::string>& arguments, RunOptions options = {}) {
    options.directory = directory.path().string();
    return runQuorlen(arguments, options);
  }
  bool exists(const std::string& name) const {
    return std::filesystem::exists(directory.file(name));
  }
  std::string output(const std::string& name) const { return readWholeFile(directory.file(name)); }

  TempDirectory directory;
};
