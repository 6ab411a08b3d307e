// The sweep: one small conversion, run in this process over the fault-injecting platform
// layer. Every kind of call it makes is failed at its first, second and last occurrence
// with every error the system can give for it, and each outcome is checked against the
// exit-status table of the README: status 0 only with the complete file and the exact report
// line; otherwise the documented message and status, an output that is an exact prefix of
// the complete file or absent, and the input untouched.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fault/FaultPlatform.h"
#include "run/ConversionRun.h"
#include "support/TempDirectory.h"

// A stopped run leaves its samples to the end of the process, which a run in this process
// never reaches.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:growSampleBytes\n";
}

namespace {

constexpr int recordCount = 3000;

// Times k/2 s, so that the rate is exactly 2 and the info text "sr=2 rf=440 ut=0"; small
// whole values, which every reading gives exactly.
std::string inputText() {
  std::string text;
  for (int k = 0; k < recordCount; ++k) {
    text += std::to_string(k / 2) + (k % 2 == 0 ? "" : ".5") + " " + std::to_string(k % 100) +
            " -" + std::to_string(k % 7) + "\n";
  }
  return text;
}

void putLittle32(std::string& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(value >> shift);
}

// The complete output, laid out by hand: the header of the extensible float format with its
// "fact" and "inf1" chunks, then left and right of every record as little-endian floats.
std::string completeOutput() {
  const std::string info = "sr=2 rf=440 ut=0";  // 16 bytes: no padding
  std::string bytes = "RIFF";
  putLittle32(bytes, 80 + 16 + 8 * recordCount);
  bytes += "WAVEfmt ";
  putLittle32(bytes, 40);
  bytes += std::string("\xFE\xFF\x02\x00", 4);
  putLittle32(bytes, 2);      // sample rate
  putLittle32(bytes, 2 * 8);  // byte rate
  bytes += std::string("\x08\x00\x20\x00\x16\x00\x20\x00", 8);
  putLittle32(bytes, 0);  // channel mask
  bytes += std::string("\x03\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
  bytes += "fact";
  putLittle32(bytes, 4);
  putLittle32(bytes, recordCount);
  bytes += "inf1";
  putLittle32(bytes, 16);
  bytes += info + "data";
  putLittle32(bytes, 8 * recordCount);
  // Whole numbers up to 99 as binary32: exponent and the bits below the leading one.
  const auto floatBits = [](int value) -> std::uint32_t {
    if (value == 0) return 0;
    const std::uint32_t magnitude = static_cast<std::uint32_t>(value < 0 ? -value : value);
    int top = 31;
    while ((magnitude >> top) == 0) --top;
    const std::uint32_t fraction = (magnitude << (23 - top)) & 0x7FFFFF;
    return (value < 0 ? 0x80000000u : 0) | static_cast<std::uint32_t>(127 + top) << 23 | fraction;
  };
  for (int k = 0; k < recordCount; ++k) {
    putLittle32(bytes, floatBits(k % 100));
    putLittle32(bytes, floatBits(-(k % 7)));  // "-0" is the integer 0: plus zero
  }
  return bytes;
}

const std::string firstHalf = "in.txt, freq 440 Hz,";
const std::string wholeLine = "in.txt, freq 440 Hz, 3000 samples, sr 2 Hz, starttime 0\r\n";

std::string statementStop(int number, const char* text, int line) {
  return "\nAborting due to runtime error " + std::to_string(number) + " (" + text + ") at line " +
         std::to_string(line) + " of quorlen()\n\n";
}

// The errors the system can give each call, and what the caller of the layer is to make of
// each. On POSIX the error goes to the real layer's own system call where the layer makes
// one for the call (open, read, write, close), so its retries, waits and partial writes
// are what is tried; elsewhere the layer's result for the error is given directly.
struct SystemError {
  const char* name;
  FaultEffect effect;
  int code = 0;  // the errno value or result for the system call; 0: none
};
#ifdef _WIN32
const std::vector<SystemError> openErrors = {
    {"ERROR_FILE_NOT_FOUND", FaultEffect::refused},
    {"ERROR_ACCESS_DENIED", FaultEffect::refused},
    {"ERROR_DIRECTORY", FaultEffect::refused},
    {"ERROR_TOO_MANY_OPEN_FILES", FaultEffect::refused},
    {"ERROR_DISK_FULL", FaultEffect::refused},
};
const std::vector<SystemError> identifyErrors = {{"ERROR_FILE_NOT_FOUND", FaultEffect::refused},
                                                 {"ERROR_ACCESS_DENIED", FaultEffect::refused}};
const std::vector<SystemError> readErrors = {{"ERROR_IO_DEVICE", FaultEffect::refused},
                                             {"ERROR_LOCK_VIOLATION", FaultEffect::refused}};
const std::vector<SystemError> writeErrors = {
    {"ERROR_IO_DEVICE", FaultEffect::refused},
    {"ERROR_DISK_FULL", FaultEffect::refused},
    {"ERROR_NOT_ENOUGH_QUOTA", FaultEffect::refused},
    {"ERROR_FILE_TOO_LARGE", FaultEffect::refused},
    {"short write", FaultEffect::shortWrite},
    {"zero write", FaultEffect::zeroWrite},
};
const std::vector<SystemError> closeErrors = {{"ERROR_IO_DEVICE", FaultEffect::lostAtClose},
                                              {"ERROR_NOT_ENOUGH_QUOTA", FaultEffect::lostAtClose}};
const std::vector<SystemError> consoleErrors = {
    {"ERROR_NO_DATA", FaultEffect::refused},
    {"ERROR_BROKEN_PIPE", FaultEffect::refused},
    {"short write", FaultEffect::shortWrite},
    {"zero write", FaultEffect::refused},
};
#else
const std::vector<SystemError> openErrors = {
    {"ENOENT", FaultEffect::refused, ENOENT}, {"EACCES", FaultEffect::refused, EACCES},
    {"EISDIR", FaultEffect::refused, EISDIR}, {"EMFILE", FaultEffect::refused, EMFILE},
    {"ENOSPC", FaultEffect::refused, ENOSPC},
};
// The look-up of the output's name is a stat call, which the layer makes straight.
const std::vector<SystemError> identifyErrors = {{"ENOENT", FaultEffect::refused},
                                                 {"EACCES", FaultEffect::refused}};
const std::vector<SystemError> readErrors = {{"EIO", FaultEffect::refused, EIO},
                                             {"EINTR", FaultEffect::retried, EINTR}};
const std::vector<SystemError> writeErrors = {
    {"EIO", FaultEffect::refused, EIO},
    {"ENOSPC", FaultEffect::refused, ENOSPC},
    {"EDQUOT", FaultEffect::refused, EDQUOT},
    {"EFBIG", FaultEffect::refused, EFBIG},
    {"EINTR", FaultEffect::retried, EINTR},
    {"EAGAIN", FaultEffect::retried, EAGAIN},
    {"short write", FaultEffect::shortWrite, shortWriteResult},
    // A file that takes no byte and names no error would be waited for without end: the
    // layer calls it a failed write.
    {"zero write", FaultEffect::refused, zeroWriteResult},
};
const std::vector<SystemError> closeErrors = {{"EIO", FaultEffect::lostAtClose, EIO},
                                              {"EDQUOT", FaultEffect::lostAtClose, EDQUOT}};
// The standard streams: a failed write loses the rest of its bytes; a short, interrupted or
// stalled (EAGAIN) write goes on to the end; one that takes no byte has failed.
const std::vector<SystemError> consoleErrors = {
    {"EIO", FaultEffect::refused, EIO},
    {"EPIPE", FaultEffect::refused, EPIPE},
    {"ENOSPC", FaultEffect::refused, ENOSPC},
    {"EINTR", FaultEffect::retried, EINTR},
    {"EAGAIN", FaultEffect::retried, EAGAIN},
    {"short write", FaultEffect::shortWrite, shortWriteResult},
    {"zero write", FaultEffect::refused, zeroWriteResult},
};
#endif

const std::vector<SystemError>& errorsOf(CallKind kind) {
  static const std::vector<SystemError> none;
  switch (kind) {
    case CallKind::openInput:
    case CallKind::openOutput:
      return openErrors;
    case CallKind::identifyFile:
      return identifyErrors;
    case CallKind::readInput:
      return readErrors;
    case CallKind::writeOutput:
      return writeErrors;
    case CallKind::closeInput:
    case CallKind::closeOutput:
      return closeErrors;
    case CallKind::standardOutput:
    case CallKind::standardError:
      return consoleErrors;
  }
  return none;
}

// What reached a standard stream when its write number `occurrence` (from 1) lost its bytes:
// `whole`, written in pieces of `sizes`, without that piece.
std::string withoutPiece(const std::string& whole, const std::vector<std::size_t>& sizes,
                         int occurrence) {
  std::size_t start = 0;
  for (int k = 1; k < occurrence; ++k) start += sizes[static_cast<std::size_t>(k - 1)];
  return whole.substr(0, start) +
         whole.substr(start + sizes[static_cast<std::size_t>(occurrence - 1)]);
}

enum class OutputState { absent, complete, shorterPrefix };

struct Outcome {
  int status;
  std::string message;
  std::string console;
  OutputState output;
};

// The README's exit-status table, for a fault of `kind` with `effect`.
Outcome expectedOutcome(CallKind kind, FaultEffect effect) {
  const Outcome success{0, "", wholeLine, OutputState::complete};
  if (effect == FaultEffect::retried || effect == FaultEffect::shortWrite ||
      effect == FaultEffect::zeroWrite) {
    return success;
  }
  // A failed write on the console only loses its own bytes (the caller of the sweep cuts
  // them out of the line); the run goes on.
  switch (kind) {
    case CallKind::openInput:  // the input cannot be opened
      return {2, statementStop(2, "file not found", 27), firstHalf, OutputState::absent};
    case CallKind::readInput:  // reading the input failed; no output is written
      return {3, statementStop(3, "file I/O error", 34), firstHalf, OutputState::absent};
    case CallKind::openOutput:  // the output cannot be created
      return {2, statementStop(2, "file not found", 41), wholeLine, OutputState::absent};
    case CallKind::writeOutput:  // writing the output failed; what was written stays
      return {3, statementStop(3, "file I/O error", 43), wholeLine, OutputState::shorterPrefix};
    case CallKind::closeOutput:  // closing the output reported a loss
      return {3, statementStop(3, "file I/O error", 43), wholeLine, OutputState::complete};
    default:  // a failed look-up of the output's name, a loss reported closing the input, a
              // failed console write
      return success;
  }
}

struct RunOutcome {
  int status = -1;
  CallLog log;
};

RunOutcome runConversion(const Fault& fault) {
  std::filesystem::remove("in.wav");
  armFault(fault);
  const std::vector<ByteString> arguments = {"in.txt", "440"};
  RunOutcome outcome;
  try {
    conversionRun(arguments);
  } catch (const ProcessExit& exit) {
    outcome.status = exit.status;
  }
  outcome.log = callLog();
  return outcome;
}

class FaultSweepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = std::filesystem::current_path();
    std::filesystem::current_path(directory.path());
    directory.write("in.txt", input);
  }
  void TearDown() override { std::filesystem::current_path(previous); }

