/*
 * Asks the Windows API for the process's peak working set and for the path of its executable,
 * which it converts from UTF-16 to UTF-8.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// After windows.h, whose types it needs.
#include <psapi.h>

#include <vector>

#include "PeakMemory.h"

namespace PeakMemory {

long long PeakBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
    return -1;
  }
  return static_cast<long long>(counters.PeakWorkingSetSize);
}

std::string ThisProgram() {
  std::vector<wchar_t> path(32768);
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  // With no output buffer this call only measures the UTF-8 bytes. Passing the length explicitly
  // keeps the terminator out of the count and the string.
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(length), utf8.data(), bytes, nullptr,
                      nullptr);
  return utf8;
}

}  // namespace PeakMemory
