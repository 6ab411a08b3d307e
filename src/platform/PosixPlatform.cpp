// The system interface on Linux and other POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfenv>

#if defined(__x86_64__) || defined(__i386__)
#include <fpu_control.h>
#endif

#include "base/RuntimeError.h"
#include "platform/Platform.h"

const bool systemHasTextMode = false;

namespace {

struct SignalStop {
  int signalNumber;
  int runtimeError;
};

// The order in which the handler is installed.
constexpr SignalStop signalStops[] = {
    {SIGABRT, abnormalTerminationSignal}, {SIGFPE, floatingPointErrorSignal},
    {SIGILL, illegalInstructionSignal},   {SIGSEGV, segmentationViolationSignal},
    {SIGTERM, terminationRequestSignal},  {SIGINT, interruptedSignal},
};

StopHandler stopHandler = nullptr;

// Set while writeFile waits for the output to take bytes, the only moment at which a stop
// may come in while stops are held: the handler then leaves the stop to writeFile.
volatile sig_atomic_t waitingForOutput = 0;
volatile sig_atomic_t deferredSignal = 0;
// Set by holdStopsForEnding. From then on a stop that comes in during a wait for the output
// only ends the exit sequence's write-out, which has till endingDeadline in any case.
volatile sig_atomic_t ending = 0;
volatile sig_atomic_t stopWhileEnding = 0;
timespec endingDeadline{};
constexpr long endingWriteOutNanoseconds = 500'000'000;
// A ready output that still takes nothing is tried again after this pause, doubled each time
// up to the longest.
constexpr int firstPauseMilliseconds = 1;
constexpr int longestPauseMilliseconds = 64;

// The signal mask the process started with. A wait lets the stops in by going back to it,
// so a stop the parent had blocked stays blocked then too.
sigset_t startMask;

// Holds are counted so that they nest; the signal mask is touched only at the outermost.
int holdDepth = 0;
sigset_t maskBeforeHold;

#ifndef __EMSCRIPTEN__
alignas(16) char alternateStack[64 * 1024];
#endif

sigset_t stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const SignalStop& stop : signalStops) sigaddset(&set, stop.signalNumber);
  return set;
}

int runtimeErrorOf(int signalNumber) {
  for (const SignalStop& stop : signalStops) {
    if (stop.signalNumber == signalNumber) return stop.runtimeError;
  }
  return abnormalTerminationSignal;
}

void onSignal(int signalNumber) {
  if (ending != 0) {
    stopWhileEnding = 1;
    return;
  }
  if (waitingForOutput != 0) {
    deferredSignal = signalNumber;
    return;
  }
  stopHandler(runtimeErrorOf(signalNumber));
}

int descriptorOf(SystemFile file) {
  return static_cast<int>(file);
}

bool writeWhole(int descriptor, ByteView bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(descriptor, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

timespec monotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

// What is left of the exit sequence's write-out time; zero when it is over.
timespec endingTimeLeft() {
  const timespec now = monotonicNow();
  long long left = (endingDeadline.tv_sec - now.tv_sec) * 1'000'000'000LL +
                   (endingDeadline.tv_nsec - now.tv_nsec);
  left = std::max(left, 0LL);
  return {static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
}

bool isZero(const timespec& span) {
  return span.tv_sec == 0 && span.tv_nsec == 0;
}

// After a wait with the stops let in: a stop that came in is started from here; while the
// process is ending, false when the write-out has to give up (a second stop, or no time).
bool afterWait() {
  waitingForOutput = 0;
  if (ending != 0) return stopWhileEnding == 0 && !isZero(endingTimeLeft());
  if (deferredSignal != 0) stopHandler(runtimeErrorOf(deferredSignal));
  return true;
}

// Waits with the stops let in, on the descriptor (or just for the time when it is -1), for
// at most `limit` (nullptr: no limit; while ending, never past the deadline).
bool waitWithStopsLetIn(int descriptor, const timespec* limit) {
  pollfd poll{descriptor, POLLOUT, 0};
  timespec bound{};
  if (ending != 0) {
    bound = endingTimeLeft();
    if (limit != nullptr && (limit->tv_sec < bound.tv_sec ||
                             (limit->tv_sec == bound.tv_sec && limit->tv_nsec < bound.tv_nsec))) {
      bound = *limit;
    }
    limit = &bound;
  }
  waitingForOutput = 1;
#ifdef __EMSCRIPTEN__
  // No signal ever arrives in a WebAssembly process, so there is none to let in.
  const int milliseconds =
      limit == nullptr ? -1 : static_cast<int>(limit->tv_sec * 1000 + limit->tv_nsec / 1'000'000);
  ::poll(descriptor < 0 ? nullptr : &poll, descriptor < 0 ? 0 : 1, milliseconds);
#else
  ::ppoll(descriptor < 0 ? nullptr : &poll, descriptor < 0 ? 0 : 1, limit, &startMask);
#endif
  return afterWait();
}

// ppoll delivers a pending stop only when it has to wait; an output that is always called
// ready keeps it from ever waiting. Letting the stops in for a moment delivers it.
bool takePendingStop() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  bool any = false;
  for (const SignalStop& stop : signalStops) {
    any = any || (sigismember(&pending, stop.signalNumber) == 1 &&
                  sigismember(&startMask, stop.signalNumber) != 1);
  }
  if (!any) return true;
  waitingForOutput = 1;
  sigset_t held;
  sigprocmask(SIG_SETMASK, &startMask, &held);
  sigprocmask(SIG_SETMASK, &held, nullptr);
  return afterWait();
}

// The output took nothing: waits until it can take bytes, and when it was already called
// ready and still took nothing, pauses first. False when the write has to give up, which
// happens only while the process is ending.
bool awaitOutput(int descriptor, int& pauseMilliseconds) {
  if (!takePendingStop()) return false;
  if (pauseMilliseconds > 0) {
    const timespec pause{0, pauseMilliseconds * 1'000'000L};
    if (!waitWithStopsLetIn(-1, &pause)) return false;
  }
  if (!waitWithStopsLetIn(descriptor, nullptr)) return false;
  pauseMilliseconds = pauseMilliseconds == 0
                          ? firstPauseMilliseconds
                          : std::min(pauseMilliseconds * 2, longestPauseMilliseconds);
  return true;
}

}  // namespace

ByteString systemFileName(ByteView name) {
  return ByteString(name.substr(0, name.find('\0')));
}

InputFile openInputFile(const ByteString& name) {
  InputFile input;
  // Without O_NONBLOCK the open of a FIFO would wait for a writer; its end-seek then fails.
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
  if (descriptor < 0) return noSystemFile;
  // Writes never block, so that a stop can come in while the output takes no bytes (a FIFO
  // whose reader has paused); writeFile waits for it instead, with stops let in.
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags >= 0) ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
  return descriptor;
}

