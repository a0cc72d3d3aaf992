// The BMP reader: headers, palette, channel masks and the pixel decoders.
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

#include "image/formats/KBmpFormat.h"
#include "image/formats/KBmpRunLength.h"
#include "image/formats/KPictureFormats.h"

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

std::string Number(int64_t value) { return std::to_string(value); }

// Refuses sizes no file can mean (a negative width, a height with no
// positive int form) and pixel rows that leave the signed 32-bit range of a
// BMP file (the row stride, or the height times it). Whether the picture
// itself may be that large is ObtainPicture's question.
bool BmpGeometry(const BITMAPINFOHEADER& infoHeader, KBmpGeometry& geometry, KLoadProblem& problem) {
  if (infoHeader.biWidth < 0) {
    return Refused(problem, KLoadFailure::UnsupportedBmp,
                   "BMP width is negative (biWidth " + Number(infoHeader.biWidth) + ")");
  }
  if (infoHeader.biHeight == INT32_MIN) {
    return Refused(problem, KLoadFailure::UnsupportedBmp,
                   "BMP height -2147483648 (biHeight) has no row count");
  }
  geometry.Width = infoHeader.biWidth;
  geometry.Height = infoHeader.biHeight < 0 ? -infoHeader.biHeight : infoHeader.biHeight;
  geometry.Stride = BmpRowStride(infoHeader.biBitCount, geometry.Width);
  geometry.BottomUp = infoHeader.biHeight > 0;
  if (geometry.Stride <= 0 || !BmpRasterAllowed(geometry.Height, geometry.Stride)) {
    return Refused(problem, KLoadFailure::TooLarge,
                   "BMP pixel rows too large: " + Number(geometry.Height) + " rows of " +
                       Number(geometry.Width) + " pixels at " + Number(infoHeader.biBitCount) +
                       " bits exceed " + Number(kMaxBmpRasterBytes) + " bytes");
  }
  return true;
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
bool StreamRows(KRgb& picture, const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                const unsigned char* zeroColour, KByteSource& source, KLoadProblem& problem,
                Convert convert) {
  KBmpGeometry geometry;
  if (!BmpGeometry(infoHeader, geometry, problem)) {
    DiscardPicture(picture);
    return false;
  }
  const int width = geometry.Width;
  const int height = geometry.Height;
  const int64_t stride = geometry.Stride;
  const int bits = infoHeader.biBitCount;
  const int64_t available = source.BytesFrom(fileHeader.bfOffBits);
  if (available < 0) {
    DiscardPicture(picture);
    return Refused(problem, KLoadFailure::Unreadable, "the file's length cannot be told");
  }
  // The rows the file holds in full are overwritten whole: they need no
  // zero-filling first.
  const int64_t whole = std::min<int64_t>(height, width > 0 ? available / stride : 0);
  if (!ObtainPicture(picture, width, height, bits, geometry.BottomUp ? height - whole : 0, whole, problem)) {
    return false;
  }
  if (width == 0 || height == 0) {
    return true;
  }
  const int64_t rowsPerChunk = std::max<int64_t>(1, std::min<int64_t>(height, kChunkBytes / stride));
  std::unique_ptr<unsigned char, decltype(&std::free)> chunk(
      static_cast<unsigned char*>(std::malloc(static_cast<size_t>(rowsPerChunk * stride))), &std::free);
  const bool placed = source.Seek(fileHeader.bfOffBits);
  if (chunk == nullptr || !placed || source.Failed()) {
    DiscardPicture(picture);
    return chunk == nullptr ? Refused(problem, KLoadFailure::OutOfMemory, "out of memory")
                            : Refused(problem, KLoadFailure::Unreadable, "the file cannot be read");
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
    return Refused(problem, KLoadFailure::Unreadable, "the file cannot be read");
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

int ReadLong(KByteSource& source) {
  const uint32_t bits = ReadDword(source);
  // Two's complement without relying on how a conversion treats the top bit.
  return bits < 0x80000000u ? static_cast<int>(bits) : static_cast<int>(bits - 0x80000000u) - 0x7FFFFFFF - 1;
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
bool ReadHeaders(KByteSource& source, BITMAPFILEHEADER& fileHeader, BITMAPINFOHEADER& infoHeader,
                 const KInfoHeaderKind*& kind) {
  fileHeader.bfType = ReadWord(source);
  fileHeader.bfSize = ReadDword(source);
  fileHeader.bfReserved1 = ReadWord(source);
  fileHeader.bfReserved2 = ReadWord(source);
  fileHeader.bfOffBits = ReadDword(source);

  infoHeader = BITMAPINFOHEADER{};
  infoHeader.biSize = ReadDword(source);
  kind = FindInfoHeader(infoHeader.biSize);
  if (kind == nullptr) {
    return false;
  }
  if (kind->Core) {
    infoHeader.biWidth = ReadWord(source);
    infoHeader.biHeight = ReadWord(source);
    infoHeader.biPlanes = ReadWord(source);
    infoHeader.biBitCount = ReadWord(source);
    return true;
  }
  infoHeader.biWidth = ReadLong(source);
  infoHeader.biHeight = ReadLong(source);
  infoHeader.biPlanes = ReadWord(source);
  infoHeader.biBitCount = ReadWord(source);
  infoHeader.biCompression = ReadDword(source);
  infoHeader.biSizeImage = ReadDword(source);
  infoHeader.biXPelsPerMeter = ReadLong(source);
  infoHeader.biYPelsPerMeter = ReadLong(source);
  infoHeader.biClrUsed = ReadDword(source);
  infoHeader.biClrImportant = ReadDword(source);
  return true;
}

// The palette, read from behind the info header into a table with an entry
// for every index the depth can give (palette.Count), black where the file's
// palette is shorter, so that no lookup leaves it. Entries beyond that can
// never be looked up and are not read. False for a count whose entries would
// end beyond the signed 32-bit range of file offsets: no palette a file can
// have.
bool ReadPalette(KByteSource& source, const KInfoHeaderKind& kind, const BITMAPINFOHEADER& infoHeader,
                 const KBmpPalette& palette, unsigned char* entries) {
  const int entryBytes = kind.Core ? kCoreEntryBytes : kEntryBytes;
  const uint32_t count = !kind.Core && infoHeader.biClrUsed != 0 ? infoHeader.biClrUsed : palette.Count;
  const int64_t offset = kFileHeaderSize + kind.Size;
  if (!BmpFieldAllowed(offset + entryBytes * int64_t{count})) {
    return false;
  }
  if (!source.Seek(offset)) {
    return true;  // as a file that ends before its palette
  }
  const uint32_t kept = std::min(count, palette.Count);
  for (uint32_t entry = 0; entry < kept; ++entry) {
    unsigned char bytes[kEntryBytes] = {};
    if (source.Read(bytes, static_cast<size_t>(entryBytes)) == 0) {
      break;
    }
    std::memcpy(entries + kEntryBytes * entry, bytes, 3);  // blue, green, red
  }
  return true;
}

// The three masks of a mask compression, red first, narrowed to 8 bits; the
// defaults without one. The index of the first stored mask whose bits have a
// gap, or -1.
int ReadMasks(KByteSource& source, int bits, uint32_t compression, uint32_t masks[3]) {
  if (compression == kUncompressed) {
    const uint32_t defaults16[3] = {0x7C00, 0x03E0, 0x001F};
    const uint32_t defaults32[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    std::memcpy(masks, bits == 16 ? defaults16 : defaults32, 3 * sizeof(uint32_t));
    return -1;
  }
  const bool placed = source.Seek(kMaskOffset);
  for (int k = 0; k < 3; ++k) {
    masks[k] = placed ? ReadDword(source) : 0;
  }
  for (int k = 0; k < 3; ++k) {
    if (!IsContiguousMask(masks[k])) {
      return k;
    }
  }
  // A channel wider than 8 bits keeps its 8 most significant bits.
  for (int k = 0; k < 3; ++k) {
    while (CountBits(masks[k]) > 8) {
      masks[k] -= 1u << LowestBit(masks[k]);
    }
  }
  return -1;
}

// What a biCompression value stands for, for the reasons given to the user.
std::string CompressionName(uint32_t compression) {
  switch (compression) {
    case kUncompressed:
      return "0 (none)";
    case kRle8:
      return "1 (RLE8)";
    case kRle4:
      return "2 (RLE4)";
    case 3:
      return "3 (channel masks)";
    case kJpeg:
      return "4 (an embedded JPEG)";
    case kPng:
      return "5 (an embedded PNG)";
    case 6:
      return "6 (channel and alpha masks)";
    default:
      return std::to_string(compression);
  }
}

// Why a depth and compression that IsReadableBitCount or
// IsReadableCompression turned away are not read.
std::string DepthRefusal(const KInfoHeaderKind& kind, const BITMAPINFOHEADER& infoHeader) {
  const int bits = infoHeader.biBitCount;
  if (!IsReadableBitCount(kind, bits)) {
    return "BMP depth of " + std::to_string(bits) + " bits per pixel is not read (" +
           (kind.Core ? "1, 4, 8 and 24 are, in a 12-byte OS/2 header" : "1, 4, 8, 16, 24 and 32 are") + ")";
  }
  const uint32_t compression = infoHeader.biCompression;
  if ((compression == kRle4 && bits == 4) || (compression == kRle8 && bits == 8)) {
    return "BMP run-length encoded and stored top row first (negative biHeight " +
           std::to_string(infoHeader.biHeight) + ") is not read";
  }
  return "BMP compression " + CompressionName(compression) + " at " + std::to_string(bits) +
         " bits per pixel is not read";
}

using KDecoder = bool (*)(KRgb& picture, const BITMAPFILEHEADER& fileHeader,
                          const BITMAPINFOHEADER& infoHeader, const KBmpPalette& palette,
                          const uint32_t masks[3], KByteSource& source, KLoadProblem& problem);

KDecoder DecoderFor(int bits, uint32_t compression);

constexpr const char* kChannelNames[3] = {"red", "green", "blue"};

std::string Hex(uint32_t value) {
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

int ReadBmp(KByteSource& source, KRgb& picture, KLoadProblem& problem) {
  if (!source.Seek(0)) {
    return RefuseLoad(problem, KLoadFailure::Unreadable, "the file cannot be read");
  }
  BITMAPFILEHEADER fileHeader;
  BITMAPINFOHEADER infoHeader;
  const KInfoHeaderKind* kind = nullptr;
  if (!ReadHeaders(source, fileHeader, infoHeader, kind)) {
    return RefuseLoad(problem, KLoadFailure::UnsupportedBmp,
                      "BMP info header of " + std::to_string(infoHeader.biSize) +
                          " bytes (biSize) is not read (12, 40, 52, 56, 108 and 124 are)");
  }
  if (fileHeader.bfType != kBmpType) {
    return RefuseLoad(problem, KLoadFailure::UnsupportedBmp, "not a BMP file: it does not begin with \"BM\"");
  }
  const int bits = infoHeader.biBitCount;
  const uint32_t compression = infoHeader.biCompression;
  if (!IsReadableBitCount(*kind, bits) || !IsReadableCompression(bits, compression, infoHeader.biHeight)) {
    return RefuseLoad(problem, KLoadFailure::UnsupportedBmp, DepthRefusal(*kind, infoHeader));
  }
  KBmpGeometry geometry;
  if (!BmpGeometry(infoHeader, geometry, problem)) {
    return 0;
  }
  // The file's own value is not trusted.
  infoHeader.biSizeImage = static_cast<uint32_t>(geometry.Height * geometry.Stride);

  unsigned char paletteBytes[kEntryBytes * kMaxPaletteEntries] = {};
  const KBmpPalette palette{paletteBytes, bits <= 8 ? 1u << bits : 0u};
  if (bits <= 8 && !ReadPalette(source, *kind, infoHeader, palette, paletteBytes)) {
    return RefuseLoad(problem, KLoadFailure::UnsupportedBmp,
                      "BMP palette of " + std::to_string(infoHeader.biClrUsed) +
                          " entries (biClrUsed) ends beyond the largest BMP file");
  }
  uint32_t masks[3] = {0, 0, 0};
  if (bits == 16 || bits == 32) {
    const int gap = ReadMasks(source, bits, compression, masks);
    if (gap >= 0) {
      return RefuseLoad(problem, KLoadFailure::UnsupportedBmp,
                        std::string("BMP ") + kChannelNames[gap] + " channel mask " + Hex(masks[gap]) +
                            " has a gap in its bits");
    }
  }
  // The decoder gives the picture its planes, sized by the headers, and
  // fills them.
  return DecoderFor(bits, compression)(picture, fileHeader, infoHeader, palette, masks, source, problem)
             ? 200 + bits
             : 0;
}

namespace {

// 1, 4 and 8 bits: palette indices packed into bytes, the leftmost pixel in
// the high bits.
template <int Bits>
bool DecodeIndexed(KRgb& picture, const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                   const KBmpPalette& palette, const uint32_t[3], KByteSource& source,
                   KLoadProblem& problem) {
  constexpr int kPerByte = 8 / Bits;
  constexpr unsigned kIndexMask = (1u << Bits) - 1;
  return StreamRows(picture, fileHeader, infoHeader, palette.Entries, source, problem,
                    [&](const unsigned char* row, int y, int pixels) {
                      for (int x = 0; x < pixels; ++x) {
                        const int shift = 8 - Bits * (x % kPerByte + 1);
                        const unsigned index = (unsigned{row[x / kPerByte]} >> shift) & kIndexMask;
                        PutEntry(palette, index, &picture.R[y][x], &picture.G[y][x], &picture.B[y][x]);
                      }
                    });
}

// 16 and 32 bits: little-endian pixels of PixelBytes bytes, cut into channels by
// the masks.
template <int PixelBytes>
bool DecodeMasked(KRgb& picture, const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                  const KBmpPalette&, const uint32_t masks[3], KByteSource& source, KLoadProblem& problem) {
  const KChannel red = ChannelOf(masks[0]);
  const KChannel green = ChannelOf(masks[1]);
  const KChannel blue = ChannelOf(masks[2]);
  return StreamRows(picture, fileHeader, infoHeader, nullptr, source, problem,
                    [&](const unsigned char* row, int y, int pixels) {
                      for (int x = 0; x < pixels; ++x) {
                        const unsigned char* p = row + PixelBytes * x;
                        uint32_t value = 0;
                        for (int k = 0; k < PixelBytes; ++k) {
                          value |= uint32_t{p[k]} << (8 * k);
                        }
                        picture.R[y][x] = Extract(value, red);
                        picture.G[y][x] = Extract(value, green);
                        picture.B[y][x] = Extract(value, blue);
                      }
                    });
}

constexpr KDecoder Decode1 = DecodeIndexed<1>;
constexpr KDecoder Decode4 = DecodeIndexed<4>;
constexpr KDecoder Decode8 = DecodeIndexed<8>;
constexpr KDecoder Decode16 = DecodeMasked<2>;
constexpr KDecoder Decode32 = DecodeMasked<4>;

bool Decode24(KRgb& picture, const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
              const KBmpPalette&, const uint32_t[3], KByteSource& source, KLoadProblem& problem) {
  return StreamRows(picture, fileHeader, infoHeader, nullptr, source, problem,
                    [&](const unsigned char* row, int y, int pixels) {
                      SplitPixels(row, picture.B[y], picture.G[y], picture.R[y],
                                  static_cast<size_t>(pixels));  // blue, green, red
                    });
}

// A run-length stream from bfOffBits on. Every picture row is written once,
// from the decoded palette indices, so the planes need no zero-filling. A
// top-down picture is refused here too, for the decoder members called by
// themselves.
bool DecodeRunLengthRows(KRgb& picture, const BITMAPFILEHEADER& fileHeader,
                         const BITMAPINFOHEADER& infoHeader, const KBmpPalette& palette, KByteSource& source,
                         KLoadProblem& problem, KRunLength encoding) {
  KBmpGeometry geometry;
  bool sound = BmpGeometry(infoHeader, geometry, problem);
  if (sound && !geometry.BottomUp && geometry.Height > 0) {
    sound = Refused(problem, KLoadFailure::UnsupportedBmp,
                    "BMP run-length encoded and stored top row first (negative biHeight " +
                        std::to_string(infoHeader.biHeight) + ") is not read");
  }
  if (!sound) {
    DiscardPicture(picture);
    return false;
  }
  const int width = geometry.Width;
  const int height = geometry.Height;
  if (!ObtainPicture(picture, width, height, infoHeader.biBitCount, 0, height, problem)) {
    return false;
  }
  const bool decoded =
      source.Seek(fileHeader.bfOffBits) && !source.Failed() &&
      DecodeRunLength(source, encoding, width, height, [&](int fileRow, const unsigned char* indices) {
        const int y = height - 1 - fileRow;
        for (int x = 0; x < width; ++x) {
          PutEntry(palette, indices[x], &picture.R[y][x], &picture.G[y][x], &picture.B[y][x]);
        }
      });
  if (!decoded) {
    DiscardPicture(picture);
    return source.Failed() ? Refused(problem, KLoadFailure::Unreadable, "the file cannot be read")
                           : Refused(problem, KLoadFailure::OutOfMemory, "out of memory");
  }
  return true;
}

bool DecodeRle4(KRgb& picture, const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                const KBmpPalette& palette, const uint32_t[3], KByteSource& source, KLoadProblem& problem) {
  return DecodeRunLengthRows(picture, fileHeader, infoHeader, palette, source, problem, KRunLength::Rle4);
}

bool DecodeRle8(KRgb& picture, const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                const KBmpPalette& palette, const uint32_t[3], KByteSource& source, KLoadProblem& problem) {
  return DecodeRunLengthRows(picture, fileHeader, infoHeader, palette, source, problem, KRunLength::Rle8);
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

// A decoder member over a stream: the code of its depth, or 0 with the
// picture empty.
int DecodeFromStream(KDecoder decoder, int bits, KRgb& picture, const BITMAPFILEHEADER& fileHeader,
                     const BITMAPINFOHEADER& infoHeader, const KBmpPalette& palette, const uint32_t masks[3],
                     FILE* file) {
  if (file == nullptr) {
    DiscardPicture(picture);
    return 0;
  }
  KByteSource source(file, 0);
  KLoadProblem problem;
  return decoder(picture, fileHeader, infoHeader, palette, masks, source, problem) ? 200 + bits : 0;
}

}  // namespace

// The stream entry points of the picture type, over the reader above.

int KRgb::LoadBmp(FILE* file) {
  KLoadFailure failure;
  return LoadBmp(file, failure);
}

int KRgb::LoadBmp(FILE* file, KLoadFailure& failure) {
  failure = KLoadFailure::Unreadable;
  if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0) {
    return 0;
  }
  KByteSource source(file, 0);
  KLoadProblem problem;
  const int code = ReadBmp(source, *this, problem);
  failure = code != 0 ? KLoadFailure::None : problem.Failure;
  return code;
}

int KRgb::DecodeBmp1(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                     const KBmpPalette& palette, const uint32_t masks[3], FILE* file) {
  return DecodeFromStream(Decode1, 1, *this, fileHeader, infoHeader, palette, masks, file);
}

int KRgb::DecodeBmp4(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                     const KBmpPalette& palette, const uint32_t masks[3], FILE* file) {
  return DecodeFromStream(Decode4, 4, *this, fileHeader, infoHeader, palette, masks, file);
}

int KRgb::DecodeBmp8(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                     const KBmpPalette& palette, const uint32_t masks[3], FILE* file) {
  return DecodeFromStream(Decode8, 8, *this, fileHeader, infoHeader, palette, masks, file);
}

int KRgb::DecodeBmp16(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                      const KBmpPalette& palette, const uint32_t masks[3], FILE* file) {
  return DecodeFromStream(Decode16, 16, *this, fileHeader, infoHeader, palette, masks, file);
}

int KRgb::DecodeBmp24(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                      const KBmpPalette& palette, const uint32_t masks[3], FILE* file) {
  return DecodeFromStream(Decode24, 24, *this, fileHeader, infoHeader, palette, masks, file);
}

int KRgb::DecodeBmp32(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                      const KBmpPalette& palette, const uint32_t masks[3], FILE* file) {
  return DecodeFromStream(Decode32, 32, *this, fileHeader, infoHeader, palette, masks, file);
}

int KRgb::DecodeBmpRle4(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                        const KBmpPalette& palette, const uint32_t masks[3], FILE* file) {
  return DecodeFromStream(DecodeRle4, 4, *this, fileHeader, infoHeader, palette, masks, file);
}

int KRgb::DecodeBmpRle8(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                        const KBmpPalette& palette, const uint32_t masks[3], FILE* file) {
  return DecodeFromStream(DecodeRle8, 8, *this, fileHeader, infoHeader, palette, masks, file);
}
