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

#include "image/KFileBytes.h"
#include "image/KFileSystem.h"
#include "image/KInterleave.h"
#include "image/KLimits.h"
#include "image/KRgb.h"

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

int KRgb::SaveBmp(const char* path) const {
  KBmpLayout layout;
  if (path == nullptr || !LayOut(Width, Height, 24, 0, layout)) {
    return 0;
  }
  const bool hasPixels = Width > 0 && Height > 0;
  if (hasPixels && (R == nullptr || G == nullptr || B == nullptr)) {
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

  KFileSystem::KReplacementOwner replacement(KFileSystem::BeginReplacement(path));
  if (replacement == nullptr) {
    return 0;
  }
  // The header through the stream; the rows, gathered a few at a time, go
  // straight to the file behind it, without a copy through the stream's
  // buffer.
  bool written = WriteBmpHeader(KFileSystem::ReplacementStream(replacement.get()), 24, 0) == 1;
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
    written =
        KFileSystem::WriteReplacement(replacement.get(), chunk.get(), static_cast<size_t>(rows * stride));
  }
  return written && KFileSystem::CommitReplacement(replacement.release()) ? 1 : 0;
}