bool identifyFile(const ByteString& name, FileIdentity& identity) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return false;
  identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
  return true;
}

ReadResult readFile(SystemFile file, unsigned char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = ::read(descriptorOf(file), buffer, capacity);
    if (got >= 0) return {static_cast<std::size_t>(got), false};
    if (errno != EINTR) return {0, true};
  }
}

WriteResult writeFile(SystemFile file, const unsigned char* data, std::size_t length) {
  const int descriptor = descriptorOf(file);
  // Zero until a wait has called the output ready and it still took nothing.
  int pauseMilliseconds = 0;
  for (;;) {
    const ssize_t written = ::write(descriptor, data, length);
    if (written > 0) return {static_cast<std::size_t>(written), false};
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // A slow or paused reader is waited for as long as it takes, except by the exit
      // sequence, which gives up and leaves what was written.
      if (!awaitOutput(descriptor, pauseMilliseconds)) return {0, true};
      continue;
    }
    return {0, true};
  }
}

bool closeFile(SystemFile file) {
  // After EINTR the descriptor is closed on Linux; retrying could close another file.
  return ::close(descriptorOf(file)) == 0 || errno == EINTR;
}

bool writeStandardOutput(ByteView bytes) {
  return writeWhole(STDOUT_FILENO, bytes);
}

bool writeStandardError(ByteView bytes) {
  return writeWhole(STDERR_FILENO, bytes);
}

void installStopHandler(StopHandler handler) {
  stopHandler = handler;
  sigprocmask(SIG_BLOCK, nullptr, &startMask);
#ifdef __EMSCRIPTEN__  // WebAssembly has neither processor faults nor a stack to switch to
  const bool alternate = false;
#else
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  const bool alternate = sigaltstack(&stack, nullptr) == 0;
#endif

  struct sigaction action {};
  action.sa_handler = onSignal;
  action.sa_mask = stopSignalSet();
  // Without the alternate stack every stop still works, except after a stack overflow.
  action.sa_flags = alternate ? SA_ONSTACK : 0;
  // sigaction refuses only a signal number the system does not have; such a stop cannot
  // come, so a refusal leaves nothing to do.
  for (const SignalStop& stop : signalStops) sigaction(stop.signalNumber, &action, nullptr);

  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

void holdStops() {
  sigset_t previous;
  const sigset_t set = stopSignalSet();
  sigprocmask(SIG_BLOCK, &set, &previous);
  if (holdDepth++ == 0) maskBeforeHold = previous;
}

void releaseStops() {
  if (--holdDepth == 0) sigprocmask(SIG_SETMASK, &maskBeforeHold, nullptr);
}

void holdStopsForEnding() {
  const sigset_t set = stopSignalSet();
  sigprocmask(SIG_BLOCK, &set, nullptr);
  if (ending != 0) return;
  endingDeadline = monotonicNow();
  endingDeadline.tv_nsec += endingWriteOutNanoseconds;
  if (endingDeadline.tv_nsec >= 1'000'000'000) {
    endingDeadline.tv_nsec -= 1'000'000'000;
    ++endingDeadline.tv_sec;
  }
  ending = 1;
}

void prepareForWriting(void* start, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  static const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(start) & ~(pageSize - 1);
  const auto end = reinterpret_cast<std::uintptr_t>(start) + size;
  // Only a hint: a system without it faults the pages in as they are written.
  ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)start;
  (void)size;
#endif
}

void setUpProcess() {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) ::open("/dev/null", O_RDWR);
  }
  std::fesetround(FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
  fpu_control_t control;
  _FPU_GETCW(control);
  control = (control & ~_FPU_EXTENDED) | _FPU_EXTENDED | _FPU_MASK_IM | _FPU_MASK_DM |
            _FPU_MASK_ZM | _FPU_MASK_OM | _FPU_MASK_UM | _FPU_MASK_PM;
  _FPU_SETCW(control);
#endif
}

void exitProcess(int status) {
  ::_exit(status);
}
