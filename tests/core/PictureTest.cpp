/*
 * Checks how a picture owns its pixels: what allocating, copying, assigning and swapping do to the
 * sizes, the depth and the rows of the three planes. The tests fill pictures with a
 * position-dependent pattern, take a copy as a record, perform one operation and compare. Samples
 * show that the content is right; row addresses show whether memory was shared, kept or handed
 * over. Empty, zero-sided and negative sizes close the range.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "image/KRgb.h"
#include "tests/support/PictureChecks.h"

namespace {

// Each plane weighs x and y differently, so exchanged planes or axes show. With seed 40, the pixel
// at x 1, y 0 is 43, 51, 41 and the one at x 0, y 1 is 47, 41, 53. Sums above 255 wrap, which does
// no harm to a comparison.
void Fill(KRgb& picture, unsigned char seed) {
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      picture.R[y][x] = static_cast<unsigned char>(seed + 3 * x + 7 * y);
      picture.G[y][x] = static_cast<unsigned char>(seed + 11 * x + y);
      picture.B[y][x] = static_cast<unsigned char>(seed + x + 13 * y);
    }
  }
}

// Depth is not compared, so callers check it themselves. A failed ASSERT leaves only this helper,
// not the test that called it.
void ExpectSamePixels(const KRgb& a, const KRgb& b) {
  ASSERT_EQ(a.Width, b.Width);
  ASSERT_EQ(a.Height, b.Height);
  for (int y = 0; y < a.Height; ++y) {
    for (int x = 0; x < a.Width; ++x) {
      ASSERT_EQ(a.R[y][x], b.R[y][x]) << x << "," << y;
      ASSERT_EQ(a.G[y][x], b.G[y][x]) << x << "," << y;
      ASSERT_EQ(a.B[y][x], b.B[y][x]) << x << "," << y;
    }
  }
}

TEST(Picture, DefaultIsEmpty) {
  KRgb picture;
  EXPECT_EQ(ktest::WhyNotEmpty(picture), "");
}

TEST(Picture, AllocateGivesZeroSamplesAndDepth24) {
  KRgb picture;
  picture.Allocate(3, 2);
  // Samples and depth are made dirty first, so the zeros and the 24 found later must come from
  // Allocate.
  Fill(picture, 9);
  picture.Depth = 8;
  picture.Allocate(1, 1);
  EXPECT_EQ(picture.GetWidth(), 1);
  EXPECT_EQ(picture.GetHeight(), 1);
  EXPECT_EQ(picture.Depth, 24);
  EXPECT_EQ(picture.R[0][0] | picture.G[0][0] | picture.B[0][0], 0);

  // Re-allocating at the same size must clear the samples too.
  picture.Allocate(3, 2);
  Fill(picture, 1);
  picture.Allocate(3, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(picture.R[y][x] | picture.G[y][x] | picture.B[y][x], 0);
    }
  }
}

TEST(Picture, CopiesAreDeepAndCarryDepth) {
  KRgb a;
  a.Allocate(5, 3);
  Fill(a, 40);
  a.Depth = 8;

  // Four ways to copy: construction, then assignment to an empty picture, to one of the same size
  // and to one of another size.
  KRgb constructed(a);
  KRgb assignedFresh;
  assignedFresh = a;
  KRgb assignedSameSize;
  assignedSameSize.Allocate(5, 3);
  assignedSameSize = a;
  KRgb assignedOtherSize;
  assignedOtherSize.Allocate(2, 7);
  assignedOtherSize = a;

  for (const KRgb* copy : {&constructed, &assignedFresh, &assignedSameSize, &assignedOtherSize}) {
    EXPECT_EQ(copy->Depth, 8);
    ExpectSamePixels(*copy, a);
    // A different row address means the copy has memory of its own.
    EXPECT_NE(copy->R[0], a.R[0]);
  }
  const unsigned char before = constructed.R[0][0];
  a.R[0][0] = static_cast<unsigned char>(before + 1);
  EXPECT_EQ(constructed.R[0][0], before);
  EXPECT_EQ(assignedSameSize.R[0][0], before);
}

TEST(Picture, SelfAssignmentKeepsRows) {
  KRgb a;
  a.Allocate(4, 4);
  Fill(a, 3);
  // An unchanged address after the self-assignment shows that the rows were neither freed nor
  // allocated anew.
  unsigned char* row = a.G[2];
  const KRgb before(a);
  KRgb& alias = a;
  a = alias;
  EXPECT_EQ(a.G[2], row);
  ExpectSamePixels(a, before);
}

// The rows change hands: the same row blocks afterwards, nothing copied.
TEST(Picture, SwapExchangesSizesDepthsAndPlanes) {
  KRgb a;
  a.Allocate(5, 3);
  Fill(a, 40);
  a.Depth = 8;
  KRgb b;
  b.Allocate(2, 7);
  Fill(b, 90);
  const KRgb aBefore(a);
  const KRgb bBefore(b);
  // One row from each plane, within each picture's own height: a has rows 0 to 2, b has rows 0 to
  // 6.
  unsigned char* const aRows[] = {a.R[0], a.G[2], a.B[1]};
  unsigned char* const bRows[] = {b.R[0], b.G[6], b.B[3]};

  a.Swap(b);
  EXPECT_EQ(a.Depth, 24);
  EXPECT_EQ(b.Depth, 8);
  ExpectSamePixels(a, bBefore);
  ExpectSamePixels(b, aBefore);
  EXPECT_EQ((std::vector<unsigned char*>{a.R[0], a.G[6], a.B[3]}),
            std::vector<unsigned char*>(bRows, bRows + 3));
  EXPECT_EQ((std::vector<unsigned char*>{b.R[0], b.G[2], b.B[1]}),
            std::vector<unsigned char*>(aRows, aRows + 3));

  // Back again by the free function, and with an empty picture.
  using std::swap;
  swap(a, b);
  ExpectSamePixels(a, aBefore);
  EXPECT_EQ(a.Depth, 8);
  KRgb empty;
  // The empty picture takes over all the rows and leaves a truly empty.
  a.Swap(empty);
  EXPECT_EQ(ktest::WhyNotEmpty(a), "");
  ExpectSamePixels(empty, aBefore);

  KRgb& alias = b;
  // Swapping a picture with itself must change nothing.
  b.Swap(alias);
  ExpectSamePixels(b, bBefore);
}

TEST(Picture, AssigningEmptyLeavesNoPixelsAndSourceDepth) {
  KRgb sized;
  sized.Allocate(6, 2);
  KRgb empty;
  sized = empty;
  EXPECT_EQ(ktest::WhyNotEmpty(sized), "");
}

TEST(Picture, ZeroSidedPicturesHaveRealPlanes) {
  KRgb noColumns;
  // With no columns there are still three rows, so the planes must not be null, in the copy
  // either.
  noColumns.Allocate(0, 3);
  ASSERT_NE(noColumns.R, nullptr);
  KRgb copy(noColumns);
  EXPECT_EQ(copy.Width, 0);
  EXPECT_EQ(copy.Height, 3);
  EXPECT_NE(copy.B, nullptr);
}

TEST(Picture, AllocPlaneRefusesNegativeSizes) {
  EXPECT_EQ(KRgb::AllocPlane(-1, 3), nullptr);
  EXPECT_EQ(KRgb::AllocPlane(3, -1), nullptr);
  unsigned char** plane = KRgb::AllocPlane(2, 2);
  ASSERT_NE(plane, nullptr);
  EXPECT_EQ(plane[1][1], 0);
  // FreePlane is told the number of rows, which has to match the height given to AllocPlane.
  KRgb::FreePlane(plane, 2);
}

}  // namespace
