/*
 * Checks the picture effects (halving the width, folding columns into a zigzag, trimming blank
 * rows) against samples worked out by hand or by a plain rule. Each test builds a picture from
 * tables or formulas, runs an effect and reads the planes back as tables, so that sizes and
 * samples compare in one step. The fold is checked twice over: KEffects::Fold against shift lists
 * written by hand, and the kernel versions the machine can run against FoldByTheRule. Trimming is
 * tested alone and also on fold results, because the fold itself leaves blank rows in place. The
 * tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "PictureTables.h"
#include "image/KEffects.h"
#include "image/KFoldKernel.h"
#include "image/KRgb.h"

namespace {

using KEffects::KFoldDirection;

// ---- Halving

struct HalveCase {
  std::string Name;
  int Width;  // needed when the table has no columns
  KPlaneTable Before;
  int NewWidth;
  KPlaneTable After;
};

// Puts each table into one plane at a time and leaves the other two at zero, so a result that
// mixes up planes shows as nonzero samples in the wrong one. Two samples become their sum halved
// and rounded down: 10 and 13 give 23 / 2 = 11.
TEST(HalveWidth, PairMeansRoundedDownInEachPlane) {
  const HalveCase cases[] = {
      {"10, 13", 2, {{10, 13}}, 1, {{11}}},
      {"255, 254", 2, {{255, 254}}, 1, {{254}}},
      {"odd width drops the last column", 5, {{0, 1, 2, 3, 4}}, 2, {{0, 2}}},
      {"no overflow at 255", 4, {{255, 255, 0, 1}}, 2, {{255, 0}}},
      {"rows on their own", 4, {{1, 2, 3, 4}, {200, 100, 7, 9}, {0, 0, 0, 0}}, 2, {{1, 3}, {150, 8}, {0, 0}}},
      {"width 1 becomes 0, height kept", 1, {{9}, {8}}, 0, {{}, {}}},
      {"width 0 stays 0", 0, {{}, {}, {}}, 0, {{}, {}, {}}},
  };
  for (const HalveCase& c : cases) {
    const int height = static_cast<int>(c.Before.size());
    for (int plane = 0; plane < 3; ++plane) {
      KRgb source;
      source.Allocate(c.Width, height);
      unsigned char** planes[] = {source.R, source.G, source.B};
      SetPlane(planes[plane], c.Before);
      // An unusual depth in the source, so that the 24 expected below cannot simply have been
      // copied from it.
      source.Depth = 8;
      KRgb result;
      KEffects::HalveWidth(source, result);
      ASSERT_EQ(result.Width, c.NewWidth) << c.Name;
      ASSERT_EQ(result.Height, height) << c.Name;
      EXPECT_EQ(result.Depth, 24) << c.Name;
      for (int p = 0; p < 3; ++p) {
        // When the new width is 0 both tables hold only empty rows, and the comparison comes down
        // to the number of rows.
        EXPECT_EQ(PlaneOf(result, p), p == plane ? c.After : Uniform(c.NewWidth, height, 0))
            << c.Name << ", case in plane " << plane << ", plane " << p;
      }
      EXPECT_EQ(PlaneOf(source, plane), c.Before) << c.Name << ": the source is kept";
    }
  }
}

TEST(HalveWidth, TwiceFromEightGivesTwo) {
  KRgb picture = MakePicture({{0, 1, 16, 25, 32, 41, 48, 59}}, Uniform(8, 1, 100), Uniform(8, 1, 3));
  KRgb once;
  KEffects::HalveWidth(picture, once);
  KRgb twice;
  KEffects::HalveWidth(once, twice);
  // 0 20 36 53, then 10 44: each step rounds down on its own (the mean of
  // the last four would be 45).
  EXPECT_EQ(PlaneOf(twice, 0), (KPlaneTable{{10, 44}}));
  // Equal samples lose nothing to rounding, so the uniform planes keep their value through both
  // steps.
  EXPECT_EQ(PlaneOf(twice, 1), (KPlaneTable{{100, 100}}));
  EXPECT_EQ(PlaneOf(twice, 2), (KPlaneTable{{3, 3}}));
}

// With one object as source and result, the effect must not overwrite or release samples it still
// has to read. The three planes differ, so each is checked on its own values.
TEST(HalveWidth, SourceMayBeTheResult) {
  KRgb picture = MakePicture({{10, 13, 255, 254}}, {{1, 2, 3, 4}}, {{0, 1, 2, 3}});
  KEffects::HalveWidth(picture, picture);
  EXPECT_EQ(PlaneOf(picture, 0), (KPlaneTable{{11, 254}}));
  EXPECT_EQ(PlaneOf(picture, 1), (KPlaneTable{{1, 3}}));
  EXPECT_EQ(PlaneOf(picture, 2), (KPlaneTable{{0, 2}}));
}

// ---- Folds

// A source whose every sample is nonzero and tells its column and row apart,
// with different values in each plane, so that a moved column shows where it
// went and whether its colours went together.
KRgb Numbered(int width, int height) {
  KRgb picture;
  picture.Allocate(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The values stay nonzero and within a byte for the sizes used here: at 30 x 3 red runs from
      // 1 to 110, green from 141 to 250 and blue from 100 to 131. Past 40 columns red and green
      // would repeat from one row to the next, so wider pictures need other formulas.
      picture.R[y][x] = static_cast<unsigned char>(1 + x + 40 * y);
      picture.G[y][x] = static_cast<unsigned char>(250 - x - 40 * y);
      picture.B[y][x] = static_cast<unsigned char>(100 + (x ^ y));
    }
  }
  return picture;
}

// Shifts needs exactly Width entries, because the test indexes it by column. With P = Width / 10
// the entries lie in 0 .. P - 1, or are all 0 when P is 0.
struct FoldCase {
  std::string Name;
  int Width;
  KFoldDirection Direction;
  std::vector<int> Shifts;  // hand-written, column by column
};

TEST(Fold, ColumnsMoveDownByTheZigzagShifts) {
  const KFoldDirection forward = KFoldDirection::Forward;
  const KFoldDirection reverse = KFoldDirection::Reverse;
  const FoldCase cases[] = {
      {"W 20 forward", 20, forward, {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0}},
      {"W 20 reverse", 20, reverse, {1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1}},
      {"W 30 forward", 30, forward, {0, 1, 2, 2, 1, 0, 0, 1, 2, 2, 1, 0, 0, 1, 2,
                                     2, 1, 0, 0, 1, 2, 2, 1, 0, 0, 1, 2, 2, 1, 0}},
      {"W 30 reverse", 30, reverse, {2, 1, 0, 0, 1, 2, 2, 1, 0, 0, 1, 2, 2, 1, 0,
                                     0, 1, 2, 2, 1, 0, 0, 1, 2, 2, 1, 0, 0, 1, 2}},
      {"W 13 (P 1) forward", 13, forward, std::vector<int>(13, 0)},
      {"W 19 (P 1) reverse", 19, reverse, std::vector<int>(19, 0)},
      {"W 7 (P 0) forward", 7, forward, std::vector<int>(7, 0)},
      {"W 9 (P 0) reverse", 9, reverse, std::vector<int>(9, 0)},
      {"W 1 (P 0) reverse", 1, reverse, {0}},
  };
  for (const FoldCase& c : cases) {
    for (int height : {1, 3}) {
      const KRgb source = Numbered(c.Width, height);
      // The result grows by this many rows although the largest shift is one less. Width 20 and
      // height 1 give 3 rows: shifts 0 and 1 fill rows 0 and 1, and row 2 stays black.
      const int depth = c.Width / 10;
      KRgb result;
      KEffects::Fold(source, result, c.Direction);
      ASSERT_EQ(result.Width, c.Width) << c.Name;
      ASSERT_EQ(result.Height, height + depth) << c.Name << ": the fold does not trim";
      EXPECT_EQ(result.Depth, 24);
      for (int p = 0; p < 3; ++p) {
        // Starts out black, so a place that no column moved into must be zero in the result as
        // well.
        KPlaneTable expected = Uniform(c.Width, height + depth, 0);
        const KPlaneTable before = PlaneOf(source, p);
        for (int x = 0; x < c.Width; ++x) {
          for (int y = 0; y < height; ++y) {
            expected[y + c.Shifts[x]][x] = before[y][x];
          }
        }
        EXPECT_EQ(PlaneOf(result, p), expected) << c.Name << ", height " << height << ", plane " << p;
      }

      // With no black in the source only the never-written last row is blank.
      KEffects::TrimBlankRows(result);
      // Width 30 and height 3 fold to 6 rows and trim to 5. With depth 0 or 1 the shifts are all
      // 0; depth 0 adds no row, and depth 1 adds one that is trimmed again.
      EXPECT_EQ(result.Height, height + (depth > 0 ? depth - 1 : 0)) << c.Name << ", height " << height;
    }
  }
}

// The fold gives 1 + 20 / 10 = 3 rows, and the trimming in FoldTrimmed takes off the blank third.
// Column 1, with red 2, has shift 1 and so lands in the second row.
TEST(Fold, TwentyWideRowBecomesTwoRowsAfterTrimming) {
  const KRgb source = MakePicture({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
                                  Uniform(20, 1, 200), Uniform(20, 1, 50));
  KRgb result;
  KEffects::FoldTrimmed(source, result, KFoldDirection::Forward);
  EXPECT_EQ(PlaneOf(result, 0),
            (KPlaneTable{{1, 0, 0, 4, 5, 0, 0, 8, 9, 0, 0, 12, 13, 0, 0, 16, 17, 0, 0, 20},
                         {0, 2, 3, 0, 0, 6, 7, 0, 0, 10, 11, 0, 0, 14, 15, 0, 0, 18, 19, 0}}));
  EXPECT_EQ(PlaneOf(result, 1),
            (KPlaneTable{{200, 0, 0, 200, 200, 0, 0, 200, 200, 0, 0, 200, 200, 0, 0, 200, 200, 0, 0, 200},
                         {0, 200, 200, 0, 0, 200, 200, 0, 0, 200, 200, 0, 0, 200, 200, 0, 0, 200, 200, 0}}));
}

// FoldedHeight is Height + Width / 10, even for a picture without rows; TrimmedHeight is what
// remains once the blank rows are gone.
struct FoldSizeCase {
  std::string Name;
  int Width;
  int Height;
  int FoldedHeight;
  int TrimmedHeight;
};

// The added rows depend on the width alone: 15 x 0 still folds to one black row. Trimming then
// brings each case to height 0, since no row holds a nonzero sample.
TEST(Fold, PicturesWithoutPixelsOrColour) {
  const FoldSizeCase cases[] = {
      {"all black", 12, 4, 5, 0}, {"all black, P 0", 6, 3, 3, 0}, {"width 0", 0, 5, 5, 0},
      {"height 0", 15, 0, 1, 0},  {"0 x 0", 0, 0, 0, 0},
  };
  for (const FoldSizeCase& c : cases) {
    for (KFoldDirection direction : {KFoldDirection::Forward, KFoldDirection::Reverse}) {
      KRgb source;
      source.Allocate(c.Width, c.Height);
      KRgb result;
      KEffects::Fold(source, result, direction);
      ASSERT_EQ(result.Width, c.Width) << c.Name;
      ASSERT_EQ(result.Height, c.FoldedHeight) << c.Name;
      for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(PlaneOf(result, p), Uniform(c.Width, c.FoldedHeight, 0)) << c.Name;
      }
      KEffects::TrimBlankRows(result);
      EXPECT_EQ(result.Width, c.Width) << c.Name << ": trimming keeps the width";
      EXPECT_EQ(result.Height, c.TrimmedHeight) << c.Name;
    }
  }
}

// Width 7 gives P = 0, so the fold moves nothing and keeps the black rows. Trimming then removes
// rows 0 and 4 only; row 2 is black too but lies between rows with colour.
TEST(Fold, NarrowPictureOnlyLosesItsBlackEdgeRows) {
  const KPlaneTable red = {{0, 0, 0, 0, 0, 0, 0},
                           {0, 0, 0, 0, 0, 0, 5},
                           {0, 0, 0, 0, 0, 0, 0},
                           {9, 8, 7, 6, 5, 4, 3},
                           {0, 0, 0, 0, 0, 0, 0}};
  const KRgb source = MakePicture(red, Uniform(7, 5, 0), Uniform(7, 5, 0));
  KRgb result;
  KEffects::Fold(source, result, KFoldDirection::Reverse);
  EXPECT_EQ(PlaneOf(result, 0), red);
  KEffects::TrimBlankRows(result);
  EXPECT_EQ(PlaneOf(result, 0), (KPlaneTable{red[1], red[2], red[3]}));
}

TEST(Fold, SourceMayBeTheResult) {
  KRgb picture = Numbered(20, 2);
  // A separate copy gives the expected result from distinct objects before the picture is folded
  // onto itself. In place is the harder case, because the result has two more rows than the
  // source.
  const KRgb source(picture);
  KRgb expected;
  KEffects::Fold(source, expected, KFoldDirection::Reverse);
  KEffects::Fold(picture, picture, KFoldDirection::Reverse);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(PlaneOf(picture, p), PlaneOf(expected, p));
  }
}

// The rule written out directly: P = W / 10, and column x moves down by its
// place in a period of 2P columns that runs 0 .. P - 1, P - 1 .. 0 (Reverse:
// P - 1 minus that); under 10 columns nothing moves.
KPlaneTable FoldByTheRule(const KPlaneTable& plane, int width, KFoldDirection direction) {
  const int depth = width / 10;
  const int height = static_cast<int>(plane.size());
  KPlaneTable folded = Uniform(width, height + depth, 0);
  for (int x = 0; x < width; ++x) {
    int shift = 0;
    // Under 10 columns the period would be 0 and the remainder a division by zero.
    if (depth > 0) {
      const int place = x % (2 * depth);
      // At width 30, P is 3 and the period 6: column 3 has place 3 and shift 6 - 1 - 3 = 2, which
      // Reverse turns into 3 - 1 - 2 = 0.
      shift = place < depth ? place : 2 * depth - 1 - place;
      if (direction == KFoldDirection::Reverse) {
        shift = depth - 1 - shift;
      }
    }
    for (int y = 0; y < height; ++y) {
      folded[y + shift][x] = plane[y][x];
    }
  }
  return folded;
}

TEST(Fold, EveryVersionFollowsTheRuleAtBlockAndStripEdges) {
  // The columns are moved in blocks of 16 x 16 samples and strips of 64
  // columns: widths on either side of those sizes (a last block that
  // overlaps its neighbour), narrow pictures that are copied, shifts deeper
  // than a block; heights under, at and past a block.
  const int widths[] = {1,  9,  10, 19, 20, 21, 31,  32,  33,  47,  48,
                        63, 64, 65, 79, 80, 81, 127, 128, 129, 170, 333};
  const int heights[] = {1, 2, 3, 15, 16, 17, 40};
  // A fixed seed gives the same pictures on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (KCpu::KIsa isa : KFoldKernel::Versions) {
    // A version this machine cannot run is passed over, not failed, so one run may cover only some
    // of them.
    if (!KCpu::Runs(isa)) {
      continue;
    }
    // Width 333 gives P = 33, so its shifts reach 32, two whole blocks down; widths 1 and 9 give P
    // = 0.
    for (int width : widths) {
      for (int height : heights) {
        KRgb source;
        source.Allocate(width, height);
        for (unsigned char** plane : {source.R, source.G, source.B}) {
          for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
              plane[y][x] = static_cast<unsigned char>(random());
            }
          }
        }
        for (KFoldDirection direction : {KFoldDirection::Forward, KFoldDirection::Reverse}) {
          // A result that holds a picture of the folded size already, all
          // white: every sample must be written or cleared.
          KRgb result;
          result.Allocate(width, height + width / 10);
          for (unsigned char** plane : {result.R, result.G, result.B}) {
            for (int y = 0; y < result.Height; ++y) {
              std::fill(plane[y], plane[y] + width, 255);
            }
          }
          // Calls the kernel directly, because here the test has to choose the version.
          KFoldKernel::Fold(isa, source, result, direction);
          ASSERT_EQ(result.Width, width);
          ASSERT_EQ(result.Height, height + width / 10);
          for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(PlaneOf(result, p), FoldByTheRule(PlaneOf(source, p), width, direction))
                << KCpu::Name(isa) << ", " << width << " x " << height
                << (direction == KFoldDirection::Forward ? " forward" : " reverse") << ", plane " << p;
          }
        }
      }
    }
  }
}

// ---- Trimming

TEST(TrimBlankRows, ASingleNonzeroByteInAnyPlaneKeepsTheRow) {
  struct Case {
    std::string Name;
    int Width;
    int Plane;
    int Column;
  };
  // Widths past one scan block, the byte at the first and at the last column.
  const Case cases[] = {
      {"blue 1 at column 0", 3, 2, 0},        {"blue 1 at the last column", 3, 2, 2},
      {"green 1 in a wide row", 130, 1, 129}, {"red 1 in a block", 130, 0, 70},
      {"blue 1 at block end", 64, 2, 63},
  };
  for (const Case& c : cases) {
    // Rows: blank, the one byte, blank, colour, blank, blank.
    KRgb picture;
    picture.Allocate(c.Width, 6);
    unsigned char** planes[] = {picture.R, picture.G, picture.B};
    // The smallest nonzero value: a row counts as blank only if its samples are exactly zero in
    // all three planes.
    planes[c.Plane][1][c.Column] = 1;
    picture.R[3][0] = 40;
    picture.G[3][c.Width - 1] = 50;
    picture.Depth = 8;
    KEffects::TrimBlankRows(picture);
    // Rows 0, 4 and 5 go; rows 1 to 3 stay and become rows 0 to 2.
    ASSERT_EQ(picture.Height, 3) << c.Name;
    EXPECT_EQ(picture.Width, c.Width) << c.Name;
    EXPECT_EQ(picture.Depth, 24) << c.Name;
    // The plane pointers are read again after trimming, so the checks do not rely on those taken
    // before it.
    unsigned char** trimmed[] = {picture.R, picture.G, picture.B};
    EXPECT_EQ(trimmed[c.Plane][0][c.Column], 1) << c.Name;
    EXPECT_EQ(picture.R[2][0], 40) << c.Name;
    EXPECT_EQ(picture.G[2][c.Width - 1], 50) << c.Name;
    int others = 0;
    for (int p = 0; p < 3; ++p) {
      for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < c.Width; ++x) {
          others += trimmed[p][y][x] != 0;
        }
      }
    }
    // The three nonzero samples are the single byte, the red 40 and the green 50. Any other count
    // means that a sample was lost or that stray data came in.
    EXPECT_EQ(others, 3) << c.Name << ": the inner blank row stays blank";

    // The trimmed picture is a whole picture: it copies and re-allocates.
    const KRgb copy(picture);
    EXPECT_EQ(PlaneOf(copy, 0), PlaneOf(picture, 0));
    // Allocating again must give a black picture of the new size, with nothing left of the trimmed
    // one.
    picture.Allocate(2, 2);
    EXPECT_EQ(PlaneOf(picture, 0), Uniform(2, 2, 0));
  }
}

// Both edge rows hold colour, so the height stays 3 and the blank row between them is kept.
TEST(TrimBlankRows, NothingToTrimLeavesThePicture) {
  KRgb picture = MakePicture({{1, 0}, {0, 0}, {0, 2}}, Uniform(2, 3, 0), Uniform(2, 3, 0));
  KEffects::TrimBlankRows(picture);
  EXPECT_EQ(PlaneOf(picture, 0), (KPlaneTable{{1, 0}, {0, 0}, {0, 2}}));
}

// No row with colour exists to stop the search from either end, so it has to end by itself with
// zero rows left.
TEST(TrimBlankRows, AllBlankKeepsTheWidthAndNoRows) {
  KRgb picture;
  picture.Allocate(3, 4);
  KEffects::TrimBlankRows(picture);
  EXPECT_EQ(picture.Width, 3);
  EXPECT_EQ(picture.Height, 0);
  // A picture that was never allocated must pass through trimming too.
  KRgb empty;
  KEffects::TrimBlankRows(empty);
  EXPECT_EQ(empty.Height, 0);
}

}  // namespace
