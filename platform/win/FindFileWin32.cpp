// The file search and the code page's rule on Windows: the system's own calls
// (through Win32Calls.h).
#include <cstring>

#include "FindFile.h"
#include "Win32Calls.h"

HANDLE FindFirstFileA(const char* path, WIN32_FIND_DATAA* data) {
  if (path == nullptr || data == nullptr) return INVALID_HANDLE_VALUE;
  char name[sizeof data->cFileName];
  void* search = KWin32::FindFirstName(path, name, sizeof name);
  if (search == nullptr) return INVALID_HANDLE_VALUE;
  std::memcpy(data->cFileName, name, std::strlen(name) + 1);
  return search;
}

int FindClose(HANDLE search) {
  if (search == nullptr || search == INVALID_HANDLE_VALUE) return 0;
  return KWin32::FindCloseHandle(search) ? 1 : 0;
}

int IsDBCSLeadByte(unsigned char byte) { return KWin32::IsLeadByte(byte) ? 1 : 0; }
