// The system interface on 64-bit Windows (10 and later), through Win32 alone.
//
// Console control events (Ctrl-C, Ctrl-Break, closing the window) arrive on a thread of
// their own. Holding the stops is a critical section: the main thread holds it while it
// changes what a stop would write out, and lets go of it while a write waits. A control
// event takes it, so it never sees a half-changed channel, and then either stops the main
// thread where it stands and ends the process itself, or, when the main thread is inside a
// write, cancels that write and leaves the stop to the main thread once the bytes the write
// took are counted. A write that cannot be cancelled is given up after a short wait: the
// control thread then ends the process itself, and nothing more goes into that file. The
// ending's own writes are bounded by a watch thread (see watchEnding).
#include <windows.h>

#include <atomic>
#include <cassert>
#include <csignal>
#include <cstring>
#include <string>

#include "base/RuntimeError.h"
#include "platform/Platform.h"
#include "platform/WindowsFileIdentity.h"

const bool systemHasTextMode = true;
const bool systemSeparatesAtBackslash = true;

// The start-up code expands wildcard patterns in the arguments, as the command shells of
// Windows leave them to the program.
extern "C" {
int _dowildcard = -1;
}

namespace {

// Standard output was closed when the process started (setUpProcess).
bool outputWasClosed = false;

StopHandler stopHandler = nullptr;

// How long a stop waits for the main thread to come back from a write before it gives the
// write up: long enough for a cancelled write to return, short enough to feel at once.
constexpr ULONGLONG uncancellableWriteWait = 500;  // milliseconds

CRITICAL_SECTION stopLock;
bool stopLockReady = false;
DWORD mainThreadId = 0;
HANDLE mainThread = nullptr;
thread_local int holdDepth = 0;

// Guarded by stopLock: whether the main thread is inside a write that let go of the stops,
// and on which file.
bool mainThreadWriting = false;
HANDLE writingFile = nullptr;
// Guarded by stopLock: the file of a write that a stop gave up; nothing more is written to
// it, so that it keeps exactly the bytes that reached it.
HANDLE abandonedFile = nullptr;

// The stop that came in during a write, and whether the process is ending. Written only
// while holding stopLock; atomic, so that no reader has to hold it to see them right.
std::atomic<int> requestedStop{0};
std::atomic<bool> ending{false};

// The ending's writes are bounded by a thread of its own, made when the stops are installed
// (the ending may run while the main thread is suspended anywhere, even inside the heap or
// the loader, so it makes no thread itself). Once the ending has begun, the watch waits
// for the write-out time to be over or for a further stop; then it cancels whatever write
// of the ending waits, again and again, and where that write cannot be cancelled (pipes
// under Wine) it ends the process itself with the ending's status.
constexpr DWORD endingWriteOutTime = 500;   // milliseconds, for all the ending's writes
constexpr ULONGLONG endingCancelTime = 50;  // milliseconds of cancelling before the end
HANDLE endingBegun = nullptr;               // event: holdStopsForEnding was called
HANDLE furtherStop = nullptr;               // event: a stop came in during the ending
HANDLE endingThread = nullptr;              // the thread that runs the ending
ULONGLONG endingDeadline = 0;
int endingStatus = 0;
ByteView endingMessage;
// Set by whichever writes the message first, the ending or the watch, so that it goes out
// once.
std::atomic<bool> messageTaken{false};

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

// Holding the lock, the main thread is between two steps: stop it there. Suspension takes
// effect asynchronously; asking for the thread's registers waits until it has.
[[noreturn]] void stopMainThreadHere(int number) {
  SuspendThread(mainThread);
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  GetThreadContext(mainThread, &context);
  runStop(number);
}

BOOL WINAPI onConsoleControl(DWORD event) {
  const int number = event == CTRL_C_EVENT ? interruptedSignal : terminationRequestSignal;
  if (ending) {
    // The ending holds the stop lock for good: only the watch is told, which then cuts the
    // ending's writes short at once.
    SetEvent(furtherStop);
    Sleep(INFINITE);
  }
  EnterCriticalSection(&stopLock);
  if (ending || requestedStop != 0) {
    // The process is already on its way out.
    LeaveCriticalSection(&stopLock);
    Sleep(INFINITE);
  }
  if (!mainThreadWriting) stopMainThreadHere(number);
  requestedStop = number;
  // The main thread counts what its write took and then stops. Until it is back from the
  // write, cancel it again and again, since it may not have begun yet; each try holds the
  // lock, which the main thread, once back, keeps for good, so that nothing here can cancel
  // a write of the ending.
  const ULONGLONG deadline = GetTickCount64() + uncancellableWriteWait;
  for (;;) {
    CancelSynchronousIo(mainThread);
    LeaveCriticalSection(&stopLock);
    Sleep(10);
    EnterCriticalSection(&stopLock);
    if (!mainThreadWriting) {
      // Not reached: a main thread back from its write never lets go of the lock again.
      LeaveCriticalSection(&stopLock);
      Sleep(INFINITE);
    }
    if (GetTickCount64() >= deadline) {
      // The write cannot be cancelled (a pipe to a stalled reader, a hung network share; a
      // FIFO under Wine): end the run from here. Whatever that write still takes is the
      // file's last bytes, since the main thread cannot come back from it past the lock.
      abandonedFile = writingFile;
      runStop(number);
    }
  }
}

DWORD WINAPI watchEnding(void*) {
  WaitForSingleObject(endingBegun, INFINITE);
  const ULONGLONG now = GetTickCount64();
  WaitForSingleObject(furtherStop,
                      endingDeadline > now ? static_cast<DWORD>(endingDeadline - now) : 0);
  const ULONGLONG end = GetTickCount64() + endingCancelTime;
  while (GetTickCount64() < end) {
    CancelSynchronousIo(endingThread);
    Sleep(5);
  }
  // The ending is stuck in a write that cannot be cancelled. A file on disk takes the
  // message at once; a pipe or a console might not, and the process must end all the same.
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (GetFileType(error) == FILE_TYPE_DISK && !messageTaken.exchange(true)) {
    DWORD written = 0;
    WriteFile(error, endingMessage.data(), static_cast<DWORD>(endingMessage.size()), &written,
              nullptr);
  }
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(endingStatus));
  return 0;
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

// The name in UTF-16 for the system: decoded in the process code page, which the manifest
// makes UTF-8 (systems before Windows 10 1903 keep their legacy code page, as for any
// program's byte names).
std::wstring wideName(const ByteString& name) {
  const int size = static_cast<int>(name.size());
  const int length = MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), length);
  return wide;
}

