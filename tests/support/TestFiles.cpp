/*
 * Creates, checks, lists and removes test files and folders through std::filesystem. Paths enter
 * as UTF-8 strings, become path objects in PathOf and go back out through Utf8. File system errors
 * land in an error_code and turn into an empty string, false or a shorter list, while RemoveTree
 * drops them.
 */
#include "tests/support/TestFiles.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#ifdef _WIN32
#include "tests/support/WindowsFiles.h"
#endif

namespace ktest {

namespace fs = std::filesystem;

namespace {

fs::path PathOf(const std::string& utf8) { return fs::u8path(utf8); }

std::string Utf8(const fs::path& path) { return path.u8string(); }

}  // namespace

std::string MakeTempFolder(const std::string& prefix) {
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  if (error) {
    return std::string();
  }
  // The stored spelling of the base, so that tests may compare paths.
  base = fs::canonical(base, error);
  if (error) {
    return std::string();
  }
  std::random_device seed;
  std::mt19937_64 random(seed() ^
                         static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[9];
    const uint64_t value = random();
    for (int k = 0; k < 8; ++k) {
      // Each character takes five bits of value, lowest first: 33 gives "bbaaaaaa". Without
      // capitals, two different suffixes stay different where case is ignored.
      suffix[k] = "abcdefghijklmnopqrstuvwxyz012345"[(value >> (5 * k)) & 31];
    }
    suffix[8] = '\0';
    const fs::path folder = base / PathOf(prefix + "-" + suffix);
    // For a name already taken this returns false without an error, so the loop draws another and
    // never hands out an existing folder.
    if (fs::create_directory(folder, error) && !error) {
      return Utf8(folder);
    }
  }
  return std::string();
}

bool MakeFolder(const std::string& path) {
  std::error_code error;
  fs::create_directories(PathOf(path), error);
  // The result of create_directories is not used, as it is also false when the folder was already
  // there.
  return !error && fs::is_directory(PathOf(path), error);
}

void RemoveTree(const std::string& path) {
  std::error_code error;
  const fs::path root = PathOf(path);
  // Give back the rights a test took away, then remove.
  if (fs::is_directory(fs::symlink_status(root, error))) {
    // Listing a folder needs read and execute rights, and removing its entries needs write.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
      RemoveTree(Utf8(entry->path()));
    }
  } else {
    // With nofollow, a link's target keeps its own permissions. On Windows, adding write clears
    // the read-only attribute, which would block the removal.
    fs::permissions(root, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow, error);
  }
  fs::remove(root, error);
}

std::vector<std::string> ListFolder(const std::string& path) {
#ifdef _WIN32
  // The C runtime's folder listing lists the current folder instead of a
  // folder whose path is longer than MAX_PATH.
  return ListFolderByFind(path);
#else
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(PathOf(path), error), end; !error && entry != end;
       entry.increment(error)) {
    names.push_back(Utf8(entry->path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
#endif
}

bool PathExists(const std::string& path) {
  std::error_code error;
  // symlink_status looks at the link itself, so a link whose target is gone still exists.
  return fs::exists(fs::symlink_status(PathOf(path), error));
}

}  // namespace ktest
