// Small pictures written out as tables of samples, for the effect tests.
#ifndef QUORREL_TESTS_EFFECTS_PICTURETABLES_H
#define QUORREL_TESTS_EFFECTS_PICTURETABLES_H

#include <vector>

#include "image/KRgb.h"

// One plane, row by row.
using KPlaneTable = std::vector<std::vector<int>>;

inline void SetPlane(unsigned char** plane, const KPlaneTable& table) {
  for (size_t y = 0; y < table.size(); ++y) {
    for (size_t x = 0; x < table[y].size(); ++x) {
      plane[y][x] = static_cast<unsigned char>(table[y][x]);
    }
  }
}

inline KPlaneTable PlaneOf(unsigned char* const* plane, int width, int height) {
  KPlaneTable table(static_cast<size_t>(height), std::vector<int>(static_cast<size_t>(width)));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      table[static_cast<size_t>(y)][static_cast<size_t>(x)] = plane[y][x];
    }
  }
  return table;
}

// Plane 0, 1 or 2: R, G or B.
inline KPlaneTable PlaneOf(const KRgb& picture, int plane) {
  unsigned char* const* planes[] = {picture.R, picture.G, picture.B};
  return PlaneOf(planes[plane], picture.Width, picture.Height);
}

// A picture of the tables' size (all three the same size, at least one row).
inline KRgb MakePicture(const KPlaneTable& r, const KPlaneTable& g, const KPlaneTable& b) {
  KRgb picture;
  picture.Allocate(static_cast<int>(r[0].size()), static_cast<int>(r.size()));
  SetPlane(picture.R, r);
  SetPlane(picture.G, g);
  SetPlane(picture.B, b);
  return picture;
}

inline KPlaneTable Uniform(int width, int height, int value) {
  return KPlaneTable(static_cast<size_t>(height), std::vector<int>(static_cast<size_t>(width), value));
}

#endif
