// The POSIX side of the file-system seam (KFileSystem.h).
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "KFileSystem.h"
#include "KFileSystemCalls.h"

namespace KFileSystem {

KSaveCalls& SaveCalls() {
  static KSaveCalls calls = {fsync};
  return calls;
}

namespace {

// The kinds of errno's codes; every other code is Other.
struct KCodeCause {
  int Code;
  KSystemCause Cause;
};

constexpr KCodeCause kCauses[] = {
    {ENOENT, KSystemCause::NotFound},
    {ENOTDIR, KSystemCause::FolderMissing},  // a component of the path is a file
    {EISDIR, KSystemCause::IsFolder},
    {EACCES, KSystemCause::NotPermitted},
    {EPERM, KSystemCause::NotPermitted},
    {EROFS, KSystemCause::ReadOnlyMedium},
    {ENOSPC, KSystemCause::DiskFull},
    {EDQUOT, KSystemCause::DiskFull},
    {ENAMETOOLONG, KSystemCause::NameTooLong},
    {ENODEV, KSystemCause::Device},
    {ENXIO, KSystemCause::Device},  // a socket, or a device with nothing behind it
    {ETXTBSY, KSystemCause::InUse},
    {EBUSY, KSystemCause::InUse},
};

}  // namespace

KSystemCause CauseOfCode(unsigned long code) {
  if (code == 0) {
    return KSystemCause::None;
  }
  for (const KCodeCause& entry : kCauses) {
    if (static_cast<unsigned long>(entry.Code) == code) {
      return entry.Cause;
    }
  }
  return KSystemCause::Other;
}

KSystemError LastSystemError() {
  const int code = errno;
  return {CauseOfCode(static_cast<unsigned long>(code)), static_cast<unsigned long>(code)};
}

std::string SystemMessage(unsigned long code, KMessageLanguage language) {
  const int error = static_cast<int>(code);
  if (language == KMessageLanguage::English) {
    // The C locale's words, whatever locale the program has taken.
    static const locale_t plain = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (plain != static_cast<locale_t>(nullptr)) {
      return strerror_l(error, plain);
    }
  }
  return std::strerror(error);
}

namespace {

// Symbolic links followed before the target counts as a loop (as the
// system's own limit).
constexpr int kMaxLinkHops = 40;
constexpr int kTemporaryNameAttempts = 100;

// Names of new files beside the target: ".quorrel-", 16 hexadecimal digits,
// then ".tmp" for a file written under its name, ".new" for a finished
// file that was written unnamed and is locked by its save (see
// RemoveAbandonedSaves).
constexpr char kTemporaryPrefix[] = ".quorrel-";
constexpr size_t kTemporaryDigits = 16;
constexpr char kWrittenSuffix[] = ".tmp";
constexpr char kFinishedSuffix[] = ".new";

// Keeps errno across the clean-up after a failed step, so that the caller
// learns the reason of the step that failed, not of the clean-up.
class KErrnoKept {
 public:
  KErrnoKept() : saved_(errno) {}
  ~KErrnoKept() { errno = saved_; }
  KErrnoKept(const KErrnoKept&) = delete;
  KErrnoKept& operator=(const KErrnoKept&) = delete;

