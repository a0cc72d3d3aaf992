// A save syncs the new file before it is put in place and the move after
// it, so that a crash of the system right after a save finds the old picture
// or the whole new one at the name. The tests put watching calls into the
// table the save calls through (KFileSystemCalls.h): each looks at the files
// when it is called and then passes the call on, or fails it as the system
// would. Also: a failed save tells why in the system's own error, a name
// with other hard links gets a file of its own, and a long path is saved
// over.
#include <gtest/gtest.h>
#ifdef _WIN32
#include "tests/support/WindowsFiles.h"
#else
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <string>
#include <vector>

#include "image/KFileSystem.h"
#include "image/KFileSystemCalls.h"
#include "image/KRgb.h"
#include "tests/core/FileTestSupport.h"

namespace {

namespace fs = std::filesystem;
using ktest::Bytes;
using ktest::KTempFolder;

KRgb Picture(int width, int height) {
  KRgb picture;
  picture.Allocate(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.R[y][x] = static_cast<unsigned char>(x + 3 * y);
      picture.G[y][x] = static_cast<unsigned char>(5 * x);
      picture.B[y][x] = static_cast<unsigned char>(y);
    }
  }
  return picture;
}

// The system's error as the failed call left it: errno, or GetLastError().
unsigned SystemError() {
#ifdef _WIN32
  return ktest::SystemError();
#else
  return static_cast<unsigned>(errno);
#endif
}

// Saves bytes to path through the file-system seam, as the writer does; on
// failure the seam's cause goes to error.
bool SaveBytes(const std::string& path, const Bytes& bytes, KSystemError* error = nullptr) {
  KFileSystem::KReplacementOwner replacement(KFileSystem::BeginReplacement(path.c_str(), error));
  if (replacement == nullptr) {
    return false;
  }
  if (!KFileSystem::WriteReplacement(replacement.get(), bytes.data(), bytes.size())) {
    if (error != nullptr) {
      *error = KFileSystem::ReplacementError(replacement.get());
    }
    return false;
  }
  return KFileSystem::CommitReplacement(replacement.release(), error);
}

// Where the calls are watched, and which of them fail.
enum class KCall { None, SyncFile, PlaceFile };

// What the watching calls saw, and what they are to do: a call of the kind
// named in Fail fails with the error FailWith.
struct KWatch {
  std::string Target;  // the name saved to
  KCall Fail = KCall::None;
  unsigned FailWith = 0;
#ifdef _WIN32
  struct KFlush {
    unsigned long long File;
    long long Size;
    Bytes AtTarget;  // what the target's name held meanwhile
  };
  struct KMove {
    unsigned long long From;
    unsigned long Flags;
    size_t FlushesBefore;
  };
  std::vector<KFlush> Flushes;
  std::vector<KMove> Moves;
#else
  struct KSync {
    bool Folder;  // else a regular file
    dev_t Device;
    ino_t Inode;
    off_t Size;
    ino_t AtTarget;  // the file the target's name led to meanwhile, 0 for none
  };
  std::vector<KSync> Syncs;
#endif
};

KWatch Watch;
KFileSystem::KSaveCalls SystemCalls;

#ifdef _WIN32
int WatchingFlush(void* handle) {
  Watch.Flushes.push_back(
      {ktest::FileIdOf(handle), ktest::FileSizeOf(handle), ktest::ReadFile(Watch.Target)});
  if (Watch.Fail == KCall::SyncFile) {
    ktest::SetSystemError(Watch.FailWith);
    return 0;
  }
  return SystemCalls.FlushFile(handle);
}

