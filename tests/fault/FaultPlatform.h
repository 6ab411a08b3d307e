// A platform layer for tests that wraps the real one: it counts every call by kind, fails
// one chosen occurrence of one kind in a chosen way, keeps what the run writes to the
// standard streams, and turns the end of the process into a ProcessExit exception, so that
// a whole run can go through conversionRun inside a test process, again and again.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

enum class CallKind {
  openInput,
  readInput,
  closeInput,
  identifyFile,
  openOutput,
  writeOutput,
  closeOutput,
  standardOutput,
  standardError,
};
inline constexpr std::size_t callKindCount = 9;
const char* callKindName(CallKind kind);

// What the chosen call does instead of its usual work, as the system makes it look to the
// caller of the platform layer.
enum class FaultEffect {
  none,
  refused,      // fails and does nothing: an open refused, a read or write that failed
  retried,      // the layer retries by itself (EINTR, EAGAIN): the call goes through
  shortWrite,   // the file takes half the bytes (at least one)
  zeroWrite,    // the file takes no byte and reports no failure
  lostAtClose,  // the close happens, and reports that written data was lost
};

struct Fault {
  CallKind kind = CallKind::openInput;
  int occurrence = 0;  // 1 for the first call of the kind; 0: no fault
  FaultEffect effect = FaultEffect::none;
};

struct CallLog {
  std::array<int, callKindCount> counts{};
  std::vector<CallKind> order;
  std::string standardOutput;
  std::string standardError;
};

// Starts a fresh log, with `fault` to be injected.
void armFault(const Fault& fault);
const CallLog& callLog();

// Thrown where the process would end.
struct ProcessExit {
  int status;
};
