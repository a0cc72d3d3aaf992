// Why the system refused to open, read or write a file: a kind that the
// program puts in words for the user (image/KProblemTexts.h), and the
// system's own code behind it. The file-system seam maps the codes to kinds,
// one table per system (KFileSystemPosix.cpp, KFileSystemWin32.cpp).
//
// Standard C++ only and names of our own, so that the Win32 side of the seam
// can include it after windows.h (see KFileSystem.h).
#ifndef QUORREL_IMAGE_KSYSTEMERROR_H
#define QUORREL_IMAGE_KSYSTEMERROR_H

enum class KSystemCause {
  None,            // the system refused nothing
  NotFound,        // the file does not exist
  FolderMissing,   // a folder on the path does not exist, or is a file
  IsFolder,        // the path names a folder, not a file
  NotPermitted,    // the user may not open the file (or create one in the folder) so
  ReadOnlyFile,    // the file may not be written: no write permission at all, the read-only attribute
  ReadOnlyFolder,  // no file may be made in the folder: it has no write permission at all
  ReadOnlyMedium,  // the disk or the file system is read-only (write-protected)
  DiskFull,        // no room left on the disk, or the user's quota is used up
  NameTooLong,     // the name or the path is longer than the system takes
  BadName,         // the system takes no file of that name
  Device,          // the path names a device, a pipe or a socket, not a file
  InUse,           // another program holds the file so that it cannot be used (a sharing violation)
  Other,           // anything else: Code says what, in the system's own words
};

struct KSystemError {
  KSystemCause Cause = KSystemCause::None;
  // The system's code: errno on POSIX, a GetLastError() value on Windows; 0
  // with None.
  unsigned long Code = 0;
};

inline bool operator==(const KSystemError& a, const KSystemError& b) {
  return a.Cause == b.Cause && a.Code == b.Code;
}
inline bool operator!=(const KSystemError& a, const KSystemError& b) { return !(a == b); }

#endif