int WatchingMove(const wchar_t* from, const wchar_t* to, unsigned long flags) {
  Watch.Moves.push_back({ktest::FileIdOf(from), flags, Watch.Flushes.size()});
  if (Watch.Fail == KCall::PlaceFile) {
    ktest::SetSystemError(Watch.FailWith);
    return 0;
  }
  return SystemCalls.Move(from, to, flags);
}
#else
int WatchingSync(int descriptor) {
  struct stat opened {};
  struct stat target {};
  fstat(descriptor, &opened);
  const bool exists = stat(Watch.Target.c_str(), &target) == 0;
  const bool folder = S_ISDIR(opened.st_mode);
  Watch.Syncs.push_back({folder, opened.st_dev, opened.st_ino, opened.st_size, exists ? target.st_ino : 0});
  if (Watch.Fail == (folder ? KCall::PlaceFile : KCall::SyncFile)) {
    errno = static_cast<int>(Watch.FailWith);
    return -1;
  }
  return SystemCalls.Sync(descriptor);
}
#endif

class SaveSync : public testing::Test {
 protected:
  void SetUp() override {
    Watch = KWatch();
    SystemCalls = KFileSystem::SaveCalls();
#ifdef _WIN32
    KFileSystem::SaveCalls() = {WatchingFlush, WatchingMove};
#else
    KFileSystem::SaveCalls() = {WatchingSync};
#endif
  }
  void TearDown() override { KFileSystem::SaveCalls() = SystemCalls; }

  KTempFolder folder_;
  const Bytes old_ = ktest::Text(std::string(700, 'o'));
  const KRgb picture_ = Picture(21, 13);  // an 886-byte file
  const size_t pictureBytes_ = 54 + 13 * 64;
};

#ifndef _WIN32
ino_t InodeOf(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}
#endif

struct KSyncCase {
  const char* Name;
  bool OldFile;      // an old file stands at the name
  const char* Link;  // the name saved to is a symbolic link to this, else null
};

TEST_F(SaveSync, NewFileIsSyncedWholeBeforeItIsPutInPlace) {
  const KSyncCase cases[] = {
      {"over an old file", true, nullptr},
      {"to a new name", false, nullptr},
      {"through a link into another folder", true, "sub/real.bmp"},
  };
  for (const KSyncCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Watch = KWatch();
    const KTempFolder folder;
    Watch.Target = (folder / "saved.bmp").u8string();
    std::string real = Watch.Target;
    if (c.Link != nullptr) {
#ifdef _WIN32
      continue;  // symbolic links on Windows need a privilege that tests do not have
#else
      ASSERT_TRUE(ktest::MakeFolder((folder / "sub").string()));
      ASSERT_EQ(symlink(c.Link, Watch.Target.c_str()), 0);
      real = (folder / c.Link).string();
#endif
    }
    if (c.OldFile) {
      ASSERT_TRUE(ktest::WriteFile(real, old_));
    }
#ifndef _WIN32
    const ino_t oldInode = InodeOf(real);
#endif

    ASSERT_EQ(picture_.SaveBmp(Watch.Target.c_str()), 1);
    EXPECT_EQ(ktest::ReadFile(Watch.Target).size(), pictureBytes_);
#ifdef _WIN32
    // One flush of the whole new file while the old one still stood, then
    // one move of that file that returns only once it is on the disk.
    ASSERT_EQ(Watch.Flushes.size(), 1u);
    ASSERT_EQ(Watch.Moves.size(), 1u);
    EXPECT_EQ(Watch.Flushes[0].Size, static_cast<long long>(pictureBytes_));
    EXPECT_EQ(Watch.Flushes[0].AtTarget, c.OldFile ? old_ : Bytes());
    EXPECT_NE(Watch.Flushes[0].File, 0u);
    EXPECT_EQ(Watch.Moves[0].From, Watch.Flushes[0].File);
    EXPECT_EQ(Watch.Moves[0].FlushesBefore, 1u);
    constexpr unsigned long kReplaceExisting = 0x1;
    constexpr unsigned long kWriteThrough = 0x8;
    EXPECT_EQ(Watch.Moves[0].Flags, kReplaceExisting | kWriteThrough);
    EXPECT_EQ(ktest::FileIdOf(fs::u8path(Watch.Target).wstring().c_str()), Watch.Flushes[0].File);
#else
    // The file that now stands at the name was synced whole while the old
    // one (or nothing) still stood there; then the folder that holds it,
    // once it stood there.
    ASSERT_EQ(Watch.Syncs.size(), 2u);
    const KWatch::KSync& file = Watch.Syncs[0];
    const KWatch::KSync& folderSync = Watch.Syncs[1];
    struct stat holder {};
    ASSERT_EQ(stat(fs::path(real).parent_path().c_str(), &holder), 0);
    EXPECT_FALSE(file.Folder);
    EXPECT_EQ(file.Inode, InodeOf(real));
    EXPECT_EQ(file.Size, static_cast<off_t>(pictureBytes_));
    EXPECT_EQ(file.AtTarget, oldInode);
    EXPECT_TRUE(folderSync.Folder);
    EXPECT_EQ(folderSync.Device, holder.st_dev);
    EXPECT_EQ(folderSync.Inode, holder.st_ino);
    EXPECT_EQ(folderSync.AtTarget, file.Inode);
#endif
  }
}

