#include "tests/support/TempFolder.h"

#include <algorithm>
#include <random>
#include <stdexcept>
#include <system_error>

namespace ktest {

namespace fs = std::filesystem;

namespace {

// Lets the owner into every folder of the tree again, so that it can be
// removed.
void OpenUp(const fs::path& folder) {
  std::error_code ignored;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
  for (fs::directory_iterator entry(folder, ignored), end; !ignored && entry != end;
       entry.increment(ignored)) {
    if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
      OpenUp(entry->path());
    }
  }
}

}  // namespace

KTempFolder::KTempFolder() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) {
    throw std::runtime_error("no temporary folder: " + error.message());
  }
  std::random_device seed;
  std::mt19937_64 names(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("quorrel-test-" + std::to_string(names() % 1000000000000u));
    if (fs::create_directory(candidate, error)) {
      Folder = candidate;
      fs::permissions(Folder,
                      fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec,
                      error);
      return;
    }
  }
  throw std::runtime_error("cannot make a folder under " + base.string());
}

KTempFolder::~KTempFolder() {
  OpenUp(Folder);
  std::error_code ignored;
  fs::remove_all(Folder, ignored);
}

std::vector<std::string> ListFolder(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace ktest
