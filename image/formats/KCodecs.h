// The PNG and JPEG readers and writers, on Debian's libpng (with zlib) and
// libjpeg-turbo. KPngFormat.cpp is the one file that includes png.h, and
// KJpegFormat.cpp the one that includes jpeglib.h.
//
// Readers read the whole file from the source, signature included, and give
// Load's result code, or 0 with the picture empty and reason saying why in
// a line for the user. Writers write the whole file into a save begun with
// KFileSystem::BeginReplacement and leave committing it to the caller: false,
// with reason, when the picture cannot be written or a write failed.
#ifndef QUORREL_IMAGE_FORMATS_KCODECS_H
#define QUORREL_IMAGE_FORMATS_KCODECS_H

#include <string>

#include "image/KFileSystem.h"

class KByteSource;
class KRgb;

// Load's result codes, apart from every other format's (PGM 101, PPM 102,
// BMP 200 plus its bits per pixel): the hundreds say the format, the rest
// says what the file held, as BMP's code does. PNG: 300 plus the bits per
// pixel of the file (bit depth x channels: 301 for 1-bit grey, 308 for an
// 8-bit palette, 324 for 8-bit RGB, 364 for 16-bit RGBA). JPEG: 400 plus 8
// bits for each component (408 grey, 424 colour, 432 CMYK or YCCK).
constexpr int kPngCodeBase = 300;
constexpr int kJpegCodeBase = 400;

// The reasons every reader shares: the size gate's (PictureSizeAllowed)
// and the allocator's.
extern const char* const kPictureTooLargeReason;
extern const char* const kOutOfMemoryReason;

// Every valid PNG: all colour types and bit depths, palettes, interlaced
// files and tRNS. The picture is 8-bit RGB: grey of 1, 2 and 4 bits and
// palettes expanded as the format defines them, grey on three equal planes
// (Depth 8; colour and palettes Depth 24), 16-bit samples scaled by
// (v x 255 + 32767) / 65535, and alpha (a channel or tRNS) composited over
// white on the 8-bit values: (c x a + 255 x (255 - a) + 127) / 255. Gamma,
// chromaticity, sRGB, ICC and every other ancillary chunk are ignored. A bad
// CRC or Adler-32, a missing or short image stream, an unknown critical
// chunk and a file that ends before IEND are refused.
int ReadPng(KByteSource& source, KRgb& picture, std::string& reason);

// 8-bit RGB, no alpha, not interlaced: zlib level 3 with the Up filter on
// every row and zlib's default strategy (see the note in KPngFormat.cpp).
// A picture without pixels is refused, since a PNG cannot hold one.
bool WritePng(const KRgb& picture, KFileSystem::KReplacement* replacement, std::string& reason);

// Baseline, progressive and arithmetic-coded 8-bit JPEGs with any chroma
// subsampling and restart markers: grey (Depth 8), YCbCr and RGB, and CMYK
// and YCCK (Adobe's inverted form, as djpeg writes them as RGB: c x k / 255
// rounded), all 24. Decoded with the accurate integer IDCT and smooth
// upsampling, so the pixels are djpeg's; then the EXIF orientation (2 to 8)
// is applied, so the picture stands as viewers show it. The library's
// warnings of corrupt data or an early end refuse the file, as do 12-bit
// and lossless files, more than kMaxJpegScans scans, and the
// library's memory beyond what a picture of the file's size needs.
int ReadJpeg(KByteSource& source, KRgb& picture, std::string& reason);

// The same, decoded at the smallest scale M/8 (M from 1 to 8) at which the
// picture as shown is at least boxWidth wide and boxHeight high, or at full
// size when no smaller scale is: the library then computes only the pixels
// a preview of that box needs. Pixels are those of djpeg -scale M/8.
int ReadJpegPreview(KByteSource& source, int boxWidth, int boxHeight, KRgb& picture, std::string& reason);

// A progressive file may ask the decoder to pass over the whole picture
// once per scan; common writers use about 10, and libjpeg-turbo's own
// fuzzing and tjbench stop at 500, as this reader does.
constexpr int kMaxJpegScans = 500;

// Baseline JPEG, quality 90, every component at full resolution (4:4:4),
// Huffman tables optimised for the picture (see the note in
// KJpegFormat.cpp). Width and height from 1 to 65500, as the format allows.
bool WriteJpeg(const KRgb& picture, KFileSystem::KReplacement* replacement, std::string& reason);

#endif
