// Windows' side of the shell bridge: the wide calls, paths turned into UTF-8.
#include "platform/win/ShellBridge.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// Windows' headers first: shellapi.h needs their types.
#include <shellapi.h>

namespace KShell {

// Passes the shell's drop calls on to Windows, casting the plain pointers back to HWND and HDROP;
// FilePath takes its range check from FileCount, and a handle is not to be used after Finish.
void AcceptFiles(void* Window, bool Accept) {
  DragAcceptFiles(static_cast<HWND>(Window), Accept ? TRUE : FALSE);
}

unsigned FileCount(void* Drop) { return DragQueryFileW(static_cast<HDROP>(Drop), 0xFFFFFFFF, nullptr, 0); }

bool FilePath(void* Drop, unsigned Index, std::string& Path) {
  const auto drop = static_cast<HDROP>(Drop);
  // The check also stops 0xFFFFFFFF, which DragQueryFileW would answer with the file count instead
  // of a path.
  if (Index >= FileCount(Drop)) {
    return false;
  }
  std::wstring wide(DragQueryFileW(drop, Index, nullptr, 0), L'\0');
  // The length comes without the zero, but the buffer size counts it: a path of 10 characters is
  // fetched with 11.
  const UINT length = DragQueryFileW(drop, Index, wide.data(), static_cast<UINT>(wide.size() + 1));
  wide.resize(length);
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                       nullptr, nullptr);
  Path.assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), Path.data(), size, nullptr,
                        nullptr);
  }
  return true;
}

void Finish(void* Drop) { DragFinish(static_cast<HDROP>(Drop)); }

}  // namespace KShell
