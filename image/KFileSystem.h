// The file-system work of the readers and the writer: the one part of image/
// that differs between systems. KFileSystemPosix.cpp and KFileSystemWin32.cpp
// implement it; the build takes the one of the target system. Paths are UTF-8
// on both.
//
// This header includes only standard headers and KSystemError.h, and
// declares only names of our own, because the Win32 side repeats its
// declarations instead of including it (windows.h defines names that our
// other headers define too).
#ifndef QUORREL_IMAGE_KFILESYSTEM_H
#define QUORREL_IMAGE_KFILESYSTEM_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "KSystemError.h"

namespace KFileSystem {

// The kind of one of the system's codes (errno; a GetLastError() value), by
// the system's table; a code the table does not name is Other. The seam's
// functions below tell some kinds more closely than the code alone can (a
// file that cannot be written because it is read-only, a missing folder).
KSystemCause CauseOfCode(unsigned long code);
// The system's error of the calling thread as it stands (errno;
// GetLastError()), with its kind.
KSystemError LastSystemError();

// The system's own words for one of its codes (strerror; FormatMessage),
// one line without a final full stop: in English, or in the language the
// user's system speaks (the locale's on POSIX, the user's language of
// Windows). Empty when the system has none.
enum class KMessageLanguage { English, User };
std::string SystemMessage(unsigned long code, KMessageLanguage language);

// A regular file opened for reading in binary mode, or null. A folder, a
// device (a terminal, NUL, CON, COM1), a pipe or a FIFO is refused like an
// unreadable file, and opening one never blocks. On null, error (where
// given) says why: IsFolder for a folder, Device for the others, and
// FolderMissing rather than NotFound when the file's folder is missing too.
FILE* OpenRegularFile(const char* path, KSystemError* error = nullptr);

// Up to count bytes of the file behind descriptor from offset on, read
// straight into buffer: fewer only at the end of the file; -1 on an error.
// The descriptor's position (and so its stream's) is left as it was.
int64_t ReadAt(int descriptor, unsigned char* buffer, size_t count, int64_t offset);

// A save in progress: a new file beside the target, which takes the target's
// place only when the whole of it has been written and is on the disk.
//
// When one of the functions below fails, the system's error tells why:
// errno on POSIX, GetLastError() on Windows, as the call that failed left it
// (the clean-up after it keeps it). A target refused before any call fails
// gets the code of the system's own refusal of the like: on POSIX ENOENT
// for an empty path, EISDIR for a folder or a name that ends in a
// separator, ENODEV for a device, a FIFO or a socket, ELOOP for too many
// symbolic links; on Windows ERROR_PATH_NOT_FOUND for an empty path,
// ERROR_ACCESS_DENIED for a read-only file (as Windows' own tools answer),
// ERROR_BAD_DEVICE for a device or a pipe, ERROR_INVALID_NAME for a name
// that ends in a separator or is not UTF-8.
struct KReplacement;

// Starts a save to path, or gives null when path cannot be saved to: a
// folder, a device, a pipe, a name in a folder that does not exist, a file
// the user could not overwrite in place (read-only, or held open by another
// program that shares no writing), or no room for the new file. A symbolic
// link is followed, so that the link itself stays in place. On Linux it
// first removes what earlier saves to the same folder that were killed
// just before their rename left behind (see RemovePendingTemporary).
//
// On null, error (where given) says why, with the system's code: a target
// that may not be written because it has no write permission at all (or the
// read-only attribute) is ReadOnlyFile, a folder without any write
// permission ReadOnlyFolder, a name in a folder that does not exist
// FolderMissing.
KReplacement* BeginReplacement(const char* path, KSystemError* error = nullptr);

// The binary stream over the new file, for the header.
FILE* ReplacementStream(KReplacement* replacement);

// Flushes the stream and writes count bytes straight to the file behind it.
bool WriteReplacement(KReplacement* replacement, const unsigned char* bytes, size_t count);

// Why the first WriteReplacement of the save that failed failed (DiskFull,
// say), or None while every write has succeeded.
KSystemError ReplacementError(const KReplacement* replacement);

// Puts the new file in place of the target in one step, with what users
// expect to keep of a replaced file (its permission bits on POSIX, its
// attributes on Windows), so that it survives a crash of the system: its
// data go to the disk before the rename (fsync; FlushFileBuffers), and the
// rename after it (fsync of the folder; MOVEFILE_WRITE_THROUGH). Either way
// the replacement is released. On false the target is as it was and the new
// file is gone, except when only the folder's sync after the rename failed:
// the new file is then at the target's name, but the system could not
// promise that it stays there. On false, error (where given) says why.
bool CommitReplacement(KReplacement* replacement, KSystemError* error = nullptr);

// Releases a save that is not to be committed: removes the new file.
void AbandonReplacement(KReplacement* replacement);

// Removes the new file of the save in progress where it has a name (on
// Linux it has none until it is complete, on file systems that allow that,
// and then only for the moment before it replaces the target). Safe in a
// signal handler: a program stopped by a signal calls it so that it leaves
// nothing behind. SIGKILL cannot be handled: a complete file killed in that
// moment stays until the next save to its folder removes it.
void RemovePendingTemporary();

// Large picture memory. A block of bytes zero-filled bytes that the system may
// back with huge pages (on Linux: an anonymous mapping, aligned to 2 MiB when
// it is that large, marked MADV_HUGEPAGE, where transparent huge pages are in
// "always" or "madvise" mode), or null where the system offers none or the
// block cannot be had: the caller then takes the ordinary allocator's memory.
// Fresh pages read as zero, so the block is never cleared by us.
void* ObtainHugePageBlock(size_t bytes);
// Whether ObtainHugePageBlock may give blocks at all (it may unless turned
// off): the benchmarks turn it off to measure, on a system that has huge
// pages, the ordinary allocator's path of a system that has none. Memory
// obtained before keeps what it was.
void AllowHugePageBlocks(bool allowed);
// Gives back a block that ObtainHugePageBlock gave, with the same bytes.
void ReleaseHugePageBlock(void* block, size_t bytes);
// Gives the whole pages within bytes from start on back to the system, which
// reads them as zero if they are touched again; the rest of the block stays.
void DiscardPages(void* start, size_t bytes);

struct KAbandonReplacement {
  void operator()(KReplacement* replacement) const { AbandonReplacement(replacement); }
};
// Abandons the save unless it was released (and committed) first.
using KReplacementOwner = std::unique_ptr<KReplacement, KAbandonReplacement>;

}  // namespace KFileSystem

#endif
