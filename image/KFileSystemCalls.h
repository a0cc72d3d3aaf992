// The system calls by which a save makes its new file survive a crash of the
// system: called through one table, so that the tests can watch them (a
// replacement that forwards to the call it replaced, and looks at the files
// meanwhile) or make them fail. The program never changes the table.
//
// Standard C++ only and names of our own, so that the Win32 side can include
// it after windows.h (see KFileSystem.h).
#ifndef QUORREL_IMAGE_KFILESYSTEMCALLS_H
#define QUORREL_IMAGE_KFILESYSTEMCALLS_H

namespace KFileSystem {

#ifdef _WIN32
struct KSaveCalls {
  // FlushFileBuffers of the new file's handle, once all of it is written and
  // before it is closed: nonzero on success, GetLastError tells why not.
  int (*FlushFile)(void* handle);
  // MoveFileExW of the new file over the target, which the save asks to
  // return only once the move is on the disk (MOVEFILE_WRITE_THROUGH).
  int (*Move)(const wchar_t* from, const wchar_t* to, unsigned long flags);
};
#else
struct KSaveCalls {
  // fsync: of the new file, once all of it is written and before it has a
  // name in the folder, and of the folder once the rename has put the new
  // file in place. 0 on success, -1 with errno.
  int (*Sync)(int descriptor);
};
#endif

// The table the saves call through; at the start, the system's own calls.
// Saves read it while they run, so a test changes it only between saves.
KSaveCalls& SaveCalls();

}  // namespace KFileSystem

#endif
