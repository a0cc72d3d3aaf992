// The shell's drag and drop on Windows: the shell's own calls. A drop from
// Explorer arrives as WM_DROPFILES through the form's Dispatch with the shell's
// drop handle; paths come from the wide calls, in UTF-8, the program's code
// page.
#include <string>

#include "platform/win/DropQuery.h"
#include "platform/win/ShellApi.h"
#include "platform/win/Win32Calls.h"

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
  return CopyDropPath(path, Buffer, Size);
}

void DragFinish(HDROP Drop) {
  if (Drop != nullptr) {
    KWin32::FinishDrop(Drop);
  }
}
