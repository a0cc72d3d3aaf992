// Builds picture files byte by byte, independent of the program's readers
// and writer, for the tests, the seed corpus and the benchmarks: well-formed
// ones and ones broken on purpose, from their fields or from a picture.
#ifndef QUORREL_TESTS_SUPPORT_SAMPLEFILES_H
#define QUORREL_TESTS_SUPPORT_SAMPLEFILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Bytes.h"

class KRgb;

namespace ktest {

// Bytes per stored row: the smallest multiple of 4, at least 4, holding
// bits x width bits.
int64_t Stride(int bits, int64_t width);

// The header fields of a BMP file and what follows them. OffBits and
// FileSize of 0 stand for the honest values. The pixels follow the table,
// padded out to OffBits unless OffBits lies beyond any sensible file (a
// header that points far past the end).
struct Bmp {
  uint32_t FileSize = 0;
  uint32_t OffBits = 0;
  uint32_t InfoSize = 40;
  int32_t Width = 1;
  int32_t Height = 1;
  uint16_t Planes = 1;
  uint16_t BitCount = 24;
  uint32_t Compression = 0;
  uint32_t SizeImage = 0;
  uint32_t ClrUsed = 0;
  Bytes Table;   // palette entries or masks, from offset 54
  Bytes Pixels;  // from OffBits
};

Bytes Build(const Bmp& bmp);

// The bytes of an info header behind its first 40, for a header of size
// bytes (52, 56, 108, 124): the red, green and blue masks, then the alpha
// mask, then the sRGB colour space and zero endpoints, gammas, intent and
// profile fields. With a mask compression they are the file's masks; a
// palette follows them.
Bytes HeaderTail(uint32_t size, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha);

// A file with the 12-byte OS/2 core header: unsigned 16-bit width and
// height, a palette of 3-byte entries (blue, green, red) from offset 26,
// the pixels right behind it.
Bytes BuildCore(uint16_t width, uint16_t height, uint16_t bits, const Bytes& palette, const Bytes& pixels);

// Palette entries from 0xRRGGBB values, stored blue, green, red, reserved.
Bytes Palette(const std::vector<uint32_t>& colours);

// count palette entries of a grey ramp.
Bytes GreyPalette(int count);

// The three channel masks of a 16- or 32-bit BMP with bit fields.
Bytes Masks(uint32_t red, uint32_t green, uint32_t blue);

// height rows of one stride for bits and width: pattern bytes where pixels
// stand, zero padding behind them.
Bytes Rows(int bits, int width, int height, unsigned seed);

// A PNM file: the header text as given, then the raster bytes.
Bytes Pnm(const std::string& header, const Bytes& raster);

// count bytes of a fixed pseudo-random sequence started at seed.
Bytes Pattern(size_t count, unsigned seed);

// The first length bytes (all of them when there are fewer).
Bytes Cut(Bytes bytes, size_t length);

// A width x height picture whose samples follow simple formulas of x and y
// (red 7x + y, green x XOR y, blue x + 3y, each modulo 256): neighbouring
// pixels differ, and a large one holds every byte value. Throws
// std::bad_alloc when memory runs out.
KRgb PatternPicture(int width, int height);

// A width x height picture that compresses as a photo does, for the codecs'
// benchmarks: soft gradients of light and colour, a few objects with hard
// edges, and sensor noise of a few levels in every sample, all from a fixed
// seed. Throws std::bad_alloc when memory runs out.
KRgb PhotoPicture(int width, int height);

// The file bytes of a picture: an uncompressed 24-bit BMP (54-byte header
// with biSizeImage set, bottom row first, blue green red, rows padded with
// zeros to a multiple of 4 and at least 4 bytes), a binary PPM, and a binary
// PGM of the red plane (for grey pictures).
Bytes BmpBytes(const KRgb& picture);
// An 8-bit RGB PNG of the picture: IHDR, one IDAT of unfiltered rows in
// stored (uncompressed) deflate blocks, IEND, every CRC and the Adler-32
// computed here. PngHeader is the signature, an IHDR of the size (8-bit RGB)
// and an empty IDAT and IEND: what a reader sees before any pixel.
Bytes PngBytes(const KRgb& picture);
Bytes PngHeader(uint32_t width, uint32_t height);
// A baseline grey JPEG of that size whose every sample is 128: one
// quantisation table of ones, Huffman tables of one code each, and every
// block's DC difference and AC coefficients 0 (two bits a block). With
// withScan false it ends after the scan header, as a header that claims
// the size alone.
Bytes GreyJpeg(uint16_t width, uint16_t height, bool withScan = true);
Bytes PpmBytes(const KRgb& picture);
Bytes PgmBytes(const KRgb& picture);

}  // namespace ktest

#endif
