// The six signals that stop the run, and a guard that holds them off for a short step.
#pragma once

#include <signal.h>

#include <array>

// The stop signals in the order their handler is installed, with the runtime error each
// one reports.
struct StopSignal {
  int signalNumber;
  int runtimeError;
};
extern const std::array<StopSignal, 6> stopSignals;

// The set of all six stop signals.
sigset_t stopSignalSet();

// Blocks the stop signals for its lifetime, so that a step that changes what a stop would
// write out is never cut in half. Async-signal-safe.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked();
  ~StopSignalsBlocked();
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};
