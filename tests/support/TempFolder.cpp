/*
 * Ties a temporary folder to an object's life: the constructor makes it and the destructor removes
 * it with its contents.
 */
#include "tests/support/TempFolder.h"

#include <stdexcept>
#include <system_error>

#include "tests/support/TestFiles.h"

namespace ktest {

namespace fs = std::filesystem;

KTempFolder::KTempFolder() {
  const std::string made = MakeTempFolder("quorrel-test");
  if (made.empty()) {
    // Throwing here keeps the destructor from running, so it never passes RemoveTree an empty
    // path.
    throw std::runtime_error("cannot make a temporary folder");
  }
  Folder = fs::u8path(made);
  std::error_code ignored;
  fs::permissions(Folder,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  ignored);
}

KTempFolder::~KTempFolder() { RemoveTree(Folder.u8string()); }

}  // namespace ktest
