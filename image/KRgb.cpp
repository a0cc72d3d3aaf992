// The picture itself and all of its storage: planes obtained, filled for the
// readers, copied and given back.
#include "KRgb.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

#include "KRgbStorage.h"

KCallback::KCallback() : Pos(-1), Max(0), Form(nullptr) {}

KRgb::KRgb() : Width(0), Height(0), Depth(0), R(nullptr), G(nullptr), B(nullptr) {}

KRgb::KRgb(const KRgb& source) : KRgb() { CopyFrom(source); }

KRgb& KRgb::operator=(const KRgb& source) {
  if (&source == this) {
    return *this;
  }
  CopyFrom(source);
  return *this;
}

KRgb::~KRgb() { DiscardPicture(*this); }

void KRgb::Swap(KRgb& other) noexcept {
  std::swap(Width, other.Width);
  std::swap(Height, other.Height);
  std::swap(Depth, other.Depth);
  std::swap(R, other.R);
  std::swap(G, other.G);
  std::swap(B, other.B);
}

unsigned char** KRgb::AllocPlane(int width, int height) {
  if (width < 0 || height < 0) {
    return nullptr;
  }
  // A zero count still gets a real block, so that null always means failure.
  auto** rows = static_cast<unsigned char**>(std::calloc(height > 0 ? height : 1, sizeof(unsigned char*)));
  if (rows == nullptr) {
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    rows[y] = static_cast<unsigned char*>(std::calloc(width > 0 ? width : 1, 1));
    if (rows[y] == nullptr) {
      FreePlane(rows, y);
      return nullptr;
    }
  }
  return rows;
}

void KRgb::FreePlane(unsigned char** rows, int count) {
  if (rows == nullptr) {
    return;
  }
  for (int y = 0; y < count; ++y) {
    std::free(rows[y]);
  }
  std::free(rows);
}

void DiscardPicture(KRgb& picture) {
  KRgb::FreePlane(picture.R, picture.Height);
  KRgb::FreePlane(picture.G, picture.Height);
  KRgb::FreePlane(picture.B, picture.Height);
  picture.R = picture.G = picture.B = nullptr;
  picture.Width = picture.Height = picture.Depth = 0;
}

void KRgb::Allocate(int width, int height) {
  if (R != nullptr && width == Width && height == Height) {
    // Same size: clearing the rows we hold gives the same result as new
    // zero-filled rows, without paying for fresh pages.
    for (unsigned char** plane : {R, G, B}) {
      for (int y = 0; y < Height; ++y) {
        std::memset(plane[y], 0, static_cast<size_t>(Width));
      }
    }
    Depth = 24;
    return;
  }
  DiscardPicture(*this);
  Width = width;
  Height = height;
  Depth = 24;
  R = AllocPlane(Width, Height);
  G = R ? AllocPlane(Width, Height) : nullptr;
  B = G ? AllocPlane(Width, Height) : nullptr;
  if (B == nullptr) {
    DiscardPicture(*this);
    throw std::bad_alloc();
  }
}

void KRgb::CopyFrom(const KRgb& source) {
  const bool sameSize =
      R != nullptr && source.R != nullptr && Width == source.Width && Height == source.Height;
  if (!sameSize) {
    DiscardPicture(*this);
    // Every sample is written at once: the rows need no zero-filling.
    if (source.R != nullptr &&
        !AllocPlanesToFill(*this, source.Width, source.Height, source.Depth, 0, source.Height)) {
      throw std::bad_alloc();
    }
  }
  Width = source.Width;
  Height = source.Height;
  Depth = source.Depth;
  if (R == nullptr) {
    return;
  }
  const auto rowBytes = static_cast<size_t>(Width);
  for (int y = 0; y < Height; ++y) {
    std::memcpy(R[y], source.R[y], rowBytes);
    std::memcpy(G[y], source.G[y], rowBytes);
    std::memcpy(B[y], source.B[y], rowBytes);
  }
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
