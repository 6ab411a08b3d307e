// The system interface on Linux and other POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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
volatile sig_atomic_t ending = 0;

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

// Waits until the descriptor can take bytes. Stops may come in while it waits, unless the
// process is already ending; a stop that does is started from here.
void waitUntilWritable(int descriptor) {
  pollfd poll{descriptor, POLLOUT, 0};
#ifdef __EMSCRIPTEN__
  // No signal ever arrives in a WebAssembly process, so there is none to let in.
  const bool plainWait = true;
#else
  const bool plainWait = ending != 0;
#endif
  if (plainWait) {
    ::poll(&poll, 1, -1);
    return;
  }
#ifndef __EMSCRIPTEN__
  sigset_t open = maskBeforeHold;
  for (const SignalStop& stop : signalStops) sigdelset(&open, stop.signalNumber);
  waitingForOutput = 1;
  ::ppoll(&poll, 1, nullptr, &open);
  waitingForOutput = 0;
  if (deferredSignal != 0) stopHandler(runtimeErrorOf(deferredSignal));
#endif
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
  for (;;) {
    const ssize_t written = ::write(descriptor, data, length);
    if (written > 0) return {static_cast<std::size_t>(written), false};
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      waitUntilWritable(descriptor);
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
#ifndef __EMSCRIPTEN__  // WebAssembly has neither processor faults nor a stack to switch to
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  sigaltstack(&stack, nullptr);
#endif

  struct sigaction action {};
  action.sa_handler = onSignal;
  action.sa_mask = stopSignalSet();
  action.sa_flags = SA_ONSTACK;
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
