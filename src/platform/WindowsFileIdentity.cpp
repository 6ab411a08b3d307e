/*
 * Turns an open handle into a file identity by asking up to three system queries in turn; the
 * first that answers fills the result and tags it with its source. The queries are reached through
 * a table of function pointers, filled by default with the thin wrappers below. No state is kept
 * between calls, and the handle stays open.
 */
#include "platform/WindowsFileIdentity.h"

#include <cstring>
#include <string>

namespace {

BOOL systemFileId(HANDLE handle, FILE_ID_INFO* information) {
  return GetFileInformationByHandleEx(handle, FileIdInfo, information, sizeof *information);
}

BOOL systemFileIndex(HANDLE handle, BY_HANDLE_FILE_INFORMATION* information) {
  return GetFileInformationByHandle(handle, information);
}

DWORD systemFinalPath(HANDLE handle, wchar_t* buffer, DWORD capacity) {
  // The NT form exists for every volume, with a drive letter or without.
  return GetFinalPathNameByHandleW(handle, buffer, capacity, FILE_NAME_NORMALIZED | VOLUME_NAME_NT);
}

std::uint64_t fnv1a(const std::wstring& text, std::uint64_t hash) {
  for (const wchar_t unit : text) {
    // Mixes in a whole 16-bit unit per step, and the unsigned product wraps modulo 2^64.
    hash = (hash ^ static_cast<std::uint16_t>(unit)) * 0x100000001B3u;
  }
  return hash;
}

// Loops until the path fits: for 600 units the first call returns 601, the retry returns 600,
// which is below 601, and the path is cut to that.
bool finalPathOf(HANDLE handle, const IdentityCalls& calls, std::wstring& path) {
  path.assign(512, L'\0');
  for (;;) {
    const DWORD length = calls.finalPath(handle, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return false;
    // Too small a buffer gives the size it needs, its terminating zero counted.
    if (length < path.size()) {
      path.resize(length);
      return true;
    }
    path.assign(length, L'\0');
  }
}

}  // namespace

const IdentityCalls systemIdentityCalls{systemFileId, systemFileIndex, systemFinalPath};

FileIdentity identityOfHandle(HANDLE handle, const IdentityCalls& calls) {
  FileIdentity identity;
  FILE_ID_INFO id;
  if (calls.fileId(handle, &id)) {
    identity.source = IdentitySource::fileId;
    identity.volume = id.VolumeSerialNumber;
    std::uint64_t halves[2];
    static_assert(sizeof halves == sizeof id.FileId.Identifier);
    std::memcpy(halves, id.FileId.Identifier, sizeof halves);
    identity.index = halves[0];
    identity.indexHigh = halves[1];
    return identity;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (calls.fileIndex(handle, &information)) {
    identity.source = IdentitySource::fileIndex;
    identity.volume = information.dwVolumeSerialNumber;
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined; high 1 and low 2
    // give 0x100000002.
    identity.index = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    return identity;
  }
  // Two handles of one file have one final path name, hard links aside.
  std::wstring path;
  if (finalPathOf(handle, calls, path)) {
    identity.source = IdentitySource::finalPath;
    identity.index = fnv1a(path, 0xCBF29CE484222325u);
    // A second starting value, the first with its 32-bit halves swapped, yields another 64 bits
    // from the same path.
    identity.indexHigh = fnv1a(path, 0x84222325CBF29CE4u);
    return identity;
  }
  identity.source = IdentitySource::unknown;
  return identity;
}
