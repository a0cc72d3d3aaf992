// The window messages the program's forms receive through TForm::Dispatch, and
// the handle that names a window to the shell.
#ifndef QUORREL_PLATFORM_WIN_WINMESSAGES_H
#define QUORREL_PLATFORM_WIN_WINMESSAGES_H

#include <cstdint>

using UINT = unsigned int;
using BOOL = int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// A window, opaque as Windows keeps it.
struct HWND__;
using HWND = HWND__*;

// Windows' own headers, where a file includes them first, have it as a macro
// of the same value.
#ifndef WM_DROPFILES
constexpr UINT WM_DROPFILES = 0x0233;
#endif

struct TMessage {
  UINT Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};

#endif
