// The Win32 side of the file-system seam (KFileSystem.h). Paths arrive in
// UTF-8 and go to the wide functions in UTF-16. Streams are binary: no CR/LF
// or Ctrl-Z translation.
//
// windows.h defines names that our headers define too (BITMAPFILEHEADER,
// MAX_PATH, ...), so this file includes none of ours: the functions it
// defines are declared again below, and a declaration that drifts from
// KFileSystem.h shows as a link error.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace KFileSystem {

struct KReplacement;
FILE* OpenRegularFile(const char* path);
int64_t ReadAt(int descriptor, unsigned char* buffer, size_t count, int64_t offset);
KReplacement* BeginReplacement(const char* path);
FILE* ReplacementStream(KReplacement* replacement);
bool WriteReplacement(KReplacement* replacement, const unsigned char* bytes, size_t count);
bool CommitReplacement(KReplacement* replacement);
void AbandonReplacement(KReplacement* replacement);
void RemovePendingTemporary();
void* ObtainHugePageBlock(size_t bytes);
void AllowHugePageBlocks(bool allowed);
void ReleaseHugePageBlock(void* block, size_t bytes);
void DiscardPages(void* start, size_t bytes);

namespace {

constexpr int kTemporaryNameAttempts = 100;
// ReadFile and WriteFile take 32-bit counts.
constexpr size_t kLargestTransfer = size_t{1} << 30;
// What a replaced file keeps of its attributes. Read-only files are refused
// before, and compression and encryption follow the folder.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The temporary file of the save in progress, kept where a console control
// or signal handler can reach it without allocating. One save is in progress
// at a time.
wchar_t PendingPath[32768];
volatile std::sig_atomic_t PendingSet = 0;

void SetPending(const std::wstring& path) {
  PendingSet = 0;
  if (path.size() >= sizeof PendingPath / sizeof PendingPath[0]) {
    return;
  }
  std::memcpy(PendingPath, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  std::atomic_signal_fence(std::memory_order_seq_cst);
  PendingSet = 1;
}

// False for a string that is not UTF-8, or that holds a zero.
bool Widen(const char* text, std::wstring& wide) {
  const int length = static_cast<int>(std::char_traits<char>::length(text));
  if (length == 0) {
    wide.clear();
    return true;
  }
  const int needed = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
  if (needed <= 0) {
    return false;
  }
  wide.assign(static_cast<size_t>(needed), L'\0');
  return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, length, &wide[0], needed) == needed;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The path of a new file in the same folder as path: the folder part up to
// its last separator, or the drive of "C:name", or nothing.
std::wstring FolderPrefix(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  if (separator != std::wstring::npos) {
    return path.substr(0, separator + 1);
  }
  return path.size() >= 2 && path[1] == L':' ? path.substr(0, 2) : std::wstring();
}

// A C runtime descriptor and binary stream over an open handle; the stream
// owns the handle from then on. Null (handle closed) on failure.
FILE* StreamOver(HANDLE handle, int flags, const char* mode) {
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (descriptor < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  FILE* stream = _fdopen(descriptor, mode);
  if (stream == nullptr) {
    _close(descriptor);
  }
  return stream;
}

bool IsDiskFile(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The path of the file behind handle, links resolved, in the \\?\ form that
// takes any length.
bool FinalPath(HANDLE handle, std::wstring& path) {
  const DWORD needed = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (needed == 0) {
    return false;
  }
  std::wstring buffer(needed, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(handle, &buffer[0], needed, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (length == 0 || length >= needed) {
    return false;
  }
  buffer.resize(length);
  path = buffer;
  return true;
}

}  // namespace

struct KReplacement {
  std::wstring Target;
  std::wstring Temporary;
  bool Exists = false;
  DWORD Attributes = 0;
  FILE* Stream = nullptr;
};

FILE* OpenRegularFile(const char* path) {
  std::wstring wide;
  if (path == nullptr || !Widen(path, wide) || wide.empty()) {
    return nullptr;
  }
  // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a device or
  // a pipe opens at once and is told by its type.
  const HANDLE handle =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  if (!IsDiskFile(handle)) {
    CloseHandle(handle);
    return nullptr;
  }
  return StreamOver(handle, _O_RDONLY, "rb");
}

int64_t ReadAt(int descriptor, unsigned char* buffer, size_t count, int64_t offset) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  if (handle == INVALID_HANDLE_VALUE) {
    return -1;
  }
  // A read at an offset moves a synchronous handle's position: put it back,
  // as the stream over the handle relies on it.
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) {
    return -1;
  }
  size_t got = 0;
  bool failed = false;
  while (got < count) {
    OVERLAPPED at{};
    const auto from = static_cast<uint64_t>(offset) + got;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    const auto wanted = static_cast<DWORD>(count - got < kLargestTransfer ? count - got : kLargestTransfer);
    DWORD piece = 0;
    if (!ReadFile(handle, buffer + got, wanted, &piece, &at)) {
      failed = GetLastError() != ERROR_HANDLE_EOF;
      break;
    }
    if (piece == 0) {
      break;
    }
    got += piece;
  }
  if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) || failed) {
    return -1;
  }
  return static_cast<int64_t>(got);
}

KReplacement* BeginReplacement(const char* path) {
  std::wstring wide;
  if (path == nullptr || !Widen(path, wide) || wide.empty() || IsSeparator(wide.back())) {
    return nullptr;
  }
  auto* replacement = new KReplacement;
  replacement->Target = wide;
  // Opening the target for writing, sharing everything, is refused for a
  // read-only file, a folder, and a file another program holds without
  // sharing writes: all files the user could not overwrite in place.
  const HANDLE target =
      CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (target != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION information{};
    // The attribute is checked as well: an administrator's process may open
    // a read-only file for writing, but Windows' own tools refuse to
    // overwrite one.
    const bool usable = IsDiskFile(target) && GetFileInformationByHandle(target, &information) &&
                        (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0 &&
                        FinalPath(target, replacement->Target);
    CloseHandle(target);
    if (!usable) {
      delete replacement;
      return nullptr;
    }
    replacement->Exists = true;
    replacement->Attributes = information.dwFileAttributes & kKeptAttributes;
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    // A missing folder, no access, a sharing violation, a bad name.
    delete replacement;
    return nullptr;
  }

  const std::wstring folder = FolderPrefix(replacement->Target);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < kTemporaryNameAttempts && replacement->Stream == nullptr; ++attempt) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const uint64_t seed = static_cast<uint64_t>(now.QuadPart) ^ uint64_t { GetCurrentProcessId() } << 40 ^
                          uint64_t { ++counter } * 0x9E3779B97F4A7C15u;
    wchar_t name[40];
    swprintf(name, sizeof name / sizeof name[0], L".quorrel-%016llx.tmp",
             static_cast<unsigned long long>(seed));
    replacement->Temporary = folder + name;
    const HANDLE file = CreateFileW(replacement->Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) {
        continue;
      }
      break;
    }
    SetPending(replacement->Temporary);
    replacement->Stream = StreamOver(file, _O_WRONLY, "wb");
    if (replacement->Stream == nullptr) {
      DeleteFileW(replacement->Temporary.c_str());
      PendingSet = 0;
      break;
    }
  }
  if (replacement->Stream == nullptr) {
    delete replacement;
    return nullptr;
  }
  return replacement;
}

