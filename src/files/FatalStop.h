// How the process ends: the stop on a failed open or close, the stop on a signal or on
// exhausted memory, and the exit sequence that every end goes through.
#pragma once

#include <cstddef>

#include "base/RuntimeError.h"

// The fixed line number that a stop reports for each step of the run that can fail.
enum StatementLine : int {
  noStatementLine = 0,
  openInputLine = 27,
  closeInputLine = 34,
  openOutputLine = 41,
  closeOutputLine = 43,
};

// The module name that every statement-stop message carries.
inline constexpr char moduleName[] = "quorlen";
// The stored stop message never exceeds this many bytes.
inline constexpr std::size_t stopMessageCapacity = 1023;

// Writes the stop message for `number` into `out` (room for stopMessageCapacity bytes) and
// returns its length. A positive `line` adds " at line N"; `ofModule` adds " of quorlen()"
// (statement stops). Async-signal-safe.
std::size_t composeStopMessage(char* out, int number, int line, bool ofModule);

// Reports a failed open or close of the run and ends the process with `error` as status.
[[noreturn]] void fatalStop(RuntimeError error, StatementLine line);
// The stop for a signal or processor fault that the system delivered, already mapped to
// its runtime error (9 to 14): reports it and ends the process.
[[noreturn]] void signalStop(int runtimeError);
// Reports that memory ran out and ends the process with status 4.
[[noreturn]] void outOfMemoryStop();

// Closes every open channel from 1 to 255 (writing out their buffers), writes the stored
// stop message, if any, to standard error and ends the process with `status`. An output
// that takes nothing, standard error included, is given half a second in all, and a further
// stop ends that wait at once; a file then keeps exactly the bytes it took, and a message
// that standard error did not take is lost. The status is never lost.
// It runs inside a signal handler on POSIX, and on Windows on another thread while the main
// thread is suspended, wherever that thread was; so it never allocates memory and never
// takes a lock that the interrupted code could hold, nor does anything it calls. (The
// stop lock of the Windows platform layer is no such lock: the stopping thread takes it
// before it suspends the main thread, or is the main thread itself.)
[[noreturn]] void exitSequence(int status);

// Installs signalStop for the six stops the system delivers, able to run even after a stack
// overflow, and the out-of-memory stop for failed allocations. A reader that goes away and
// a file-size limit give failed writes instead of ending the process.
void installStops();
