// The seventh step of the check, second half: how a check is shown, as lines for a person or
// as one JSON object for a script.
#pragma once

#include "base/ByteString.h"
#include "check/CheckResult.h"

// The check of the readable file `name` as indented lines, a blank line after them.
ByteString checkReportText(ByteView name, const CheckResult& result);

// The check of the file `name` as one JSON object on one line.
ByteString checkReportJson(ByteView name, const CheckResult& result);
