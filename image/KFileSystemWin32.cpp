// The Win32 side of the file-system seam (KFileSystem.h). Paths arrive in
// UTF-8 and go to the wide functions in UTF-16. Streams are binary: no CR/LF
// or Ctrl-Z translation.
//
// windows.h defines names that our headers define too (BITMAPFILEHEADER,
// MAX_PATH, ...), so this file includes none of ours but the table of calls
// and the system's causes, which define no such name: the functions it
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

#include "KFileSystemCalls.h"
#include "KSystemError.h"

namespace KFileSystem {

struct KReplacement;
KSystemCause CauseOfCode(unsigned long code);
KSystemError LastSystemError();
enum class KMessageLanguage { English, User };
std::string SystemMessage(unsigned long code, KMessageLanguage language);
FILE* OpenRegularFile(const char* path, KSystemError* error);
int64_t ReadAt(int descriptor, unsigned char* buffer, size_t count, int64_t offset);
KReplacement* BeginReplacement(const char* path, KSystemError* error);
FILE* ReplacementStream(KReplacement* replacement);
bool WriteReplacement(KReplacement* replacement, const unsigned char* bytes, size_t count);
KSystemError ReplacementError(const KReplacement* replacement);
bool CommitReplacement(KReplacement* replacement, KSystemError* error);
void AbandonReplacement(KReplacement* replacement);
void RemovePendingTemporary();
void* ObtainHugePageBlock(size_t bytes);
void AllowHugePageBlocks(bool allowed);
void ReleaseHugePageBlock(void* block, size_t bytes);
void DiscardPages(void* start, size_t bytes);

KSaveCalls& SaveCalls() {
  static KSaveCalls calls = {
      [](void* handle) -> int { return FlushFileBuffers(handle); },
      [](const wchar_t* from, const wchar_t* to, unsigned long flags) -> int {
        return MoveFileExW(from, to, flags);
      },
  };
  return calls;
}

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which mingw-w64's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

// The kinds of GetLastError()'s codes; every other code is Other.
struct KCodeCause {
  DWORD Code;
  KSystemCause Cause;
};

constexpr KCodeCause kCauses[] = {
    {ERROR_FILE_NOT_FOUND, KSystemCause::NotFound},
    {ERROR_PATH_NOT_FOUND, KSystemCause::FolderMissing},
    {ERROR_DIRECTORY, KSystemCause::FolderMissing},  // a component of the path is a file
    {ERROR_INVALID_DRIVE, KSystemCause::FolderMissing},
    {ERROR_BAD_NETPATH, KSystemCause::FolderMissing},
    {ERROR_BAD_NET_NAME, KSystemCause::FolderMissing},
    {ERROR_ACCESS_DENIED, KSystemCause::NotPermitted},
    {ERROR_WRITE_PROTECT, KSystemCause::ReadOnlyMedium},
    {ERROR_DISK_FULL, KSystemCause::DiskFull},
    {ERROR_HANDLE_DISK_FULL, KSystemCause::DiskFull},
    {kDiskQuotaExceeded, KSystemCause::DiskFull},
    {ERROR_FILENAME_EXCED_RANGE, KSystemCause::NameTooLong},
    {ERROR_BUFFER_OVERFLOW, KSystemCause::NameTooLong},  // "The file name is too long."
    {ERROR_INVALID_NAME, KSystemCause::BadName},
    {ERROR_BAD_PATHNAME, KSystemCause::BadName},
    {ERROR_BAD_DEVICE, KSystemCause::Device},
    {ERROR_SHARING_VIOLATION, KSystemCause::InUse},
    {ERROR_LOCK_VIOLATION, KSystemCause::InUse},
    {ERROR_USER_MAPPED_FILE, KSystemCause::InUse},
};

}  // namespace

KSystemCause CauseOfCode(unsigned long code) {
  if (code == 0) {
    return KSystemCause::None;
  }
  for (const KCodeCause& entry : kCauses) {
    if (entry.Code == code) {
      return entry.Cause;
    }
  }
  return KSystemCause::Other;
}

