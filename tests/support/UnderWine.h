// Whether the tests run under Wine rather than on Windows itself, for the few cases where
// Wine is known to differ.
#pragma once

#ifdef _WIN32
#include <windows.h>
inline bool runningUnderWine() {
  const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#else
inline bool runningUnderWine() {
  return false;
}
#endif
