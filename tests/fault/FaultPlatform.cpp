#include "fault/FaultPlatform.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/Platform.h"

// The real layer, built under other names (RealPlatformNames.h).
ByteString realSystemFileName(ByteView name);
InputFile realOpenInputFile(const ByteString& name);
SystemFile realOpenOutputFile(const ByteString& name);
bool realIdentifyFile(const ByteString& name, FileIdentity& identity);
ReadResult realReadFile(SystemFile file, unsigned char* buffer, std::size_t capacity);
WriteResult realWriteFile(SystemFile file, const unsigned char* data, std::size_t length);
bool realCloseFile(SystemFile file);
void realPrepareForWriting(void* start, std::size_t size);
void realHoldStops();
void realReleaseStops();
bool realWriteStandardOutput(ByteView bytes);
bool realWriteStandardError(ByteView bytes);
bool realStandardOutputIsFile(const ByteString& name);
ByteString realTemporaryFolder();
SystemFile realCreateTemporaryFile();
bool realRewindFile(SystemFile file);

namespace {

Fault armed;
CallLog log;
SystemFile inputFile = noSystemFile;
SystemFile outputFile = noSystemFile;

// The result the real layer's next system call of the chosen call is to get; 0: none.
int pendingSystemError = 0;
#ifndef _WIN32
// Set while the real layer writes to a standard stream: its writes to descriptors 1 and 2
// go into the log.
bool capturingStandardStreams = false;
#endif

// Bytes of the heap in use, where the C library tells; 0 elsewhere.
std::size_t heapInUse() {
#if defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#else
  return 0;
#endif
}
std::size_t heapAtEnding = 0;

// Counts the call; the effect to give it, if it is the chosen one. With a system error the
// call goes to the real layer, whose next system call gets that error.
FaultEffect call(CallKind kind) {
  log.order.push_back(kind);
  const int occurrence = ++log.counts[static_cast<std::size_t>(kind)];
  if (armed.kind != kind || armed.occurrence != occurrence) return FaultEffect::none;
  if (armed.before != nullptr) {
    armed.before();
    return FaultEffect::none;
  }
#ifndef _WIN32
  if (armed.systemError != 0) {
    pendingSystemError = armed.systemError;
    return FaultEffect::none;
  }
#endif
  return armed.effect;
}

}  // namespace

const char* callKindName(CallKind kind) {
  static const char* const names[callKindCount] = {
      "open input",   "read input",   "close input",     "identify file", "open output",
      "write output", "close output", "standard output", "standard error"};
  return names[static_cast<std::size_t>(kind)];
}

void armFault(const Fault& fault) {
  armed = fault;
  log = CallLog{};
  // Room made now, so that keeping the log never allocates while the run ends.
  log.order.reserve(1024);
  log.standardOutput.reserve(4096);
  log.standardError.reserve(4096);
  log.standardWriteSizes.reserve(1024);
  pendingSystemError = 0;
}

const CallLog& callLog() {
  return log;
}

ByteString systemFileName(ByteView name) {
  return realSystemFileName(name);
}

InputFile openInputFile(const ByteString& name) {
  if (call(CallKind::openInput) == FaultEffect::refused) return {};
  const InputFile input = realOpenInputFile(name);
  pendingSystemError = 0;
  inputFile = input.file;
  return input;
}

SystemFile openOutputFile(const ByteString& name) {
  if (call(CallKind::openOutput) == FaultEffect::refused) return noSystemFile;
  outputFile = realOpenOutputFile(name);
  pendingSystemError = 0;
  return outputFile;
}

bool identifyFile(const ByteString& name, FileIdentity& identity) {
  if (call(CallKind::identifyFile) == FaultEffect::refused) return false;
  return realIdentifyFile(name, identity);
}

ReadResult readFile(SystemFile file, unsigned char* buffer, std::size_t capacity) {
  if (call(CallKind::readInput) == FaultEffect::refused) return {0, true};
  const ReadResult result = realReadFile(file, buffer, capacity);
  pendingSystemError = 0;
  return result;
}

WriteResult writeFile(SystemFile file, const unsigned char* data, std::size_t length) {
  switch (call(CallKind::writeOutput)) {
    case FaultEffect::refused:
      return {0, true};
    case FaultEffect::zeroWrite:
      return {0, false};
    case FaultEffect::shortWrite:
      return realWriteFile(file, data, std::max<std::size_t>(1, length / 2));
    default: {
      const WriteResult result = realWriteFile(file, data, length);
      pendingSystemError = 0;
      return result;
    }
  }
}

