// How the Windows build tells which file an open handle is, apart from the rest of the
// platform layer so that the tests can hand it system calls that fail.
#pragma once

#include <windows.h>

#include "platform/Platform.h"

// The system calls the identity is had from, in the order they are tried.
struct IdentityCalls {
  BOOL (*fileId)(HANDLE, FILE_ID_INFO*);
  BOOL (*fileIndex)(HANDLE, BY_HANDLE_FILE_INFORMATION*);
  DWORD (*finalPath)(HANDLE, wchar_t*, DWORD);  // as GetFinalPathNameByHandleW
};

extern const IdentityCalls systemIdentityCalls;

// The 128-bit file id where the volume offers one (ReFS has no unique 64-bit index), else
// the 64-bit file index, else a hash of the final path name, else an unknown identity.
FileIdentity identityOfHandle(HANDLE handle, const IdentityCalls& calls = systemIdentityCalls);
