// How a check is shown: lines for a person, or one JSON object for a script.
#pragma once

#include "base/ByteString.h"
#include "check/ExportCheck.h"

// The check of the readable file `name` as indented lines, a blank line after them.
ByteString checkReportText(ByteView name, const CheckResult& result);

// The check of the file `name` as one JSON object on one line.
ByteString checkReportJson(ByteView name, const CheckResult& result);

// `bytes` as a JSON string: control characters escaped, and every byte that is not part of
// valid UTF-8 replaced by U+FFFD, so the output is valid JSON whatever the name holds.
ByteString jsonString(ByteView bytes);