bool closeFile(SystemFile file) {
  const CallKind kind = file == inputFile ? CallKind::closeInput : CallKind::closeOutput;
  const FaultEffect effect = call(kind);
  const bool closed = realCloseFile(file);
  (file == inputFile ? inputFile : outputFile) = noSystemFile;
  pendingSystemError = 0;
  return effect == FaultEffect::lostAtClose ? false : closed;
}

// What reaches standard output or standard error is kept in the log instead. On POSIX the
// real layer writes, its system calls captured (faultyWrite); elsewhere the layer's result
// for the effect is given: a short write goes on to the end, as the real layer does.
bool writeStandardStream(CallKind kind, ByteView bytes, bool (*real)(ByteView)) {
  const FaultEffect effect = call(kind);
  log.standardWriteSizes.push_back(bytes.size());
#ifndef _WIN32
  (void)effect;
  capturingStandardStreams = true;
  const bool complete = real(bytes);
  capturingStandardStreams = false;
  pendingSystemError = 0;
  return complete;
#else
  (void)real;
  if (effect == FaultEffect::refused || effect == FaultEffect::zeroWrite) return false;
  (kind == CallKind::standardOutput ? log.standardOutput : log.standardError) += bytes;
  return true;
#endif
}

bool writeStandardOutput(ByteView bytes) {
  return writeStandardStream(CallKind::standardOutput, bytes, realWriteStandardOutput);
}

bool writeStandardError(ByteView bytes) {
  return writeStandardStream(CallKind::standardError, bytes, realWriteStandardError);
}

bool closeStandardOutput() {
  return true;  // the test process's own standard output stays open
}

bool standardOutputIsFile(const ByteString& name) {
  return realStandardOutputIsFile(name);
}

bool standardOutputWasClosed() {
  return false;  // setUpProcess does nothing here
}

ByteString temporaryFolder() {
  return realTemporaryFolder();
}

SystemFile createTemporaryFile() {
  return realCreateTemporaryFile();
}

bool rewindFile(SystemFile file) {
  return realRewindFile(file);
}

// A run in a test process installs no stops: nothing here sends it signals. The holds go to
// the real layer, whose writes expect them; the hold for good of the ending does not, since
// the next run in this process is to start afresh.
void installStopHandler(StopHandler) {}
void holdStops() {
  realHoldStops();
}
void releaseStops() {
  realReleaseStops();
}
void holdStopsForEnding(int, ByteView) {
  log.ended = true;
  heapAtEnding = heapInUse();
}

void prepareForWriting(void* start, std::size_t size) {
  realPrepareForWriting(start, size);
}

void setUpProcess() {}

void exitProcess(int status) {
  log.heapChangedWhileEnding = log.ended && heapInUse() != heapAtEnding;
  throw ProcessExit{status};
}

#ifndef _WIN32
namespace {

// Takes the pending system error, if any.
int takeSystemError() {
  const int error = pendingSystemError;
  pendingSystemError = 0;
  return error;
}

}  // namespace

// The real layer's system calls for files (RealPlatformNames.h). Each does the real call
// unless an error is pending; a failed close still closes, as Linux does.
extern "C" int faultyOpen(const char* name, int flags, ...) {
  mode_t mode = 0;
#ifdef O_TMPFILE
  const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
#else
  const bool unnamed = false;
#endif
  if ((flags & O_CREAT) != 0 || unnamed) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  if (const int error = takeSystemError(); error > 0) {
    errno = error;
    return -1;
  }
  return ::open(name, flags, mode);
}

extern "C" ssize_t faultyRead(int descriptor, void* buffer, std::size_t capacity) {
  if (const int error = takeSystemError(); error > 0) {
    errno = error;
    return -1;
  }
  return ::read(descriptor, buffer, capacity);
}

extern "C" ssize_t faultyWrite(int descriptor, const void* data, std::size_t length) {
  const int error = takeSystemError();
  if (error == zeroWriteResult) return 0;
  if (error > 0) {
    errno = error;
    return -1;
  }
  if (error == shortWriteResult) length = std::max<std::size_t>(1, length / 2);
  if (capturingStandardStreams && (descriptor == STDOUT_FILENO || descriptor == STDERR_FILENO)) {
    (descriptor == STDOUT_FILENO ? log.standardOutput : log.standardError)
        .append(static_cast<const char*>(data), length);
    return static_cast<ssize_t>(length);
  }
  return ::write(descriptor, data, length);
}

extern "C" int faultyClose(int descriptor) {
  const int error = takeSystemError();
  const int result = ::close(descriptor);
  if (error > 0) {
    errno = error;
    return -1;
  }
  return result;
}
#endif
