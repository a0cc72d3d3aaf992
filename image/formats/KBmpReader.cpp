// The BMP reader: headers, palette, channel masks and the pixel decoders.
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
#include "image/formats/KBmpRunLength.h"

namespace {

constexpr uint16_t kBmpType = 19778;  // "BM"
constexpr int64_t kFileHeaderSize = 14;
constexpr int kMaxPaletteEntries = 256;

// The info headers a file may have, told apart by their size (biSize). All
// but the OS/2 core header begin with the 40 bytes of BITMAPINFOHEADER; the
// longer ones go on with the red, green and blue masks at offset 54 (where a
// 40-byte file keeps them too, behind its header), then an alpha mask,
// colour-space data and a profile reference, none of which is used: the
// picture has no alpha and no colour management. The palette follows the
// header.
struct KInfoHeaderKind {
  uint32_t Size;
  bool Core;  // 12-byte OS/2 header: 16-bit width and height, no compression
};

constexpr KInfoHeaderKind kInfoHeaders[] = {
    {12, true},    // BITMAPCOREHEADER
    {40, false},   // BITMAPINFOHEADER
    {52, false},   // with the colour masks
    {56, false},   // with the colour and alpha masks
    {108, false},  // BITMAPV4HEADER
    {124, false},  // BITMAPV5HEADER
};

// The masks of a mask compression stand at this offset, whatever the header.
constexpr long kMaskOffset = 54;

// Palette entries: blue, green, red, and in all but core files a reserved
// byte.
constexpr int kEntryBytes = 4;
constexpr int kCoreEntryBytes = 3;

// biCompression values that matter here. At 16, 24 and 32 bits an embedded
// JPEG or PNG stream is refused; any other value reads the pixels as they
// stand, with the stored masks at 16 and 32 bits.
constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kJpeg = 4;
constexpr uint32_t kPng = 5;

// Rows are read a few at a time into one buffer of about this size (at
// least one row), instead of one read call per row.
constexpr int64_t kChunkBytes = int64_t{1} << 19;

const KInfoHeaderKind* FindInfoHeader(uint32_t size) {
  for (const KInfoHeaderKind& kind : kInfoHeaders) {
    if (kind.Size == size) {
      return &kind;
    }
  }
  return nullptr;
}

bool IsReadableBitCount(const KInfoHeaderKind& kind, int bits) {
  if (kind.Core) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 24;
  }
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Which depths and compressions have a decoder: 1 bit whatever the
// compression says; 4 and 8 bits uncompressed or in their own run-length
// encoding, which the format has only for pictures stored bottom row first;
// 16, 24 and 32 bits unless the pixels are an embedded JPEG or PNG.
bool IsReadableCompression(int bits, uint32_t compression, int32_t height) {
  switch (bits) {
    case 1:
      return true;
    case 4:
      return compression == kUncompressed || (compression == kRle4 && height >= 0);
    case 8:
      return compression == kUncompressed || (compression == kRle8 && height >= 0);
    default:
      return compression != kJpeg && compression != kPng;
  }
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

// Where the pixel rows of a file lie and how large the picture is.
struct KBmpGeometry {
  int Width;
  int Height;
  int64_t Stride;
  bool BottomUp;  // first row in the file is the picture's bottom row
};

// UnsupportedBmp for sizes no file can mean (a negative width, a height with
// no positive int form); TooLarge for a row stride or a height times the
// stride that leaves the signed 32-bit range, or a picture larger than any
// picture may be.
KLoadFailure BmpGeometry(const BITMAPINFOHEADER& infoHeader, KBmpGeometry& geometry) {
  if (infoHeader.biWidth < 0 || infoHeader.biHeight == INT32_MIN) {
    return KLoadFailure::UnsupportedBmp;
  }
  geometry.Width = infoHeader.biWidth;
  geometry.Height = infoHeader.biHeight < 0 ? -infoHeader.biHeight : infoHeader.biHeight;
  geometry.Stride = BmpRowStride(infoHeader.biBitCount, geometry.Width);
  geometry.BottomUp = infoHeader.biHeight > 0;
  const bool fits = geometry.Stride > 0 && BmpRasterAllowed(geometry.Height, geometry.Stride) &&
                    PictureSizeAllowed(geometry.Width, geometry.Height);
  return fits ? KLoadFailure::None : KLoadFailure::TooLarge;
}

// The frame every pixel decoder shares. It gives the picture its planes,
// seeks to the pixels and hands each row in file order to convert(row bytes,
// picture row, pixels given). A row that the file ends in comes with only
// the pixels it has at least one byte of, their missing bytes zeroed. The
// pixels the file has no byte of at all get the colour of a zero pixel,
// zeroColour (palette entry 0), without visiting them one by one; where that
// colour is black (null, or entry 0 is black) they are simply zero. False,
// with the picture empty, when the headers give no picture, memory runs out
// or the stream cannot be positioned or read.
template <class Convert>
KLoadFailure StreamRows(KRgb& picture, const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                        const unsigned char* zeroColour, FILE* file, Convert convert) {
  KBmpGeometry geometry;
  const KLoadFailure size = BmpGeometry(infoHeader, geometry);
  if (size != KLoadFailure::None) {
    DiscardPicture(picture);
    return size;
  }
  const int width = geometry.Width;
  const int height = geometry.Height;
  const int64_t stride = geometry.Stride;
  const int bits = infoHeader.biBitCount;
  const int64_t available = BytesFrom(file, fileHeader.bfOffBits);
  if (available < 0) {
    DiscardPicture(picture);
    return KLoadFailure::Unreadable;
  }
  // The rows the file holds in full are overwritten whole: they need no
  // zero-filling first.
  const auto whole = static_cast<int>(std::min<int64_t>(height, width > 0 ? available / stride : 0));
  if (!AllocPlanesToFill(picture, width, height, bits, geometry.BottomUp ? height - whole : 0, whole)) {
    return KLoadFailure::OutOfMemory;
  }
  if (width == 0 || height == 0) {
    return KLoadFailure::None;
  }
  const int64_t rowsPerChunk = std::max<int64_t>(1, std::min<int64_t>(height, kChunkBytes / stride));
  std::unique_ptr<unsigned char, decltype(&std::free)> chunk(
      static_cast<unsigned char*>(std::malloc(static_cast<size_t>(rowsPerChunk * stride))), &std::free);
  KByteSource source(file, fileHeader.bfOffBits);
  if (chunk == nullptr || source.Failed()) {
    DiscardPicture(picture);
    return chunk == nullptr ? KLoadFailure::OutOfMemory : KLoadFailure::Unreadable;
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
    return KLoadFailure::Unreadable;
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
  return KLoadFailure::None;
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

namespace {

// The 16 header fields. A core header's four fields are read into their
// counterparts: its width and height are unsigned, so its rows are always
// stored bottom row first, and it has no compression and no palette count.
// False for a header size this reader does not know.
bool ReadHeaders(FILE* file, BITMAPFILEHEADER& fileHeader, BITMAPINFOHEADER& infoHeader,
                 const KInfoHeaderKind*& kind) {
  fileHeader.bfType = ReadWord(file);
  fileHeader.bfSize = ReadDword(file);
  fileHeader.bfReserved1 = ReadWord(file);
  fileHeader.bfReserved2 = ReadWord(file);
  fileHeader.bfOffBits = ReadDword(file);

  infoHeader = BITMAPINFOHEADER{};
  infoHeader.biSize = ReadDword(file);
  kind = FindInfoHeader(infoHeader.biSize);
  if (kind == nullptr) {
    return false;
  }
  if (kind->Core) {
    infoHeader.biWidth = ReadWord(file);
    infoHeader.biHeight = ReadWord(file);
    infoHeader.biPlanes = ReadWord(file);
    infoHeader.biBitCount = ReadWord(file);
    return true;
  }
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
  return true;
}

// The palette, read from behind the info header into a table with an entry
// for every index the depth can give (palette.Count), black where the file's
// palette is shorter, so that no lookup leaves it. Entries beyond that can
// never be looked up and are not read. False for a count whose entries would
// end beyond the signed 32-bit range of file offsets: no palette a file can
// have.
bool ReadPalette(FILE* file, const KInfoHeaderKind& kind, const BITMAPINFOHEADER& infoHeader,
                 const KBmpPalette& palette, unsigned char* entries) {
  const int entryBytes = kind.Core ? kCoreEntryBytes : kEntryBytes;
  const uint32_t count = !kind.Core && infoHeader.biClrUsed != 0 ? infoHeader.biClrUsed : palette.Count;
  const int64_t offset = kFileHeaderSize + kind.Size;
  if (!BmpFieldAllowed(offset + entryBytes * int64_t{count})) {
    return false;
  }
  if (std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0) {
    return true;  // as a file that ends before its palette
  }
  const uint32_t kept = std::min(count, palette.Count);
  for (uint32_t entry = 0; entry < kept; ++entry) {
    unsigned char bytes[kEntryBytes] = {};
    if (ReadUpTo(file, bytes, static_cast<size_t>(entryBytes)) == 0) {
      break;
    }
    std::memcpy(entries + kEntryBytes * entry, bytes, 3);  // blue, green, red
  }
  return true;
}

// The three masks of a mask compression, red first, narrowed to 8 bits; the
// defaults without one. False for a stored mask whose bits have a gap.
bool ReadMasks(FILE* file, int bits, uint32_t compression, uint32_t masks[3]) {
  if (compression == kUncompressed) {
    const uint32_t defaults16[3] = {0x7C00, 0x03E0, 0x001F};
    const uint32_t defaults32[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    std::memcpy(masks, bits == 16 ? defaults16 : defaults32, 3 * sizeof(uint32_t));
    return true;
  }
  const bool placed = std::fseek(file, kMaskOffset, SEEK_SET) == 0;
  for (int k = 0; k < 3; ++k) {
    masks[k] = placed ? ReadDword(file) : 0;
  }
  for (int k = 0; k < 3; ++k) {
    if (!IsContiguousMask(masks[k])) {
      return false;
    }
  }
  // A channel wider than 8 bits keeps its 8 most significant bits.
  for (int k = 0; k < 3; ++k) {
    while (CountBits(masks[k]) > 8) {
      masks[k] -= 1u << LowestBit(masks[k]);
    }
  }
  return true;
}

using KDecoder = KLoadFailure (*)(KRgb& picture, const BITMAPFILEHEADER& fileHeader,
                                  const BITMAPINFOHEADER& infoHeader, const KBmpPalette& palette,
                                  const uint32_t masks[3], FILE* file);

KDecoder DecoderFor(int bits, uint32_t compression);

int CodeOf(KLoadFailure failure, int bits) { return failure == KLoadFailure::None ? 200 + bits : 0; }

}  // namespace

int KRgb::LoadBmp(FILE* file) {
  KLoadFailure failure;
  return LoadBmp(file, failure);
}

int KRgb::LoadBmp(FILE* file, KLoadFailure& failure) {
  failure = KLoadFailure::Unreadable;
  if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0) {
    return 0;
  }
  BITMAPFILEHEADER fileHeader;
  BITMAPINFOHEADER infoHeader;
  const KInfoHeaderKind* kind = nullptr;
  failure = KLoadFailure::UnsupportedBmp;
  if (!ReadHeaders(file, fileHeader, infoHeader, kind) || fileHeader.bfType != kBmpType) {
    return 0;
  }
  const int bits = infoHeader.biBitCount;
  const uint32_t compression = infoHeader.biCompression;
  if (!IsReadableBitCount(*kind, bits) || !IsReadableCompression(bits, compression, infoHeader.biHeight)) {
    return 0;
  }
  KBmpGeometry geometry;
  failure = BmpGeometry(infoHeader, geometry);
  if (failure != KLoadFailure::None) {
    return 0;
  }
  failure = KLoadFailure::UnsupportedBmp;
  // The file's own value is not trusted.
  infoHeader.biSizeImage = static_cast<uint32_t>(geometry.Height * geometry.Stride);

  unsigned char paletteBytes[kEntryBytes * kMaxPaletteEntries] = {};
  const KBmpPalette palette{paletteBytes, bits <= 8 ? 1u << bits : 0u};
  if (bits <= 8 && !ReadPalette(file, *kind, infoHeader, palette, paletteBytes)) {
    return 0;
  }
  uint32_t masks[3] = {0, 0, 0};
  if ((bits == 16 || bits == 32) && !ReadMasks(file, bits, compression, masks)) {
    return 0;
  }
  // The decoder gives the picture its planes, sized by the headers, and
  // fills them.
  failure = DecoderFor(bits, compression)(*this, fileHeader, infoHeader, palette, masks, file);
  return CodeOf(failure, bits);
}

namespace {

KLoadFailure Decode1(KRgb& picture, const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                     const KBmpPalette& palette, const uint32_t[3], FILE* file) {
  return StreamRows(picture, fileHeader, infoHeader, palette.Entries, file,
                    [&](const unsigned char* row, int y, int pixels) {
                      for (int x = 0; x < pixels; ++x) {
                        const unsigned index =
                            (row[x / 8] >> (7 - x % 8)) & 1u;  // leftmost pixel in the top bit
                        PutEntry(palette, index, &picture.R[y][x], &picture.G[y][x], &picture.B[y][x]);
                      }
                    });
}

KLoadFailure Decode4(KRgb& picture, const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                     const KBmpPalette& palette, const uint32_t[3], FILE* file) {
  return StreamRows(picture, fileHeader, infoHeader, palette.Entries, file,
                    [&](const unsigned char* row, int y, int pixels) {
                      for (int x = 0; x < pixels; ++x) {
                        const unsigned byte = row[x / 2];
                        const unsigned index =
                            x % 2 == 0 ? byte >> 4 : byte & 0x0Fu;  // leftmost pixel in the high nibble
                        PutEntry(palette, index, &picture.R[y][x], &picture.G[y][x], &picture.B[y][x]);
                      }
                    });
}

KLoadFailure Decode8(KRgb& picture, const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                     const KBmpPalette& palette, const uint32_t[3], FILE* file) {
  return StreamRows(picture, fileHeader, infoHeader, palette.Entries, file,
                    [&](const unsigned char* row, int y, int pixels) {
                      for (int x = 0; x < pixels; ++x) {
                        PutEntry(palette, row[x], &picture.R[y][x], &picture.G[y][x], &picture.B[y][x]);
                      }
                    });
}

KLoadFailure Decode16(KRgb& picture, const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                      const KBmpPalette&, const uint32_t masks[3], FILE* file) {
  const KChannel red = ChannelOf(masks[0]);
  const KChannel green = ChannelOf(masks[1]);
  const KChannel blue = ChannelOf(masks[2]);
  return StreamRows(picture, fileHeader, infoHeader, nullptr, file,
                    [&](const unsigned char* row, int y, int pixels) {
                      for (int x = 0; x < pixels; ++x) {
                        const uint32_t value = row[2 * x] | uint32_t{row[2 * x + 1]} << 8;
                        picture.R[y][x] = Extract(value, red);
                        picture.G[y][x] = Extract(value, green);
                        picture.B[y][x] = Extract(value, blue);
                      }
                    });
}

KLoadFailure Decode24(KRgb& picture, const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                      const KBmpPalette&, const uint32_t[3], FILE* file) {
  return StreamRows(picture, fileHeader, infoHeader, nullptr, file,
                    [&](const unsigned char* row, int y, int pixels) {
                      SplitPixels(row, picture.B[y], picture.G[y], picture.R[y],
                                  static_cast<size_t>(pixels));  // blue, green, red
                    });
}

KLoadFailure Decode32(KRgb& picture, const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                      const KBmpPalette&, const uint32_t masks[3], FILE* file) {
  const KChannel red = ChannelOf(masks[0]);
  const KChannel green = ChannelOf(masks[1]);
  const KChannel blue = ChannelOf(masks[2]);
  return StreamRows(
      picture, fileHeader, infoHeader, nullptr, file, [&](const unsigned char* row, int y, int pixels) {
        for (int x = 0; x < pixels; ++x) {
          const unsigned char* p = row + 4 * x;
          const uint32_t value = p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
          picture.R[y][x] = Extract(value, red);
          picture.G[y][x] = Extract(value, green);
          picture.B[y][x] = Extract(value, blue);
        }
      });
}

// A run-length stream from bfOffBits on. Every picture row is written once,
// from the decoded palette indices, so the planes need no zero-filling. A
// top-down picture is refused here too, for the decoder members called by
// themselves.
KLoadFailure DecodeRunLengthRows(KRgb& picture, const BITMAPFILEHEADER& fileHeader,
                                 const BITMAPINFOHEADER& infoHeader, const KBmpPalette& palette, FILE* file,
                                 KRunLength encoding) {
  KBmpGeometry geometry;
  KLoadFailure failure = BmpGeometry(infoHeader, geometry);
  if (failure == KLoadFailure::None && !geometry.BottomUp && geometry.Height > 0) {
    failure = KLoadFailure::UnsupportedBmp;
  }
  if (failure != KLoadFailure::None) {
    DiscardPicture(picture);
    return failure;
  }
  const int width = geometry.Width;
  const int height = geometry.Height;
  if (!AllocPlanesToFill(picture, width, height, infoHeader.biBitCount, 0, height)) {
    return KLoadFailure::OutOfMemory;
  }
  KByteSource source(file, fileHeader.bfOffBits);
  const bool decoded =
      !source.Failed() &&
      DecodeRunLength(source, encoding, width, height, [&](int fileRow, const unsigned char* indices) {
        const int y = height - 1 - fileRow;
        for (int x = 0; x < width; ++x) {
          PutEntry(palette, indices[x], &picture.R[y][x], &picture.G[y][x], &picture.B[y][x]);
        }
      });
  if (!decoded) {
    DiscardPicture(picture);
    return source.Failed() ? KLoadFailure::Unreadable : KLoadFailure::OutOfMemory;
  }
  return KLoadFailure::None;
}

KLoadFailure DecodeRle4(KRgb& picture, const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                        const KBmpPalette& palette, const uint32_t[3], FILE* file) {
  return DecodeRunLengthRows(picture, fileHeader, infoHeader, palette, file, KRunLength::Rle4);
}

KLoadFailure DecodeRle8(KRgb& picture, const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                        const KBmpPalette& palette, const uint32_t[3], FILE* file) {
  return DecodeRunLengthRows(picture, fileHeader, infoHeader, palette, file, KRunLength::Rle8);
}

// The decoder of each depth and compression that IsReadableCompression lets
// through.
KDecoder DecoderFor(int bits, uint32_t compression) {
  switch (bits) {
    case 1:
      return Decode1;
    case 4:
      return compression == kRle4 ? DecodeRle4 : Decode4;
    case 8:
      return compression == kRle8 ? DecodeRle8 : Decode8;
    case 16:
      return Decode16;
    case 24:
      return Decode24;
    default:
      return Decode32;
  }
}

}  // namespace

int KRgb::DecodeBmp1(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                     const KBmpPalette& palette, const uint32_t masks[3], FILE* file) {
  return CodeOf(Decode1(*this, fileHeader, infoHeader, palette, masks, file), 1);
}

int KRgb::DecodeBmp4(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                     const KBmpPalette& palette, const uint32_t masks[3], FILE* file) {
  return CodeOf(Decode4(*this, fileHeader, infoHeader, palette, masks, file), 4);
}

int KRgb::DecodeBmp8(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                     const KBmpPalette& palette, const uint32_t masks[3], FILE* file) {
  return CodeOf(Decode8(*this, fileHeader, infoHeader, palette, masks, file), 8);
}

int KRgb::DecodeBmp16(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                      const KBmpPalette& palette, const uint32_t masks[3], FILE* file) {
  return CodeOf(Decode16(*this, fileHeader, infoHeader, palette, masks, file), 16);
}

int KRgb::DecodeBmp24(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                      const KBmpPalette& palette, const uint32_t masks[3], FILE* file) {
  return CodeOf(Decode24(*this, fileHeader, infoHeader, palette, masks, file), 24);
}

int KRgb::DecodeBmp32(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                      const KBmpPalette& palette, const uint32_t masks[3], FILE* file) {
  return CodeOf(Decode32(*this, fileHeader, infoHeader, palette, masks, file), 32);
}

int KRgb::DecodeBmpRle4(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                        const KBmpPalette& palette, const uint32_t masks[3], FILE* file) {
  return CodeOf(DecodeRle4(*this, fileHeader, infoHeader, palette, masks, file), 4);
}

int KRgb::DecodeBmpRle8(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                        const KBmpPalette& palette, const uint32_t masks[3], FILE* file) {
  return CodeOf(DecodeRle8(*this, fileHeader, infoHeader, palette, masks, file), 8);
}
