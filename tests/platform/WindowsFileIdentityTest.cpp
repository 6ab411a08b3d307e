// Which file a handle is, when the system's identity calls fail one after another.
#include "platform/WindowsFileIdentity.h"

#include <gtest/gtest.h>

#include "support/TempDirectory.h"

namespace {

BOOL failingFileId(HANDLE, FILE_ID_INFO*) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL failingFileIndex(HANDLE, BY_HANDLE_FILE_INFORMATION*) {
  SetLastError(ERROR_INVALID_FUNCTION);
  return FALSE;
}

// Zero is this call's failure value, as it otherwise returns a length.
DWORD failingFinalPath(HANDLE, wchar_t*, DWORD) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return 0;
}

FileIdentity identityOfName(const std::string& name, const IdentityCalls& calls) {
  // Access 0 is enough to query a file's identity without reading it, and sharing everything keeps
  // this handle from blocking other opens.
  const HANDLE handle =
      CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  // An ASSERT cannot stand here, because it returns without a value and this function must return
  // an identity.
  EXPECT_NE(handle, INVALID_HANDLE_VALUE) << name;
  const FileIdentity identity = identityOfHandle(handle, calls);
  CloseHandle(handle);
  return identity;
}

TEST(WindowsFileIdentityTest, EachFallbackStillTellsFilesApartOrRefusesToGuess) {
  const TempDirectory directory;
  directory.write("a.txt", "1 2 3\n");
  directory.write("b.txt", "1 2 3\n");
  const std::string a = directory.file("a.txt");
  // Another name of the same file: other separators, another case, a dot folder.
  std::string aAgain = directory.file("./A.TXT");
  // Turns each separator into a forward slash, so the second name differs from the first in
  // separators, letter case and the dot folder, yet opens the same file.
  for (char& c : aAgain) {
    if (c == '\\') c = '/';
  }
  const std::string b = directory.file("b.txt");

  // One row for each depth of fallback: the calls to use, the source the identity must then come
  // from, and whether two files can still be told apart.
  struct FallbackCase {
    const char* what;
    IdentityCalls calls;
    bool idCanFail;  // the system's own 128-bit id may be missing where the volume has none
    IdentitySource source;
    bool twoFilesToldApart;
  };
  const IdentityCalls& real = systemIdentityCalls;
  // Each row makes one more call fail than the row before, so the source moves from 128-bit id to
  // file index to final path to unknown.
  const FallbackCase cases[] = {
      {"every call works", real, true, IdentitySource::fileId, true},
      {"no 128-bit id",
       {failingFileId, real.fileIndex, real.finalPath},
       false,
       IdentitySource::fileIndex,
       true},
      {"no file index either",
       {failingFileId, failingFileIndex, real.finalPath},
       false,
       IdentitySource::finalPath,
       true},
      {"nothing at all",
       {failingFileId, failingFileIndex, failingFinalPath},
       false,
       IdentitySource::unknown,
       false},
  };
  for (const FallbackCase& c : cases) {
    SCOPED_TRACE(c.what);
    const FileIdentity first = identityOfName(a, c.calls);
    const FileIdentity second = identityOfName(aAgain, c.calls);
    const FileIdentity other = identityOfName(b, c.calls);
    // Only the first row lets the source differ, and only by one step: a volume without 128-bit
    // ids may answer with the file index. The comparisons below hold either way.
    if (!(c.idCanFail && first.source == IdentitySource::fileIndex)) {
      EXPECT_EQ(first.source, c.source);
    }
    EXPECT_TRUE(mayBeOneFile(first, second));
    EXPECT_TRUE(mayBeOneFile(second, first));
    // With no identity at all, even a.txt and b.txt must count as possibly one file, so the last
    // row expects true here.
    EXPECT_EQ(mayBeOneFile(first, other), !c.twoFilesToldApart);
  }
}

}  // namespace
