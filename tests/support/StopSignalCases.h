// The six stop signals with the exit status and message text each one must give.
#pragma once

#include <signal.h>

#include <string>

struct StopSignalCase {
  int signalNumber;
  int status;
  const char* text;
};

inline constexpr StopSignalCase stopSignalCases[] = {
    {SIGABRT, 14, "\"abnormal termination\" signal"},
    {SIGFPE, 11, "\"floating point error\" signal"},
    {SIGILL, 10, "\"illegal instruction\" signal"},
    {SIGSEGV, 12, "\"segmentation violation\" signal"},
    {SIGTERM, 13, "\"termination request\" signal"},
    {SIGINT, 9, "\"interrupted\" signal"},
};

inline std::string signalStopMessage(const StopSignalCase& stop) {
  return std::string("\nAborting due to runtime error ") + std::to_string(stop.status) + " (" +
         stop.text + ")\n\n";
}