struct KFailureCase {
  const char* Name;
  KCall Fail;
  unsigned Error;
  bool Saved;          // the save reports success
  bool NewAtName;      // the new file stands at the name afterwards
  KSystemCause Cause;  // what the save tells of a failure
};

// A sync the system refuses fails the save with its reason, and leaves the
// old file; a file system that offers no sync at all saves all the same.
TEST_F(SaveSync, FailedSyncFailsTheSaveWithTheSystemsReason) {
#ifdef _WIN32
  const KFailureCase cases[] = {
      {"flush fails", KCall::SyncFile, ktest::kDiskFull, false, false, KSystemCause::DiskFull},
      {"no flush on this file system", KCall::SyncFile, ktest::kInvalidFunction, true, true,
       KSystemCause::None},
      {"move fails", KCall::PlaceFile, ktest::kAccessDenied, false, false, KSystemCause::NotPermitted},
  };
#else
  const KFailureCase cases[] = {
      {"file sync fails", KCall::SyncFile, EIO, false, false, KSystemCause::Other},
      {"file sync finds the disk full", KCall::SyncFile, ENOSPC, false, false, KSystemCause::DiskFull},
      {"no file sync on this file system", KCall::SyncFile, EINVAL, true, true, KSystemCause::None},
      // The rename is done: the new file stands, but it is not known to stay.
      {"folder sync fails", KCall::PlaceFile, EIO, false, true, KSystemCause::Other},
      {"no folder sync on this file system", KCall::PlaceFile, EINVAL, true, true, KSystemCause::None},
  };
#endif
  const Bytes picture = ktest::Text(std::string(5000, 'n'));
  for (const KFailureCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Watch = KWatch();
    Watch.Target = (folder_ / "old.bmp").u8string();
    Watch.Fail = c.Fail;
    Watch.FailWith = c.Error;
    ASSERT_TRUE(ktest::WriteFile(Watch.Target, old_));
    KSystemError error;
    EXPECT_EQ(SaveBytes(Watch.Target, picture, &error), c.Saved);
    if (!c.Saved) {
      EXPECT_EQ(SystemError(), c.Error);
      EXPECT_EQ(error.Code, c.Error);
    }
    EXPECT_EQ(error.Cause, c.Cause);
    EXPECT_EQ(ktest::ReadFile(Watch.Target), c.NewAtName ? picture : old_);
    EXPECT_EQ(ktest::ListFolder(folder_.Path().u8string()), std::vector<std::string>{"old.bmp"});
  }
}

