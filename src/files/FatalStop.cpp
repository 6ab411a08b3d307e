#include "files/FatalStop.h"

#include <cstring>
#include <new>

#include "files/FileChannel.h"
#include "platform/Platform.h"

namespace {

char storedMessage[stopMessageCapacity];
std::size_t storedLength = 0;

// Appends to a bounded buffer without the printf family, which a signal handler may not call.
struct MessageWriter {
  char* out;
  std::size_t length = 0;

  void text(const char* bytes, std::size_t count) {
    const std::size_t room = stopMessageCapacity - length;
    if (count > room) count = room;
    if (count == 0) return;
    std::memcpy(out + length, bytes, count);
    length += count;
  }
  void text(const char* zeroTerminated) { text(zeroTerminated, std::strlen(zeroTerminated)); }
  void decimal(int value) {
    char digits[12];
    std::size_t count = 0;
    // Work with the negative magnitude so that the most negative int needs no special case.
    int rest = value < 0 ? value : -value;
    do {
      digits[sizeof digits - 1 - count++] = static_cast<char>('0' - rest % 10);
      rest /= 10;
    } while (rest != 0);
    if (value < 0) digits[sizeof digits - 1 - count++] = '-';
    text(digits + sizeof digits - count, count);
  }
};

[[noreturn]] void stopWith(int number, int line, bool ofModule) {
  holdStops();
  storedLength = composeStopMessage(storedMessage, number, line, ofModule);
  exitSequence(number);
}

void outOfMemoryNewHandler() {
  outOfMemoryStop();
}

}  // namespace

std::size_t composeStopMessage(char* out, int number, int line, bool ofModule) {
  MessageWriter writer{out};
  writer.text("\nAborting due to runtime error ");
  writer.decimal(number);
  if (number <= lastNumberedRuntimeError) {
    const std::string_view text = runtimeErrorText(number);
    writer.text(" (");
    writer.text(text.data(), text.size());
    writer.text(")");
  }
  if (line > 0) {
    writer.text(" at line ");
    writer.decimal(line);
  }
  if (ofModule) {
    writer.text(" of ");
    writer.text(moduleName);
    writer.text("()");
  }
  writer.text("\n\n");
  return writer.length;
}

void fatalStop(RuntimeError error, StatementLine line) {
  stopWith(error, line, true);
}

void signalStop(int runtimeError) {
  stopWith(runtimeError, noStatementLine, false);
}

void outOfMemoryStop() {
  stopWith(outOfMemory, noStatementLine, false);
}

void exitSequence(int status) {
  // Taken now, so that it goes out once whatever follows.
  const ByteView message(storedMessage, storedLength);
  storedLength = 0;
  // A stop that arrives from here on would only repeat the ending.
  holdStopsForEnding(status, message);
  for (int number = firstChannelNumber; number <= lastChannelNumber; ++number) {
    if (FileChannel* channel = findFileChannel(number)) closeFileChannel(*channel);
  }
  if (!message.empty()) writeStandardError(message);
  exitProcess(status);
}

void installStops() {
  installStopHandler(signalStop);
  std::set_new_handler(outOfMemoryNewHandler);
}
