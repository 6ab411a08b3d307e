// The POSIX calls that the native build and the WebAssembly build make alike: file names,
// file identities and the closing of standard output.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
