// The Windows calls behind Win32Calls.h. This file includes none of our
// headers (windows.h defines names they define too), so the declarations are
// repeated here; one that drifts from Win32Calls.h shows as a link error.
#include <windows.h>
// After windows.h, whose types it needs.
#include <shellapi.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

namespace KWin32 {

void* FindFirstName(const char* path, char* name, std::size_t size);
bool FindCloseHandle(void* search);
bool IsLeadByte(unsigned char byte);
void ShowUtf8InConsole();
void AcceptFiles(void* window, bool accept);
unsigned DropFileCount(void* drop);
bool DropFilePath(void* drop, unsigned index, std::string& path);
void FinishDrop(void* drop);

void* FindFirstName(const char* path, char* name, std::size_t size) {
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  const std::size_t length = strnlen(found.cFileName, sizeof found.cFileName);
  if (length == sizeof found.cFileName || length >= size) {
    FindClose(search);
    return nullptr;
  }
  std::memcpy(name, found.cFileName, length + 1);
  return search;
}

bool FindCloseHandle(void* search) { return FindClose(search) != 0; }

bool IsLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

namespace {

UINT ConsoleCodePage = 0;

void RestoreConsoleCodePage() { SetConsoleOutputCP(ConsoleCodePage); }

}  // namespace

void ShowUtf8InConsole() {
  // Without a console the code page is 0 and there is nothing to set.
  ConsoleCodePage = GetConsoleOutputCP();
  if (ConsoleCodePage != 0 && ConsoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    std::atexit(RestoreConsoleCodePage);
  }
}

void AcceptFiles(void* window, bool accept) {
  DragAcceptFiles(static_cast<HWND>(window), accept ? TRUE : FALSE);
}

unsigned DropFileCount(void* drop) {
  return DragQueryFileW(static_cast<HDROP>(drop), 0xFFFFFFFF, nullptr, 0);
}

bool DropFilePath(void* drop, unsigned index, std::string& path) {
  const auto handle = static_cast<HDROP>(drop);
  if (index >= DropFileCount(drop)) {
    return false;
  }
  std::wstring wide(DragQueryFileW(handle, index, nullptr, 0), L'\0');
  wide.resize(DragQueryFileW(handle, index, wide.data(), static_cast<UINT>(wide.size() + 1)));
  const int wideLength = static_cast<int>(wide.size());
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
  path.assign(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, path.data(), size, nullptr, nullptr);
  }
  return true;
}

void FinishDrop(void* drop) { DragFinish(static_cast<HDROP>(drop)); }

}  // namespace KWin32
