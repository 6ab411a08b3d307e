// A platform layer for tests that wraps the real one: it counts every call by kind, fails
// one chosen occurrence of one kind in a chosen way (on POSIX by giving the real layer's
// own system call the error, elsewhere by giving the layer's result for it), keeps what the
// run writes to the standard streams (on POSIX what the real layer's writes to them take),
// and turns the end of the process into a ProcessExit
// exception, so that a whole run can go through conversionRun inside a test process, again
// and again.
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

// System-call results for `Fault::systemError` that are not errno values.
inline constexpr int shortWriteResult = -1;  // the call takes half the bytes (at least one)
inline constexpr int zeroWriteResult = -2;   // the call returns 0

struct Fault {
  CallKind kind = CallKind::openInput;
  int occurrence = 0;  // 1 for the first call of the kind; 0: no fault
  FaultEffect effect = FaultEffect::none;
  // Where not 0 and the system has POSIX calls: the error (or one of the results above)
  // that the real layer's next system call for this kind gets, in place of `effect`; the
  // layer's own handling then decides what its caller sees.
  int systemError = 0;
  // Where set: called at the chosen call, before it is made as usual (the world changing
  // under the run: a file cut short while it is read).
  void (*before)() = nullptr;
};

struct CallLog {
  std::array<int, callKindCount> counts{};
  std::vector<CallKind> order;
  std::string standardOutput;
  std::string standardError;
  // The length of every call to write to a standard stream, in order, as the caller gave it.
  std::vector<std::size_t> standardWriteSizes;
  // The exit sequence ran (from holdStopsForEnding to the end of the process), and the
  // heap's use changed while it did: it allocated or freed. Only glibc tells the heap's use,
  // and only with its per-thread cache off (GLIBC_TUNABLES=glibc.malloc.tcache_count=0)
  // does every allocation show in it; elsewhere (Windows, AddressSanitizer's heap) the flag
  // stays false.
  bool ended = false;
  bool heapChangedWhileEnding = false;
};

// Starts a fresh log, with `fault` to be injected.
void armFault(const Fault& fault);
const CallLog& callLog();

// Thrown where the process would end.
struct ProcessExit {
  int status;
};
