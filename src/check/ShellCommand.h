// Shell command lines that a fix gives: each works when pasted into a POSIX shell in the
// directory where the file was checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The name as one word of a shell command line, never taken for an option.
std::string shellWord(const std::string& name);

// The name a new file beside `file` takes: its name with `suffix` before the extension.
std::string besideName(const std::string& name, const std::string& suffix);
