// An input of more than 4 GiB: positions and sizes are 64-bit. Labelled "long", outside the
// default test run:  ctest --test-dir build/release -L long
#include <gtest/gtest.h>
#include <unistd.h>

#include "e2e/RunBinary.h"
#include "support/TempDirectory.h"

TEST(LargeInputTest, InputBeyondFourGibibytesIsReadToItsEnd) {
  const TempDirectory directory;
  // One record, then zero bytes in runs of 3 x 67 (each a record of three full-length
  // fields), then a last record: the file's size is above 2^32.
  constexpr std::int64_t zeroRecords = 24'100'000;
  const std::string head = "0 1 2\n";
  const std::string tail = "1 3 4\n";
  const std::string name = directory.write("large.txt", head);
  const std::int64_t zeroBytes = zeroRecords * 201;
  ASSERT_GT(static_cast<std::int64_t>(head.size()) + zeroBytes, std::int64_t{1} << 32);
  ASSERT_EQ(truncate(name.c_str(), static_cast<off_t>(head.size() + zeroBytes)), 0);
  FILE* file = std::fopen(name.c_str(), "ab");
  std::fputs(tail.c_str(), file);
  std::fclose(file);

  RunOptions options;
  options.directory = directory.path().string();
  const RunResult result = runQuorlen({"large.txt"}, options);
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.standardError, "");
  EXPECT_EQ(result.standardOutput,
            "large.txt, freq 0 Hz, 24100002 samples, sr 2.41e+07 Hz, starttime 0\r\n");
  EXPECT_EQ(std::filesystem::file_size(directory.file("large.wav")), 88 + 24u + 8u * 24'100'002u);
}