// A folder the user may write but not read (mode 0333) cannot be opened to
// be synced; the save goes on without that sync, as it could before.
TEST_F(SaveSync, FolderThatCannotBeReadIsSavedToWithoutItsSync) {
#ifdef _WIN32
  GTEST_SKIP() << "POSIX permission bits, run as another user";
#else
  const std::string writeOnly = (folder_ / "drop").string();
  ASSERT_EQ(mkdir(writeOnly.c_str(), 0755), 0);
  ASSERT_TRUE(ktest::WriteFile(writeOnly + "/old.bmp", old_));
  ASSERT_EQ(chmod((writeOnly + "/old.bmp").c_str(), 0666), 0);
  ASSERT_EQ(chmod(writeOnly.c_str(), 0333), 0);
  Watch.Target = writeOnly + "/old.bmp";
  // As root every folder could be read: the save runs as an ordinary user.
  const std::string failure = ktest::RunInChild([&]() -> std::string {
    if (geteuid() == 0) {
      const gid_t nobody = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
        return "cannot become an ordinary user";
      }
    }
    if (picture_.SaveBmp(Watch.Target.c_str()) != 1) {
      return "the save failed: " + std::to_string(errno);
    }
    if (Watch.Syncs.size() != 1 || Watch.Syncs[0].Folder ||
        Watch.Syncs[0].Size != static_cast<off_t>(pictureBytes_)) {
      return std::to_string(Watch.Syncs.size()) + " syncs, not the file's alone";
    }
    return "";
  });
  EXPECT_EQ(failure, "");
  ASSERT_EQ(chmod(writeOnly.c_str(), 0755), 0);
  EXPECT_EQ(ktest::ReadFile(Watch.Target).size(), pictureBytes_);
  EXPECT_EQ(ktest::ListFolder(writeOnly), std::vector<std::string>{"old.bmp"});
#endif
}

// As with every save that renames a new file into place, a name with other
// hard links gets a file of its own, and the other names keep the old one.
TEST_F(SaveSync, HardLinkedNameGetsAFileOfItsOwn) {
#ifdef _WIN32
  GTEST_SKIP() << "hard links are made here with POSIX's link()";
#else
  const std::string name = (folder_ / "picture.bmp").string();
  const std::string other = (folder_ / "other.bmp").string();
  ASSERT_TRUE(ktest::WriteFile(name, old_));
  ASSERT_EQ(link(name.c_str(), other.c_str()), 0);
  Watch.Target = name;
  ASSERT_EQ(picture_.SaveBmp(name.c_str()), 1);
  EXPECT_EQ(ktest::ReadFile(name).size(), pictureBytes_);
  EXPECT_EQ(ktest::ReadFile(other), old_);
  struct stat status {};
  ASSERT_EQ(stat(other.c_str(), &status), 0);
  EXPECT_EQ(status.st_nlink, 1u);
  EXPECT_NE(InodeOf(name), InodeOf(other));
#endif
}

struct KRefusalCase {
  const char* Name;
  std::string Path;
  unsigned Error;
  KSystemCause Cause;
};

