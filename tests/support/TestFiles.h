// Files and folders for the tests of every suite, on Linux and on Windows.
// Paths are UTF-8 strings on both systems (std::filesystem::u8path makes a
// path of one).
#ifndef QUORREL_TESTS_SUPPORT_TESTFILES_H
#define QUORREL_TESTS_SUPPORT_TESTFILES_H

#include <string>
#include <vector>

namespace ktest {

// A new folder of its own under the system's temporary folder, named
// prefix-XXXXXXXX, in the form the system stores (no short names on
// Windows); empty when none could be made.
std::string MakeTempFolder(const std::string& prefix);

// Makes the folder and any missing folders above it; false on failure.
bool MakeFolder(const std::string& path);

// Removes path and everything below it, write protection and read-only
// attributes included. Symbolic links are removed, not followed.
void RemoveTree(const std::string& path);

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> ListFolder(const std::string& path);

// A file's bytes are read and written through Bytes.h.
bool PathExists(const std::string& path);

// The separator of the system's own paths.
#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

}  // namespace ktest

#endif