 private:
  int saved_;
};

// False with errno set to error.
bool Refuse(int error) {
  errno = error;
  return false;
}

// fsync, through the table the tests may watch. EINVAL says that the file
// system offers no way to sync (fsync(2)): the file is then as durable as it
// can be made there.
bool Sync(int descriptor) { return SaveCalls().Sync(descriptor) == 0 || errno == EINVAL; }

// The file a save really replaces: a symbolic link is followed to the file
// it names, so that the link itself stays in place.
struct KSaveTarget {
  std::string Path;
  std::string Folder;
  bool Exists = false;
  struct stat Status {};
};

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What a path was to the step that failed on it, for telling its cause.
enum class KRole {
  Reading,  // a file to be read, or a name on the way to the target
  Target,   // the existing file a save is to replace
  Folder,   // the folder that is to receive the new file
};

bool IsFolder(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Nobody at all may write it: what users call read-only. A file or folder
// that only the user may not write stays NotPermitted.
bool HasNoWritePermission(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && (status.st_mode & 0222) == 0;
}

// The kind of errno's code for a step that failed on path, told more
// closely than the code alone can: a missing file whose folder is missing
// too, and a refusal of a file or folder that is read-only.
KSystemError Explained(int code, const std::string& path, KRole role) {
  KSystemError error{CauseOfCode(static_cast<unsigned long>(code)), static_cast<unsigned long>(code)};
  if (error.Cause == KSystemCause::NotFound && role == KRole::Folder) {
    // A folder that stands and still takes no new file (as /proc) is
    // none of the kinds.
    error.Cause = IsFolder(path) ? KSystemCause::Other : KSystemCause::FolderMissing;
  } else if (error.Cause == KSystemCause::NotFound && role == KRole::Reading && !IsFolder(FolderOf(path))) {
    error.Cause = KSystemCause::FolderMissing;
  } else if (error.Cause == KSystemCause::NotPermitted && role != KRole::Reading &&
             HasNoWritePermission(path)) {
    error.Cause = role == KRole::Target ? KSystemCause::ReadOnlyFile : KSystemCause::ReadOnlyFolder;
  }
  return error;
}

// Gives error to the caller where it asked, and leaves its code in errno.
void Report(KSystemError* out, const KSystemError& error) {
  if (out != nullptr) {
    *out = error;
  }
  errno = static_cast<int>(error.Code);
}

bool ReadLink(const std::string& path, std::string& content) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0) {
      return false;
    }
    if (static_cast<size_t>(length) < buffer.size()) {
      content.assign(buffer.data(), static_cast<size_t>(length));
      return true;
    }
    buffer.resize(2 * buffer.size());
  }
}

// Only a regular file that we may write, or a name where nothing stands yet,
// can be saved to: a directory, a device or a FIFO is refused, and so is a
// file the user could not have overwritten in place. False with error set.
bool ResolveTarget(const char* path, KSaveTarget& target, KSystemError& error) {
  std::string current = path;
  const auto refuse = [&](int code, KRole role) {
    error = Explained(code, current, role);
    return Refuse(code);
  };
  for (int hops = 0;; ++hops) {
    if (current.empty()) {
      return refuse(ENOENT, KRole::Reading);
    }
    if (current.back() == '/') {
      return refuse(EISDIR, KRole::Reading);  // as open(2) answers for a name to be created
    }
    struct stat status;
    if (lstat(current.c_str(), &status) != 0) {
      if (errno != ENOENT) {
        return refuse(errno, KRole::Reading);
      }
      target.Exists = false;
      break;
    }
    if (S_ISLNK(status.st_mode)) {
      std::string link;
      if (hops >= kMaxLinkHops) {
        return refuse(ELOOP, KRole::Reading);
      }
      if (!ReadLink(current, link)) {
        return refuse(errno, KRole::Reading);
      }
      if (link.empty()) {
        return refuse(ENOENT, KRole::Reading);
      }
      current = link.front() == '/' ? link : FolderOf(current) + "/" + link;
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      return refuse(EISDIR, KRole::Reading);
    }
    if (!S_ISREG(status.st_mode)) {
      return refuse(ENODEV, KRole::Reading);  // a device, a FIFO, a socket
    }
    if (faccessat(AT_FDCWD, current.c_str(), W_OK, AT_EACCESS) != 0) {
      return refuse(errno, KRole::Target);
    }
    target.Exists = true;
    target.Status = status;
    break;
  }
  target.Path = current;
  target.Folder = FolderOf(current);
  return true;
}

// The named temporary file of the save in progress, kept where a signal
// handler can reach it without allocating: RemovePendingTemporary unlinks
// it. One save is in progress at a time. A name is recorded once the file
// holds it, never before: a handler must not remove a file that is not
// ours.
char PendingPath[4096];
volatile std::sig_atomic_t PendingSet = 0;

