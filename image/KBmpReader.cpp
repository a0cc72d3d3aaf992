// The BMP reader: headers, palette, channel masks and the pixel decoders.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "KFileBytes.h"
#include "KInterleave.h"
#include "KLimits.h"
#include "KRgb.h"
#include "KRgbStorage.h"

namespace {

constexpr uint16_t kBmpType = 19778;  // "BM"
constexpr uint32_t kInfoHeaderSize = 40;
constexpr long kPaletteOffset = 14 + kInfoHeaderSize;
constexpr int kMaxPaletteEntries = 256;

// Rows are read a few at a time into one buffer of about this size (at
// least one row), instead of one read call per row.
constexpr int64_t kChunkBytes = int64_t{1} << 19;

bool IsReadableBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// How one channel is cut out of a 16- or 32-bit pixel: ((v AND Mask) >> Down)
// << Up, so an n-bit channel lands in the top n bits of its byte.
struct KChannel {
  uint32_t Mask;
  int Down;
  int Up;
};

KChannel ChannelOf(uint32_t mask) {
  if (mask == 0) {
    return {0, 0, 0};
  }
  return {mask, LowestBit(mask), 8 - CountBits(mask)};
}

unsigned char Extract(uint32_t value, const KChannel& channel) {
  return static_cast<unsigned char>(((value & channel.Mask) >> channel.Down) << channel.Up);
}

// One palette entry into the planes: blue, green, red, reserved.
void PutEntry(const KBmpPalette& palette, unsigned index, unsigned char* r, unsigned char* g,
              unsigned char* b) {
  const unsigned char* entry = palette.Entries + 4 * index;
  *b = entry[0];
  *g = entry[1];
  *r = entry[2];
}

// Where the pixel rows of a file lie and how large the picture is; false for
// sizes that leave the signed 32-bit range (a negative width, a height with
// no positive int form, a row stride or a height times the stride that does
// not fit) or that no picture may have.
struct KBmpGeometry {
  int Width;
  int Height;
  int64_t Stride;
  bool BottomUp;  // first row in the file is the picture's bottom row
};

bool BmpGeometry(const BITMAPINFOHEADER& infoHeader, KBmpGeometry& geometry) {
  if (infoHeader.biWidth < 0 || infoHeader.biHeight == INT32_MIN) {
    return false;
  }
  geometry.Width = infoHeader.biWidth;
  geometry.Height = infoHeader.biHeight < 0 ? -infoHeader.biHeight : infoHeader.biHeight;
  geometry.Stride = BmpRowStride(infoHeader.biBitCount, geometry.Width);
  geometry.BottomUp = infoHeader.biHeight > 0;
  return geometry.Stride > 0 && BmpRasterAllowed(geometry.Height, geometry.Stride) &&
         PictureSizeAllowed(geometry.Width, geometry.Height);
}

// The frame every pixel decoder shares. It gives the picture its planes,
// seeks to the pixels and hands each row in file order to convert(row bytes,
// picture row, pixels given). A row that the file ends in comes with only
// the pixels it has at least one byte of, their missing bytes zeroed. The
// pixels the file has no byte of at all get the colour of a zero pixel,
// zeroColour (palette entry 0), without visiting them one by one; where that
// colour is black (null, or entry 0 is black) they are simply zero. False,
// with the picture empty, when memory runs out or the stream cannot be
// positioned or read.
template <class Convert>
bool StreamRows(KRgb& picture, const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                const unsigned char* zeroColour, FILE* file, Convert convert) {
  KBmpGeometry geometry;
  if (!BmpGeometry(infoHeader, geometry)) {
    DiscardPicture(picture);
    return false;
  }
  const int width = geometry.Width;
  const int height = geometry.Height;
  const int64_t stride = geometry.Stride;
  const int bits = infoHeader.biBitCount;
  const int64_t available = BytesFrom(file, fileHeader.bfOffBits);
  if (available < 0) {
    DiscardPicture(picture);
    return false;
  }
  // The rows the file holds in full are overwritten whole: they need no
  // zero-filling first.
  const auto whole = static_cast<int>(std::min<int64_t>(height, width > 0 ? available / stride : 0));
  if (!AllocPlanesToFill(picture, width, height, bits, geometry.BottomUp ? height - whole : 0, whole)) {
    return false;
  }
  if (width == 0 || height == 0) {
    return true;
  }
  const int64_t rowsPerChunk = std::max<int64_t>(1, std::min<int64_t>(height, kChunkBytes / stride));
  std::unique_ptr<unsigned char, decltype(&std::free)> chunk(
      static_cast<unsigned char*>(std::malloc(static_cast<size_t>(rowsPerChunk * stride))), &std::free);
  KByteSource source(file, fileHeader.bfOffBits);
  if (chunk == nullptr || source.Failed()) {
    DiscardPicture(picture);
    return false;
  }
  auto pictureRow = [&](int64_t fileRow) {
    return static_cast<int>(geometry.BottomUp ? height - 1 - fileRow : fileRow);
  };

  int64_t complete = 0;  // file rows read whole
  int64_t partial = 0;   // pixels given of the row behind them
  for (int64_t first = 0; first < height; first += rowsPerChunk) {
    const int64_t rows = std::min<int64_t>(rowsPerChunk, height - first);
    const auto wanted = static_cast<size_t>(rows * stride);
    const size_t got = source.Read(chunk.get(), wanted);
    const int64_t full = std::min<int64_t>(rows, static_cast<int64_t>(got) / stride);
    // Picture rows top to bottom, also in a file stored bottom row first,
    // whose chunk is then taken from its end: memory written upwards is
    // written markedly slower.
    for (int64_t n = 0; n < full; ++n) {
      const int64_t k = geometry.BottomUp ? full - 1 - n : n;
      convert(chunk.get() + k * stride, pictureRow(first + k), width);
    }
    complete += full;
    if (got < wanted) {
      const int64_t have = static_cast<int64_t>(got) - full * stride;
      if (have > 0) {
        unsigned char* row = chunk.get() + full * stride;
        partial = std::min<int64_t>(width, (have * 8 + bits - 1) / bits);
        const int64_t needed = (partial * bits + 7) / 8;
        std::memset(row + have, 0, static_cast<size_t>(std::max<int64_t>(0, needed - have)));
        convert(row, pictureRow(first + full), static_cast<int>(partial));
      }
      break;
    }
  }
  // A read error is not an early end: the bytes are unknown, not missing.
  if (source.Failed()) {
    DiscardPicture(picture);
    return false;
  }
  // What the file did not give: the colour of a zero pixel where it is not
  // black; otherwise zero, which only the rows left unfilled because the file
  // seemed to hold them (it shrank meanwhile) still need.
  const bool colour = zeroColour != nullptr && (zeroColour[0] | zeroColour[1] | zeroColour[2]) != 0;
  const int64_t end = colour ? height : std::max<int64_t>(complete, whole);
  for (int64_t fileRow = complete; fileRow < end; ++fileRow) {
    const int y = pictureRow(fileRow);
    const auto from = static_cast<int>(fileRow == complete ? partial : 0);
    if (!colour) {
      ClearRowFrom(picture, y, from);
      continue;
    }
    const auto count = static_cast<size_t>(width - from);
    std::memset(picture.B[y] + from, zeroColour[0], count);
    std::memset(picture.G[y] + from, zeroColour[1], count);
    std::memset(picture.R[y] + from, zeroColour[2], count);
  }
  return true;
}

}  // namespace