// A target that cannot be saved to is refused with the system's reason.
TEST_F(SaveSync, RefusedTargetTellsWhy) {
  const std::string folder = folder_.Path().u8string();
  const std::string sep(1, ktest::kSeparator);
  const std::string old = folder + sep + "old.bmp";
  ASSERT_TRUE(ktest::WriteFile(old, old_));
#ifdef _WIN32
  ASSERT_TRUE(ktest::MakeFolder(folder + "\\readonly"));
  const std::string readOnly = folder + "\\readonly\\old.bmp";
  ASSERT_TRUE(ktest::WriteFile(readOnly, old_));
  ASSERT_TRUE(ktest::SetReadOnly(readOnly, true));
  const std::string locked = folder + "\\locked.bmp";
  ASSERT_TRUE(ktest::WriteFile(locked, old_));
  ktest::KLockedFile lock(locked);
  ASSERT_TRUE(lock.Held());
  const KRefusalCase cases[] = {
      {"empty", "", ktest::kPathNotFound, KSystemCause::NotFound},
      {"a folder", folder, ktest::kAccessDenied, KSystemCause::IsFolder},
      {"a name ending in a separator", folder + "\\new.bmp\\", ktest::kInvalidName, KSystemCause::BadName},
      {"in a missing folder", folder + "\\missing\\new.bmp", ktest::kPathNotFound,
       KSystemCause::FolderMissing},
      {"a device", "NUL", ktest::kBadDevice, KSystemCause::Device},
      {"a read-only file", readOnly, ktest::kAccessDenied, KSystemCause::ReadOnlyFile},
      {"a file held without sharing", locked, ktest::kSharingViolation, KSystemCause::InUse},
  };
#else
  const std::string fifo = folder + "/fifo.bmp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string loop = folder + "/loop.bmp";
  ASSERT_EQ(symlink("loop.bmp", loop.c_str()), 0);
  const KRefusalCase cases[] = {
      {"empty", "", ENOENT, KSystemCause::NotFound},
      {"a folder", folder, EISDIR, KSystemCause::IsFolder},
      {"a name ending in a separator", folder + "/new.bmp/", EISDIR, KSystemCause::IsFolder},
      {"in a missing folder", folder + "/missing/new.bmp", ENOENT, KSystemCause::FolderMissing},
      {"below a file", old + "/new.bmp", ENOTDIR, KSystemCause::FolderMissing},
      {"a FIFO", fifo, ENODEV, KSystemCause::Device},
      {"a device", "/dev/null", ENODEV, KSystemCause::Device},
      {"a link to itself", loop, ELOOP, KSystemCause::Other},
      {"a name too long", folder + "/" + std::string(300, 'n'), ENAMETOOLONG, KSystemCause::NameTooLong},
  };
#endif
  const std::vector<std::string> before = ktest::ListFolder(folder);
  for (const KRefusalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    KSystemError error;
    EXPECT_FALSE(SaveBytes(c.Path, old_, &error));
    EXPECT_EQ(SystemError(), c.Error);
    EXPECT_EQ(error.Code, c.Error);
    EXPECT_EQ(error.Cause, c.Cause);
  }
  EXPECT_EQ(ktest::ListFolder(folder), before);
  EXPECT_EQ(ktest::ReadFile(old), old_);
}

// Saving over a file whose path is longer than MAX_PATH (260) characters, as
// in folders a few levels deep with long names: Wine cannot give the final
// path of such a file, and the path as given must do.
TEST_F(SaveSync, LongPathIsSavedOver) {
  fs::path deep = folder_.Path();
  for (int level = 0; level < 5; ++level) {
    deep /= std::string(60, static_cast<char>('a' + level));
  }
  ASSERT_TRUE(ktest::MakeFolder(deep.u8string()));
  std::vector<std::string> spellings = {(deep / "picture.bmp").u8string()};
#ifdef _WIN32
  // The same file in the form that takes any length on every Windows.
  spellings.push_back("\\\\?\\" + spellings[0]);
#endif
  ASSERT_GT(spellings[0].size(), 300u);
#ifdef _WIN32
  // The C runtime lists a folder only by a path in this form when it is long.
  const std::string listable = "\\\\?\\" + deep.u8string();
#else
  const std::string listable = deep.u8string();
#endif
  for (const std::string& path : spellings) {
    SCOPED_TRACE(path);
    Watch.Target = path;
    for (int round = 0; round < 2; ++round) {  // to a new name, then over the file it made
      SCOPED_TRACE(round);
      const KRgb picture = Picture(9 + round, 4);
      ASSERT_EQ(picture.SaveBmp(path.c_str()), 1);
      KRgb back;
      ASSERT_EQ(back.Load(path.c_str()), 224);
      EXPECT_EQ(back.Width, picture.Width);
      EXPECT_EQ(back.G[3][8], picture.G[3][8]);
    }
    EXPECT_EQ(ktest::ListFolder(listable), std::vector<std::string>{"picture.bmp"});
    EXPECT_TRUE(SaveBytes(path, old_)) << SystemError();
    EXPECT_EQ(ktest::ReadFile(spellings[0]), old_);
    fs::remove(fs::u8path(spellings[0]));
  }
}

}  // namespace
