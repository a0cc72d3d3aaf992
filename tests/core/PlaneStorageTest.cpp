// Where the rows of a picture's planes live: each row a block of its own, or,
// where the system backs such memory with huge pages, all rows of a plane in
// one block. Either way the picture's rules hold.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "image/KEffects.h"
#include "image/KFileSystem.h"
#include "image/KRgb.h"
#include "image/KRgbStorage.h"

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>
#endif

namespace {

TEST(PlaneStorage, RowStrideIsWholeCacheLinesAndNeverAMultipleOf4KiB) {
  struct KCase {
    int Width;
    size_t Stride;
  };
  for (const KCase& c : {KCase{0, 64}, KCase{1, 64}, KCase{64, 64}, KCase{65, 128}, KCase{4000, 4032},
                         KCase{4033, 4160}, KCase{4096, 4160}, KCase{8192, 8256}, KCase{12289, 12352}}) {
    EXPECT_EQ(PlaneRowStride(c.Width), c.Stride) << c.Width;
  }
}

// Every row zero-filled, rows that do not overlap, and where they lie in a
// block, exactly the stride apart; for pictures from Allocate and from a
// copy (whose rows are not cleared first). The same with the blocks turned
// off, which gives every row a block of its own, as on a system without huge
// pages.
TEST(PlaneStorage, RowsAreZeroFilledSeparateAndEvenlySpaced) {
  struct KBlocksAllowed {
    ~KBlocksAllowed() { KFileSystem::AllowHugePageBlocks(true); }
  } restore;
  for (bool blocks : {true, false}) {
    KFileSystem::AllowHugePageBlocks(blocks);
    for (int width : {0, 1, 63, 4095, 4096, 5000}) {
      KRgb picture;
      picture.Allocate(width, 5);
      if (!blocks) {
        EXPECT_FALSE(PlaneRowsInBlock(picture.R)) << width;
      }
      for (unsigned char** plane : {picture.R, picture.G, picture.B}) {
        for (int y = 0; y < picture.Height; ++y) {
          for (int x = 0; x < width; ++x) {
            ASSERT_EQ(plane[y][x], 0) << width << ": " << x << "," << y;
          }
          if (PlaneRowsInBlock(plane) && y > 0) {
            EXPECT_EQ(static_cast<size_t>(plane[y] - plane[y - 1]), PlaneRowStride(width)) << width;
          }
        }
      }
      int seed = 1;
      for (unsigned char** plane : {picture.R, picture.G, picture.B}) {
        for (int y = 0; y < picture.Height; ++y) {
          std::memset(plane[y], seed++, static_cast<size_t>(width));
        }
      }
      const KRgb copy(picture);
      EXPECT_EQ(PlaneRowsInBlock(copy.R), PlaneRowsInBlock(picture.R)) << width;
      seed = 1;
      for (unsigned char** plane : {copy.R, copy.G, copy.B}) {
        for (int y = 0; y < copy.Height; ++y, ++seed) {
          for (int x = 0; x < width; ++x) {
            ASSERT_EQ(plane[y][x], seed) << width << ": " << x << "," << y;
          }
        }
      }
    }
  }
}

#ifdef __linux__
bool Resident(const unsigned char* address) {
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  unsigned char state = 0;
  void* start = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) & ~(page - 1));
  return mincore(start, page, &state) == 0 && (state & 1) != 0;
}

// Trimming gives the whole pages of the blank rows back at once, and the
// picture's release gives back the rest of the block.
TEST(PlaneStorage, TrimmedRowsAndTheReleasedPictureGiveTheirPagesBack) {
  const int width = 5000;
  const int blank = 8;
  unsigned char* top = nullptr;
  {
    KRgb picture;
    picture.Allocate(width, 2 * blank + 2);
    if (!PlaneRowsInBlock(picture.R)) {
      GTEST_SKIP() << "every row is a block of its own here (no huge pages, or a checked build)";
    }
    top = picture.R[0];
    for (unsigned char** plane : {picture.R, picture.G, picture.B}) {
      for (int y = 0; y < picture.Height; ++y) {
        std::memset(plane[y], 0, static_cast<size_t>(width));  // every page resident
      }
    }
    picture.G[blank][7] = 1;
    picture.B[blank + 1][width - 1] = 2;
    ASSERT_TRUE(Resident(picture.R[1]));
    const unsigned char* lastBlank = picture.R[picture.Height - 2];
    KEffects::TrimBlankRows(picture);
    ASSERT_EQ(picture.Height, 2);
    EXPECT_EQ(picture.G[0][7], 1);
    EXPECT_EQ(picture.B[1][width - 1], 2);
    EXPECT_FALSE(Resident(top + PlaneRowStride(width)));
    EXPECT_FALSE(Resident(lastBlank));
    EXPECT_TRUE(Resident(picture.G[0] + 7));
  }
  unsigned char state = 0;
  errno = 0;
  EXPECT_EQ(mincore(top, static_cast<size_t>(sysconf(_SC_PAGESIZE)), &state), -1);
  EXPECT_EQ(errno, ENOMEM) << "the block is still mapped";
}
#endif

}  // namespace
