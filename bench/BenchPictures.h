// The picture the file and process benchmarks write and read: every sample
// differs from its neighbours, so no reader or writer finds a shortcut.
#ifndef QUORREL_BENCH_BENCHPICTURES_H
#define QUORREL_BENCH_BENCHPICTURES_H

#include "image/KRgb.h"

inline void FillBenchPicture(KRgb& picture, int width, int height) {
  picture.Allocate(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.R[y][x] = static_cast<unsigned char>(x * 7 + y);
      picture.G[y][x] = static_cast<unsigned char>(x ^ y);
      picture.B[y][x] = static_cast<unsigned char>(x + y * 3);
    }
  }
}

#endif
