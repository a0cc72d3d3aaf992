// Every size limit of a picture and of its files, in one place: the readers
// ask here before they allocate, and the writer before it lays out a file.
#ifndef QUORREL_IMAGE_KLIMITS_H
#define QUORREL_IMAGE_KLIMITS_H

#include <cstdint>

// Whether a x b is at most limit, for a, b and limit of 0 or more; false for
// a negative factor. Never overflows, whatever the factors: the one place a
// size is multiplied before it is known to fit.
bool ProductWithin(int64_t a, int64_t b, int64_t limit);

// The largest picture: height x (width + kRowOverheadSamples) samples per
// plane, one row pointer and the allocator's smallest block counted with
// every row, and three planes within the signed 32-bit range.
constexpr int64_t kRowOverheadSamples = 32;
constexpr int64_t kMaxPlaneSamples = INT32_MAX / 3;

// The largest size or offset in a BMP file (bfSize, bfOffBits, biSizeImage):
// its header fields are signed 32-bit values. Its pixel data, height x row
// stride bytes, is held to the same.
constexpr int64_t kMaxBmpFieldValue = INT32_MAX;
constexpr int64_t kMaxBmpRasterBytes = kMaxBmpFieldValue;

// The samples of a picture, counted with one row pointer and one allocator
// block per row, must stay within the signed 32-bit range. This keeps every
// size the readers compute in range, and keeps a few header bytes from
// asking for an absurd number of rows. In the fuzzing build the area is
// capped far lower (see KFuzzAreaAllowed in KLimits.cpp).
bool PictureSizeAllowed(int64_t width, int64_t height);

// Bytes one BMP pixel row takes in the file: the smallest multiple of 4, and
// at least 4, whose bits cover bits x width. -1 when the search would leave
// the signed 32-bit range (width below 0, or bits x width too large).
int64_t BmpRowStride(int64_t bits, int64_t width);

// Whether a size or offset fits a BMP file's header fields.
bool BmpFieldAllowed(int64_t value);

// Whether height rows of stride bytes fit in a BMP file.
bool BmpRasterAllowed(int64_t height, int64_t stride);

#endif