  const std::string input = inputText();
  const std::string complete = completeOutput();
  TempDirectory directory;
  std::filesystem::path previous;
};

TEST_F(FaultSweepTest, UnfaultedRunWritesTheCompleteFile) {
  const RunOutcome run = runConversion({});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.log.standardOutput, wholeLine);
  EXPECT_EQ(run.log.standardError, "");
  EXPECT_TRUE(readWholeFile("in.wav") == complete);
  // Reads and writes each come more than twice or the sweep would not reach their middle.
  EXPECT_GT(run.log.counts[static_cast<std::size_t>(CallKind::readInput)], 2);
  EXPECT_GE(run.log.counts[static_cast<std::size_t>(CallKind::writeOutput)], 2);
}

TEST_F(FaultSweepTest, EveryFailedCallEndsAsTheTableSays) {
  const CallLog calls = runConversion({}).log;
  std::printf("the run's calls:");
  for (std::size_t kind = 0; kind < callKindCount; ++kind) {
    std::printf(" %s %d%s", callKindName(static_cast<CallKind>(kind)), calls.counts[kind],
                kind + 1 < callKindCount ? "," : "\n");
  }
  int cases = 0;
  for (std::size_t kindIndex = 0; kindIndex < callKindCount; ++kindIndex) {
    const auto kind = static_cast<CallKind>(kindIndex);
    const int count = calls.counts[kindIndex];
    const std::set<int> occurrences = {std::min(1, count), std::min(2, count), count};
    for (const int occurrence : occurrences) {
      if (occurrence == 0) continue;
      for (const SystemError& error : errorsOf(kind)) {
        SCOPED_TRACE(::testing::Message()
                     << callKindName(kind) << " #" << occurrence << ": " << error.name);
        ++cases;
        const RunOutcome run = runConversion({kind, occurrence, error.effect, error.code});
        Outcome expected = expectedOutcome(kind, error.effect);
        if (kind == CallKind::standardOutput && error.effect == FaultEffect::refused) {
          expected.console = withoutPiece(wholeLine, calls.standardWriteSizes, occurrence);
        }
        EXPECT_EQ(run.status, expected.status);
        EXPECT_EQ(run.log.standardError, expected.message);
        EXPECT_EQ(run.log.standardOutput, expected.console);
        EXPECT_EQ(readWholeFile("in.txt"), input);
        // The exit sequence may run inside a signal handler: it never allocates.
        EXPECT_TRUE(run.log.ended);
        EXPECT_FALSE(run.log.heapChangedWhileEnding);
        const bool exists = std::filesystem::exists("in.wav");
        const std::string written = exists ? readWholeFile("in.wav") : "";
        switch (expected.output) {
          case OutputState::absent:
            EXPECT_FALSE(exists);
            break;
          case OutputState::complete:
            EXPECT_TRUE(written == complete) << written.size() << " bytes written";
            break;
          case OutputState::shorterPrefix:
            EXPECT_TRUE(exists);
            EXPECT_LT(written.size(), complete.size());
            EXPECT_TRUE(written == complete.substr(0, written.size())) << "not a prefix";
            break;
        }
      }
    }
  }
  std::printf("fault sweep: %d cases run\n", cases);
}

// The stop's message under the faults of standard error: a failed write loses it, a short or
// interrupted one still gives all of it, and the status is the stop's in every case.
TEST_F(FaultSweepTest, StopMessageUnderFailedWrites) {
  const std::string message = statementStop(2, "file not found", 27);
  for (const SystemError& error : consoleErrors) {
    SCOPED_TRACE(error.name);
    armFault({CallKind::standardError, 1, error.effect, error.code});
    int status = -1;
    try {
      conversionRun(std::vector<ByteString>{"missing.txt"});
    } catch (const ProcessExit& exit) {
      status = exit.status;
    }
    EXPECT_EQ(status, 2);
    EXPECT_EQ(callLog().standardOutput, "missing.txt, freq 0 Hz,");
    EXPECT_EQ(callLog().standardError, error.effect == FaultEffect::refused ? "" : message);
    EXPECT_FALSE(callLog().heapChangedWhileEnding);
  }
}

}  // namespace
