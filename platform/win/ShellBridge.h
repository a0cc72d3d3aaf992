// The shell's drag and drop as Windows has it, behind plain types: the bridge
// between the program's own shell header (ShellApi.h) and Windows' one, whose
// names are the same.
#ifndef QUORREL_PLATFORM_WIN_SHELLBRIDGE_H
#define QUORREL_PLATFORM_WIN_SHELLBRIDGE_H

#include <string>

namespace KShell {

// Window is an HWND, Drop an HDROP.
void AcceptFiles(void* Window, bool Accept);
unsigned FileCount(void* Drop);
// The path of file Index in UTF-8; false when there is no such file.
bool FilePath(void* Drop, unsigned Index, std::string& Path);
void Finish(void* Drop);

}  // namespace KShell

#endif
