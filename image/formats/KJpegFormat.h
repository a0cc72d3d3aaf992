// JPEG: the reader, a reduced-size reader for previews and the writer, all
// in KJpegFormat.cpp, the one file that includes jpeglib.h (libjpeg-turbo
// through its libjpeg API), as the table in KPictureFormats.cpp names them.
#ifndef QUORREL_IMAGE_FORMATS_KJPEGFORMAT_H
#define QUORREL_IMAGE_FORMATS_KJPEGFORMAT_H

#include "image/KFileSystem.h"
#include "image/KRgb.h"

class KByteSource;

// Baseline, progressive and arithmetic-coded JPEGs of 8-bit samples, with
// any chroma subsampling and restart markers: grey (Depth 8), YCbCr and RGB,
// and CMYK and YCCK in Adobe's inverted form, converted to RGB as djpeg does
// (c x k / 255, rounded), all Depth 24. Decoded with the accurate integer
// IDCT and smooth upsampling, so the pixels are djpeg's, never with the
// floating-point IDCT, whose results differ between builds. Then the EXIF
// orientation (2 to 8) is applied, so the picture stands as viewers show
// it. The library's warnings of corrupt data or an early end refuse the
// file, as do 12-bit and lossless files, more than kMaxJpegScans scans, and
// memory of the library's beyond what a picture of the file's size needs.
//
// 400 plus 8 for each component (408 grey, 424 colour, 432 CMYK or YCCK),
// or 0.
int ReadJpeg(KByteSource& source, KRgb& picture, KLoadProblem& problem);

// The same at the smallest scale M/8 (M from 1 to 8) at which the picture as
// shown is at least boxWidth wide and boxHeight high, or at full size when
// no smaller scale is: the library then computes only the pixels a preview
// of that box needs. The pixels are those of djpeg -scale M/8. The size
// gate is asked of the file's full size too, at which the library works.
// size is the full size as ReadJpeg gives it (after the orientation).
int ReadJpegPreview(KByteSource& source, int boxWidth, int boxHeight, KRgb& picture, KPictureSize& size,
                    KLoadProblem& problem);

// A progressive file makes the decoder pass over the whole picture's
// coefficients once per scan; common writers use about 10, and
// libjpeg-turbo's own fuzzing and tjbench stop at 500, as this reader does.
constexpr int kMaxJpegScans = 500;

// Baseline, quality 90, every component at full resolution (4:4:4, as GIMP
// 2.10, ImageMagick and libvips write at that quality, so that colour edges
// stay free of fringes), the accurate integer DCT and the standard Huffman
// tables (see KJpegFormat.cpp): what cjpeg -quality 90 -sample 1x1 writes.
// Width and height from 1 to 65500, as the format allows.
bool WriteJpeg(const KRgb& picture, KFileSystem::KReplacement* replacement, KSaveProblem& problem);

#endif
