// The making of an export's repair plan from the check's findings, carrying it out into a
// temporary file, and verifying the result by checking it again.
#pragma once

#include <string>

#include "check/ExportCheck.h"
#include "check/ExportFindings.h"
#include "check/Judging.h"
#include "check/RepairPlan.h"
#include "check/TemporaryFile.h"

// The plan's edits of lines and records, from the findings on the export whose text is
// mended; false with `refusal` when what is wrong cannot be mended by them.
bool planRecords(const ExportFindings& found, const ExportCheck& check, const CheckRequest& request,
                 RepairPlan& plan, std::string& refusal);
// The steps of the plan in the order they apply, its arguments and its commands.
void describePlan(RepairPlan& plan, const Judge& judge);
// Carries out the plan on `name` into a temporary file, which `result` takes; false with
// the refusal set when it cannot be, or when the export changed since `first` was read.
bool carryOut(const ByteString& name, const RepairPlan& plan, const ExportFindings& first,
              TemporaryFile& result, EditsReading& reading, std::string& refusal);
// Checks the plan's result, `resultName`, against the export `exportName`: it must read as
// plain text and pass, or keep only level problems, with one record for each data line kept
// and, where the edits keep the text of the values, the values of every line kept.
void verifyPlan(const ByteString& exportName, const ByteString& resultName, RepairPlan& plan,
                const EditsReading& reading, const FileWords& given);
// Why a result with these problems is not offered.
std::string remainingText(const std::vector<Problem>& problems);
// Each problem the plan mends gets the plan's command, when the plan is verified, or its
// refusal; words for every problem.
void attachPlan(ExportCheck& check);
