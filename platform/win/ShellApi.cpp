// The shell's drop handle: the list of paths a drop brought.
//
// As on Windows the receiver owns the handle: whoever handles WM_DROPFILES
// must release it with DragFinish. A form whose Dispatch ignores the message
// leaks the handle's list of paths.
#include "platform/win/ShellApi.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

struct KDropHandle {
  std::vector<std::string> Paths;
};

namespace {

constexpr UINT DropFileCount = 0xFFFFFFFF;

}  // namespace

HDROP NewDropHandle(const std::vector<std::string>& Paths) { return new KDropHandle{Paths}; }

UINT DragQueryFileA(HDROP Drop, UINT Index, char* Buffer, UINT Size) {
  if (Drop == nullptr) {
    return 0;
  }
  if (Index == DropFileCount) {
    return static_cast<UINT>(Drop->Paths.size());
  }
  if (Index >= Drop->Paths.size()) {
    return 0;
  }
  const std::string& path = Drop->Paths[Index];
  if (Buffer == nullptr || Size == 0) {
    return static_cast<UINT>(path.size());
  }
  // Cut to the buffer, always zero-terminated; the result is what was copied.
  const size_t copied = std::min(path.size(), static_cast<size_t>(Size) - 1);
  std::memcpy(Buffer, path.data(), copied);
  Buffer[copied] = '\0';
  return static_cast<UINT>(copied);
}

void DragFinish(HDROP Drop) { delete Drop; }
