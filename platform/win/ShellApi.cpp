// The shell's drag and drop on top of the form's file drops: each drop becomes
// a drop handle and a WM_DROPFILES message through the form's Dispatch.
//
// As on the original platform the receiver owns the handle: whoever handles
// WM_DROPFILES must release it with DragFinish. A form whose Dispatch ignores
// the message leaks the handle's list of paths.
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

void DragAcceptFiles(HWND Window, BOOL Accept) {
  if (Window == nullptr) {
    return;
  }
  if (!Accept) {
    Window->SetFileDropHandler(nullptr);
    return;
  }
  Window->SetFileDropHandler([Window](const std::vector<std::string>& Paths) {
    auto* drop = new KDropHandle{Paths};
    TMessage message{WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0, 0};
    Window->Dispatch(&message);
  });
}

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
