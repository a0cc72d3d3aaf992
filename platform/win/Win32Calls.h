// The Windows calls of this folder, behind functions of standard types only:
// Win32Calls.cpp makes the calls and is the one file here that includes
// windows.h, whose names (MAX_PATH, HANDLE, WIN32_FIND_DATAA, ...) our headers
// define too.
#ifndef QUORREL_PLATFORM_WIN_WIN32CALLS_H
#define QUORREL_PLATFORM_WIN_WIN32CALLS_H

#include <cstddef>
#include <string>

namespace KWin32 {

// FindFirstFileA: on success copies the found name (zero-terminated, at most
// size bytes with the zero) and gives the search handle; null when nothing
// was found.
void* FindFirstName(const char* path, char* name, std::size_t size);
// FindClose: true when the handle was closed.
bool FindCloseHandle(void* search);
// IsDBCSLeadByte for the active code page.
bool IsLeadByte(unsigned char byte);
// Sets the console's output code page to UTF-8, and back to what it was when
// the program ends.
void ShowUtf8InConsole();

// The shell's drag and drop: window is an HWND, drop an HDROP.
void AcceptFiles(void* window, bool accept);
unsigned DropFileCount(void* drop);
// The path of file index in UTF-8, from the wide call; false when there is
// no such file.
bool DropFilePath(void* drop, unsigned index, std::string& path);
void FinishDrop(void* drop);

}  // namespace KWin32

#endif