int ReadLong(FILE* file) {
  const uint32_t bits = ReadDword(file);
  // Two's complement without relying on how a conversion treats the top bit.
  return bits < 0x80000000u ? static_cast<int>(bits) : static_cast<int>(bits - 0x80000000u) - 0x7FFFFFFF - 1;
}

int CountBits(uint32_t value) {
  int count = 0;
  for (int bit = 0; bit < 32; ++bit) {
    count += static_cast<int>((value >> bit) & 1u);
  }
  return count;
}

int LowestBit(uint32_t value) {
  for (int bit = 0; bit < 32; ++bit) {
    if ((value >> bit) & 1u) {
      return bit;
    }
  }
  return 255;
}

int HighestBit(uint32_t value) {
  for (int bit = 31; bit >= 0; --bit) {
    if ((value >> bit) & 1u) {
      return bit;
    }
  }
  return 255;
}

int IsContiguousMask(uint32_t mask) {
  const int high = HighestBit(mask);
  const int low = LowestBit(mask);
  if (high == low) {
    return 1;
  }
  for (int bit = high; bit >= low; --bit) {
    if (((mask >> bit) & 1u) == 0) {
      return 0;
    }
  }
  return 1;
}

int KRgb::LoadBmp(FILE* file) {
  if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0) {
    return 0;
  }
  BITMAPFILEHEADER fileHeader;
  fileHeader.bfType = ReadWord(file);
  fileHeader.bfSize = ReadDword(file);
  fileHeader.bfReserved1 = ReadWord(file);
  fileHeader.bfReserved2 = ReadWord(file);
  fileHeader.bfOffBits = ReadDword(file);

  BITMAPINFOHEADER infoHeader;
  infoHeader.biSize = ReadDword(file);
  infoHeader.biWidth = ReadLong(file);
  infoHeader.biHeight = ReadLong(file);
  infoHeader.biPlanes = ReadWord(file);
  infoHeader.biBitCount = ReadWord(file);
  infoHeader.biCompression = ReadDword(file);
  infoHeader.biSizeImage = ReadDword(file);
  infoHeader.biXPelsPerMeter = ReadLong(file);
  infoHeader.biYPelsPerMeter = ReadLong(file);
  infoHeader.biClrUsed = ReadDword(file);
  infoHeader.biClrImportant = ReadDword(file);

  const int bits = infoHeader.biBitCount;
  if (fileHeader.bfType != kBmpType || infoHeader.biSize != kInfoHeaderSize || !IsReadableBitCount(bits)) {
    return 0;
  }
  KBmpGeometry geometry;
  if (!BmpGeometry(infoHeader, geometry)) {
    return 0;
  }
  // The file's own value is not trusted.
  infoHeader.biSizeImage = static_cast<uint32_t>(geometry.Height * geometry.Stride);

  // The palette table has an entry for every index the depth can give, black
  // where the file's palette is shorter, so no lookup leaves it. Entries
  // beyond 2 to the power bits can never be looked up and are not read. A
  // count whose entries would end beyond the signed 32-bit range of file
  // offsets describes no palette a file can have, and is refused.
  unsigned char paletteBytes[4 * kMaxPaletteEntries] = {};
  const KBmpPalette palette{paletteBytes, bits <= 8 ? 1u << bits : 0u};
  if (bits <= 8) {
    const uint32_t count = infoHeader.biClrUsed != 0 ? infoHeader.biClrUsed : palette.Count;
    if (kPaletteOffset + 4 * int64_t{count} > INT32_MAX) {
      return 0;
    }
    const uint32_t kept = std::min(count, palette.Count);
    for (uint32_t k = 0; k < 4 * kept; ++k) {
      const int byte = std::getc(file);
      if (byte == EOF) {
        break;
      }
      paletteBytes[k] = static_cast<unsigned char>(byte);
    }
  }

  uint32_t masks[3] = {0, 0, 0};
  if (bits == 16 || bits == 32) {
    if (infoHeader.biCompression == 0) {
      const uint32_t defaults16[3] = {0x7C00, 0x03E0, 0x001F};
      const uint32_t defaults32[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
      std::memcpy(masks, bits == 16 ? defaults16 : defaults32, sizeof masks);
    } else {
      for (uint32_t& mask : masks) {
        mask = ReadDword(file);
      }
      for (const uint32_t mask : masks) {
        if (!IsContiguousMask(mask)) {
          return 0;
        }
      }
      // A channel wider than 8 bits keeps its 8 most significant bits.
      for (uint32_t& mask : masks) {
        while (CountBits(mask) > 8) {
          mask -= 1u << LowestBit(mask);
        }
      }
    }
  }

  // The decoder gives the picture its planes, sized by the headers, and
  // fills them.
  int code = 0;
  switch (bits) {
    case 1:
      code = DecodeBmp1(fileHeader, infoHeader, palette, masks, file);
      break;
    case 4:
      code = infoHeader.biCompression == 0 ? DecodeBmp4(fileHeader, infoHeader, palette, masks, file)
                                           : DecodeBmpRle4(fileHeader, infoHeader, palette, masks, file);
      break;
    case 8:
      code = infoHeader.biCompression == 0 ? DecodeBmp8(fileHeader, infoHeader, palette, masks, file)
                                           : DecodeBmpRle8(fileHeader, infoHeader, palette, masks, file);
      break;
    case 16:
      code = DecodeBmp16(fileHeader, infoHeader, palette, masks, file);
      break;
    case 24:
      code = DecodeBmp24(fileHeader, infoHeader, palette, masks, file);
      break;
    default:
      code = DecodeBmp32(fileHeader, infoHeader, palette, masks, file);
      break;
  }
  return code;
}

