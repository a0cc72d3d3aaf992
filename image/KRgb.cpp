// The picture itself: planes, allocation, deep copy.
#include "KRgb.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

#include "KPlaneRows.h"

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

KRgb::~KRgb() { ReleasePlanes(); }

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

void KRgb::ReleasePlanes() {
  FreePlane(R, Height);
  FreePlane(G, Height);
  FreePlane(B, Height);
  R = G = B = nullptr;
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
  ReleasePlanes();
  Width = width;
  Height = height;
  Depth = 24;
  R = AllocPlane(Width, Height);
  G = R ? AllocPlane(Width, Height) : nullptr;
  B = G ? AllocPlane(Width, Height) : nullptr;
  if (B == nullptr) {
    ReleasePlanes();
    Width = Height = 0;
    throw std::bad_alloc();
  }
}

void KRgb::CopyFrom(const KRgb& source) {
  const bool sameSize =
      R != nullptr && source.R != nullptr && Width == source.Width && Height == source.Height;
  if (!sameSize) {
    ReleasePlanes();
    Width = Height = 0;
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
