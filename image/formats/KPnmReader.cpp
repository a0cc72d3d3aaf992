// The binary PPM ("P6") and PGM ("P5") readers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "image/KFileBytes.h"
#include "image/KInterleave.h"
#include "image/KLimits.h"
#include "image/KRgb.h"
#include "image/KRgbStorage.h"
#include "image/formats/KPnmSamples.h"

namespace {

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

// An optional sign and decimal digits, from where the stream stands. False
// when no digit stands there; value is then untouched.
bool ScanSignedDigits(FILE* file, int64_t& value) {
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

// One "%d" conversion: leading white space, then the number.
bool ScanDecimal(FILE* file, int64_t& value) {
  SkipFormatSpace(file);
  return ScanSignedDigits(file, value);
}

struct KPnmHeader {
  int64_t Width = 0;
  int64_t Height = 0;
  int64_t Maximum = KPnmSamples::kNoMaximum;
};

// The maximum sample value at the start of its line: blanks, then the
// number, which must stand before the line's newline. kNoMaximum when no
// digit stands there.
int64_t ScanMaximum(FILE* file) {
  int c;
  while ((c = std::getc(file)) != EOF && c != '\n' && IsFormatSpace(c)) {
  }
  if (c != EOF) {
    std::ungetc(c, file);
  }
  int64_t maximum = KPnmSamples::kNoMaximum;
  ScanSignedDigits(file, maximum);
  return maximum;
}

// Everything in front of the raster: the first word, comments, the size,
// comments, and the line of the maximum sample value, which is read from its
// start and then dropped up to and including its newline. False when the
// stream cannot be positioned at its start.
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
  header.Maximum = ScanMaximum(file);
  int c;
  while ((c = std::getc(file)) != EOF && c != '\n') {
  }
  return true;
}

// Raster bytes are read in pieces of this size: small enough to stay in the
// cache between the read and the spreading over the planes, so that a
// picture never needs a second copy of itself; a whole number of pixels of
// every kind (1, 2, 3 or 6 bytes) and of file-system blocks.
constexpr size_t kPieceBytes = size_t{3} << 17;

// Gives the picture its planes, then reads the raster as one stream of
// pixels of channels samples (3: red, green, blue; 1: grey, copied to all
// three planes), piece by piece; a piece may end inside a row. Samples are
// scaled to 8 bits as samples says. Bytes the file lacks are 0. False, with
// the picture empty, when memory runs out or the file cannot be read.
KLoadFailure ReadRaster(KRgb& picture, FILE* file, int width, int height, int depth, size_t channels,
                        const KPnmSamples& samples) {
  const size_t pixelBytes = channels * samples.BytesPerSample();
  const auto rowBytes = static_cast<int64_t>(pixelBytes) * width;
  const int64_t start = std::ftell(file);
  const int64_t available = start < 0 ? -1 : rowBytes > 0 ? BytesFrom(file, start) : 0;
  if (available < 0) {
    return KLoadFailure::Unreadable;
  }
  // The rows the file holds in full are overwritten whole: they need no
  // zero-filling first.
  const auto whole = static_cast<int>(std::min<int64_t>(height, rowBytes > 0 ? available / rowBytes : 0));
  if (!AllocPlanesToFill(picture, width, height, depth, 0, whole)) {
    return KLoadFailure::OutOfMemory;
  }
  const auto columns = static_cast<size_t>(width);
  const size_t pixels = columns * static_cast<size_t>(height);
  std::unique_ptr<unsigned char, decltype(&std::free)> piece(
      static_cast<unsigned char*>(pixels > 0 ? std::malloc(kPieceBytes) : nullptr), &std::free);
  KByteSource source(file, start);
  if ((pixels > 0 && piece == nullptr) || source.Failed()) {
    DiscardPicture(picture);
    return source.Failed() ? KLoadFailure::Unreadable : KLoadFailure::OutOfMemory;
  }
  size_t x = 0;
  size_t y = 0;
  for (size_t done = 0; done < pixels;) {
    const size_t wanted = std::min(kPieceBytes / pixelBytes, pixels - done);
    const size_t got = source.Read(piece.get(), pixelBytes * wanted);
    const size_t given = (got + pixelBytes - 1) / pixelBytes;  // pixels with at least one byte from the file
    std::memset(piece.get() + got, 0, pixelBytes * given - got);
    samples.Narrow(piece.get(), channels * given);
    for (size_t k = 0; k < given;) {
      const size_t run = std::min(given - k, columns - x);
      const unsigned char* from = piece.get() + channels * k;
      if (channels == 3) {
        SplitPixels(from, picture.R[y] + x, picture.G[y] + x, picture.B[y] + x, run);
      } else {
        std::memcpy(picture.R[y] + x, from, run);
        std::memcpy(picture.G[y] + x, from, run);
        std::memcpy(picture.B[y] + x, from, run);
      }
      k += run;
      x += run;
      if (x == columns) {
        x = 0;
        ++y;
      }
    }
    if (got < pixelBytes * wanted) {
      break;
    }
    done += wanted;
  }
  // A read error is not an early end: the bytes are unknown, not missing.
  if (source.Failed()) {
    DiscardPicture(picture);
    return KLoadFailure::Unreadable;
  }
  // Rows left unfilled because the file seemed to hold them, and then
  // shrank meanwhile.
  for (auto row = static_cast<int>(y); row < whole; ++row) {
    ClearRowFrom(picture, row, row == static_cast<int>(y) ? static_cast<int>(x) : 0);
  }
  return KLoadFailure::None;
}

// Reads a PNM file of channels samples per pixel, giving the picture depth.
int ReadPnm(KRgb& picture, FILE* file, size_t channels, int depth, int code, KLoadFailure& failure) {
  failure = KLoadFailure::Unreadable;
  KPnmHeader header;
  if (file == nullptr || !ReadPnmHeader(file, header)) {
    return 0;
  }
  if (!PictureSizeAllowed(header.Width, header.Height)) {
    // A negative side is no size at all, the rest is too large.
    failure = header.Width < 0 || header.Height < 0 ? KLoadFailure::NotAPicture : KLoadFailure::TooLarge;
    return 0;
  }
  failure = ReadRaster(picture, file, static_cast<int>(header.Width), static_cast<int>(header.Height), depth,
                       channels, KPnmSamples(header.Maximum));
  return failure == KLoadFailure::None ? code : 0;
}

}  // namespace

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
  KLoadFailure failure;
  return LoadPpm(file, failure);
}

int KRgb::LoadPpm(FILE* file, KLoadFailure& failure) { return ReadPnm(*this, file, 3, 24, 102, failure); }

int KRgb::LoadPgm(FILE* file) {
  KLoadFailure failure;
  return LoadPgm(file, failure);
}

int KRgb::LoadPgm(FILE* file, KLoadFailure& failure) { return ReadPnm(*this, file, 1, 8, 101, failure); }