KSystemError LastSystemError() {
  const DWORD code = GetLastError();
  return {CauseOfCode(code), code};
}

std::string SystemMessage(unsigned long code, KMessageLanguage language) {
  const DWORD flags =
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  wchar_t* text = nullptr;
  DWORD length = 0;
  if (language == KMessageLanguage::English) {
    length = FormatMessageW(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                            reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  }
  if (length == 0) {  // the user's language, where the system has no English
    length = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  }
  std::wstring wide(text != nullptr ? text : L"", length);
  LocalFree(text);
  // One line, without the line break and the full stop that end the text.
  for (wchar_t& c : wide) {
    c = c == L'\r' || c == L'\n' ? L' ' : c;
  }
  while (!wide.empty() && (wide.back() == L' ' || wide.back() == L'.' || wide.back() == L'\u3002')) {
    wide.pop_back();
  }
  if (wide.empty()) {
    return std::string();
  }
  const int size = static_cast<int>(wide.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(needed > 0 ? needed : 0), '\0');
  if (needed > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), size, &narrow[0], needed, nullptr, nullptr);
  }
  return narrow;
}

namespace {

constexpr int kTemporaryNameAttempts = 100;
// ReadFile and WriteFile take 32-bit counts.
constexpr size_t kLargestTransfer = size_t{1} << 30;
// What a replaced file keeps of its attributes. Read-only files are refused
// before, and compression and encryption follow the folder.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Keeps GetLastError() across the clean-up after a failed step, so that the
// caller learns the reason of the step that failed, not of the clean-up.
class KLastErrorKept {
 public:
  KLastErrorKept() : saved_(GetLastError()) {}
  ~KLastErrorKept() { SetLastError(saved_); }
  KLastErrorKept(const KLastErrorKept&) = delete;
  KLastErrorKept& operator=(const KLastErrorKept&) = delete;

 private:
  DWORD saved_;
};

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

// The longest name of one file or folder that Windows' file systems take
// (NTFS, FAT's long names, exFAT), in UTF-16 units.
constexpr size_t kLongestName = 255;

// A component of the path is longer than any file system takes. Windows
// answers such a name with ERROR_FILENAME_EXCED_RANGE or ERROR_INVALID_NAME,
// Wine with ERROR_FILE_NOT_FOUND: the path itself tells it on both.
bool HasOverlongName(const std::wstring& path) {
  size_t length = 0;
  for (const wchar_t c : path) {
    length = IsSeparator(c) ? 0 : length + 1;
    if (length > kLongestName) {
      return true;
    }
  }
  return false;
}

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
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
  }
  FILE* stream = _fdopen(descriptor, mode);
  if (stream == nullptr) {
    _close(descriptor);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  }
  return stream;
}

// Gives error to the caller where it asked, and leaves its code as the
// thread's last error.
void Report(KSystemError* out, const KSystemError& error) {
  if (out != nullptr) {
    *out = error;
  }
  SetLastError(error.Code);
}

// The kind of code for a file that could not be opened at path, told more
// closely than the code alone can: Windows answers ERROR_ACCESS_DENIED for a
// folder (which opens only with backup semantics), and for a file with the
// read-only attribute that is opened for writing.
KSystemError Explained(DWORD code, const std::wstring& path, bool writing) {
  KSystemError error{CauseOfCode(code), code};
  if (HasOverlongName(path)) {
    error.Cause = KSystemCause::NameTooLong;
  } else if (code == ERROR_ACCESS_DENIED) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      error.Cause = KSystemCause::IsFolder;
    } else if (attributes != INVALID_FILE_ATTRIBUTES && writing &&
               (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      error.Cause = KSystemCause::ReadOnlyFile;
    }
  }
  return error;
}

