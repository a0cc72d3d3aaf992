// The Windows calls behind WindowsFiles.h. windows.h defines names that our
// headers define too, so this file includes none of ours and repeats the
// declarations; one that drifts shows as a link error.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ktest {

std::string ShortPathOf(const std::string& path);
bool SetReadOnly(const std::string& path, bool readOnly);
void* HoldWithoutSharing(const std::string& path);
void ReleaseHold(void* hold);
unsigned AttributesOf(const std::string& path);
bool SetAttributes(const std::string& path, unsigned attributes);
unsigned SystemError();
void SetSystemError(unsigned error);
unsigned long long FileIdOf(void* handle);
unsigned long long FileIdOf(const wchar_t* path);
long long FileSizeOf(void* handle);
std::vector<std::string> ListFolderByFind(const std::string& path);

namespace {

std::wstring Wide(const std::string& text) {
  // The first call only measures. The size is passed explicitly, so no terminator is counted;
  // empty text gives length 0 and an empty result.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &text[0], length, nullptr,
                      nullptr);
  return text;
}

}  // namespace

std::string ShortPathOf(const std::string& path) {
  const std::wstring wide = Wide(path);
  // With no buffer the count includes the terminator, but the call that fills the buffer returns
  // it without: for a result of "C:\A", needed is 5 and length 4. A length that reaches needed
  // means the path no longer fitted, and the buffer holds no usable result.
  const DWORD needed = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (needed == 0) {
    return std::string();
  }
  std::wstring shortPath(needed, L'\0');
  const DWORD length = GetShortPathNameW(wide.c_str(), &shortPath[0], needed);
  if (length == 0 || length >= needed) {
    return std::string();
  }
  shortPath.resize(length);
  return Narrow(shortPath);
}

bool SetReadOnly(const std::string& path, bool readOnly) {
  const std::wstring wide = Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return false;
  }
  const DWORD changed = readOnly ? attributes | FILE_ATTRIBUTE_READONLY
                                 : attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
  // Zero is not an attribute value to set; FILE_ATTRIBUTE_NORMAL stands for "none". Clearing
  // read-only on a file with no other attribute gets here with 0.
  return SetFileAttributesW(wide.c_str(), changed == 0 ? FILE_ATTRIBUTE_NORMAL : changed) != 0;
}

unsigned AttributesOf(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  // FILE_ATTRIBUTE_NORMAL becomes 0, which SetAttributes turns back, so a value read here can be
  // restored there. A failure gives 0 too and cannot be told apart by the result.
  return attributes == INVALID_FILE_ATTRIBUTES || attributes == FILE_ATTRIBUTE_NORMAL ? 0u : attributes;
}

bool SetAttributes(const std::string& path, unsigned attributes) {
  return SetFileAttributesW(Wide(path).c_str(), attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes) != 0;
}

unsigned SystemError() { return GetLastError(); }

void SetSystemError(unsigned error) { SetLastError(error); }

unsigned long long FileIdOf(void* handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) {
    return 0;
  }
  // The high half is widened before the shift, since a DWORD has only 32 bits: high 1 and low 2
  // give 0x100000002.
  return static_cast<unsigned long long>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
}

unsigned long long FileIdOf(const wchar_t* path) {
  // Access 0 asks for no data and sharing is fully allowed, so a file that HoldWithoutSharing has
  // open can still be asked. Without FILE_FLAG_BACKUP_SEMANTICS a folder does not open, and the
  // result is 0.
  const HANDLE handle = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    return 0;
  }
  const unsigned long long id = FileIdOf(static_cast<void*>(handle));
  CloseHandle(handle);
  return id;
}

long long FileSizeOf(void* handle) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(handle, &size) ? size.QuadPart : -1;
}

// Builds a search pattern from the path and collects the matches: "C:/a" becomes "\\?\C:\a\*". A
// folder that cannot be searched gives an empty list, just as an empty folder does.
std::vector<std::string> ListFolderByFind(const std::string& path) {
  std::wstring pattern = Wide(path);
  const bool prefixed = pattern.rfind(L"\\\\?\\", 0) == 0;
  if (!prefixed) {
    std::replace(pattern.begin(), pattern.end(), L'/', L'\\');
    // Only a full path with a drive letter can take the prefix this way. Relative and network
    // paths go on without it and keep the usual length limit.
    if (pattern.size() >= 3 && pattern[1] == L':' && pattern[2] == L'\\') {
      pattern = L"\\\\?\\" + pattern;
    }
  }
  // A drive root already ends in a backslash and gets no second one. An empty path stays empty, so
  // its pattern is "*", the current folder.
  if (!pattern.empty() && pattern.back() != L'\\') {
    pattern += L'\\';
  }
  pattern += L'*';
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return names;
  }
  // FindFirstFileW has already filled found with the first entry, so the body runs before
  // FindNextFileW is asked.
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      names.push_back(Narrow(name));
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Sorts by the UTF-8 bytes, the same order ListFolder gives on other systems.
  std::sort(names.begin(), names.end());
  return names;
}

void* HoldWithoutSharing(const std::string& path) {
  // Share mode 0 makes later attempts to open the file for reading, writing or deleting fail until
  // the handle is closed. This call itself fails if the file is already open elsewhere, or if it
  // is read-only, since it asks for write access.
  const HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null; the change lets
  // ReleaseHold and KLockedFile test for null alone.
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

void ReleaseHold(void* hold) {
  if (hold != nullptr) {
    CloseHandle(hold);
  }
}

}  // namespace ktest
