// The BMP writer: 24 bits per pixel, bottom row first, written to a new file
// beside the target, which replaces the target only once every byte has been
// written and the file closed without error.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "image/KFileBytes.h"
#include "image/KFileSystem.h"
#include "image/KInterleave.h"
#include "image/KLimits.h"
#include "image/KRgb.h"
#include "image/formats/KBmpFormat.h"
#include "image/formats/KPictureFormats.h"

namespace {

constexpr uint16_t kBmpType = 19778;  // "BM"
constexpr int64_t kHeaderBytes = 54;
constexpr uint32_t kInfoHeaderSize = 40;

// Rows are gathered a few at a time in one buffer of about this size (at
// least one row) and written together: large writes cost the system less
// per byte.
constexpr int64_t kChunkBytes = int64_t{1} << 19;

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
  if (!BmpFieldAllowed(offBits) || !BmpFieldAllowed(sizeImage) || !BmpFieldAllowed(fileSize)) {
    return false;
  }
  layout.Stride = static_cast<uint32_t>(stride);
  layout.OffBits = static_cast<uint32_t>(offBits);
  layout.SizeImage = static_cast<uint32_t>(sizeImage);
  layout.FileSize = static_cast<uint32_t>(fileSize);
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

bool WriteBmp(const KRgb& picture, KFileSystem::KReplacement* replacement, KSaveProblem& problem) {
  const int width = picture.Width;
  const int height = picture.Height;
  KBmpLayout layout;
  if (!LayOut(width, height, 24, 0, layout)) {
    problem.Reason = "picture of " + std::to_string(width) + " x " + std::to_string(height) +
                     " is too large for a BMP file (at most " + std::to_string(kMaxBmpFieldValue) + " bytes)";
    return false;
  }
  const bool hasPixels = width > 0 && height > 0;
  if (hasPixels && (picture.R == nullptr || picture.G == nullptr || picture.B == nullptr)) {
    problem.Reason = "the picture has no pixels to write";
    return false;
  }
  const int64_t stride = layout.Stride;
  const int64_t rowsPerChunk = std::max<int64_t>(1, std::min<int64_t>(height, kChunkBytes / stride));
  std::unique_ptr<unsigned char, decltype(&std::free)> chunk(
      static_cast<unsigned char*>(height > 0 ? std::malloc(static_cast<size_t>(rowsPerChunk * stride))
                                             : nullptr),
      &std::free);
  if (height > 0 && chunk == nullptr) {
    problem.Failure = KSaveFailure::OutOfMemory;
    problem.Reason = "out of memory";
    return false;
  }
  // The header through the stream; the rows, gathered a few at a time, go
  // straight to the file behind it, without a copy through the stream's
  // buffer.
  bool written = picture.WriteBmpHeader(KFileSystem::ReplacementStream(replacement), 24, 0) == 1;
  const auto pixelBytes = static_cast<size_t>(3 * int64_t{width});
  for (int64_t first = 0; written && first < height; first += rowsPerChunk) {
    const int64_t rows = std::min<int64_t>(rowsPerChunk, height - first);
    // The file holds the bottom row first; the rows are gathered top to
    // bottom all the same, as memory read upwards is read markedly slower.
    for (int64_t k = rows - 1; k >= 0; --k) {
      const auto y = static_cast<int>(height - 1 - (first + k));
      unsigned char* out = chunk.get() + k * stride;
      if (width > 0) {
        JoinPixels(picture.B[y], picture.G[y], picture.R[y], out,
                   static_cast<size_t>(width));  // blue, green, red
      }
      std::memset(out + pixelBytes, 0, static_cast<size_t>(stride) - pixelBytes);
    }
    written = KFileSystem::WriteReplacement(replacement, chunk.get(), static_cast<size_t>(rows * stride));
  }
  if (!written) {
    problem.Reason = "the file cannot be written";
  }
  return written;
}

// The stream entry point of the picture type, over the writer above.
int KRgb::SaveBmp(const char* path) const {
  KSaveProblem problem;
  return WritePicture(WriteBmp, *this, path, problem);
}