FILE* ReplacementStream(KReplacement* replacement) { return replacement->Stream; }

bool WriteReplacement(KReplacement* replacement, const unsigned char* bytes, size_t count) {
  if (std::fflush(replacement->Stream) != 0) {
    return false;
  }
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(replacement->Stream)));
  while (count > 0) {
    const auto wanted = static_cast<DWORD>(count < kLargestTransfer ? count : kLargestTransfer);
    DWORD put = 0;
    if (!WriteFile(handle, bytes, wanted, &put, nullptr) || put == 0) {
      return false;
    }
    bytes += put;
    count -= put;
  }
  return true;
}

bool CommitReplacement(KReplacement* replacement) {
  const bool closed = std::fclose(replacement->Stream) == 0;
  replacement->Stream = nullptr;
  const wchar_t* temporary = replacement->Temporary.c_str();
  // One rename that replaces the old file, as on POSIX: on failure the old
  // file is untouched. The new file takes the old one's attributes first.
  const bool placed =
      closed &&
      (!replacement->Exists || replacement->Attributes == 0 ||
       SetFileAttributesW(temporary, replacement->Attributes)) &&
      MoveFileExW(temporary, replacement->Target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!placed) {
    DeleteFileW(temporary);
  }
  PendingSet = 0;
  delete replacement;
  return placed;
}

void RemovePendingTemporary() {
  if (PendingSet != 0) {
    DeleteFileW(PendingPath);
  }
}

void AbandonReplacement(KReplacement* replacement) {
  if (replacement == nullptr) {
    return;
  }
  if (replacement->Stream != nullptr) {
    std::fclose(replacement->Stream);
  }
  DeleteFileW(replacement->Temporary.c_str());
  PendingSet = 0;
  delete replacement;
}

// Large pages on Windows need a privilege that users do not hold, so picture
// memory comes from the ordinary allocator.
void* ObtainHugePageBlock(size_t) { return nullptr; }

void AllowHugePageBlocks(bool) {}

void ReleaseHugePageBlock(void*, size_t) {}

void DiscardPages(void*, size_t) {}

}  // namespace KFileSystem
