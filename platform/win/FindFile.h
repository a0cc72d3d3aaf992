// The file search of Windows, as far as the long-path expansion uses it: look
// up the last component of a path and answer with the name as the folder
// stores it; and the code page's rule for two-byte characters.
//
// On Windows these are the system's own calls (FindFileWin32.cpp). Elsewhere
// stand-ins answer (FindFileStandIn.cpp): paths have Windows' form, a drive
// designator (a letter and a colon), then components separated by
// backslashes; the first component is looked up in the drive's root, with or
// without a backslash before it, as the drive's current folder is its root.
// Their code page is a two-byte one: a byte from 0x80 up begins a two-byte
// character, so a following 0x5C is part of that character and separates
// nothing. No drive letter names anything unless a test stands a folder in for
// it (FindFileTesting.h); every other path finds nothing. Wildcards have no
// special meaning.
#ifndef QUORREL_PLATFORM_WIN_FINDFILE_H
#define QUORREL_PLATFORM_WIN_FINDFILE_H

#include <cstdint>

// Longest path, terminating zero included, that the path functions handle.
constexpr int MAX_PATH = 260;

typedef void* HANDLE;

// The answer of a search that found nothing.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

struct WIN32_FIND_DATAA {
  char cFileName[MAX_PATH];  // the found entry's name, without any folder, zero-terminated
};

// Fills data->cFileName with the stored name of the path's last component and
// returns a search handle to be released with FindClose, or returns
// INVALID_HANDLE_VALUE and leaves data untouched. Within a folder an exact
// match wins over an ASCII case-insensitive one; the bytes of two-byte
// characters are compared exactly.
HANDLE FindFirstFileA(const char* path, WIN32_FIND_DATAA* data);

// Releases a handle that FindFirstFileA returned: nonzero on success, 0 for
// INVALID_HANDLE_VALUE or a null handle.
int FindClose(HANDLE search);

// Nonzero when byte begins a two-byte character in the process's code page.
// The Windows programs run with the code page UTF-8 (their manifest), in which
// no byte does: UTF-8 never uses a backslash's value inside a character.
int IsDBCSLeadByte(unsigned char byte);

#endif
