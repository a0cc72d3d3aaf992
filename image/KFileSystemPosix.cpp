// The POSIX side of the file-system seam (KFileSystem.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "KFileSystem.h"

namespace KFileSystem {

namespace {

// Symbolic links followed before the target counts as a loop (as the
// system's own limit).
constexpr int kMaxLinkHops = 40;
constexpr int kTemporaryNameAttempts = 100;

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
// file the user could not have overwritten in place.
bool ResolveTarget(const char* path, KSaveTarget& target) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    if (current.empty() || current.back() == '/') {
      return false;
    }
    struct stat status;
    if (lstat(current.c_str(), &status) != 0) {
      if (errno != ENOENT) {
        return false;
      }
      target.Exists = false;
      break;
    }
    if (S_ISLNK(status.st_mode)) {
      std::string link;
      if (hops >= kMaxLinkHops || !ReadLink(current, link) || link.empty()) {
        return false;
      }
      current = link.front() == '/' ? link : FolderOf(current) + "/" + link;
      continue;
    }
    if (!S_ISREG(status.st_mode) || faccessat(AT_FDCWD, current.c_str(), W_OK, AT_EACCESS) != 0) {
      return false;
    }
    target.Exists = true;
    target.Status = status;
    break;
  }
  target.Path = current;
  target.Folder = FolderOf(current);
  return true;
}

// A new file beside the target under a name nobody else holds (O_EXCL also
// refuses to follow a planted link). A new picture gets the usual 0666 less
// the umask; a replacement gets the old file's owner, as far as we may, and
// its permission bits.
int CreateTemporary(const KSaveTarget& target, std::string& temporary) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec) << 30 ^
                          static_cast<uint64_t>(getpid()) << 40 ^
                          static_cast<uint64_t>(++counter) * 0x9E3779B97F4A7C15u;
    char name[40];
    std::snprintf(name, sizeof name, ".quorrel-%016llx.tmp", static_cast<unsigned long long>(seed));
    temporary = (target.Folder == "/" ? "" : target.Folder) + "/" + name;
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) {
        continue;
      }
      return -1;
    }
    if (target.Exists) {
      const struct stat& old = target.Status;
      if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        // Best effort: handing a file to another owner takes root, to another
        // group membership of it; failing that, the new file is ours.
        (void)!fchown(fd, old.st_uid, old.st_gid);
      }
      if (fchmod(fd, old.st_mode & 07777) != 0) {
        close(fd);
        unlink(temporary.c_str());
        return -1;
      }
    }
    return fd;
  }
  return -1;
}

}  // namespace

struct KReplacement {
  std::string Target;
  std::string Temporary;
  FILE* Stream = nullptr;
};

FILE* OpenRegularFile(const char* path) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    return nullptr;
  }
  FILE* file = fdopen(fd, "rb");
  if (file == nullptr) {
    close(fd);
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

KReplacement* BeginReplacement(const char* path) {
  KSaveTarget target;
  if (path == nullptr || !ResolveTarget(path, target)) {
    return nullptr;
  }
  auto* replacement = new KReplacement;
  replacement->Target = target.Path;
  const int fd = CreateTemporary(target, replacement->Temporary);
  if (fd >= 0) {
    replacement->Stream = fdopen(fd, "wb");
    if (replacement->Stream == nullptr) {
      close(fd);
      unlink(replacement->Temporary.c_str());
    }
  }
  if (replacement->Stream == nullptr) {
    delete replacement;
    return nullptr;
  }
  return replacement;
}

FILE* ReplacementStream(KReplacement* replacement) { return replacement->Stream; }

bool WriteReplacement(KReplacement* replacement, const unsigned char* bytes, size_t count) {
  if (std::fflush(replacement->Stream) != 0) {
    return false;
  }
  const int fd = fileno(replacement->Stream);
  while (count > 0) {
    const ssize_t put = write(fd, bytes, count);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return false;
    }
    bytes += put;
    count -= static_cast<size_t>(put);
  }
  return true;
}

bool CommitReplacement(KReplacement* replacement) {
  const bool closed = std::fclose(replacement->Stream) == 0;
  replacement->Stream = nullptr;
  const bool placed = closed && std::rename(replacement->Temporary.c_str(), replacement->Target.c_str()) == 0;
  if (!placed) {
    unlink(replacement->Temporary.c_str());
  }
  delete replacement;
  return placed;
}

void AbandonReplacement(KReplacement* replacement) {
  if (replacement == nullptr) {
    return;
  }
  if (replacement->Stream != nullptr) {
    std::fclose(replacement->Stream);
  }
  unlink(replacement->Temporary.c_str());
  delete replacement;
}

}  // namespace KFileSystem
