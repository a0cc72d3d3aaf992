// The window system's own handle of a form, for the shell's calls on Windows
// (drag and drop). Only the Win32 back end provides it.
#ifndef QUORREL_PLATFORM_VCL_VCLNATIVE_H
#define QUORREL_PLATFORM_VCL_VCLNATIVE_H

class TForm;

// The form's HWND as an untyped pointer.
void* NativeWindowHandle(const TForm* Form);

#endif
