#include "check/FileNames.h"

#include <gtest/gtest.h>

namespace {

// The export made of a rawfile is written where the command runs, and the WAV file quorlen
// makes of it lands beside it, from any directory: never the hidden ".wav" that a path with a
// dot before the name would give.
TEST(FileNamesTest, TheExportOfARawfileGivesAWavBesideIt) {
  struct Case {
    const char* rawfile;
    const char* exported;
    const char* wav;
  };
  const Case cases[] = {
      {"run.raw", "run.txt", "run.wav"},
      {"../runs/run.raw", "run.txt", "run.wav"},
      {"./sims.v2/clip.raw", "clip.txt", "clip.wav"},
      {"runs/a.b.raw", "a.b.txt", "a.wav"},
      {"runs/noext", "noext.txt", "noext.wav"},
      {".hidden.raw", "export.hidden.txt", "export.wav"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textExportName(c.rawfile), c.exported) << c.rawfile;
    EXPECT_EQ(convertedName(textExportName(c.rawfile)), c.wav) << c.rawfile;
  }
}

TEST(FileNamesTest, ANewFileBesideAnExportKeepsItsExtension) {
  EXPECT_EQ(besideName("sig.txt", "-repaired"), "sig-repaired.txt");
  EXPECT_EQ(besideName("../a.b/sig", "-repaired"), "../a.b/sig-repaired");
  EXPECT_EQ(localName("../a.b/sig.txt"), "sig.txt");
}

}  // namespace
