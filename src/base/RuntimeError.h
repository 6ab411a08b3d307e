// The runtime error numbers that file operations and stops report, and their texts.
#pragma once

#include <string_view>

// 0 means success; every other number ends the process as its exit status when it is
// reported through a stop.
enum RuntimeError : int {
  noRuntimeError = 0,
  illegalFunctionCall = 1,
  fileNotFound = 2,
  fileIoError = 3,
  outOfMemory = 4,
  interruptedSignal = 9,
  illegalInstructionSignal = 10,
  floatingPointErrorSignal = 11,
  segmentationViolationSignal = 12,
  terminationRequestSignal = 13,
  abnormalTerminationSignal = 14,
};

// The highest number of the numbering: a stop message for a number up to it carries the
// number's text in parentheses, empty for the numbers that never arise here; a larger
// number is reported without one.
inline constexpr int lastNumberedRuntimeError = 17;

// Returns the text of `number`. Numbers of the numbering that never arise here, and
// numbers outside it, give the empty text.
std::string_view runtimeErrorText(int number);
