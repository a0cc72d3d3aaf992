// The shell's drop handle: the list of paths a drop brought.
//
// As on Windows the receiver owns the handle: whoever handles WM_DROPFILES
// must release it with DragFinish. A form whose Dispatch ignores the message
// leaks the handle's list of paths.
#include "platform/win/ShellApi.h"

#include <string>
#include <vector>

#include "platform/win/DropQuery.h"

struct KDropHandle {
  std::vector<std::string> Paths;
};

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
  return CopyDropPath(Drop->Paths[Index], Buffer, Size);
}

void DragFinish(HDROP Drop) { delete Drop; }
