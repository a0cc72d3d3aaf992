// The picture itself and all of its storage: planes obtained, filled for the
// readers, copied and given back.
#include "KRgb.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

#include "KFileSystem.h"
#include "KRgbStorage.h"
#include "KSanitizers.h"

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

namespace {

// AddressSanitizer sees a row overrun only at the end of a block of its own:
// the checked builds keep one block per row.
constexpr bool kRowsOwnBlocks = kAddressSanitizer;

// What a plane's row array carries in front of its first row pointer: where
// the rows are. Rows of a block lie Stride bytes apart in one block from
// KFileSystem::ObtainHugePageBlock; without a block (where the system offers
// no huge pages, or the block could not be had) every row is a calloc or
// malloc block of its own.
struct KPlaneHeader {
  unsigned char* Block;
  size_t Bytes;
  size_t Stride;
};

KPlaneHeader* HeaderOf(unsigned char** rows) { return reinterpret_cast<KPlaneHeader*>(rows) - 1; }

// Row arrays of null pointers (count at least 1, so that null always means
// failure), so that FreePlane can release a plane that is only partly made.
unsigned char** NewRowArray(int height) {
  const size_t count = height > 0 ? static_cast<size_t>(height) : 1;
  static_assert(sizeof(KPlaneHeader) % alignof(unsigned char*) == 0, "row pointers follow the header");
  if (count > (SIZE_MAX - sizeof(KPlaneHeader)) / sizeof(unsigned char*)) {
    return nullptr;
  }
  void* memory = std::calloc(1, sizeof(KPlaneHeader) + count * sizeof(unsigned char*));
  return memory == nullptr ? nullptr
                           : reinterpret_cast<unsigned char**>(static_cast<KPlaneHeader*>(memory) + 1);
}

// Row spacing in a block: whole cache lines, and never a multiple of 4 KiB,
// so that the same column of neighbouring rows falls into different cache
// sets (the folds read down diagonals; rows exactly 4 KiB apart made them a
// quarter slower).
}  // namespace

size_t PlaneRowStride(int width) {
  constexpr size_t kLine = 64;
  size_t stride = (static_cast<size_t>(width) + kLine - 1) / kLine * kLine;
  if (stride % 4096 == 0) {
    stride += kLine;
  }
  return stride;
}

namespace {

// Puts the rows of the plane into one block, where the system backs such
// blocks with huge pages. Its fresh pages are zero already. False (nothing
// changed) where there is no such block.
bool PlaceRowsInBlock(unsigned char** rows, int width, int height) {
  if (kRowsOwnBlocks) {
    return false;
  }
  const size_t stride = PlaneRowStride(width);
  const size_t count = height > 0 ? static_cast<size_t>(height) : 1;
  if (stride > SIZE_MAX / count) {
    return false;
  }
  const size_t bytes = stride * count;
  auto* block = static_cast<unsigned char*>(KFileSystem::ObtainHugePageBlock(bytes));
  if (block == nullptr) {
    return false;
  }
  *HeaderOf(rows) = {block, bytes, stride};
  for (int y = 0; y < height; ++y) {
    rows[y] = block + static_cast<size_t>(y) * stride;
  }
  return true;
}

}  // namespace

unsigned char** KRgb::AllocPlane(int width, int height) {
  if (width < 0 || height < 0) {
    return nullptr;
  }
  unsigned char** rows = NewRowArray(height);
  if (rows == nullptr || PlaceRowsInBlock(rows, width, height)) {
    return rows;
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
  KPlaneHeader* header = HeaderOf(rows);
  if (header->Block != nullptr) {
    KFileSystem::ReleaseHugePageBlock(header->Block, header->Bytes);
  } else {
    for (int y = 0; y < count; ++y) {
      std::free(rows[y]);
    }
  }
  std::free(header);
}

void ReleaseRows(unsigned char** rows, int first, int count) {
  if (count <= 0) {
    return;
  }
  const KPlaneHeader* header = HeaderOf(rows);
  if (header->Block != nullptr) {
    // Rows of a block lie in order: give back the whole pages they cover.
    // The parts of a page they share with kept rows stay until the plane is
    // released, less than a page at either end.
    KFileSystem::DiscardPages(rows[first], static_cast<size_t>(count) * header->Stride);
    return;
  }
  for (int y = first; y < first + count; ++y) {
    std::free(rows[y]);
  }
}

bool PlaneRowsInBlock(unsigned char** rows) { return rows != nullptr && HeaderOf(rows)->Block != nullptr; }

void DiscardPicture(KRgb& picture) {
  KRgb::FreePlane(picture.R, picture.Height);
  KRgb::FreePlane(picture.G, picture.Height);
  KRgb::FreePlane(picture.B, picture.Height);
  picture.R = picture.G = picture.B = nullptr;
  picture.Width = picture.Height = picture.Depth = 0;
}

void KRgb::AllocateToCopy(const KRgb& source) {
  if (R != nullptr && source.Width == Width && source.Height == Height) {
    return;
  }
  if (source.R == nullptr) {
    DiscardPicture(*this);
    return;
  }
  if (!AllocPlanesToFill(*this, source.Width, source.Height, source.Depth, 0, source.Height)) {
    throw std::bad_alloc();
  }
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
  unsigned char** r = NewRowArray(height);
  unsigned char** g = NewRowArray(height);
  unsigned char** b = NewRowArray(height);
  bool made = r != nullptr && g != nullptr && b != nullptr;
  // A plane whose rows lie in a block has them zero-filled already; the
  // others get a row block each. The three rows of a picture row are
  // obtained together, top to bottom: they are filled together, and blocks
  // that lie side by side are given back more cheaply. Rows of 0 bytes still
  // get a real block, as AllocPlane gives them.
  unsigned char** separate[3] = {};
  int separateCount = 0;
  for (unsigned char** plane : {r, g, b}) {
    if (made && !PlaceRowsInBlock(plane, width, height)) {
      separate[separateCount++] = plane;
    }
  }
  const size_t bytes = width > 0 ? static_cast<size_t>(width) : 1;
  for (int y = 0; made && separateCount > 0 && y < height; ++y) {
    const bool whole = y >= first && y - first < count;
    for (int i = 0; i < separateCount; ++i) {
      unsigned char** plane = separate[i];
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
