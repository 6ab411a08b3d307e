// What the end-to-end tests share: the expected stop messages, sample bytes, the worked
// example's input, a read-back through libsndfile, and a fixture that runs the binary in a
// fresh directory.
#pragma once

#include <gtest/gtest.h>
#if QUORLEN_HAVE_SNDFILE
#include <sndfile.h>
#endif

#include <bit>
#include <cmath>
#include <cstdio>
#include <vector>

#include "base/BitCast.h"
#include "e2e/RunBinary.h"
#include "run/WavHeader.h"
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

struct Frame {
  float left;
  float right;
};

inline std::string sampleBytesOf(const std::vector<Frame>& frames) {
  std::string bytes;
  for (const Frame& frame : frames) {
    for (const float value : {frame.left, frame.right}) {
      const auto bits = bitCast<std::uint32_t>(value);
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
    ASSERT_EQ(bitCast<std::uint32_t>(read[2 * i]), bitCast<std::uint32_t>(frames[i].left)) << i;
    ASSERT_EQ(bitCast<std::uint32_t>(read[2 * i + 1]), bitCast<std::uint32_t>(frames[i].right))
        << i;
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
