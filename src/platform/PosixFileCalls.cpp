// The POSIX calls that the native build and the WebAssembly build make alike: file names,
// file identities, temporary files and the closing of standard output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Platform.h"

ByteString systemFileName(ByteView name) {
  return ByteString(name.substr(0, name.find('\0')));
}

bool identifyFile(const ByteString& name, FileIdentity& identity) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return false;
  identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  return true;
}

bool closeStandardOutput() {
  return ::close(STDOUT_FILENO) == 0 || errno == EINTR;
}

bool standardOutputIsFile(const ByteString& name) {
  struct stat output {};
  struct stat named {};
  return ::fstat(STDOUT_FILENO, &output) == 0 && S_ISREG(output.st_mode) &&
         ::stat(name.c_str(), &named) == 0 && output.st_dev == named.st_dev &&
         output.st_ino == named.st_ino;
}

ByteString temporaryFolder() {
  for (const char* variable : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* const value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return "/tmp";
}

SystemFile createTemporaryFile() {
  const ByteString folder = temporaryFolder();
#ifdef O_TMPFILE
  // A file that never has a name; O_EXCL keeps it from ever being given one.
  const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (unnamed >= 0) return unnamed;
#endif
  // Where the file system has no such files: a new name, made exclusively with mode 0600,
  // and unlinked at once.
  ByteString name = folder + "/quorlen-check-XXXXXX";
  const int descriptor = ::mkstemp(name.data());
  if (descriptor < 0) return noSystemFile;
  ::unlink(name.c_str());
  ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
  return descriptor;
}

bool rewindFile(SystemFile file) {
  return ::lseek(static_cast<int>(file), 0, SEEK_SET) == 0;
}