bool IsDiskFile(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &information) &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The path of the file behind handle, links resolved, in the \\?\ form that
// takes any length. False where the system cannot say: Wine asks for the
// name with a buffer of MAX_PATH characters and fails on a longer path.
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
  KSystemError Failed;  // why the first write that failed did
};

FILE* OpenRegularFile(const char* path, KSystemError* error) {
  std::wstring wide;
  if (path == nullptr || *path == '\0') {
    Report(error, {KSystemCause::NotFound, ERROR_PATH_NOT_FOUND});
    return nullptr;
  }
  if (!Widen(path, wide)) {
    Report(error, {KSystemCause::BadName, ERROR_INVALID_NAME});
    return nullptr;
  }
  // A folder does not open without FILE_FLAG_BACKUP_SEMANTICS; a device or
  // a pipe opens at once and is told by its type.
  const HANDLE handle =
      CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Report(error, Explained(GetLastError(), wide, false));
    return nullptr;
  }
  if (!IsDiskFile(handle)) {
    CloseHandle(handle);
    Report(error, {KSystemCause::Device, ERROR_BAD_DEVICE});
    return nullptr;
  }
  FILE* stream = StreamOver(handle, _O_RDONLY, "rb");
  if (stream == nullptr) {
    Report(error, LastSystemError());
  }
  return stream;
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

namespace {

// False with GetLastError() set to error.
bool Refuse(DWORD error) {
  SetLastError(error);
  return false;
}

// Checks the existing target behind handle, opened for writing, and gives
// the path the save replaces: the file's own, links resolved, or where the
// system cannot say, the path as given, which opened the file just now (the
// callers expand a path to its long form before, see util/LongPath.h).
// False with refused set.
bool CheckTarget(HANDLE target, KReplacement& replacement, KSystemError& refused) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!IsDiskFile(target)) {
    refused = {KSystemCause::Device, ERROR_BAD_DEVICE};
    return false;
  }
  if (!GetFileInformationByHandle(target, &information)) {
    refused = LastSystemError();
    return false;
  }
  // An administrator's process may open a read-only file for writing, but
  // Windows' own tools refuse to overwrite one.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    refused = {KSystemCause::ReadOnlyFile, ERROR_ACCESS_DENIED};
    return false;
  }
  std::wstring final;
  if (FinalPath(target, final)) {
    replacement.Target = final;
  }
  replacement.Exists = true;
  replacement.Attributes = information.dwFileAttributes & kKeptAttributes;
  return true;
}

// A new file in the folder of the target under a name nobody holds, known to
// RemovePendingTemporary from then on.
bool CreateTemporary(KReplacement& replacement) {
  const std::wstring folder = FolderPrefix(replacement.Target);
  static unsigned counter = 0;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const uint64_t seed = static_cast<uint64_t>(now.QuadPart) ^ uint64_t { GetCurrentProcessId() } << 40 ^
                          uint64_t { ++counter } * 0x9E3779B97F4A7C15u;
    wchar_t name[40];
    swprintf(name, sizeof name / sizeof name[0], L".quorrel-%016llx.tmp",
             static_cast<unsigned long long>(seed));
    replacement.Temporary = folder + name;
    const HANDLE file = CreateFileW(replacement.Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) {
        continue;
      }
      return false;
    }
    SetPending(replacement.Temporary);
    replacement.Stream = StreamOver(file, _O_WRONLY, "wb");
    if (replacement.Stream == nullptr) {
      const KLastErrorKept kept;
      DeleteFileW(replacement.Temporary.c_str());
      PendingSet = 0;
      return false;
    }
    return true;
  }
  return Refuse(ERROR_FILE_EXISTS);
}

// FlushFileBuffers, through the table the tests may watch.
// ERROR_INVALID_FUNCTION says that the file system offers no flush: the file
// is then as durable as it can be made there.
bool Flush(HANDLE handle) {
  return SaveCalls().FlushFile(handle) != 0 || GetLastError() == ERROR_INVALID_FUNCTION;
}

}  // namespace