void SetPending(const std::string& path) {
  PendingSet = 0;
  if (path.size() >= sizeof PendingPath) {
    return;  // no folder has such a path; the handler then only misses it
  }
  std::memcpy(PendingPath, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  PendingSet = 1;
}

void ClearPending() { PendingSet = 0; }

// Holds back the signals that stop a program while a file is created,
// named, renamed or removed together with the record of its name: a signal
// that arrives meanwhile (typically while the call is in the kernel) is
// handled afterwards, when name and record agree.
class KSignalsHeld {
 public:
  KSignalsHeld() {
    sigset_t stopping;
    sigemptyset(&stopping);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
      sigaddset(&stopping, signal);
    }
    pthread_sigmask(SIG_BLOCK, &stopping, &previous_);
  }
  ~KSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  KSignalsHeld(const KSignalsHeld&) = delete;
  KSignalsHeld& operator=(const KSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// A name beside the target that nobody is likely to hold.
std::string TemporaryName(const KSaveTarget& target, const char* suffix) {
  static unsigned counter = 0;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec) << 30 ^
                        static_cast<uint64_t>(getpid()) << 40 ^
                        static_cast<uint64_t>(++counter) * 0x9E3779B97F4A7C15u;
  char name[40];
  std::snprintf(name, sizeof name, "%s%016llx%s", kTemporaryPrefix, static_cast<unsigned long long>(seed),
                suffix);
  return (target.Folder == "/" ? "" : target.Folder) + "/" + name;
}

// A new picture gets the usual 0666 less the umask; a replacement gets the
// old file's owner, as far as we may, and its permission bits.
bool TakeOverAttributes(int fd, const KSaveTarget& target) {
  if (!target.Exists) {
    return true;
  }
  const struct stat& old = target.Status;
  if (old.st_uid != geteuid() || old.st_gid != getegid()) {
    // Best effort: handing a file to another owner takes root, to another
    // group membership of it; failing that, the new file is ours.
    (void)!fchown(fd, old.st_uid, old.st_gid);
  }
  return fchmod(fd, old.st_mode & 07777) == 0;
}

// A new file in the target's folder that has no name yet, so that a save
// that never finishes (the program killed, the machine down) leaves nothing
// behind; it gets a name only when it is complete. -1 where the file system
// or the system cannot make one (then a named file does), or where the
// finished file could not be given its name (no /proc to name it through).
//
// Linux cannot put an unnamed file in place of an existing one in one step
// (linkat refuses a name that is taken), so the finished file is first
// named beside the target and then renamed over it; a SIGKILL between the
// two leaves it under its name. The file is locked from the start, and lock
// gets a second descriptor of it that keeps the lock until the rename is
// done: a later save in the folder tells such a file from one of a save in
// progress and removes it. -1 in lock where no lock could be taken.
int CreateUnnamed(const KSaveTarget& target, int& lock) {
  lock = -1;
#ifdef O_TMPFILE
  if (access("/proc/self/fd", X_OK) != 0) {
    return -1;
  }
  const int fd = open(target.Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd >= 0 && !TakeOverAttributes(fd, target)) {
    close(fd);
    return -1;
  }
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0) {
    lock = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  }
  return fd;
#else
  (void)target;
  return -1;
#endif
}

bool IsFinishedName(const char* name) {
  const size_t prefix = sizeof kTemporaryPrefix - 1;
  const size_t suffix = sizeof kFinishedSuffix - 1;
  if (std::strlen(name) != prefix + kTemporaryDigits + suffix ||
      std::strncmp(name, kTemporaryPrefix, prefix) != 0 ||
      std::strcmp(name + prefix + kTemporaryDigits, kFinishedSuffix) != 0) {
    return false;
  }
  for (size_t i = prefix; i < prefix + kTemporaryDigits; ++i) {
    if (std::strchr("0123456789abcdef", name[i]) == nullptr) {
      return false;
    }
  }
  return true;
}

