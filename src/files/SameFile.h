// Whether a name designates a file already open: so that a run never writes over its input.
#pragma once

#include "base/ByteString.h"
#include "platform/Platform.h"

// True when `name` designates the existing file with this identity, or may designate it.
inline bool nameMayDesignateFile(ByteView name, const FileIdentity& identity) {
  FileIdentity named;
  return identifyFile(systemFileName(name), named) && mayBeOneFile(named, identity);
}
