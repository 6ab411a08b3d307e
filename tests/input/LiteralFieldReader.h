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

// The same for a file read in text mode: the bytes before the first 0x1A, each CR LF pair
// delivered as one LF, while the end-of-input test counts the file's bytes (both of a pair
// once its LF is consumed), so that bytes after a 0x1A can leave a last record of empty
// fields. The field starts are offsets in the bytes delivered.
std::vector<SampleRecord> literalTextModeRecords(const std::string& fileBytes, std::size_t most,
                                                 std::vector<std::size_t>* fieldStarts = nullptr);
