// What the Windows tests do to files that only Windows can: short names,
// read-only attributes, files held open without sharing. Windows only.
#ifndef QUORREL_TESTS_SUPPORT_WINDOWSFILES_H
#define QUORREL_TESTS_SUPPORT_WINDOWSFILES_H

#include <string>
#include <vector>

namespace ktest {

// The short (8.3) form of an existing path that GetShortPathNameW gives, in
// UTF-8; empty on failure.
std::string ShortPathOf(const std::string& path);

// Sets or clears the read-only attribute; false on failure.
bool SetReadOnly(const std::string& path, bool readOnly);

// File attributes, with the values Windows gives them.
constexpr unsigned kHidden = 0x2;
constexpr unsigned kArchive = 0x20;
// The attributes of path; 0 when it has none or cannot be asked.
unsigned AttributesOf(const std::string& path);
bool SetAttributes(const std::string& path, unsigned attributes);

// What the system's calls answer, with the values Windows gives them.
constexpr unsigned kInvalidFunction = 1;    // ERROR_INVALID_FUNCTION
constexpr unsigned kPathNotFound = 3;       // ERROR_PATH_NOT_FOUND
constexpr unsigned kAccessDenied = 5;       // ERROR_ACCESS_DENIED
constexpr unsigned kSharingViolation = 32;  // ERROR_SHARING_VIOLATION
constexpr unsigned kDiskFull = 112;         // ERROR_DISK_FULL
constexpr unsigned kInvalidName = 123;      // ERROR_INVALID_NAME
constexpr unsigned kBadDevice = 1200;       // ERROR_BAD_DEVICE
// GetLastError and SetLastError.
unsigned SystemError();
void SetSystemError(unsigned error);

// The index that tells one file from every other on its volume, of an open
// handle or of a path (UTF-16, as the system's wide calls take it); 0 when
// it cannot be asked.
unsigned long long FileIdOf(void* handle);
unsigned long long FileIdOf(const wchar_t* path);
// The size of the file behind an open handle; -1 when it cannot be asked.
long long FileSizeOf(void* handle);

// The names in a folder, sorted, without "." and "..", listed with
// FindFirstFileW in the \\?\ form that takes a path of any length.
std::vector<std::string> ListFolderByFind(const std::string& path);

// Opens path for reading and writing and shares nothing, as a program that
// holds a file locked does; null on failure.
void* HoldWithoutSharing(const std::string& path);
void ReleaseHold(void* hold);

// Holds a file without sharing while it exists.
class KLockedFile {
 public:
  explicit KLockedFile(const std::string& path) : hold_(HoldWithoutSharing(path)) {}
  ~KLockedFile() { ReleaseHold(hold_); }
  KLockedFile(const KLockedFile&) = delete;
  KLockedFile& operator=(const KLockedFile&) = delete;
  bool Held() const { return hold_ != nullptr; }

 private:
  void* hold_;
};

}  // namespace ktest

#endif
