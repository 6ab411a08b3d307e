// The command line of quorlen-check: what it is asked to do, and doing it.
#pragma once

#include <span>

#include "base/ByteString.h"

// Exit statuses: every file converts into one that plays at its rate; a problem was found;
// a file could not be read or written, or the command line is wrong.
inline constexpr int checkPassed = 0;
inline constexpr int checkFoundProblems = 1;
inline constexpr int checkFailed = 2;

// Runs the command with the arguments after the program name; returns its exit status.
// Memory that cannot be had is thrown as std::bad_alloc.
int checkCommand(std::span<const ByteString> arguments);

// The whole program after the process is set up: standard output refused when it was
// closed, the arguments taken, the command run and standard output closed; the exit status.
// Memory that cannot be had ends it with one line and checkFailed.
int checkMain(int argc, const char* const* argv);
