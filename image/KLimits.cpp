// The size limits of a picture and of its files.
#include "KLimits.h"

#include <cstdint>

bool ProductWithin(int64_t a, int64_t b, int64_t limit) {
  if (a < 0 || b < 0 || limit < 0) {
    return false;
  }
  return a == 0 || b <= limit / a;
}

namespace {

// Whether a reader may allocate a picture of width x height. Always true,
// except in the fuzzing build (QUORREL_FUZZ_MAX_AREA and QUORREL_FUZZ_MAX_ROWS
// defined): a real file may ask for up to 2 GiB of samples and gets them, but
// a fuzzer that allocates that much for mutated headers spends its time in
// calloc and trips its own memory limit. There larger pictures are refused
// like any bad file.
bool KFuzzAreaAllowed(int64_t width, int64_t height) {
#if defined(QUORREL_FUZZ_MAX_AREA) && defined(QUORREL_FUZZ_MAX_ROWS)
  // Every row is an allocation of its own even when it is empty, so a side
  // of 0 costs as much as a side of 1, and rows cost more than columns.
  const int64_t w = width > 1 ? width : 1;
  const int64_t h = height > 1 ? height : 1;
  return h <= QUORREL_FUZZ_MAX_ROWS && ProductWithin(w, h, QUORREL_FUZZ_MAX_AREA);
#else
  (void)width;
  (void)height;
  return true;
#endif
}

}  // namespace

bool PictureSizeAllowed(int64_t width, int64_t height) {
  if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX) {
    return false;
  }
  return ProductWithin(height, width + kRowOverheadSamples, kMaxPlaneSamples) &&
         KFuzzAreaAllowed(width, height);
}

int64_t BmpRowStride(int64_t bits, int64_t width) {
  // Without bits (a depth of 0 or below) a row covers nothing.
  if (width < 0 || (bits > 0 && !ProductWithin(bits, width, INT32_MAX))) {
    return -1;
  }
  const int64_t words = (bits * width + 31) / 32;
  const int64_t stride = words > 0 ? 4 * words : 4;
  return ProductWithin(stride, 8, INT32_MAX) ? stride : -1;
}

bool BmpFieldAllowed(int64_t value) { return value <= kMaxBmpFieldValue; }

bool BmpRasterAllowed(int64_t height, int64_t stride) {
  return ProductWithin(height, stride, kMaxBmpRasterBytes);
}
