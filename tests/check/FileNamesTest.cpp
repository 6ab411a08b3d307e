#include "check/FileNames.h"

#include <gtest/gtest.h>

#include "platform/Platform.h"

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

// A backslash separates a path's parts where the system takes it so (Windows), and is a
// byte of the name elsewhere.
TEST(FileNamesTest, ABackslashSeparatesWhereTheSystemSaysSo) {
  struct Names {
    const char* local;
    const char* beside;    // with "-repaired"
    const char* exported;  // of the name as a rawfile's
  };
  struct Case {
    const char* name;
    Names windows;
    Names elsewhere;
  };
  const Case cases[] = {
      {R"(C:\runs.v2\sig.txt)",
       {"sig.txt", R"(C:\runs.v2\sig-repaired.txt)", "sig.txt"},
       {R"(C:\runs.v2\sig.txt)", R"(C:\runs.v2\sig-repaired.txt)", R"(C:\runs.v2\sig.txt)"}},
      {R"(C:\runs.v2\sig)",
       {"sig", R"(C:\runs.v2\sig-repaired)", "sig.txt"},
       {R"(C:\runs.v2\sig)", R"(C:\runs-repaired.v2\sig)", R"(C:\runs.txt)"}},
      {R"(..\a.b/c\d.raw)",
       {"d.raw", R"(..\a.b/c\d-repaired.raw)", "d.txt"},
       {R"(c\d.raw)", R"(..\a.b/c\d-repaired.raw)", R"(c\d.txt)"}},
      {R"(C:\runs\.raw)",
       {".raw", R"(C:\runs\.raw-repaired)", "export.raw.txt"},
       {R"(C:\runs\.raw)", R"(C:\runs\-repaired.raw)", R"(C:\runs\.txt)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Names& expected = systemSeparatesAtBackslash ? c.windows : c.elsewhere;
    EXPECT_EQ(localName(c.name), expected.local);
    EXPECT_EQ(besideName(c.name, "-repaired"), expected.beside);
    EXPECT_EQ(textExportName(c.name), expected.exported);
  }
}

TEST(FileNamesTest, ANewFileBesideAnExportKeepsItsExtension) {
  EXPECT_EQ(besideName("sig.txt", "-repaired"), "sig-repaired.txt");
  EXPECT_EQ(besideName("../a.b/sig", "-repaired"), "../a.b/sig-repaired");
  EXPECT_EQ(localName("../a.b/sig.txt"), "sig.txt");
}

}  // namespace