// Removes the finished files of saves in the folder that were stopped by
// SIGKILL between naming the file and renaming it (see CreateUnnamed): ours
// by their name and owner, and abandoned because nobody holds their lock
// (the system drops it with the last descriptor of the file, however the
// program ended). A file of a save still in progress is locked and stays.
void RemoveAbandonedSaves(const std::string& folder) {
  DIR* listing = opendir(folder.c_str());
  if (listing == nullptr) {
    return;
  }
  const int at = dirfd(listing);
  while (const dirent* entry = readdir(listing)) {
    if (!IsFinishedName(entry->d_name)) {
      continue;
    }
    // O_NONBLOCK and O_NOFOLLOW: a FIFO or a link planted under such a name
    // is neither waited on nor followed.
    int fd = openat(at, entry->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) {
      fd = openat(at, entry->d_name, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) {
      continue;
    }
    struct stat opened;
    struct stat named;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Still the file we locked, not one that took its name meanwhile.
      if (fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == opened.st_dev &&
          named.st_ino == opened.st_ino) {
        unlinkat(at, entry->d_name, 0);
      }
    }
    close(fd);
  }
  closedir(listing);
}

// A new file beside the target under a name nobody else holds (O_EXCL also
// refuses to follow a planted link), known to RemovePendingTemporary until it
// is renamed or removed.
int CreateTemporary(const KSaveTarget& target, std::string& temporary) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporary = TemporaryName(target, kWrittenSuffix);
    const KSignalsHeld held;
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) {
        continue;
      }
      return -1;
    }
    SetPending(temporary);
    if (!TakeOverAttributes(fd, target)) {
      const KErrnoKept kept;
      close(fd);
      unlink(temporary.c_str());
      ClearPending();
      return -1;
    }
    return fd;
  }
  return -1;
}

// Gives the finished unnamed file behind fd a temporary name beside the
// target, known to RemovePendingTemporary: the rename that follows cannot
// take an unnamed file.
// A locked file is named so that a later save can remove it should this one
// be killed before the rename; an unlocked one could not be told from a save
// in progress, so it is not.
bool NameUnnamed(int fd, bool locked, const KSaveTarget& target, std::string& temporary) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporary = TemporaryName(target, locked ? kFinishedSuffix : kWrittenSuffix);
    const KSignalsHeld held;
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      SetPending(temporary);
      return true;
    }
    if (errno != EEXIST) {
      break;
    }
  }
  temporary.clear();  // the name is not ours
  return false;
}

}  // namespace

struct KReplacement {
  KSaveTarget Target;
  std::string Temporary;  // empty while the new file has no name
  FILE* Stream = nullptr;
  int Lock = -1;        // a descriptor of the unnamed new file that holds its lock
  KSystemError Failed;  // why the first write that failed did
};

namespace {

void ReleaseLock(KReplacement* replacement) {
  if (replacement->Lock >= 0) {
    close(replacement->Lock);
    replacement->Lock = -1;
  }
}

// Removes the new file where it has a name, and releases the replacement. Its
// stream is closed already.
void Discard(KReplacement* replacement) {
  const KErrnoKept kept;
  if (!replacement->Temporary.empty()) {
    const KSignalsHeld held;
    unlink(replacement->Temporary.c_str());
    ClearPending();
  }
  ReleaseLock(replacement);
  delete replacement;
}

}  // namespace

void RemovePendingTemporary() {
  if (PendingSet != 0) {
    unlink(PendingPath);
  }
}

FILE* OpenRegularFile(const char* path, KSystemError* error) {
  if (path == nullptr) {
    Report(error, {KSystemCause::NotFound, ENOENT});
    return nullptr;
  }
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    Report(error, Explained(errno, path, KRole::Reading));
    return nullptr;
  }
  struct stat status;
  int refusal = 0;
  if (fstat(fd, &status) != 0) {
    refusal = errno;
  } else if (!S_ISREG(status.st_mode)) {
    refusal = S_ISDIR(status.st_mode) ? EISDIR : ENODEV;  // a device, a FIFO, a socket
  }
  FILE* file = refusal == 0 ? fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    refusal = refusal != 0 ? refusal : errno;
    close(fd);
    Report(error, Explained(refusal, path, KRole::Reading));
  }
  return file;
}

