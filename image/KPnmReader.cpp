// Opening a picture file, and the binary PPM ("P6") and PGM ("P5") readers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "KFileBytes.h"
#include "KPixelRows.h"
#include "KRgb.h"

namespace {

// A regular file only: opening a FIFO would block until someone writes to
// it, and the readers need a stream they can seek in.
FILE* OpenPictureFile(const char* path) {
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

// White space as the standard formatted input counts it.
bool IsFormatSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A white-space directive of an input format: any amount, none included.
void SkipFormatSpace(FILE* file) {
  int c;
  while ((c = std::getc(file)) != EOF && IsFormatSpace(c)) {
  }
  if (c != EOF) {
    std::ungetc(c, file);
  }
}

// The input format "%s\n" with the word dropped, whatever its length.
void SkipWordAndSpace(FILE* file) {
  SkipFormatSpace(file);
  int c;
  bool any = false;
  while ((c = std::getc(file)) != EOF && !IsFormatSpace(c)) {
    any = true;
  }
  if (c != EOF) {
    std::ungetc(c, file);
  }
  if (any) {
    SkipFormatSpace(file);
  }
}

// Above every int, so that a value read too large for an int is still seen
// as too large (it is never stored in an int).
constexpr int64_t kNumberCeiling = int64_t{1} << 40;

// One "%d" conversion: leading white space, an optional sign, decimal
// digits. False when no digit stands there; value is then untouched.
bool ScanDecimal(FILE* file, int64_t& value) {
  SkipFormatSpace(file);
  int c = std::getc(file);
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = std::getc(file);
  }
  int64_t magnitude = 0;
  bool any = false;
  while (c != EOF && c >= '0' && c <= '9') {
    any = true;
    magnitude = std::min(kNumberCeiling, magnitude * 10 + (c - '0'));
    c = std::getc(file);
  }
  if (c != EOF) {
    std::ungetc(c, file);
  }
  if (!any) {
    return false;
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

struct KPnmHeader {
  int64_t Width = 0;
  int64_t Height = 0;
};

// Everything in front of the raster: the first word, comments, the size,
// comments, and the rest of the maximum-value line, whose value is not used.
// False when the stream cannot be positioned at its start.
bool ReadPnmHeader(FILE* file, KPnmHeader& header) {
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    return false;
  }
  SkipWordAndSpace(file);
  KRgb::SkipComments(file);
  // As "%d %d\n": a number that cannot be read stops the reading, and the
  // fields behind it stay 0.
  if (ScanDecimal(file, header.Width)) {
    SkipFormatSpace(file);
    if (ScanDecimal(file, header.Height)) {
      SkipFormatSpace(file);
    }
  }
  KRgb::SkipComments(file);
  int c;
  while ((c = std::getc(file)) != EOF && c != '\n') {
  }
  return true;
}

// Raster bytes are read in pieces of about this size, so that a picture
// never needs a second copy of itself.
constexpr size_t kPieceBytes = size_t{3} << 16;

}  // namespace

int KRgb::Load(const char* path) {
  DiscardPicture(*this);
  if (path == nullptr) {
    return 0;
  }
  FILE* file = OpenPictureFile(path);
  if (file == nullptr) {
    return 0;
  }
  unsigned char magic[2];
  int code = 0;
  if (ReadUpTo(file, magic, 2) == 2) {
    if (magic[0] == 'B' && magic[1] == 'M') {
      code = LoadBmp(file);
    } else if (magic[0] == 'P' && magic[1] == '6') {
      code = LoadPpm(file);
    } else if (magic[0] == 'P' && magic[1] == '5') {
      code = LoadPgm(file);
    }
  }
  std::fclose(file);
  if (code == 0) {
    DiscardPicture(*this);
  }
  return code;
}

void KRgb::SkipComments(FILE* file) {
  // Pieces as the standard line input gives them to a 256-byte buffer: up to
  // and including a newline, at most 255 bytes. A NUL byte is part of the
  // piece like any other, so the step back is the piece's true length.
  constexpr long kPieceLimit = 255;
  for (;;) {
    long length = 0;
    bool hasHash = false;
    int c = 0;
    while (length < kPieceLimit && (c = std::getc(file)) != EOF) {
      ++length;
      hasHash = hasHash || c == '#';
      if (c == '\n') {
        break;
      }
    }
    if (length == 0) {
      return;
    }
    if (!hasHash) {
      std::fseek(file, -length, SEEK_CUR);
      return;
    }
  }
}

int KRgb::LoadPpm(FILE* file) {
  if (file == nullptr) {
    return 0;
  }
  KPnmHeader header;
  if (!ReadPnmHeader(file, header) || !PictureSizeAllowed(header.Width, header.Height)) {
    return 0;
  }
  const auto width = static_cast<int>(header.Width);
  const auto height = static_cast<int>(header.Height);
  DiscardPicture(*this);
  Width = width;
  Height = height;
  Depth = 24;
  R = AllocPlane(Width, Height);
  G = R ? AllocPlane(Width, Height) : nullptr;
  B = G ? AllocPlane(Width, Height) : nullptr;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::unique_ptr<unsigned char, decltype(&std::free)> piece(
      static_cast<unsigned char*>(pixels > 0 ? std::malloc(kPieceBytes) : nullptr), &std::free);
  if (B == nullptr || (pixels > 0 && piece == nullptr)) {
    DiscardPicture(*this);
    return 0;
  }
  // The raster as one stream of pixels, cut into pieces that may end inside
  // a row. Once the file has ended the rest of the picture is left alone:
  // its rows were zero-filled when they were allocated.
  size_t x = 0;
  size_t y = 0;
  for (size_t done = 0; done < pixels;) {
    const size_t wanted = std::min(kPieceBytes / 3, pixels - done);
    const size_t got = ReadUpTo(file, piece.get(), 3 * wanted);
    const size_t given = (got + 2) / 3;  // pixels with at least one byte from the file
    std::memset(piece.get() + got, 0, 3 * given - got);
    for (size_t k = 0; k < given;) {
      const size_t run = std::min(given - k, static_cast<size_t>(width) - x);
      SplitPixels(piece.get() + 3 * k, R[y] + x, G[y] + x, B[y] + x, run);
      k += run;
      x += run;
      if (x == static_cast<size_t>(width)) {
        x = 0;
        ++y;
      }
    }
    if (got < 3 * wanted) {
      break;
    }
    done += wanted;
  }
  // A read error is not an early end: the bytes are unknown, not missing.
  if (std::ferror(file)) {
    DiscardPicture(*this);
    return 0;
  }
  return 102;
}

int KRgb::LoadPgm(FILE* file) {
  if (file == nullptr) {
    return 0;
  }
  KPnmHeader header;
  if (!ReadPnmHeader(file, header) || !PictureSizeAllowed(header.Width, header.Height)) {
    return 0;
  }
  DiscardPicture(*this);
  Width = static_cast<int>(header.Width);
  Height = static_cast<int>(header.Height);
  Depth = 8;
  R = AllocPlane(Width, Height);
  G = R ? AllocPlane(Width, Height) : nullptr;
  B = G ? AllocPlane(Width, Height) : nullptr;
  if (B == nullptr) {
    DiscardPicture(*this);
    return 0;
  }
  // Each row straight into its row of R; after the end of the file every
  // plane is still zero, so nothing is left to copy.
  const auto rowBytes = static_cast<size_t>(Width);
  for (int y = 0; y < Height && rowBytes > 0; ++y) {
    const size_t got = ReadUpTo(file, R[y], rowBytes);
    std::memcpy(G[y], R[y], got);
    std::memcpy(B[y], R[y], got);
    if (got < rowBytes) {
      break;
    }
  }
  // A read error is not an early end: the bytes are unknown, not missing.
  if (std::ferror(file)) {
    DiscardPicture(*this);
    return 0;
  }
  return 101;
}
