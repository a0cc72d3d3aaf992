// Saving when the file system itself says no: a disk that fills up, and a
// file system mounted read-only. (File-size limits, read-only folders and
// files, missing folders and targets that are directories are tested with
// the writer.) Every case must give 0, leave the old file byte for byte as it
// was, leave no temporary file behind, and say why as the system does. Both
// need a mount namespace of their own, and are skipped where the machine
// gives none.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using ktest::Bytes;
using ktest::KTempFolder;
using ktest::ListFolder;
using ktest::RunInChild;

// The child's answer when the test cannot be made on this machine.
const std::string kCannot = "cannot: ";

KRgb Picture(int width, int height) {
  KRgb picture;
  picture.Allocate(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.R[y][x] = static_cast<unsigned char>(x + y);
      picture.G[y][x] = static_cast<unsigned char>(3 * x);
      picture.B[y][x] = static_cast<unsigned char>(5 * y);
    }
  }
  return picture;
}

// What a folder holds, and the bytes of one file in it.
struct KFolderState {
  std::vector<std::string> Names;
  Bytes Old;
};

KFolderState StateOf(const std::string& folder, const std::string& old) {
  return {ListFolder(folder), ktest::ReadFile(folder + "/" + old)};
}

// The save must fail for the cause, and change nothing in the folder.
std::string ExpectRefusedAndUnchanged(const KRgb& picture, const std::string& folder, const std::string& old,
                                      KSystemCause cause) {
  const KFolderState before = StateOf(folder, old);
  KSaveProblem problem;
  const int saved = picture.Save((folder + "/" + old).c_str(), problem);
  const KFolderState after = StateOf(folder, old);
  if (saved != 0) {
    return "Save gave " + std::to_string(saved);
  }
  if (problem.Failure != KSaveFailure::Unwritable || problem.SystemError.Cause != cause) {
    return "the save gave another cause, code " + std::to_string(problem.SystemError.Code);
  }
  if (after.Names != before.Names) {
    std::string names;
    for (const std::string& name : after.Names) {
      names += " " + name;
    }
    return "the folder now holds:" + names;
  }
  if (after.Old != before.Old) {
    return "the old file has changed";
  }
  return "";
}

class SaveFaults : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ktest::WriteFile(Folder / "old.bmp", OldBytes)); }

  void ExpectPassed(const std::string& failure) {
    if (failure.compare(0, kCannot.size(), kCannot) == 0) {
      GTEST_SKIP() << failure;
    }
    EXPECT_EQ(failure, "");
  }

  KTempFolder Folder;
  const Bytes OldBytes = ktest::Pattern(1000, 77);
  const KRgb Big = Picture(301, 257);  // 232 KB as a BMP
};

TEST_F(SaveFaults, DiskFull) {
  // A real ENOSPC, which a write may only report when the buffered data
  // reaches the disk: a small tmpfs in a mount namespace of the child's own.
  ExpectPassed(RunInChild([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return kCannot + "no mount namespace here";
    }
    const std::string disk = (Folder / "disk").string();
    if (mkdir(disk.c_str(), 0755) != 0 || mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
      return kCannot + "cannot mount a tmpfs";
    }
    if (!ktest::WriteFile(disk + "/old.bmp", OldBytes)) {
      return "cannot write the old file";
    }
    return ExpectRefusedAndUnchanged(Big, disk, "old.bmp", KSystemCause::DiskFull);
  }));
}

TEST_F(SaveFaults, ReadOnlyFileSystem) {
  ExpectPassed(RunInChild([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return kCannot + "no mount namespace here";
    }
    if (mount(Folder.Path().c_str(), Folder.Path().c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount(nullptr, Folder.Path().c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      return kCannot + "cannot make a read-only bind mount";
    }
    return ExpectRefusedAndUnchanged(Picture(3, 3), Folder.Path(), "old.bmp", KSystemCause::ReadOnlyMedium);
  }));
}

}  // namespace