int64_t ReadAt(int descriptor, unsigned char* buffer, size_t count, int64_t offset) {
  size_t got = 0;
  while (got < count) {
    const ssize_t piece = pread(descriptor, buffer + got, count - got, static_cast<off_t>(offset));
    if (piece < 0 && errno == EINTR) {
      continue;
    }
    if (piece < 0) {
      return -1;
    }
    if (piece == 0) {
      break;
    }
    got += static_cast<size_t>(piece);
    offset += piece;
  }
  return static_cast<int64_t>(got);
}

KReplacement* BeginReplacement(const char* path, KSystemError* error) {
  if (path == nullptr) {
    Report(error, {KSystemCause::NotFound, ENOENT});
    return nullptr;
  }
  auto* replacement = new KReplacement;
  KSystemError refused;
  if (!ResolveTarget(path, replacement->Target, refused)) {
    delete replacement;
    Report(error, refused);
    return nullptr;
  }
  RemoveAbandonedSaves(replacement->Target.Folder);
  int fd = CreateUnnamed(replacement->Target, replacement->Lock);
  if (fd < 0) {
    fd = CreateTemporary(replacement->Target, replacement->Temporary);
  }
  if (fd >= 0) {
    replacement->Stream = fdopen(fd, "wb");
    if (replacement->Stream == nullptr) {
      const KErrnoKept kept;
      close(fd);
    }
  }
  if (replacement->Stream == nullptr) {
    const KSystemError refusal = Explained(errno, replacement->Target.Folder, KRole::Folder);
    Discard(replacement);
    Report(error, refusal);
    return nullptr;
  }
  return replacement;
}

FILE* ReplacementStream(KReplacement* replacement) { return replacement->Stream; }

namespace {

bool WriteAll(KReplacement* replacement, const unsigned char* bytes, size_t count) {
  if (std::fflush(replacement->Stream) != 0) {
    return false;
  }
  const int fd = fileno(replacement->Stream);
  while (count > 0) {
    const ssize_t put = write(fd, bytes, count);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put < 0) {
      return false;
    }
    if (put == 0) {
      return Refuse(EIO);  // no regular file answers so; taken as a failure, not looped on
    }
    bytes += put;
    count -= static_cast<size_t>(put);
  }
#ifdef SYNC_FILE_RANGE_WRITE
  // Starts writing what is not on its way to the disk yet, and returns: the
  // disk works while the writer gathers the next piece, and the sync before
  // the rename waits for little more than the last piece. Only a hint; the
  // sync is what makes the file durable.
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
  return true;
}

}  // namespace

bool WriteReplacement(KReplacement* replacement, const unsigned char* bytes, size_t count) {
  if (WriteAll(replacement, bytes, count)) {
    return true;
  }
  if (replacement->Failed.Cause == KSystemCause::None) {
    replacement->Failed = Explained(errno != 0 ? errno : EIO, replacement->Target.Folder, KRole::Folder);
  }
  errno = static_cast<int>(replacement->Failed.Code);
  return false;
}

KSystemError ReplacementError(const KReplacement* replacement) { return replacement->Failed; }

namespace {

// Opens the folder that receives the new file, to sync it once the rename is
// done: false with errno when it cannot be opened. A folder that may be
// written but not read (mode 0300, say) cannot be opened for a sync at all:
// there folder is -1, and the save goes on without that sync, as a save
// there always could.
bool OpenFolderToSync(const std::string& path, int& folder) {
  folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return folder >= 0 || errno == EACCES;
}

}  // namespace

