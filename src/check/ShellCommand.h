// Shell command lines that a fix gives: each works when pasted into a POSIX shell in the
// directory where the file was checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The name as one word of a shell command line, never taken for an option.
std::string shellWord(const std::string& name);

// sed -i that deletes the given lines of `file` (a shell word).
std::string sedDeleteLines(const std::vector<std::uint64_t>& lines, const std::string& file);

// The name a new file beside `file` takes: its name with `suffix` before the extension.
std::string besideName(const std::string& name, const std::string& suffix);
