// Temporary files on Windows: made in the system's temporary folder with CREATE_NEW, so that
// nothing already there is opened, shared with no other opener, and deleted by the system
// when their last handle closes, however the process ends.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/Platform.h"

namespace {

HANDLE handleOf(SystemFile file) {
  return reinterpret_cast<HANDLE>(file);
}

// The temporary folder as the system gives it, with its closing backslash; empty when it
// gives none.
std::wstring wideTemporaryFolder() {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, path);
  if (length == 0 || length > MAX_PATH) return {};
  return std::wstring(path, length);
}

}  // namespace

ByteString temporaryFolder() {
  const std::wstring folder = wideTemporaryFolder();
  const int length = static_cast<int>(folder.size());
  const int size =
      WideCharToMultiByte(CP_ACP, 0, folder.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return "the temporary folder";
  ByteString name(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, 0, folder.data(), length, name.data(), size, nullptr, nullptr);
  return name;
}

SystemFile createTemporaryFile() {
  const std::wstring folder = wideTemporaryFolder();
  if (folder.empty()) return noSystemFile;
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  for (unsigned attempt = 0; attempt < 16; ++attempt) {
    // CREATE_NEW never opens a file that is there: the name only has to be new.
    wchar_t leaf[64];
    std::swprintf(leaf, 64, L"quorlen-check-%lx-%llx-%u.tmp", GetCurrentProcessId(),
                  static_cast<unsigned long long>(now.QuadPart), attempt);
    const HANDLE handle =
        CreateFileW((folder + leaf).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle != INVALID_HANDLE_VALUE) return reinterpret_cast<SystemFile>(handle);
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return noSystemFile;
}

bool rewindFile(SystemFile file) {
  LARGE_INTEGER start{};
  return SetFilePointerEx(handleOf(file), start, nullptr, FILE_BEGIN) != 0;
}
