/*
 * Turns an item into bytes and sends them to the console or a channel; integers get their line end
 * inside printForm, the other types here.
 */
#include "report/ReportPrinter.h"

#include "platform/Platform.h"
#include "report/NumberToText.h"

namespace {

constexpr char lineEndBytes[] = "\r\n";

void emit(PrintTarget target, ByteView bytes) {
  // An item without text makes no write at all.
  if (bytes.empty()) return;
  if (target.channel == nullptr) {
    writeStandardOutput(bytes);
  } else {
    // The result is not looked at: the channel remembers a failure and its close reports it.
    writeFileChannel(*target.channel, bytes);
  }
}

void printWithLineEnd(PrintTarget target, ByteString text, unsigned mask) {
  if ((mask & endLine) != 0) text += lineEndBytes;
  emit(target, text);
}

}  // namespace

void printItem(PrintTarget target, ByteView text, unsigned mask) {
  emit(target, text);
  // The line end is a separate write, so a view as large as the whole sample block need not be
  // copied to extend it.
  if ((mask & endLine) != 0) emit(target, lineEndBytes);
}

void printItem(PrintTarget target, std::int32_t value, unsigned mask) {
  emit(target, printForm(value, (mask & blankAfterInteger) != 0, (mask & endLine) != 0));
}

void printItem(PrintTarget target, float value, unsigned mask) {
  printWithLineEnd(target, printForm(value).value_or(ByteString{}), mask);
}

void printItem(PrintTarget target, double value, unsigned mask) {
  printWithLineEnd(target, printForm(value).value_or(ByteString{}), mask);
}
