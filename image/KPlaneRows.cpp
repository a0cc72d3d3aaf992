// Plane allocation for the readers and for copies.
#include "KPlaneRows.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "KRgb.h"

void DiscardPicture(KRgb& picture) {
  KRgb::FreePlane(picture.R, picture.Height);
  KRgb::FreePlane(picture.G, picture.Height);
  KRgb::FreePlane(picture.B, picture.Height);
  picture.R = picture.G = picture.B = nullptr;
  picture.Width = picture.Height = picture.Depth = 0;
}

int64_t BytesFrom(FILE* file, int64_t offset) {
  const long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) {
    return -1;
  }
  const long end = std::ftell(file);
  if (end < 0 || std::fseek(file, here, SEEK_SET) != 0) {
    return -1;
  }
  return end > offset ? end - offset : 0;
}

bool AllocPlanesToFill(KRgb& picture, int width, int height, int depth, int first, int count) {
  DiscardPicture(picture);
  if (width < 0 || height < 0) {
    return false;
  }
  // Row arrays of null pointers, so that FreePlane can release a plane that
  // is only partly made.
  const size_t arrayCount = height > 0 ? static_cast<size_t>(height) : 1;
  auto** r = static_cast<unsigned char**>(std::calloc(arrayCount, sizeof(unsigned char*)));
  auto** g = static_cast<unsigned char**>(std::calloc(arrayCount, sizeof(unsigned char*)));
  auto** b = static_cast<unsigned char**>(std::calloc(arrayCount, sizeof(unsigned char*)));
  bool made = r != nullptr && g != nullptr && b != nullptr;
  // The three rows of a picture row are obtained together, top to bottom:
  // they are filled together, and blocks that lie side by side are given
  // back more cheaply. Rows of 0 bytes still get a real block, as AllocPlane
  // gives them.
  const size_t bytes = width > 0 ? static_cast<size_t>(width) : 1;
  for (int y = 0; made && y < height; ++y) {
    const bool whole = y >= first && y - first < count;
    for (unsigned char** plane : {r, g, b}) {
      plane[y] = static_cast<unsigned char*>(whole ? std::malloc(bytes) : std::calloc(bytes, 1));
      made = made && plane[y] != nullptr;
    }
  }
  if (!made) {
    KRgb::FreePlane(r, r ? height : 0);
    KRgb::FreePlane(g, g ? height : 0);
    KRgb::FreePlane(b, b ? height : 0);
    return false;
  }
  picture.Width = width;
  picture.Height = height;
  picture.Depth = depth;
  picture.R = r;
  picture.G = g;
  picture.B = b;
  return true;
}

void ClearRowFrom(KRgb& picture, int y, int x) {
  const auto count = static_cast<size_t>(picture.Width - x);
  for (unsigned char** plane : {picture.R, picture.G, picture.B}) {
    std::memset(plane[y] + x, 0, count);
  }
}
