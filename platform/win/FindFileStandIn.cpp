#include "FindFile.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "FindFileTesting.h"

namespace {

namespace fs = std::filesystem;

// What a search handle owns. Every search is answered at once, so the handle
// only has to live until FindClose; owning a heap object lets the leak checker
// catch a caller that forgets to close it.
struct TFindSearch {};

// The folder that stands in for a drive letter, or null for a character that
// is not a letter. Empty while the letter names nothing.
std::string* DriveFolderSlot(char letter) {
  static std::string folders['Z' - 'A' + 1];
  if (letter >= 'A' && letter <= 'Z') return &folders[letter - 'A'];
  if (letter >= 'a' && letter <= 'z') return &folders[letter - 'a'];
  return nullptr;
}

bool IsLeadByte(char c) { return IsDBCSLeadByte(static_cast<unsigned char>(c)) != 0; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Splits the path behind its drive designator at every backslash that begins
// a character. False when a component is empty, which also refuses the bare
// root.
bool SplitComponents(const char* rest, std::vector<std::string>& components) {
  std::string component;
  for (const char* p = rest;; ++p) {
    if (*p == '\0' || *p == '\\') {
      if (component.empty()) return false;
      components.push_back(component);
      component.clear();
      if (*p == '\0') return true;
      continue;
    }
    component += *p;
    if (IsLeadByte(*p) && p[1] != '\0') component += *++p;
  }
}

// Equal but for the case of ASCII letters. Both bytes of a two-byte character
// are compared as they are: its second byte may have the value of a letter.
bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (IsLeadByte(a[i])) {
      if (a[i] != b[i]) return false;
      if (i + 1 < a.size()) {
        ++i;
        if (a[i] != b[i]) return false;
      }
    } else if (AsciiLower(a[i]) != AsciiLower(b[i])) {
      return false;
    }
  }
  return true;
}

// The stored spelling of name in folder: the exact one when the folder holds
// it, otherwise the smallest (byte order, so the answer does not depend on the
// listing's order) of those that differ only in ASCII case. Empty when folder
// holds no such entry or cannot be listed. The listing never holds "." or
// "..", nor a name with a slash, so no component can leave the folder.
std::string FindEntry(const fs::path& folder, const std::string& name) {
  std::error_code error;
  std::string best;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::string stored = entry->path().filename().string();
    if (stored == name) return stored;
    if (SameIgnoringAsciiCase(stored, name) && (best.empty() || stored < best)) best = stored;
  }
  return error ? std::string() : best;
}

}  // namespace

void SetDriveFolder(char letter, const char* folder) {
  std::string* slot = DriveFolderSlot(letter);
  if (slot != nullptr) *slot = folder != nullptr ? folder : "";
}

HANDLE FindFirstFileA(const char* path, WIN32_FIND_DATAA* data) {
  if (path == nullptr || data == nullptr) return INVALID_HANDLE_VALUE;
  if (path[0] == '\0' || path[1] != ':') return INVALID_HANDLE_VALUE;
  const std::string* drive = DriveFolderSlot(path[0]);
  if (drive == nullptr || drive->empty()) return INVALID_HANDLE_VALUE;

  // Without a backslash behind the colon the path is relative to the drive's
  // current folder, which is its root in a program that never changes it.
  const char* rest = path[2] == '\\' ? path + 3 : path + 2;
  std::vector<std::string> components;
  if (!SplitComponents(rest, components)) return INVALID_HANDLE_VALUE;

  // The folders on the way are matched like the last component, so a path
  // spelled in another case still reaches the stored folders.
  fs::path folder(*drive);
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const std::string stored = FindEntry(folder, components[i]);
    if (stored.empty()) return INVALID_HANDLE_VALUE;
    folder /= stored;
  }
  const std::string name = FindEntry(folder, components.back());
  if (name.empty() || name.size() >= sizeof data->cFileName) return INVALID_HANDLE_VALUE;

  std::memcpy(data->cFileName, name.c_str(), name.size() + 1);
  return new TFindSearch;
}

int IsDBCSLeadByte(unsigned char byte) { return byte >= 0x80 ? 1 : 0; }

int FindClose(HANDLE search) {
  if (search == nullptr || search == INVALID_HANDLE_VALUE) return 0;
  delete static_cast<TFindSearch*>(search);
  return 1;
}
