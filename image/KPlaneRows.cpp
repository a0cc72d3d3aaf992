// Plane allocation for the readers.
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

namespace {

// Rows of 0 bytes still get a real block, as AllocPlane gives them, so that
// every row pointer of a plane is a block of its own.
unsigned char** AllocRows(int width, int height, int first, int count) {
  const size_t bytes = width > 0 ? static_cast<size_t>(width) : 1;
  auto** rows = static_cast<unsigned char**>(std::calloc(height > 0 ? height : 1, sizeof(unsigned char*)));
  if (rows == nullptr) {
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    const bool whole = y >= first && y - first < count;
    rows[y] = static_cast<unsigned char*>(whole ? std::malloc(bytes) : std::calloc(bytes, 1));
    if (rows[y] == nullptr) {
      KRgb::FreePlane(rows, y);
      return nullptr;
    }
  }
  return rows;
}

}  // namespace

bool AllocPlanesForReading(KRgb& picture, int width, int height, int depth, int first, int count) {
  DiscardPicture(picture);
  if (width < 0 || height < 0) {
    return false;
  }
  unsigned char** r = AllocRows(width, height, first, count);
  unsigned char** g = r ? AllocRows(width, height, first, count) : nullptr;
  unsigned char** b = g ? AllocRows(width, height, first, count) : nullptr;
  if (b == nullptr) {
    KRgb::FreePlane(r, r ? height : 0);
    KRgb::FreePlane(g, g ? height : 0);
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
