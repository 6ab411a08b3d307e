#include "fault/FaultPlatform.h"

#include <algorithm>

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

namespace {

Fault armed;
CallLog log;
SystemFile inputFile = noSystemFile;
SystemFile outputFile = noSystemFile;

// Counts the call; the effect to give it, if it is the chosen one.
FaultEffect call(CallKind kind) {
  log.order.push_back(kind);
  const int occurrence = ++log.counts[static_cast<std::size_t>(kind)];
  return armed.kind == kind && armed.occurrence == occurrence ? armed.effect : FaultEffect::none;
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
  inputFile = input.file;
  return input;
}

SystemFile openOutputFile(const ByteString& name) {
  if (call(CallKind::openOutput) == FaultEffect::refused) return noSystemFile;
  outputFile = realOpenOutputFile(name);
  return outputFile;
}

bool identifyFile(const ByteString& name, FileIdentity& identity) {
  if (call(CallKind::identifyFile) == FaultEffect::refused) return false;
  return realIdentifyFile(name, identity);
}

ReadResult readFile(SystemFile file, unsigned char* buffer, std::size_t capacity) {
  if (call(CallKind::readInput) == FaultEffect::refused) return {0, true};
  return realReadFile(file, buffer, capacity);
}

WriteResult writeFile(SystemFile file, const unsigned char* data, std::size_t length) {
  switch (call(CallKind::writeOutput)) {
    case FaultEffect::refused:
      return {0, true};
    case FaultEffect::zeroWrite:
      return {0, false};
    case FaultEffect::shortWrite:
      return realWriteFile(file, data, std::max<std::size_t>(1, length / 2));
    default:
      return realWriteFile(file, data, length);
  }
}

bool closeFile(SystemFile file) {
  const CallKind kind = file == inputFile ? CallKind::closeInput : CallKind::closeOutput;
  const FaultEffect effect = call(kind);
  const bool closed = realCloseFile(file);
  (file == inputFile ? inputFile : outputFile) = noSystemFile;
  return effect == FaultEffect::lostAtClose ? false : closed;
}

bool writeStandardOutput(ByteView bytes) {
  call(CallKind::standardOutput);
  log.standardOutput += bytes;
  return true;
}

bool writeStandardError(ByteView bytes) {
  call(CallKind::standardError);
  log.standardError += bytes;
  return true;
}

// A run in a test process installs no stops and holds none: nothing here sends it signals.
void installStopHandler(StopHandler) {}
void holdStops() {}
void releaseStops() {}
void holdStopsForEnding() {}

void prepareForWriting(void* start, std::size_t size) {
  realPrepareForWriting(start, size);
}

void setUpProcess() {}

void exitProcess(int status) {
  throw ProcessExit{status};
}
