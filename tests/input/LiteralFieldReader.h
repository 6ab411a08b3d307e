// A plain, literal reading of the field-cutting and end-of-input rules, one byte at a time
// from memory with an explicit put-back area, to check the channel-based reader against.
#pragma once

#include <string>
#include <vector>

#include "base/SampleRecord.h"

// The records that the reader must deliver for a file holding `bytes`, at most `most` of them;
// with `fieldStarts`, also the offset where each of their fields begins (npos for one that
// the end of input cut before any byte).
std::vector<SampleRecord> literalRecords(const std::string& bytes, std::size_t most,
                                         std::vector<std::size_t>* fieldStarts = nullptr);
