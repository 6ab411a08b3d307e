// The names the check gives files: the new file a repair writes beside an export, the text
// export made of a rawfile, and a file's name as its own directory knows it. The JSON gives
// the names it makes, so that no reader of it works them out again.
#pragma once

#include <string>

#include "base/ByteString.h"

// The name a new file beside `name` takes: its name with `suffix` before the extension
// ("sig.txt", "-repaired": "sig-repaired.txt"; "noext": "noext-repaired").
std::string besideName(const std::string& name, const std::string& suffix);

// The text export made of the rawfile `name`: its name with the extension ".txt" in place of
// its own ("run.raw": "run.txt").
std::string textExportName(const std::string& name);

// The name without its directory: the one that works in the file's own directory.
std::string localName(const std::string& name);

// The file as a fix names it: as the user gave it (for the fix's text), and by the name that
// works in its own directory (for the command); as shell words or as the names themselves.
struct FileWords {
  std::string given;
  std::string local;
};
