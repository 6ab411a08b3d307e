// The system interface on 64-bit Windows (10 and later), through Win32 alone.
//
// Console control events (Ctrl-C, Ctrl-Break, closing the window) arrive on a thread of
// their own. Holding the stops is a critical section: the main thread holds it while it
// changes what a stop would write out, and lets go of it while a write waits. A control
// event takes it, so it never sees a half-changed channel, and then either stops the main
// thread where it stands and ends the process itself, or, when the main thread is inside a
// write, cancels that write and leaves the stop to the main thread once the bytes the write
// took are counted.
#include <windows.h>

#include <csignal>
#include <cstring>
#include <string>

#include "base/RuntimeError.h"
#include "platform/Platform.h"

const bool systemHasTextMode = true;

// The start-up code expands wildcard patterns in the arguments, as the command shells of
// Windows leave them to the program.
extern "C" {
int _dowildcard = -1;
}

namespace {

StopHandler stopHandler = nullptr;

CRITICAL_SECTION stopLock;
bool stopLockReady = false;
DWORD mainThreadId = 0;
HANDLE mainThread = nullptr;
thread_local int holdDepth = 0;

// Guarded by stopLock.
bool mainThreadWriting = false;
volatile LONG requestedStop = 0;
volatile LONG ending = 0;

bool onMainThread() {
  return GetCurrentThreadId() == mainThreadId;
}

HANDLE handleOf(SystemFile file) {
  return reinterpret_cast<HANDLE>(file);
}

SystemFile fileOf(HANDLE handle) {
  return reinterpret_cast<SystemFile>(handle);
}

bool writeWhole(HANDLE handle, const char* data, std::size_t length) {
  while (length > 0) {
    const DWORD piece = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
    DWORD written = 0;
    if (!WriteFile(handle, data, piece, &written, nullptr) || written == 0) return false;
    data += written;
    length -= written;
  }
  return true;
}

// Standard output is a console when the screen-buffer query succeeds on it; settled once.
bool standardOutputIsConsole() {
  static const bool console = [] {
    CONSOLE_SCREEN_BUFFER_INFO info;
    return GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info) != 0;
  }();
  return console;
}

// Shows UTF-8 bytes on the console as the characters they encode, whatever the console's
// code page.
bool writeConsoleText(HANDLE console, ByteView bytes) {
  const int wide =
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (wide <= 0) return writeWhole(console, bytes.data(), bytes.size());
  std::wstring text(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), wide);
  const wchar_t* data = text.data();
  DWORD left = static_cast<DWORD>(text.size());
  while (left > 0) {
    DWORD written = 0;
    if (!WriteConsoleW(console, data, left, &written, nullptr) || written == 0) return false;
    data += written;
    left -= written;
  }
  return true;
}

[[noreturn]] void runStop(int number) {
  stopHandler(number);
  ExitProcess(static_cast<UINT>(number));  // not reached: the handler ends the process
}

BOOL WINAPI onConsoleControl(DWORD event) {
  const int number = event == CTRL_C_EVENT ? interruptedSignal : terminationRequestSignal;
  EnterCriticalSection(&stopLock);
  if (ending != 0 || requestedStop != 0) {
    // The process is already on its way out.
    LeaveCriticalSection(&stopLock);
    Sleep(INFINITE);
  }
  if (mainThreadWriting) {
    InterlockedExchange(&requestedStop, number);
    LeaveCriticalSection(&stopLock);
    // The main thread counts what its write took and then stops; until it is back from the
    // write, cancel it again and again, since it may not have begun yet.
    for (;;) {
      CancelSynchronousIo(mainThread);
      Sleep(10);
    }
  }
  // Holding the lock, the main thread is between two steps: stop it there.
  SuspendThread(mainThread);
  runStop(number);
}

int faultStop(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW:
      return segmentationViolationSignal;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_OVERFLOW:
      return floatingPointErrorSignal;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
      return illegalInstructionSignal;
    default:
      return 0;
  }
}

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;

// A stack overflow is taken at first sight: later the thread may have no stack left for
// the search for a handler.
LONG WINAPI onStackOverflow(EXCEPTION_POINTERS* fault) {
  if (fault->ExceptionRecord->ExceptionCode == EXCEPTION_STACK_OVERFLOW) {
    runStop(segmentationViolationSignal);
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

LONG WINAPI onFault(EXCEPTION_POINTERS* fault) {
  const int number = faultStop(fault->ExceptionRecord->ExceptionCode);
  if (number != 0) runStop(number);
  return previousFilter != nullptr ? previousFilter(fault) : EXCEPTION_CONTINUE_SEARCH;
}

// raise() and abort() reach the program through the C runtime's signals.
void onRuntimeSignal(int signalNumber) {
  switch (signalNumber) {
    case SIGABRT:
      runStop(abnormalTerminationSignal);
    case SIGFPE:
      runStop(floatingPointErrorSignal);
    case SIGILL:
      runStop(illegalInstructionSignal);
    case SIGSEGV:
      runStop(segmentationViolationSignal);
    case SIGINT:
      runStop(interruptedSignal);
    default:
      runStop(terminationRequestSignal);
  }
}

bool identityOf(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(handle, &information)) return false;
  identity.volume = information.dwVolumeSerialNumber;
  identity.index = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
  return true;
}

void ensureStopLock() {
  if (stopLockReady) return;
  InitializeCriticalSection(&stopLock);
  stopLockReady = true;
  mainThreadId = GetCurrentThreadId();
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
}

}  // namespace

