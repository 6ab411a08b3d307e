// What each kind of problem is called, what to do about it in plain words, and whether the
// repair plan mends it.
#pragma once

#include <string>

#include "check/ExportCheck.h"

// The words of the problem, for someone who runs no shell: no command in them.
std::string wordsFor(const Problem& problem);

// True when the repair plan has an edit that mends a problem of the kind.
bool mendedByPlan(ProblemKind kind);
