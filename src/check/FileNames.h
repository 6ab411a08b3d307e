// The names the check gives files: the new file a repair writes beside an export, the text
// export made of a rawfile, and a file's name as its own directory knows it. The JSON gives
// the names it makes, so that no reader of it works them out again.
#pragma once

#include <string>

#include "base/ByteString.h"

// The name a new file beside `name` takes: its name with `suffix` before the extension
// ("sig.txt", "-repaired": "sig-repaired.txt"; "noext": "noext-repaired").
std::string besideName(const std::string& name, const std::string& suffix);

// The text export made of the rawfile `name`, written in the working directory: its name
// without its directory, with ".txt" in place of its extension ("../runs/run.raw":
// "run.txt"). quorlen cuts a name at its first dot, so "../runs/run.txt" would give the
// hidden ".wav"; a name that begins with a dot gets "export" before it for the same reason.
std::string textExportName(const std::string& name);

// The WAV file quorlen writes of the export `name`.
std::string convertedName(const std::string& name);

// The name without its directory: the one that works in the file's own directory.
std::string localName(const std::string& name);

// Where the name's last part begins: after its last "/", or its last backslash where the
// system separates at those too; 0 for a name without a directory.
std::size_t localNameAt(const std::string& name);

// The file as a fix names it: as the user gave it (for the fix's text), and by the name that
// works in its own directory (for the command); as shell words or as the names themselves.
struct FileWords {
  std::string given;
  std::string local;
};
