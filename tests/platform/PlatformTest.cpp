#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TempDirectory.h"

namespace {

#if defined(__x86_64__) || defined(__i386__)
unsigned short x87ControlWord() {
  unsigned short control = 0;
  // Being volatile, the read is done again on each call; otherwise the compiler could reuse a
  // value from before the set-up.
  __asm__ volatile("fnstcw %0" : "=m"(control));
  return control;
}

// Windows starts processes with 53-bit x87 precision; the set-up must give 64 bits, round to
// nearest and every exception masked, whatever it found.
TEST(PlatformTest, SetUpGivesExtendedPrecisionRoundingToNearest) {
  // Clears the precision and rounding fields, then selects 53 bits: 0x037F becomes 0x027F. Where a
  // process already starts with 64 bits, a set-up that did nothing would pass without this.
  unsigned short doublePrecision =
      static_cast<unsigned short>((x87ControlWord() & ~0x0F00u) | 0x0200u);
  __asm__ volatile("fldcw %0" : : "m"(doublePrecision));
  setUpProcess();
  const unsigned short control = x87ControlWord();
  EXPECT_EQ(control & 0x0300u, 0x0300u) << std::hex << control;  // 64-bit significand
  EXPECT_EQ(control & 0x0C00u, 0u) << std::hex << control;       // to nearest
  EXPECT_EQ(control & 0x003Fu, 0x003Fu) << std::hex << control;  // all masked
}
#endif

TEST(PlatformTest, SystemNamesEndAtTheFirstZeroByte) {
  // The length of 15 takes in the zero byte and "rest"; a plain C string would end before them and
  // test nothing.
  const ByteString name = systemFileName(ByteView("dir/in.txt\0rest", 15));
  EXPECT_EQ(name, systemHasTextMode ? "dir\\in.txt" : "dir/in.txt");
}

TEST(PlatformTest, TwoNamesOfOneFileHaveOneIdentity) {
  const TempDirectory directory;
  const std::string path = directory.write("a.txt", "1 2 3\n");
  // Same content as a.txt, so only the file itself can make the two identities differ.
  directory.write("b.txt", "1 2 3\n");
  FileIdentity direct, roundabout, other;
  ASSERT_TRUE(identifyFile(path, direct));
  ASSERT_TRUE(identifyFile(systemFileName(directory.file("./a.txt")), roundabout));
  ASSERT_TRUE(identifyFile(directory.file("b.txt"), other));
  EXPECT_EQ(direct, roundabout);
  EXPECT_FALSE(direct == other);
  FileIdentity none;
  EXPECT_FALSE(identifyFile(directory.file("missing.txt"), none));
}

// Only identities of one kind can tell two files apart; anything else may be one file.
TEST(PlatformTest, IdentitiesTellFilesApartOnlyWhenTheyAreOfOneKind) {
  using enum IdentitySource;
  struct PairCase {
    FileIdentity a;
    FileIdentity b;
    bool mayBeOne;
  };
  const PairCase cases[] = {
      {{7, 42, 0, fileIndex}, {7, 42, 0, fileIndex}, true},
      {{7, 42, 0, fileIndex}, {7, 43, 0, fileIndex}, false},
      {{7, 42, 0, fileIndex}, {8, 42, 0, fileIndex}, false},
      {{7, 42, 1, fileId}, {7, 42, 2, fileId}, false},
      {{7, 42, 1, fileId}, {7, 42, 1, fileId}, true},
      {{0, 5, 6, finalPath}, {0, 5, 7, finalPath}, false},
      {{7, 42, 0, fileId}, {7, 42, 0, fileIndex}, true},
      {{7, 42, 0, fileIndex}, {0, 1, 2, finalPath}, true},
      {{0, 0, 0, unknown}, {0, 0, 0, unknown}, true},
      {{0, 0, 0, unknown}, {7, 42, 0, fileIndex}, true},
  };
  for (const PairCase& c : cases) {
    EXPECT_EQ(mayBeOneFile(c.a, c.b), c.mayBeOne) << c.a.index << " " << c.b.index;
    // Asked both ways round, since the answer must not depend on the order.
    EXPECT_EQ(mayBeOneFile(c.b, c.a), c.mayBeOne) << c.a.index << " " << c.b.index;
  }
}

}  // namespace

namespace {

// A temporary file takes bytes and gives them back after a rewind, and, where the folder
// can be chosen (TMPDIR), never shows in it: it has no name there while it is open, so no
// end of the process can leave it.
TEST(PlatformTest, ATemporaryFileGivesBackWhatItTookAndHasNoName) {
  const TempDirectory folder;
#ifndef _WIN32
  const char* const previous = std::getenv("TMPDIR");
  const std::string kept = previous == nullptr ? "" : previous;
  ::setenv("TMPDIR", folder.path().c_str(), 1);
  EXPECT_EQ(temporaryFolder(), folder.path().string());
#endif
  const SystemFile file = createTemporaryFile();
  ASSERT_NE(file, noSystemFile);
  const std::string bytes = "0 0.5 -0.5\n1e-3 0.25 -0.25\n";
  {
    const StopsHeld held;
    const WriteResult written =
        writeFile(file, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EXPECT_EQ(written.count, bytes.size());
  }
  ASSERT_TRUE(rewindFile(file));
  unsigned char back[64];
  const ReadResult read = readFile(file, back, sizeof back);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(back), read.count), bytes);
#ifndef _WIN32
  EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
#endif
  EXPECT_TRUE(closeFile(file));
#ifndef _WIN32
  if (previous == nullptr) {
    ::unsetenv("TMPDIR");
  } else {
    ::setenv("TMPDIR", kept.c_str(), 1);
  }
#endif
}

}  // namespace