bool CommitReplacement(KReplacement* replacement, KSystemError* out) {
  // Each step runs only when every one before it has succeeded; error keeps
  // the reason of the first that failed.
  int error = 0;
  const auto failed = [&error](bool done) {
    if (!done && error == 0) {
      error = errno != 0 ? errno : EIO;
    }
    return !done;
  };
  // The new file's data and attributes reach the disk before it has a name
  // in the folder (if it is unnamed), and so before the rename puts it in
  // place: after a crash of the system the target's name holds either the old
  // file or the whole new one, never an empty or partly written file. An
  // unnamed file is named before it is closed, as closing it would free it.
  const int fd = fileno(replacement->Stream);
  if (!failed(std::fflush(replacement->Stream) == 0) && !failed(Sync(fd)) && replacement->Temporary.empty()) {
    failed(NameUnnamed(fd, replacement->Lock >= 0, replacement->Target, replacement->Temporary));
  }
  failed(std::fclose(replacement->Stream) == 0);
  replacement->Stream = nullptr;
  // The folder is opened before the rename, so that a folder that cannot be
  // opened fails the save while the old file is still in place.
  int folder = -1;
  if (error == 0) {
    failed(OpenFolderToSync(replacement->Target.Folder, folder));
  }
  {
    const KSignalsHeld held;
    if (error == 0) {
      failed(std::rename(replacement->Temporary.c_str(), replacement->Target.Path.c_str()) == 0);
    }
    if (error != 0 && !replacement->Temporary.empty()) {
      unlink(replacement->Temporary.c_str());
    }
    ClearPending();
  }
  ReleaseLock(replacement);
  // The rename reaches the disk with the folder. Should that sync fail, the
  // new file is at the target's name already, but the system cannot promise
  // that it stays there after a crash: the save fails all the same.
  if (folder >= 0) {
    if (error == 0) {
      failed(Sync(folder));
    }
    close(folder);
  }
  if (error != 0) {
    Report(out, Explained(error, replacement->Target.Folder, KRole::Folder));
  }
  delete replacement;
  errno = error;
  return error == 0;
}

void AbandonReplacement(KReplacement* replacement) {
  if (replacement == nullptr) {
    return;
  }
  const KErrnoKept kept;
  if (replacement->Stream != nullptr) {
    std::fclose(replacement->Stream);
  }
  Discard(replacement);
}

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

// Whether the system backs marked mappings with huge pages: the bracketed
// word of the kernel's setting is the mode in force.
bool HugePagesOffered() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  static const bool offered = [] {
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string line;
    std::getline(setting, line);
    return line.find("[always]") != std::string::npos || line.find("[madvise]") != std::string::npos;
  }();
  return offered;
#else
  return false;
#endif
}

std::atomic<bool> HugePageBlocksAllowed{true};

size_t PageSize() {
  static const size_t size = [] {
    const long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<size_t>(page) : size_t{4096};
  }();
  return size;
}

}  // namespace

void* ObtainHugePageBlock(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (!HugePageBlocksAllowed.load(std::memory_order_relaxed) || !HugePagesOffered() || bytes == 0 ||
      bytes > SIZE_MAX - 2 * kHugePage) {
    return nullptr;
  }
  // A block of a huge page or more starts on a huge-page boundary, so that
  // all of it can be backed by huge pages: map a huge page more and give
  // back the parts before and after.
  const size_t pages = (bytes + PageSize() - 1) / PageSize() * PageSize();
  const size_t slack = pages >= kHugePage ? kHugePage : 0;
  void* mapped = mmap(nullptr, pages + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    return nullptr;
  }
  auto* start = static_cast<unsigned char*>(mapped);
  if (slack > 0) {
    const auto address = reinterpret_cast<uintptr_t>(start);
    const size_t before = ((address + kHugePage - 1) & ~(uintptr_t{kHugePage} - 1)) - address;
    if (before > 0) {
      munmap(start, before);
    }
    if (slack - before > 0) {
      munmap(start + before + pages, slack - before);
    }
    start += before;
  }
  madvise(start, pages, MADV_HUGEPAGE);
  return start;
#else
  (void)bytes;
  return nullptr;
#endif
}

void AllowHugePageBlocks(bool allowed) { HugePageBlocksAllowed.store(allowed, std::memory_order_relaxed); }

void ReleaseHugePageBlock(void* block, size_t bytes) {
  if (block != nullptr) {
    munmap(block, (bytes + PageSize() - 1) / PageSize() * PageSize());
  }
}

void DiscardPages(void* start, size_t bytes) {
#if defined(__linux__)
  const auto first = reinterpret_cast<uintptr_t>(start);
  const uintptr_t begin = (first + PageSize() - 1) & ~(uintptr_t{PageSize()} - 1);
  const uintptr_t end = (first + bytes) & ~(uintptr_t{PageSize()} - 1);
  if (end > begin) {
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
  }
#else
  (void)start;
  (void)bytes;
#endif
}

}  // namespace KFileSystem
