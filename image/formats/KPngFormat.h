// PNG: the reader and the writer, both in KPngFormat.cpp, the one file that
// includes png.h (libpng with zlib), as the table in KPictureFormats.cpp
// names them.
#ifndef QUORREL_IMAGE_FORMATS_KPNGFORMAT_H
#define QUORREL_IMAGE_FORMATS_KPNGFORMAT_H

#include "image/KFileSystem.h"
#include "image/KRgb.h"

class KByteSource;

// Every valid PNG: all colour types and bit depths, palettes, interlaced
// files and tRNS. The picture is 8-bit RGB: grey of 1, 2 and 4 bits and
// palettes expanded as the format defines them, grey on three equal planes
// (Depth 8; colour and palettes Depth 24), 16-bit samples scaled by
// (v x 255 + 32767) / 65535 as 16-bit PNM samples are, and alpha (a channel
// or tRNS) composited over white on the 8-bit values, as Windows Paint shows
// a transparent picture: (c x a + 255 x (255 - a) + 127) / 255. Gamma,
// chromaticity, sRGB, ICC and every other ancillary chunk are skipped. A bad
// CRC in any chunk, a bad checksum of the image stream, a missing or short
// image stream, an unknown critical chunk and a file that ends before IEND
// are refused.
//
// 300 plus the file's bits per pixel (bit depth x channels: 301 for 1-bit
// grey, 308 for an 8-bit palette, 324 for 8-bit RGB, 364 for 16-bit RGBA),
// or 0.
int ReadPng(KByteSource& source, KRgb& picture, KLoadProblem& problem);

// 8-bit RGB, no alpha, not interlaced: zlib level 3 with the Up filter on
// every row and zlib's default strategy (see KPngFormat.cpp). A picture
// without pixels is refused: a PNG cannot hold one.
bool WritePng(const KRgb& picture, KFileSystem::KReplacement* replacement, KSaveProblem& problem);

#endif