int KRgb::DecodeBmp1(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                     const KBmpPalette& palette, const uint32_t[3], FILE* file) {
  const bool read = StreamRows(
      *this, fileHeader, infoHeader, palette.Entries, file, [&](const unsigned char* row, int y, int pixels) {
        for (int x = 0; x < pixels; ++x) {
          const unsigned index = (row[x / 8] >> (7 - x % 8)) & 1u;  // leftmost pixel in the top bit
          PutEntry(palette, index, &R[y][x], &G[y][x], &B[y][x]);
        }
      });
  return read ? 201 : 0;
}

int KRgb::DecodeBmp4(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                     const KBmpPalette& palette, const uint32_t[3], FILE* file) {
  const bool read = StreamRows(
      *this, fileHeader, infoHeader, palette.Entries, file, [&](const unsigned char* row, int y, int pixels) {
        for (int x = 0; x < pixels; ++x) {
          const unsigned byte = row[x / 2];
          const unsigned index = x % 2 == 0 ? byte >> 4 : byte & 0x0Fu;  // leftmost pixel in the high nibble
          PutEntry(palette, index, &R[y][x], &G[y][x], &B[y][x]);
        }
      });
  return read ? 204 : 0;
}

int KRgb::DecodeBmp8(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                     const KBmpPalette& palette, const uint32_t[3], FILE* file) {
  const bool read = StreamRows(*this, fileHeader, infoHeader, palette.Entries, file,
                               [&](const unsigned char* row, int y, int pixels) {
                                 for (int x = 0; x < pixels; ++x) {
                                   PutEntry(palette, row[x], &R[y][x], &G[y][x], &B[y][x]);
                                 }
                               });
  return read ? 208 : 0;
}