// The name as CreateFileW is to get it. A name whose full path is too long for the classic
// limit (MAX_PATH) goes in the "\\?\" form, which has no such limit but is taken literally:
// it is given the full path, in which "." and ".." are already resolved and trailing dots
// and blanks dropped, as the system does for every other name. Shorter names, and device
// names, go as they are.
std::wstring systemPath(const ByteString& name) {
  const std::wstring wide = wideName(name);
  const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return wide;
  std::wstring full(needed, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return wide;
  full.resize(length);
  if (full.size() < MAX_PATH || full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
    return wide;
  }
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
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
  const HANDLE handle = CreateFileW(systemPath(name).c_str(), GENERIC_READ,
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
  input.identity = identityOfHandle(handle);
  return input;
}

SystemFile openOutputFile(const ByteString& name) {
  const HANDLE handle = CreateFileW(systemPath(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  return handle == INVALID_HANDLE_VALUE ? noSystemFile : fileOf(handle);
}

bool identifyFile(const ByteString& name, FileIdentity& identity) {
  const HANDLE handle = CreateFileW(systemPath(name).c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // An existing file whose identity cannot be had is still this file: the caller decides.
  identity = identityOfHandle(handle);
  CloseHandle(handle);
  return true;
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
  assert(holdDepth > 0);
  const DWORD piece = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
  DWORD written = 0;
  if (!onMainThread() || ending) {
    // The ending, here or on the control thread: the write that was given up owns the rest
    // of its file.
    if (handleOf(file) == abandonedFile) return {0, true};
    const BOOL done = WriteFile(handleOf(file), data, piece, &written, nullptr);
    return {written, !done && written == 0};
  }
  if (requestedStop != 0) runStop(requestedStop);
  // Let go of the stops while the write may wait; a control event cancels it.
  const int depth = holdDepth;
  mainThreadWriting = true;
  writingFile = handleOf(file);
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
  // A file whose write was given up stays open under that write until the process ends.
  if (handleOf(file) == abandonedFile) return false;
  return CloseHandle(handleOf(file)) != 0;
}

bool writeStandardOutput(ByteView bytes) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (standardOutputIsConsole()) return writeConsoleText(output, bytes);
  return writeWhole(output, bytes.data(), bytes.size());
}

bool writeStandardError(ByteView bytes) {
  if (ending && messageTaken.exchange(true)) return false;
  return writeWhole(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), bytes.size());
}

bool closeStandardOutput() {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (standardOutputIsConsole()) return true;
  return CloseHandle(output) != 0;
}

bool standardOutputIsFile(const ByteString& name) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE ||
      GetFileType(output) != FILE_TYPE_DISK) {
    return false;
  }
  FileIdentity named;
  return identifyFile(name, named) && mayBeOneFile(identityOfHandle(output), named);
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
  endingBegun = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  furtherStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (endingBegun != nullptr && furtherStop != nullptr) {
    const HANDLE watch = CreateThread(nullptr, 64 * 1024, watchEnding, nullptr,
                                      STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (watch != nullptr) CloseHandle(watch);
  }
}

void holdStops() {
  ensureStopLock();
  EnterCriticalSection(&stopLock);
  ++holdDepth;
}

void releaseStops() {
  if (holdDepth == 1 && requestedStop != 0 && onMainThread() && !ending) {
    runStop(requestedStop);
  }
  --holdDepth;
  LeaveCriticalSection(&stopLock);
}

void holdStopsForEnding(int status, ByteView message) {
  ensureStopLock();
  EnterCriticalSection(&stopLock);
  ++holdDepth;
  if (ending) return;
  endingStatus = status;
  endingMessage = message;
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &endingThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  endingDeadline = GetTickCount64() + endingWriteOutTime;
  ending = true;
  if (endingBegun != nullptr) SetEvent(endingBegun);
}

void prepareForWriting(void*, std::size_t) {
  // Windows commits the pages of the heap as they are first written.
}

bool standardOutputWasClosed() {
  return outputWasClosed;
}

void setUpProcess() {
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (const DWORD stream : streams) {
    const HANDLE handle = GetStdHandle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
      outputWasClosed = outputWasClosed || stream == STD_OUTPUT_HANDLE;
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
