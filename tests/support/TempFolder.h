// A fresh folder under the system's temporary folder for one test (or one
// fuzzing or benchmark run), removed with everything in it afterwards, also
// with folders inside it that a test made read-only (MakeTempFolder and
// RemoveTree of TestFiles.h, held by an object).
#ifndef QUORREL_TESTS_SUPPORT_TEMPFOLDER_H
#define QUORREL_TESTS_SUPPORT_TEMPFOLDER_H

#include <filesystem>
#include <string>

namespace ktest {

class KTempFolder {
 public:
  // Throws std::runtime_error when no folder can be made. The folder is
  // readable by every user, so that a child process that dropped its
  // privileges reaches what the test puts there.
  KTempFolder();
  ~KTempFolder();
  KTempFolder(const KTempFolder&) = delete;
  KTempFolder& operator=(const KTempFolder&) = delete;

  const std::filesystem::path& Path() const { return Folder; }
  std::filesystem::path operator/(const std::string& name) const { return Folder / name; }

 private:
  std::filesystem::path Folder;
};

}  // namespace ktest

#endif
