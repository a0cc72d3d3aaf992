// The shell's drag and drop: a window that accepts drops receives every drop of
// local files as a WM_DROPFILES message whose WParam is a drop handle.
// DragAcceptFiles is defined by the component layer, which receives the drops;
// the drop handle is this folder's.
#ifndef QUORREL_PLATFORM_WIN_SHELLAPI_H
#define QUORREL_PLATFORM_WIN_SHELLAPI_H

#include <string>
#include <vector>

#include "platform/win/WinMessages.h"

struct KDropHandle;
using HDROP = KDropHandle*;

void DragAcceptFiles(HWND Window, BOOL Accept);
// With Index 0xFFFFFFFF: the number of files. Otherwise copies the path of file
// Index, cut to Size - 1 bytes and zero-terminated, and returns its length
// without the zero; with a null buffer, returns the length it needs.
UINT DragQueryFileA(HDROP Drop, UINT Index, char* Buffer, UINT Size);
void DragFinish(HDROP Drop);

// A drop handle holding the paths, for the receiver to release with
// DragFinish: how a drop the toolkit reports becomes what the shell hands a
// window.
HDROP NewDropHandle(const std::vector<std::string>& Paths);

#endif
