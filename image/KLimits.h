// Limits that the readers apply before they allocate a picture.
#ifndef QUORREL_IMAGE_KLIMITS_H
#define QUORREL_IMAGE_KLIMITS_H

#include <cstdint>

// Whether a reader may allocate a picture of width x height. Always true,
// except in the fuzzing build (QUORREL_FUZZ_MAX_AREA and QUORREL_FUZZ_MAX_ROWS
// defined): a real file may ask for up to 2 GiB of samples and gets them, but
// a fuzzer that allocates that much for mutated headers spends its time in
// calloc and trips its own memory limit. There larger pictures are refused
// like any bad file.
inline bool KFuzzAreaAllowed(int64_t width, int64_t height) {
#if defined(QUORREL_FUZZ_MAX_AREA) && defined(QUORREL_FUZZ_MAX_ROWS)
  // Every row is an allocation of its own even when it is empty, so a side
  // of 0 costs as much as a side of 1, and rows cost more than columns.
  const int64_t w = width > 1 ? width : 1;
  const int64_t h = height > 1 ? height : 1;
  return w <= QUORREL_FUZZ_MAX_AREA && h <= QUORREL_FUZZ_MAX_ROWS && w * h <= QUORREL_FUZZ_MAX_AREA;
#else
  (void)width;
  (void)height;
  return true;
#endif
}

#endif
