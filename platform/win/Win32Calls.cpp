// The Windows calls behind Win32Calls.h. This file includes none of our
// headers (windows.h defines names they define too), so the declarations are
// repeated here; one that drifts from Win32Calls.h shows as a link error.
#include <windows.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace KWin32 {

void* FindFirstName(const char* path, char* name, std::size_t size);
bool FindCloseHandle(void* search);
bool IsLeadByte(unsigned char byte);
void ShowUtf8InConsole();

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

}  // namespace KWin32
