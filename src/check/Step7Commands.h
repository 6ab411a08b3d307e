// The seventh step of the check, first half: the shell commands of a verified plan, and
// each problem's fix told of the plan. A command is given with iconv, sed and awk only where
// those tools read the fields they touch as the converter reads them; elsewhere it is
// quorlen-check --repair, which carries out the very edits that were verified.
#pragma once

#include <string>

#include "check/CheckResult.h"
#include "check/FileNames.h"

// The plan's shell command for `file` (a shell word) into `output` (a shell word).
std::string planCommand(const RepairPlan& plan, const VerifiedResult& verified,
                        const std::string& file, const std::string& output);

// The plan's output name and commands, for the file as `plain` names it (the names
// themselves) and as `given` does (shell words); then each problem the plan mends gets its
// command, when the plan is verified, or its refusal; words for every problem and note.
void attachPlan(ExportCheck& check, const VerifiedResult& verified, const FileWords& given,
                const FileWords& plain);
