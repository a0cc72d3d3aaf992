// Private to platform/win: DragQueryFileA's answers that are the same on both
// sides, whoever holds the paths.
#ifndef QUORREL_PLATFORM_WIN_DROPQUERY_H
#define QUORREL_PLATFORM_WIN_DROPQUERY_H

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win/ShellApi.h"

// The index that asks for the number of files.
constexpr UINT DropFileCount = 0xFFFFFFFF;

// One path: its length when there is no buffer, else the path cut to the
// buffer, always zero-terminated, and the result is what was copied.
inline UINT CopyDropPath(const std::string& Path, char* Buffer, UINT Size) {
  if (Buffer == nullptr || Size == 0) {
    return static_cast<UINT>(Path.size());
  }
  const size_t copied = std::min(Path.size(), static_cast<size_t>(Size) - 1);
  std::memcpy(Buffer, Path.data(), copied);
  Buffer[copied] = '\0';
  return static_cast<UINT>(copied);
}

#endif