int KRgb::DecodeBmp16(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                      const KBmpPalette&, const uint32_t masks[3], FILE* file) {
  const KChannel red = ChannelOf(masks[0]);
  const KChannel green = ChannelOf(masks[1]);
  const KChannel blue = ChannelOf(masks[2]);
  const bool read = StreamRows(*this, fileHeader, infoHeader, nullptr, file,
                               [&](const unsigned char* row, int y, int pixels) {
                                 for (int x = 0; x < pixels; ++x) {
                                   const uint32_t value = row[2 * x] | uint32_t{row[2 * x + 1]} << 8;
                                   R[y][x] = Extract(value, red);
                                   G[y][x] = Extract(value, green);
                                   B[y][x] = Extract(value, blue);
                                 }
                               });
  return read ? 216 : 0;
}

int KRgb::DecodeBmp24(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                      const KBmpPalette&, const uint32_t[3], FILE* file) {
  const bool read = StreamRows(
      *this, fileHeader, infoHeader, nullptr, file, [&](const unsigned char* row, int y, int pixels) {
        SplitPixels(row, B[y], G[y], R[y], static_cast<size_t>(pixels));  // blue, green, red
      });
  return read ? 224 : 0;
}

int KRgb::DecodeBmp32(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                      const KBmpPalette&, const uint32_t masks[3], FILE* file) {
  const KChannel red = ChannelOf(masks[0]);
  const KChannel green = ChannelOf(masks[1]);
  const KChannel blue = ChannelOf(masks[2]);
  const bool read = StreamRows(
      *this, fileHeader, infoHeader, nullptr, file, [&](const unsigned char* row, int y, int pixels) {
        for (int x = 0; x < pixels; ++x) {
          const unsigned char* p = row + 4 * x;
          const uint32_t value = p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
          R[y][x] = Extract(value, red);
          G[y][x] = Extract(value, green);
          B[y][x] = Extract(value, blue);
        }
      });
  return read ? 232 : 0;
}

// Run-length-encoded pixels are recognised and refused: the picture gets its
// size, depth and zero-filled planes, and nothing is read (Load then empties
// it).
namespace {

int RefuseRunLength(KRgb& picture, const BITMAPINFOHEADER& infoHeader) {
  KBmpGeometry geometry;
  if (!BmpGeometry(infoHeader, geometry) ||
      !AllocPlanesToFill(picture, geometry.Width, geometry.Height, infoHeader.biBitCount, 0, 0)) {
    DiscardPicture(picture);
  }
  return 0;
}

}  // namespace

int KRgb::DecodeBmpRle4(const BITMAPFILEHEADER&, const BITMAPINFOHEADER& infoHeader, const KBmpPalette&,
                        const uint32_t[3], FILE*) {
  return RefuseRunLength(*this, infoHeader);
}

int KRgb::DecodeBmpRle8(const BITMAPFILEHEADER&, const BITMAPINFOHEADER& infoHeader, const KBmpPalette&,
                        const uint32_t[3], FILE*) {
  return RefuseRunLength(*this, infoHeader);
}