ByteString systemFileName(ByteView name) {
  ByteString systemName(name.substr(0, name.find('\0')));
  for (char& c : systemName) {
    if (c == '/') c = '\\';
  }
  return systemName;
}

InputFile openInputFile(const ByteString& name) {
  InputFile input;
  // A directory cannot be opened this way, which makes it a refusal like any other.
  const HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return input;
  LARGE_INTEGER size;
  if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size)) {
    CloseHandle(handle);
    input.outcome = InputOpenOutcome::notSeekable;
    return input;
  }
  input.outcome = InputOpenOutcome::opened;
  input.file = fileOf(handle);
  input.size = static_cast<std::uint64_t>(size.QuadPart);
  identityOf(handle, input.identity);
  return input;
}

SystemFile openOutputFile(const ByteString& name) {
  const HANDLE handle = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle == INVALID_HANDLE_VALUE ? noSystemFile : fileOf(handle);
}

bool identifyFile(const ByteString& name, FileIdentity& identity) {
  const HANDLE handle =
      CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = identityOf(handle, identity);
  CloseHandle(handle);
  return known;
}

ReadResult readFile(SystemFile file, unsigned char* buffer, std::size_t capacity) {
  DWORD got = 0;
  if (ReadFile(handleOf(file), buffer, static_cast<DWORD>(capacity), &got, nullptr)) {
    return {got, false};
  }
  const DWORD error = GetLastError();
  return {0, error != ERROR_HANDLE_EOF && error != ERROR_BROKEN_PIPE};
}

WriteResult writeFile(SystemFile file, const unsigned char* data, std::size_t length) {
  const DWORD piece = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
  DWORD written = 0;
  if (!onMainThread() || ending != 0) {
    const BOOL done = WriteFile(handleOf(file), data, piece, &written, nullptr);
    return {written, !done && written == 0};
  }
  if (requestedStop != 0) runStop(requestedStop);
  // Let go of the stops while the write may wait; a control event cancels it.
  const int depth = holdDepth;
  mainThreadWriting = true;
  for (int i = 0; i < depth; ++i) LeaveCriticalSection(&stopLock);
  const BOOL done = WriteFile(handleOf(file), data, piece, &written, nullptr);
  for (int i = 0; i < depth; ++i) EnterCriticalSection(&stopLock);
  mainThreadWriting = false;
  // Bytes the write took are the caller's to count first; the stop follows at its next
  // write or when it lets go of the stops.
  if (requestedStop != 0 && written == 0) runStop(requestedStop);
  return {written, !done && written == 0};
}

bool closeFile(SystemFile file) {
  return CloseHandle(handleOf(file)) != 0;
}

bool writeStandardOutput(ByteView bytes) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (standardOutputIsConsole()) return writeConsoleText(output, bytes);
  return writeWhole(output, bytes.data(), bytes.size());
}

bool writeStandardError(ByteView bytes) {
  return writeWhole(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), bytes.size());
}

void installStopHandler(StopHandler handler) {
  ensureStopLock();
  stopHandler = handler;
  // Room to run the stop after the stack has overflowed.
  ULONG guarantee = 64 * 1024;
  SetThreadStackGuarantee(&guarantee);
  AddVectoredExceptionHandler(1, onStackOverflow);
  previousFilter = SetUnhandledExceptionFilter(onFault);
  // The run's console control handler, installed last, is asked first; the C runtime's
  // own, which its SIGINT brings, is never reached.
  for (const int signalNumber : {SIGABRT, SIGFPE, SIGILL, SIGSEGV, SIGTERM, SIGINT}) {
    std::signal(signalNumber, onRuntimeSignal);
  }
  SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

void holdStops() {
  ensureStopLock();
  EnterCriticalSection(&stopLock);
  ++holdDepth;
}

void releaseStops() {
  if (holdDepth == 1 && requestedStop != 0 && onMainThread() && ending == 0) {
    runStop(requestedStop);
  }
  --holdDepth;
  LeaveCriticalSection(&stopLock);
}

void holdStopsForEnding() {
  ensureStopLock();
  EnterCriticalSection(&stopLock);
  ++holdDepth;
  InterlockedExchange(&ending, 1);
}

void prepareForWriting(void*, std::size_t) {
  // Windows commits the pages of the heap as they are first written.
}

void setUpProcess() {
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (const DWORD stream : streams) {
    const HANDLE handle = GetStdHandle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
      const HANDLE null =
          CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
      SetStdHandle(stream, null);
    }
  }
  // Windows starts a process with the x87 precision at 53 bits: set 64 bits, round to
  // nearest and mask every exception, in the x87 unit and in SSE alike.
  unsigned short control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control = static_cast<unsigned short>((control & ~0x0F3Fu) | 0x0300u | 0x003Fu);
  __asm__ volatile("fldcw %0" : : "m"(control));
  unsigned int sse = 0;
  __asm__ volatile("stmxcsr %0" : "=m"(sse));
  sse = (sse & ~0x6000u) | 0x1F80u;
  __asm__ volatile("ldmxcsr %0" : : "m"(sse));
}

void exitProcess(int status) {
  // Every byte is already written, and no library needs to be told: end at once. Ending
  // with ExitProcess would run library detach code, for which a thread whose stack has
  // overflowed has no room.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));
}
