/*
 * Builds the signal set from the same table that pairs signals with runtime errors, so the two
 * cannot disagree.
 */
#include "files/StopSignals.h"

#include "files/RuntimeError.h"

const std::array<StopSignal, 6> stopSignals{{
    {SIGABRT, abnormalTerminationSignal},
    {SIGFPE, floatingPointErrorSignal},
    {SIGILL, illegalInstructionSignal},
    {SIGSEGV, segmentationViolationSignal},
    {SIGTERM, terminationRequestSignal},
    {SIGINT, interruptedSignal},
}};

sigset_t stopSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const StopSignal& stop : stopSignals) sigaddset(&set, stop.signalNumber);
  return set;
}

StopSignalsBlocked::StopSignalsBlocked() {
  const sigset_t set = stopSignalSet();
  sigprocmask(SIG_BLOCK, &set, &previous_);
}

StopSignalsBlocked::~StopSignalsBlocked() {
  // Restoring the saved mask, not unblocking the set, keeps blocked whatever was blocked before,
  // so guards can nest.
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}
