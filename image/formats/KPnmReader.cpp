// The binary PPM ("P6") and PGM ("P5") readers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "image/KFileBytes.h"
#include "image/KInterleave.h"
#include "image/KLimits.h"
#include "image/KRgb.h"
#include "image/KRgbStorage.h"
#include "image/formats/KPictureFormats.h"
#include "image/formats/KPnmFormat.h"
#include "image/formats/KPnmSamples.h"

namespace {

// White space as the standard formatted input counts it.
bool IsFormatSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A white-space directive of an input format: any amount, none included.
void SkipFormatSpace(KByteSource& source) {
  int c;
  while ((c = source.Next()) >= 0 && IsFormatSpace(c)) {
  }
  if (c >= 0) {
    source.StepBack();
  }
}

// The input format "%s\n" with the word dropped, whatever its length.
void SkipWordAndSpace(KByteSource& source) {
  SkipFormatSpace(source);
  int c;
  bool any = false;
  while ((c = source.Next()) >= 0 && !IsFormatSpace(c)) {
    any = true;
  }
  if (c >= 0) {
    source.StepBack();
  }
  if (any) {
    SkipFormatSpace(source);
  }
}

// Above every int, so that a value read too large for an int is still seen
// as too large (it is never stored in an int).
constexpr int64_t kNumberCeiling = int64_t{1} << 40;

// An optional sign and decimal digits, from where the source stands. False
// when no digit stands there; value is then untouched.
bool ScanSignedDigits(KByteSource& source, int64_t& value) {
  int c = source.Next();
  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = source.Next();
  }
  int64_t magnitude = 0;
  bool any = false;
  while (c >= '0' && c <= '9') {
    any = true;
    magnitude = std::min(kNumberCeiling, magnitude * 10 + (c - '0'));
    c = source.Next();
  }
  if (c >= 0) {
    source.StepBack();
  }
  if (!any) {
    return false;
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

// One "%d" conversion: leading white space, then the number.
bool ScanDecimal(KByteSource& source, int64_t& value) {
  SkipFormatSpace(source);
  return ScanSignedDigits(source, value);
}

struct KPnmHeader {
  int64_t Width = 0;
  int64_t Height = 0;
  int64_t Maximum = KPnmSamples::kNoMaximum;
};

// The maximum sample value at the start of its line: blanks, then the
// number, which must stand before the line's newline. kNoMaximum when no
// digit stands there.
int64_t ScanMaximum(KByteSource& source) {
  int c;
  while ((c = source.Next()) >= 0 && c != '\n' && IsFormatSpace(c)) {
  }
  if (c >= 0) {
    source.StepBack();
  }
  int64_t maximum = KPnmSamples::kNoMaximum;
  ScanSignedDigits(source, maximum);
  return maximum;
}

// Everything in front of the raster: the first word, comments, the size,
// comments, and the line of the maximum sample value, which is read from its
// start and then dropped up to and including its newline. False when the
// source cannot be positioned at its start.
bool ReadPnmHeader(KByteSource& source, KPnmHeader& header) {
  if (!source.Seek(0)) {
    return false;
  }
  SkipWordAndSpace(source);
  SkipPnmComments(source);
  // As "%d %d\n": a number that cannot be read stops the reading, and the
  // fields behind it stay 0.
  if (ScanDecimal(source, header.Width)) {
    SkipFormatSpace(source);
    if (ScanDecimal(source, header.Height)) {
      SkipFormatSpace(source);
    }
  }
  SkipPnmComments(source);
  header.Maximum = ScanMaximum(source);
  int c;
  while ((c = source.Next()) >= 0 && c != '\n') {
  }
  return true;
}

// Raster bytes are read in pieces of this size: small enough to stay in the
// cache between the read and the spreading over the planes, so that a
// picture never needs a second copy of itself; a whole number of pixels of
// every kind (1, 2, 3 or 6 bytes) and of file-system blocks.
constexpr size_t kPieceBytes = size_t{3} << 17;

// Gives the picture its planes, then reads the raster from where the source
// stands as one stream of pixels of channels samples (3: red, green, blue;
// 1: grey, copied to all three planes), piece by piece; a piece may end
// inside a row. Samples are scaled to 8 bits as samples says. Bytes the file
// lacks are 0. False, with the picture empty, for a size that may not be
// read, when memory runs out or the file cannot be read.
bool ReadRaster(KRgb& picture, KByteSource& source, const KPnmHeader& header, int depth, size_t channels,
                KLoadProblem& problem) {
  const char* name = channels == 3 ? "PPM" : "PGM";
  if (header.Width < 0 || header.Height < 0) {
    return Refused(problem, KLoadFailure::NotAPicture,
                   std::string(name) + " size " + std::to_string(header.Width) + " x " +
                       std::to_string(header.Height) + " in the header is negative");
  }
  const KPnmSamples samples(header.Maximum);
  const size_t pixelBytes = channels * samples.BytesPerSample();
  const int64_t rowBytes = header.Width > 0 ? static_cast<int64_t>(pixelBytes) * header.Width : 0;
  const int64_t available = rowBytes > 0 ? source.BytesFrom(source.Offset()) : 0;
  if (available < 0) {
    return Refused(problem, KLoadFailure::Unreadable, "the file's length cannot be told");
  }
  // The rows the file holds in full are overwritten whole: they need no
  // zero-filling first.
  const int64_t whole = std::min<int64_t>(header.Height, rowBytes > 0 ? available / rowBytes : 0);
  if (!ObtainPicture(picture, header.Width, header.Height, depth, 0, whole, problem)) {
    return false;
  }
  const auto columns = static_cast<size_t>(picture.Width);
  const size_t pixels = columns * static_cast<size_t>(picture.Height);
  std::unique_ptr<unsigned char, decltype(&std::free)> piece(
      static_cast<unsigned char*>(pixels > 0 ? std::malloc(kPieceBytes) : nullptr), &std::free);
  if ((pixels > 0 && piece == nullptr) || source.Failed()) {
    DiscardPicture(picture);
    return source.Failed() ? Refused(problem, KLoadFailure::Unreadable, "the file cannot be read")
                           : Refused(problem, KLoadFailure::OutOfMemory, "out of memory");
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
    return Refused(problem, KLoadFailure::Unreadable, "the file cannot be read");
  }
  // Rows left unfilled because the file seemed to hold them, and then
  // shrank meanwhile.
  for (auto row = static_cast<int>(y); row < whole; ++row) {
    ClearRowFrom(picture, row, row == static_cast<int>(y) ? static_cast<int>(x) : 0);
  }
  return true;
}

// Reads a PNM file of channels samples per pixel, giving the picture depth.
int ReadPnm(KByteSource& source, KRgb& picture, size_t channels, int depth, int code, KLoadProblem& problem) {
  KPnmHeader header;
  if (!ReadPnmHeader(source, header)) {
    return RefuseLoad(problem, KLoadFailure::Unreadable, "the file cannot be read");
  }
  return ReadRaster(picture, source, header, depth, channels, problem) ? code : 0;
}

// A PNM reader over a stream, for the picture type's stream entry points.
int ReadPnmStream(FILE* file, KRgb& picture, KPictureReader reader, KLoadFailure& failure) {
  failure = KLoadFailure::Unreadable;
  if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0) {
    return 0;
  }
  KByteSource source(file, 0);
  KLoadProblem problem;
  const int code = reader(source, picture, problem);
  failure = code != 0 ? KLoadFailure::None : problem.Failure;
  return code;
}

}  // namespace

