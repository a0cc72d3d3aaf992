#include "LongPath.h"

#include <cstddef>
#include <cstring>

#include "platform/win/FindFile.h"

namespace {

constexpr std::size_t MaxPath = MAX_PATH;

// Whether c begins a two-byte character: the code page's rule, as the system's
// own path functions follow it.
bool IsLeadByte(char c) { return IsDBCSLeadByte(static_cast<unsigned char>(c)) != 0; }

// Appends text to the string of length in buffer (MaxPath bytes); false, with
// the buffer unchanged, when the result would not fit.
bool Append(char* buffer, std::size_t& length, const char* text) {
  const std::size_t added = std::strlen(text);
  if (length + added >= MaxPath) return false;
  std::memcpy(buffer + length, text, added + 1);
  length += added;
  return true;
}

}  // namespace

const char* FindStr(const char* string, const char* find) {
  const std::size_t length = std::strlen(find);
  for (const char* p = string; *p != '\0';) {
    if (std::strncmp(p, find, length) == 0) return p;
    if (IsLeadByte(*p)) {
      if (p[1] == '\0') break;
      p += 2;
    } else {
      p += 1;
    }
  }
  return nullptr;
}

char* FindStr(char* string, const char* find) {
  return const_cast<char*>(FindStr(static_cast<const char*>(string), find));
}

int GetLongName(char* path) {
  WIN32_FIND_DATAA found = {};
  HANDLE search = FindFirstFileA(path, &found);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  if (std::memchr(found.cFileName, '\0', sizeof found.cFileName) == nullptr) return 0;
  std::strcpy(path, found.cFileName);
  return 1;
}

int ExpandLongPath(char* path) {
  const std::size_t length = std::strlen(path);
  if (length >= MaxPath) return 0;

  // A drive designator is a one-byte character and a colon. Without one the
  // path is loaded as given. Behind a drive designator without a backslash the
  // path is relative to the drive's current folder; its first component stands
  // behind the colon and would be dropped from the result, so such a path is
  // left as it is too.
  if (path[0] == '\0' || IsLeadByte(path[0]) || path[1] != ':' || path[2] != '\\') return 0;

  int count = 0;
  for (const char* hit = FindStr(path, "\\"); hit != nullptr; hit = FindStr(hit + 1, "\\")) ++count;

  // The prefix starts as the drive designator, as the caller wrote it, and
  // its backslash.
  char prefix[MaxPath];
  std::size_t prefixLength = 3;
  std::memcpy(prefix, path, prefixLength);
  prefix[prefixLength] = '\0';

  char work[MaxPath];
  for (int level = 1; level < count; ++level) {
    // Cut the path at the backslash behind component number level.
    std::memcpy(work, path, length + 1);
    char* cut = FindStr(work, "\\");
    for (int hit = 1; hit <= level && cut != nullptr; ++hit) cut = FindStr(cut + 1, "\\");
    if (cut == nullptr) return 0;
    *cut = '\0';

    if (!GetLongName(work)) return 0;
    if (!Append(prefix, prefixLength, work) || !Append(prefix, prefixLength, "\\")) return 0;
  }

  std::memcpy(work, path, length + 1);
  if (!GetLongName(work)) return 0;
  if (!Append(prefix, prefixLength, work)) return 0;

  std::memcpy(path, prefix, prefixLength + 1);
  return 1;
}
