// The run-length encodings of BMP files: RLE8 at 8 bits per pixel, RLE4 at
// 4 bits. A stream of pairs, a count and a value:
//
//   count n > 0       a run of n pixels: RLE8 repeats the value's index,
//                     RLE4 alternates its high and its low nibble
//   0, 0              end of line: the rest of the row is left, the next
//                     row begins at its first pixel
//   0, 1              end of the picture
//   0, 2, dx, dy      delta: dx pixels to the right, dy rows up
//   0, n (3 to 255)   an absolute run: n indices follow (RLE8 one byte each,
//                     RLE4 two to a byte, high nibble first), their bytes
//                     padded to an even count
//
// Rows are stored bottom row first. A pixel the stream does not write keeps
// index 0.
#ifndef QUORREL_IMAGE_KBMPRUNLENGTH_H
#define QUORREL_IMAGE_KBMPRUNLENGTH_H

#include <functional>

class KByteSource;

enum class KRunLength { Rle8, Rle4 };

// Decodes the stream into rows of width palette indices and hands every row,
// file row 0 (the bottom row) to height - 1, exactly once and in that order
// to row(file row, indices). A hostile stream cannot write out of bounds:
// runs and deltas beyond the row are cut at its end and the stream goes on;
// a delta or end of line beyond the last row ends it, as does the end of the
// file. False when memory runs out or the stream fails to read.
bool DecodeRunLength(KByteSource& source, KRunLength encoding, int width, int height,
                     const std::function<void(int, const unsigned char*)>& row);

#endif
