// The command line of quorlen-check: what it is asked to do, and doing it.
#pragma once

#include <span>

#include "base/ByteString.h"

// Exit statuses: every file converts into one that plays at its rate; a problem was found;
// a file could not be read or the command line is wrong.
inline constexpr int checkPassed = 0;
inline constexpr int checkFoundProblems = 1;
inline constexpr int checkFailed = 2;

// Runs the command with the arguments after the program name; returns its exit status.
int checkCommand(std::span<const ByteString> arguments);
