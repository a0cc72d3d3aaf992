// The BMP writer: 24 bits per pixel, bottom row first, written to a new file
// beside the target, which replaces the target only once every byte has been
// written and the file closed without error.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "KFileBytes.h"
#include "KInterleave.h"
#include "KLimits.h"
#include "KRgb.h"

namespace {

constexpr uint16_t kBmpType = 19778;  // "BM"
constexpr int64_t kHeaderBytes = 54;
constexpr uint32_t kInfoHeaderSize = 40;

// Rows are gathered a few at a time in one buffer of about this size (at
// least one row) and written together: large writes cost the system less
// per byte.
constexpr int64_t kChunkBytes = int64_t{1} << 19;

// Symbolic links followed before the target counts as a loop (as the
// system's own limit).
constexpr int kMaxLinkHops = 40;
constexpr int kTemporaryNameAttempts = 100;

// The sizes of a header, each checked to fit its signed 32-bit field.
struct KBmpLayout {
  uint32_t Stride = 0;
  uint32_t OffBits = 0;
  uint32_t SizeImage = 0;
  uint32_t FileSize = 0;
};

bool LayOut(int width, int height, int bits, int colours, KBmpLayout& layout) {
  const int64_t stride = BmpRowStride(bits, width);
  if (stride < 0 || height < 0 || colours < 0) {
    return false;
  }
  const int64_t offBits = kHeaderBytes + (bits == 24 ? 0 : 4 * int64_t{colours});
  const int64_t sizeImage = height * stride;
  const int64_t fileSize = offBits + sizeImage;
  if (offBits > INT32_MAX || sizeImage > INT32_MAX || fileSize > INT32_MAX) {
    return false;
  }
  layout.Stride = static_cast<uint32_t>(stride);
  layout.OffBits = static_cast<uint32_t>(offBits);
  layout.SizeImage = static_cast<uint32_t>(sizeImage);
  layout.FileSize = static_cast<uint32_t>(fileSize);
  return true;
}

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

// All of count bytes, or false.
bool WriteAll(int fd, const unsigned char* bytes, size_t count) {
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

}  // namespace

void WriteLong(int value, FILE* file) {
  // The 32-bit two's-complement form, lowest byte first.
  WriteDword(static_cast<uint32_t>(value), file);
}

int KRgb::WriteBmpHeader(FILE* file, int bits, int colours) const {
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) {
    return 0;
  }
  KBmpLayout layout;
  if (file == nullptr || !LayOut(Width, Height, bits, colours, layout) ||
      std::fseek(file, 0, SEEK_SET) != 0) {
    return 0;
  }
  bool written = WriteWord(kBmpType, file);                           // bfType
  written = WriteDword(layout.FileSize, file) && written;             // bfSize
  written = WriteWord(0, file) && written;                            // bfReserved1
  written = WriteWord(0, file) && written;                            // bfReserved2
  written = WriteDword(layout.OffBits, file) && written;              // bfOffBits
  written = WriteDword(kInfoHeaderSize, file) && written;             // biSize
  WriteLong(Width, file);                                             // biWidth
  WriteLong(Height, file);                                            // biHeight: bottom row first
  written = WriteWord(1, file) && written;                            // biPlanes
  written = WriteWord(static_cast<uint16_t>(bits), file) && written;  // biBitCount
  written = WriteDword(0, file) && written;                           // biCompression: none
  written = WriteDword(layout.SizeImage, file) && written;            // biSizeImage
  WriteLong(0, file);                                                 // biXPelsPerMeter
  WriteLong(0, file);                                                 // biYPelsPerMeter
  written = WriteDword(bits == 24 ? 0 : static_cast<uint32_t>(colours), file) && written;  // biClrUsed
  written = WriteDword(0, file) && written;                                                // biClrImportant
  return written && !std::ferror(file) ? 1 : 0;
}

int KRgb::SaveBmp(const char* path) const {
  KBmpLayout layout;
  if (path == nullptr || !LayOut(Width, Height, 24, 0, layout)) {
    return 0;
  }
  const bool hasPixels = Width > 0 && Height > 0;
  if (hasPixels && (R == nullptr || G == nullptr || B == nullptr)) {
    return 0;
  }
  KSaveTarget target;
  if (!ResolveTarget(path, target)) {
    return 0;
  }
  const int64_t stride = layout.Stride;
  const int64_t rowsPerChunk = std::max<int64_t>(1, std::min<int64_t>(Height, kChunkBytes / stride));
  std::unique_ptr<unsigned char, decltype(&std::free)> chunk(
      static_cast<unsigned char*>(Height > 0 ? std::malloc(static_cast<size_t>(rowsPerChunk * stride))
                                             : nullptr),
      &std::free);
  if (Height > 0 && chunk == nullptr) {
    return 0;
  }

  std::string temporary;
  const int fd = CreateTemporary(target, temporary);
  if (fd < 0) {
    return 0;
  }
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(temporary.c_str());
    return 0;
  }
  // The header through the stream; the rows, gathered a few at a time, go
  // straight to the file behind it, without a copy through the stream's
  // buffer.
  bool written = WriteBmpHeader(file, 24, 0) == 1 && std::fflush(file) == 0;
  const auto pixelBytes = static_cast<size_t>(3 * int64_t{Width});
  for (int64_t first = 0; written && first < Height; first += rowsPerChunk) {
    const int64_t rows = std::min<int64_t>(rowsPerChunk, Height - first);
    // The file holds the bottom row first; the rows are gathered top to
    // bottom all the same, as memory read upwards is read markedly slower.
    for (int64_t k = rows - 1; k >= 0; --k) {
      const auto y = static_cast<int>(Height - 1 - (first + k));
      unsigned char* out = chunk.get() + k * stride;
      if (Width > 0) {
        JoinPixels(B[y], G[y], R[y], out, static_cast<size_t>(Width));  // blue, green, red
      }
      std::memset(out + pixelBytes, 0, static_cast<size_t>(stride) - pixelBytes);
    }
    written = WriteAll(fd, chunk.get(), static_cast<size_t>(rows * stride));
  }
  written = std::fclose(file) == 0 && written;
  if (written && std::rename(temporary.c_str(), target.Path.c_str()) == 0) {
    return 1;
  }
  unlink(temporary.c_str());
  return 0;
}
