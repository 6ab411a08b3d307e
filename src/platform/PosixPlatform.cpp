// The system interface on Linux and other POSIX systems (WebAssembly has its own).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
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
const bool systemSeparatesAtBackslash = false;

namespace {

// Standard output was closed when the process started (setUpProcess).
bool outputWasClosed = false;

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
volatile sig_atomic_t stopsWhileEnding = 0;  // counted, so that a write can tell one of its own
timespec endingDeadline{};
constexpr long endingWriteOutNanoseconds = 500'000'000;
// A write of the ending to a standard stream that begins when the time is up still gets this
// long, so that a stream that takes bytes at once (a file, a terminal that is not stopped)
// still gets the message.
constexpr long endingGraceNanoseconds = 20'000'000;
// A write to a standard stream blocks (the streams are the caller's, and their blocking mode
// is shared with other processes, so it is left alone); while the process ends, a timer
// signal cuts such a write short this often, so that it can look at the time.
constexpr int writeTickSignal = SIGALRM;
constexpr long writeTickNanoseconds = 5'000'000;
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

alignas(16) char alternateStack[64 * 1024];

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
    stopsWhileEnding = stopsWhileEnding + 1;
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
  if (ending != 0) return stopsWhileEnding == 0 && !isZero(endingTimeLeft());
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
  ::ppoll(descriptor < 0 ? nullptr : &poll, descriptor < 0 ? 0 : 1, limit, &startMask);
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

timespec plusNanoseconds(timespec time, long nanoseconds) {
  time.tv_nsec += nanoseconds;
  time.tv_sec += time.tv_nsec / 1'000'000'000;
  time.tv_nsec %= 1'000'000'000;
  return time;
}

bool isBefore(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

void onWriteTick(int) {}

// Sends writeTickSignal every tick from now on (or no more, with 0), and lets it cut
// blocking calls short: its handler does nothing, and interrupted calls are not restarted.
void setWriteTicks(long nanoseconds) {
  if (nanoseconds != 0) {
    struct sigaction action {};
    action.sa_handler = onWriteTick;
    sigaction(writeTickSignal, &action, nullptr);
  }
  const timeval tick{0, static_cast<suseconds_t>(nanoseconds / 1000)};
  const itimerval timer{tick, tick};
  setitimer(ITIMER_REAL, &timer, nullptr);
}

// The ending's write to a standard stream: it lasts until the write-out time is over (or a
// short grace, when that is already over or a further stop has come), and a stop that comes
// in while it is under way ends it at once. A stream that takes nothing (a terminal whose
// output is stopped, a pipe that nobody reads) then loses the rest of the bytes; the
// process still ends with its status.
bool writeStandardStreamWhileEnding(int descriptor, const char* data, std::size_t left) {
  const timespec graceEnd = plusNanoseconds(monotonicNow(), endingGraceNanoseconds);
  const timespec end =
      stopsWhileEnding == 0 && isBefore(graceEnd, endingDeadline) ? endingDeadline : graceEnd;
  const sig_atomic_t stopsBefore = stopsWhileEnding;
  // The stops are let in as during any other wait of the ending, and the ticks too.
  sigset_t letIn = startMask;
  sigdelset(&letIn, writeTickSignal);
  sigset_t held;
  sigprocmask(SIG_SETMASK, &letIn, &held);
  setWriteTicks(writeTickNanoseconds);
  bool complete = true;
  while (left > 0) {
    if (stopsWhileEnding != stopsBefore || !isBefore(monotonicNow(), end)) {
      complete = false;
      break;
    }
    const ssize_t written = ::write(descriptor, data, left);
    if (written > 0) {
      data += written;
      left -= static_cast<std::size_t>(written);
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd poll{descriptor, POLLOUT, 0};
      const timespec tick{0, writeTickNanoseconds};
      ::ppoll(&poll, 1, &tick, nullptr);
    } else if (written == 0 || errno != EINTR) {
      complete = false;
      break;
    }
  }
  setWriteTicks(0);
  sigprocmask(SIG_SETMASK, &held, nullptr);
  return complete;
}

// Writes all the bytes to a standard stream, continuing after partial and interrupted
// writes. A stream that the caller made non-blocking is waited for when it takes nothing;
// one that takes no byte and names no error has failed, as has any other error.
bool writeStandardStream(int descriptor, ByteView bytes) {
  if (ending != 0) return writeStandardStreamWhileEnding(descriptor, bytes.data(), bytes.size());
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
      // An output called ready that still takes nothing is tried again after growing pauses.
      if (pauseMilliseconds > 0) ::poll(nullptr, 0, pauseMilliseconds);
      pollfd poll{descriptor, POLLOUT, 0};
      ::poll(&poll, 1, -1);
      pauseMilliseconds = pauseMilliseconds == 0
                              ? firstPauseMilliseconds
                              : std::min(pauseMilliseconds * 2, longestPauseMilliseconds);
    } else if (written == 0 || errno != EINTR) {
      return false;
    }
  }
  return true;
}

}  // namespace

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
  return writeStandardStream(STDOUT_FILENO, bytes);
}

bool writeStandardError(ByteView bytes) {
  return writeStandardStream(STDERR_FILENO, bytes);
}

void installStopHandler(StopHandler handler) {
  stopHandler = handler;
  sigprocmask(SIG_BLOCK, nullptr, &startMask);
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  const bool alternate = sigaltstack(&stack, nullptr) == 0;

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

void holdStopsForEnding(int, ByteView) {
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
  signal(SIGXFSZ, SIG_IGN);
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