int ReadPpm(KByteSource& source, KRgb& picture, KLoadProblem& problem) {
  return ReadPnm(source, picture, 3, 24, 102, problem);
}

int ReadPgm(KByteSource& source, KRgb& picture, KLoadProblem& problem) {
  return ReadPnm(source, picture, 1, 8, 101, problem);
}

void SkipPnmComments(KByteSource& source) {
  // Pieces as the standard line input gives them to a 256-byte buffer: up to
  // and including a newline, at most 255 bytes. A NUL byte is part of the
  // piece like any other, so the step back is the piece's true length.
  constexpr int64_t kPieceLimit = 255;
  for (;;) {
    const int64_t start = source.Offset();
    int64_t length = 0;
    bool hasHash = false;
    int c = 0;
    while (length < kPieceLimit && (c = source.Next()) >= 0) {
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
      source.Seek(start);
      return;
    }
  }
}

// The stream entry points of the picture type, over the readers above.

void KRgb::SkipComments(FILE* file) {
  const long start = std::ftell(file);
  if (start < 0) {
    return;
  }
  KByteSource source(file, start);
  SkipPnmComments(source);
  std::fseek(file, static_cast<long>(source.Offset()), SEEK_SET);
}

int KRgb::LoadPpm(FILE* file) {
  KLoadFailure failure;
  return LoadPpm(file, failure);
}

int KRgb::LoadPpm(FILE* file, KLoadFailure& failure) { return ReadPnmStream(file, *this, ReadPpm, failure); }

int KRgb::LoadPgm(FILE* file) {
  KLoadFailure failure;
  return LoadPgm(file, failure);
}

int KRgb::LoadPgm(FILE* file, KLoadFailure& failure) { return ReadPnmStream(file, *this, ReadPgm, failure); }
