// Path utilities of Windows' path form: a drive designator (a letter and a
// colon), then components separated by backslashes. Paths are zero-terminated
// byte strings in the process's code page: where a byte begins a two-byte
// character (IsDBCSLeadByte), the byte after it belongs to that character even
// when it has a backslash's value. The Windows programs' code page is UTF-8,
// which has no such characters; the stand-ins elsewhere have a two-byte code
// page in which every byte from 0x80 up begins one.
#ifndef QUORREL_UTIL_LONGPATH_H
#define QUORREL_UTIL_LONGPATH_H

// The first occurrence of find in string that begins at a character boundary,
// or null. Never looks past string's terminator, also when string ends with
// the first byte of a two-byte character.
const char* FindStr(const char* string, const char* find);
char* FindStr(char* string, const char* find);

// Looks up the path held in a buffer of at least 260 bytes, replaces the whole
// buffer by the stored name of its last component, without any folder, and
// returns 1. Returns 0 and leaves the buffer unchanged when the lookup fails.
int GetLongName(char* path);

// Rewrites the path in place so that every component behind the drive is
// spelled as the file system stores it, and returns 1. Returns 0 and leaves the
// path unchanged when a lookup fails, when the path has no drive designator
// followed by a backslash (so every path of this system's own form), or when
// the path or its expanded form is longer than 259 bytes.
int ExpandLongPath(char* path);

#endif
