// The system interface in WebAssembly (emscripten), run by node on the real file system or
// by the page on the files it mounts. The file calls are POSIX; there are no signals, no
// processor faults and no other thread that could stop the run, so holding the stops costs
// nothing and a write never has a stop to let in while it waits.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>

#include "platform/Platform.h"

const bool systemHasTextMode = false;
const bool systemSeparatesAtBackslash = false;

namespace {

// Standard output was closed when the process started (setUpProcess).
bool outputWasClosed = false;

// A ready output that still takes nothing is tried again after this pause, doubled each time
// up to the longest.
constexpr int firstPauseMilliseconds = 1;
constexpr int longestPauseMilliseconds = 64;

// Waits until the descriptor can take bytes, pausing first when it was already called ready
// and still took nothing.
void awaitOutput(int descriptor, int& pauseMilliseconds) {
  if (pauseMilliseconds > 0) ::poll(nullptr, 0, pauseMilliseconds);
  pollfd ready{descriptor, POLLOUT, 0};
  ::poll(&ready, 1, -1);
  pauseMilliseconds = pauseMilliseconds == 0
                          ? firstPauseMilliseconds
                          : std::min(pauseMilliseconds * 2, longestPauseMilliseconds);
}

// Writes all the bytes; a write that takes no byte and names no error has failed.
bool writeStandardStream(int descriptor, ByteView bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  int pauseMilliseconds = 0;
  while (left > 0) {
    const ssize_t written = ::write(descriptor, data, left);
    if (written > 0) {
      data += written;
      left -= static_cast<std::size_t>(written);
      pauseMilliseconds = 0;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      awaitOutput(descriptor, pauseMilliseconds);
    } else if (written == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace

InputFile openInputFile(const ByteString& name) {
  InputFile input;
  const int descriptor = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return input;
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)) {
    ::close(descriptor);
    return input;
  }
  const off_t end = ::lseek(descriptor, 0, SEEK_END);
  if (end < 0 || ::lseek(descriptor, 0, SEEK_SET) != 0) {
    ::close(descriptor);
    input.outcome = InputOpenOutcome::notSeekable;
    return input;
  }
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
  input.outcome = InputOpenOutcome::opened;
  input.file = descriptor;
  input.size = static_cast<std::uint64_t>(end);
  input.identity = {static_cast<std::uint64_t>(status.st_dev),
                    static_cast<std::uint64_t>(status.st_ino)};
  return input;
}

SystemFile openOutputFile(const ByteString& name) {
  const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  return descriptor < 0 ? noSystemFile : descriptor;
}

ReadResult readFile(SystemFile file, unsigned char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(static_cast<int>(file), buffer, capacity);
    if (got >= 0) return {static_cast<std::size_t>(got), false};
    if (errno != EINTR) return {0, true};
  }
}

WriteResult writeFile(SystemFile file, const unsigned char* data, std::size_t length) {
  const int descriptor = static_cast<int>(file);
  int pauseMilliseconds = 0;
  for (;;) {
    const ssize_t written = ::write(descriptor, data, length);
    if (written > 0) return {static_cast<std::size_t>(written), false};
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      awaitOutput(descriptor, pauseMilliseconds);
      continue;
    }
    return {0, true};
  }
}

bool closeFile(SystemFile file) {
  return ::close(static_cast<int>(file)) == 0 || errno == EINTR;
}

bool writeStandardOutput(ByteView bytes) {
  return writeStandardStream(STDOUT_FILENO, bytes);
}

bool writeStandardError(ByteView bytes) {
  return writeStandardStream(STDERR_FILENO, bytes);
}

// No stop ever comes: nothing to install, hold or cut short.
void installStopHandler(StopHandler) {}
void holdStops() {}
void releaseStops() {}
void holdStopsForEnding(int, ByteView) {}

void prepareForWriting(void*, std::size_t) {
  // The module's memory is committed as it grows.
}

bool standardOutputWasClosed() {
  return outputWasClosed;
}

void setUpProcess() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
      outputWasClosed = outputWasClosed || descriptor == STDOUT_FILENO;
      ::open("/dev/null", O_RDWR);
    }
  }
  // WebAssembly's arithmetic always rounds to nearest and never traps; there is no extended
  // format to set (the rate's rounding is done in software there).
  std::fesetround(FE_TONEAREST);
}

void exitProcess(int status) {
  ::_exit(status);
}