KReplacement* BeginReplacement(const char* path, KSystemError* error) {
  std::wstring wide;
  if (path != nullptr && *path == '\0') {
    Report(error, {KSystemCause::NotFound, ERROR_PATH_NOT_FOUND});
    return nullptr;
  }
  if (path == nullptr || !Widen(path, wide) || IsSeparator(wide.back())) {
    Report(error, {KSystemCause::BadName, ERROR_INVALID_NAME});
    return nullptr;
  }
  if (HasOverlongName(wide)) {
    Report(error, {KSystemCause::NameTooLong, ERROR_FILENAME_EXCED_RANGE});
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
  KSystemError refused;
  if (target != INVALID_HANDLE_VALUE) {
    CheckTarget(target, *replacement, refused);
    CloseHandle(target);
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    // A missing folder, no access, a folder, a sharing violation, a bad name.
    refused = Explained(GetLastError(), wide, true);
  }
  if (refused.Cause == KSystemCause::None && !CreateTemporary(*replacement)) {
    // In the folder: ERROR_ACCESS_DENIED there is no word on the target.
    refused = LastSystemError();
  }
  if (refused.Cause != KSystemCause::None) {
    delete replacement;
    Report(error, refused);
    return nullptr;
  }
  return replacement;
}

FILE* ReplacementStream(KReplacement* replacement) { return replacement->Stream; }

namespace {

bool WriteAll(KReplacement* replacement, const unsigned char* bytes, size_t count) {
  if (std::fflush(replacement->Stream) != 0) {
    return false;
  }
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(replacement->Stream)));
  while (count > 0) {
    const auto wanted = static_cast<DWORD>(count < kLargestTransfer ? count : kLargestTransfer);
    DWORD put = 0;
    if (!WriteFile(handle, bytes, wanted, &put, nullptr)) {
      return false;
    }
    if (put == 0) {
      return Refuse(ERROR_WRITE_FAULT);
    }
    bytes += put;
    count -= put;
  }
  return true;
}

}  // namespace

bool WriteReplacement(KReplacement* replacement, const unsigned char* bytes, size_t count) {
  if (WriteAll(replacement, bytes, count)) {
    return true;
  }
  if (replacement->Failed.Cause == KSystemCause::None) {
    const DWORD code = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
    replacement->Failed = {CauseOfCode(code), code};
  }
  SetLastError(replacement->Failed.Code);
  return false;
}

KSystemError ReplacementError(const KReplacement* replacement) { return replacement->Failed; }

bool CommitReplacement(KReplacement* replacement, KSystemError* out) {
  // Each step runs only when every one before it has succeeded; error keeps
  // the reason of the first that failed.
  DWORD error = 0;
  const auto failed = [&error](bool done) {
    if (!done && error == 0) {
      error = GetLastError() != 0 ? GetLastError() : ERROR_WRITE_FAULT;
    }
    return !done;
  };
  // The new file's data reach the disk before the move puts it in place, and
  // the move returns only once it is on the disk too: after a crash of the
  // system the target's name holds either the old file or the whole new one.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(replacement->Stream)));
  if (!failed(std::fflush(replacement->Stream) == 0)) {
    failed(Flush(handle));
  }
  failed(std::fclose(replacement->Stream) == 0);
  replacement->Stream = nullptr;
  const wchar_t* temporary = replacement->Temporary.c_str();
  // One move that replaces the old file, as the rename on POSIX: on failure
  // the old file is untouched. The new file takes the old one's attributes
  // first.
  if (error == 0 && replacement->Exists && replacement->Attributes != 0) {
    failed(SetFileAttributesW(temporary, replacement->Attributes));
  }
  if (error == 0) {
    failed(SaveCalls().Move(temporary, replacement->Target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  }
  if (error != 0) {
    DeleteFileW(temporary);
  }
  PendingSet = 0;
  delete replacement;
  if (error != 0) {
    Report(out, {CauseOfCode(error), error});
  }
  SetLastError(error);
  return error == 0;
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
  const KLastErrorKept kept;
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
