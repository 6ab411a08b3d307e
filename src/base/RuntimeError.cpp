/*
 * Maps error numbers to string literals through a switch, so the returned views stay valid for the
 * whole run and nothing is allocated.
 */
#include "base/RuntimeError.h"

std::string_view runtimeErrorText(int number) {
  switch (number) {
    case illegalFunctionCall:
      return "illegal function call";
    case fileNotFound:
      return "file not found";
    case fileIoError:
      return "file I/O error";
    case outOfMemory:
      return "out of memory";
    case interruptedSignal:
      return "\"interrupted\" signal";
    case illegalInstructionSignal:
      return "\"illegal instruction\" signal";
    case floatingPointErrorSignal:
      return "\"floating point error\" signal";
    case segmentationViolationSignal:
      return "\"segmentation violation\" signal";
    case terminationRequestSignal:
      return "\"termination request\" signal";
    case abnormalTerminationSignal:
      return "\"abnormal termination\" signal";
    // Numbers without a case, such as 0 for success or 5 to 8, give an empty view.
    default:
      return {};
  }
}
