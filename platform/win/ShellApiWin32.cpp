// The shell's drag and drop on Windows: the shell's own calls. A drop from
// Explorer arrives as WM_DROPFILES through the form's Dispatch with the shell's
// drop handle; paths come from the wide calls, in UTF-8, the program's code
// page.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win/ShellApi.h"
#include "platform/win/Win32Calls.h"

namespace {

constexpr UINT DropFileCount = 0xFFFFFFFF;

}  // namespace

void DragAcceptFiles(HWND Window, BOOL Accept) {
  if (Window != nullptr) {
    KWin32::AcceptFiles(Window, Accept != 0);
  }
}

UINT DragQueryFileA(HDROP Drop, UINT Index, char* Buffer, UINT Size) {
  if (Drop == nullptr) {
    return 0;
  }
  if (Index == DropFileCount) {
    return KWin32::DropFileCount(Drop);
  }
  std::string path;
  if (!KWin32::DropFilePath(Drop, Index, path)) {
    return 0;
  }
  if (Buffer == nullptr || Size == 0) {
    return static_cast<UINT>(path.size());
  }
  // Cut to the buffer, always zero-terminated; the result is what was copied.
  const size_t copied = std::min(path.size(), static_cast<size_t>(Size) - 1);
  std::memcpy(Buffer, path.data(), copied);
  Buffer[copied] = '\0';
  return static_cast<UINT>(copied);
}

void DragFinish(HDROP Drop) {
  if (Drop != nullptr) {
    KWin32::FinishDrop(Drop);
  }
}
