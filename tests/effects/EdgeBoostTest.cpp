#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "PictureTables.h"
#include "image/KEdgeBoostKernel.h"
#include "image/KEffects.h"
#include "image/KRgb.h"
#include "tests/support/PictureChecks.h"

namespace {

using KCpu::KIsa;

// ---- The arithmetic the fast kernel rests on

TEST(EdgeBoostScale, IsTheDoubleNearestToOneOverRootOf32) {
  EXPECT_EQ(KEdgeBoostKernel::Scale, 0.1767766952966369);
  if (std::numeric_limits<long double>::digits > std::numeric_limits<double>::digits) {
    EXPECT_EQ(KEdgeBoostKernel::Scale, static_cast<double>(1.0L / std::sqrt(32.0L)));
  }
  // Plain double arithmetic lands one step lower; that scale must not be used.
  EXPECT_EQ(std::nextafter(KEdgeBoostKernel::Scale, 0.0), 1.0 / std::sqrt(32.0));
}

// The kernel computes trunc(s + sqrt(g2) * S), clamped, as
// min(255, s + isqrt(g2 >> 5)). Proven here for every g2 that two gradients
// within -1020 .. 1020 can give, and every sample value s.
TEST(EdgeBoostScale, FastFormEqualsTheDoubleFormulaForEveryGradient) {
  // Before the clamp, which then acts alike on both. Plain comparisons in the
  // loop (530 million of them); the first mismatch is reported.
  long long mismatches = 0;
  std::string first;
  for (int g2 = 0; g2 <= KEdgeBoostKernel::MaxSquaredGradient; ++g2) {
    const int fast = KEdgeBoostKernel::FastBoost(g2);
    const double magnitude = std::sqrt(static_cast<double>(g2)) * KEdgeBoostKernel::Scale;
    for (int s = 0; s < 256; ++s) {
      if (static_cast<int>(s + magnitude) != s + fast && mismatches++ == 0) {
        first = "g2 = " + std::to_string(g2) + ", s = " + std::to_string(s);
      }
    }
  }
  EXPECT_EQ(mismatches, 0) << "first at " << first;
  EXPECT_EQ(KEdgeBoostKernel::FastBoost(KEdgeBoostKernel::MaxSquaredGradient), 255);
}

// ---- MirrorIndex

struct MirrorCase {
  int Index;
  int Extent;
  int Expected;
};

TEST(MirrorIndex, MapsOutsideIndicesBackIntoRange) {
  const MirrorCase cases[] = {
      {0, 5, 0},
      {4, 5, 4},
      {-1, 5, 0},
      {5, 5, 4},
      {-1, 1, 0},
      {1, 1, 0},
      {-2, 5, 1},
      {7, 5, 2},
      {12, 5, 2},
      {-6, 5, 4},
      {-11, 5, 0},
      {10, 5, 0},
      {9, 5, 0},
      {INT_MAX, 1, 0},
      {INT_MIN, 3, 1},
      {INT_MAX, 3, 1},
      {INT_MAX, INT_MAX, INT_MAX - 1},
      {-1, INT_MAX, 0},
  };
  for (const MirrorCase& c : cases) {
    EXPECT_EQ(MirrorIndex(c.Index, c.Extent), c.Expected) << c.Index << " in " << c.Extent;
  }
}

// ---- Hand-computed planes

struct PlaneCase {
  std::string Name;
  KPlaneTable Before;
  KPlaneTable After;
};

std::vector<PlaneCase> PlaneCases() {
  return {
      {"1 x 1 stays", {{77}}, {{77}}},
      {"uniform stays, borders too", Uniform(5, 4, 200), Uniform(5, 4, 200)},
      {"uniform 255 stays", Uniform(3, 2, 255), Uniform(3, 2, 255)},
      // Column 1: gx = 1020, 1020 * S = 180.3; column 2: 255 + 180 clamps;
      // columns 0 and 3: the mirrored column equals the neighbour, gx = 0.
      {"3 x 4 step",
       {{0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}},
       {{0, 180, 255, 255}, {0, 180, 255, 255}, {0, 180, 255, 255}}},
      // (0, 0): gx = gy = -36, g2 = 32 * 81, adds exactly 9; centre:
      // gx = gy = -12, g2 = 32 * 9, adds exactly 3.
      {"3 x 3 corner", {{12, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {{21, 6, 0}, {6, 3, 0}, {0, 0, 0}}},
      // One row: rows -1 and 1 both stand for row 0, so gy = 0 and
      // gx = 4 * (right - left), with the ends mirrored: 400 * S = 70.7.
      {"single row, mirrored ends", {{0, 100, 0}}, {{70, 100, 70}}},
      {"single column, mirrored ends", {{0}, {100}, {0}}, {{70}, {100}, {70}}},
      // Every pixel of a 2 x 2 sees gx = 160, gy = 320: sqrt(128000) * S = 63.2.
      {"2 x 2", {{0, 40}, {80, 120}}, {{63, 103}, {143, 183}}},
      // gx = 200 everywhere, adds 35; 250 + 35 clamps.
      {"clamp at 255", {{200, 250}}, {{235, 255}}},
  };
}

// Each case runs in each plane in turn, with a checkerboard of 0 and 255 in
// the other two: a plane must be filtered only from itself.
TEST(EdgeBoost, HandComputedPlanesInEachPlane) {
  for (const PlaneCase& c : PlaneCases()) {
    const int width = static_cast<int>(c.Before[0].size());
    const int height = static_cast<int>(c.Before.size());
    KPlaneTable checker = Uniform(width, height, 0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        checker[y][x] = (x + y) % 2 == 0 ? 255 : 0;
      }
    }
    for (int plane = 0; plane < 3; ++plane) {
      KRgb picture = MakePicture(plane == 0 ? c.Before : checker, plane == 1 ? c.Before : checker,
                                 plane == 2 ? c.Before : checker);
      picture.Depth = 8;
      picture.EdgeBoost(nullptr, nullptr);
      EXPECT_EQ(PlaneOf(picture, plane), c.After) << c.Name << ", plane " << plane;
      EXPECT_EQ(picture.Width, width);
      EXPECT_EQ(picture.Height, height);
      EXPECT_EQ(picture.Depth, 8) << "size and depth stay";
    }
  }
}

TEST(EdgeBoost, PictureWithoutPixelsIsUnchanged) {
  KRgb empty;
  empty.EdgeBoost(nullptr, nullptr);
  EXPECT_EQ(ktest::WhyNotEmpty(empty), "");

  KRgb noColumns;
  noColumns.Allocate(0, 3);
  noColumns.EdgeBoost(nullptr, nullptr);
  EXPECT_EQ(noColumns.Width, 0);
  EXPECT_EQ(noColumns.Height, 3);

  KRgb noRows;
  noRows.Allocate(4, 0);
  noRows.EdgeBoost(nullptr, nullptr);
  EXPECT_EQ(noRows.Width, 4);
  EXPECT_EQ(noRows.Height, 0);
}

// ---- One comparison against the effect written out as defined

// Every neighbour through MirrorIndex, double arithmetic, from a full copy.
void ReferenceEdgeBoost(KRgb& picture) {
  const KRgb source(picture);
  const int w = picture.Width;
  const int h = picture.Height;
  unsigned char** planes[] = {picture.R, picture.G, picture.B};
  unsigned char** sources[] = {source.R, source.G, source.B};
  for (int p = 0; p < 3; ++p) {
    const auto s = [&](int r, int c) {
      return static_cast<int>(sources[p][MirrorIndex(r, h)][MirrorIndex(c, w)]);
    };
    for (int i = 0; i < h; ++i) {
      for (int j = 0; j < w; ++j) {
        const int gx = s(i - 1, j + 1) + 2 * s(i, j + 1) + s(i + 1, j + 1) - s(i - 1, j - 1) -
                       2 * s(i, j - 1) - s(i + 1, j - 1);
        const int gy = s(i + 1, j - 1) + 2 * s(i + 1, j) + s(i + 1, j + 1) - s(i - 1, j - 1) -
                       2 * s(i - 1, j) - s(i - 1, j + 1);
        const double t = s(i, j) + std::sqrt(static_cast<double>(gx * gx + gy * gy)) * 0x1.6a09e667f3bcdp-3;
        const int v = static_cast<int>(t);
        planes[p][i][j] = static_cast<unsigned char>(v >= 256 ? 255 : v);
      }
    }
  }
}

// Noise with flat and saturated patches, so that both small and clamped
// results occur.
void FillRandom(KRgb& picture, unsigned seed) {
  std::mt19937 random(seed);
  for (unsigned char** plane : {picture.R, picture.G, picture.B}) {
    for (int y = 0; y < picture.Height; ++y) {
      for (int x = 0; x < picture.Width; ++x) {
        const auto value = static_cast<unsigned>(random());
        plane[y][x] =
            static_cast<unsigned char>((value & 0x300) == 0 ? ((value & 1) ? 255 : 0) : value & 0xFF);
      }
    }
  }
}

TEST(EdgeBoost, MatchesTheDefinitionOnARandomPicture) {
  KRgb picture;
  picture.Allocate(101, 37);
  FillRandom(picture, 2024);
  KRgb expected(picture);
  ReferenceEdgeBoost(expected);
  picture.EdgeBoost(nullptr, nullptr);
  for (int p = 0; p < 3; ++p) {
    ASSERT_EQ(PlaneOf(picture, p), PlaneOf(expected, p)) << "plane " << p;
  }
}

// The first column of a row kernel's output that differs from the effect's
// definition applied to the padded rows, or -1.
int FirstColumnOffTheDefinition(const std::vector<unsigned char> (&rows)[3], const unsigned char* out,
                                int width) {
  for (int j = 0; j < width; ++j) {
    const auto s = [&](int r, int c) { return static_cast<int>(rows[r][static_cast<size_t>(j + c)]); };
    const int gx = s(0, 2) + 2 * s(1, 2) + s(2, 2) - s(0, 0) - 2 * s(1, 0) - s(2, 0);
    const int gy = s(2, 0) + 2 * s(2, 1) + s(2, 2) - s(0, 0) - 2 * s(0, 1) - s(0, 2);
    if (out[j] != std::min(s(1, 1) + KEdgeBoostKernel::DefinedBoost(gx * gx + gy * gy), 255)) {
      return j;
    }
  }
  return -1;
}

// Each instruction-set version of the row kernel, at every width that puts
// the last vector step and the sample-by-sample tail in a different place.
TEST(EdgeBoostRowKernel, EveryVersionMatchesTheDefinitionAtEveryTailLength) {
  std::mt19937 random(7);
  for (KIsa isa : KEdgeBoostKernel::Versions) {
    if (!KCpu::Runs(isa)) {
      continue;
    }
    for (int width = 1; width <= 100; ++width) {
      std::vector<unsigned char> rows[3];
      for (auto& row : rows) {
        row.resize(static_cast<size_t>(width) + 2);
        for (auto& sample : row) {
          const auto value = static_cast<unsigned>(random());
          sample = static_cast<unsigned char>((value & 0x300) == 0 ? ((value & 1) ? 255 : 0) : value & 0xFF);
        }
      }
      // A guard byte behind the row shows a write past its end.
      std::vector<unsigned char> out(static_cast<size_t>(width) + 1, 0xA5);
      KEdgeBoostKernel::BoostRow(isa, rows[0].data(), rows[1].data(), rows[2].data(), out.data(), width);
      ASSERT_EQ(FirstColumnOffTheDefinition(rows, out.data(), width), -1)
          << KCpu::Name(isa) << ", width " << width;
      ASSERT_EQ(out[static_cast<size_t>(width)], 0xA5) << KCpu::Name(isa) << ", width " << width;
    }
  }
}

// Each version of the row kernel over one long row in which every third
// column has a neighbourhood built for a chosen pair of gradients, one pair
// for every value of g2 >> 5 that such neighbourhoods reach: the vector loops
// themselves (the portable one is vectorised by the compiler) meet the roots
// the exhaustive proof above covers. Every column is checked, the ones
// between the built neighbourhoods too.
TEST(EdgeBoostRowKernel, EveryVersionMatchesTheDefinitionForEveryRootInVectorSteps) {
  // Top-left, top and left samples 0 (they only lower both gradients):
  // gx = u + 2f + k and gy = 2h + k - u, where u = c - g. f and h as large as
  // they go leave k as small as it goes.
  std::vector<unsigned char> rows[3];
  std::vector<bool> seen(KEdgeBoostKernel::MaxSquaredGradient / 32 + 1);
  for (int gx = 0; gx <= 1020; ++gx) {
    for (int gy = gx % 2; gy <= 1020; gy += 2) {
      const int f = std::min(255, gx / 2);
      const int h = std::min(255, gy / 2);
      const int p = gx - 2 * f;  // k + u
      const int m = gy - 2 * h;  // k - u
      const int k = (p + m) / 2;
      const int u = (p - m) / 2;
      const int root = (gx * gx + gy * gy) >> 5;
      if (k > 255 || seen[static_cast<size_t>(root)]) {
        continue;
      }
      seen[static_cast<size_t>(root)] = true;
      const auto centre = static_cast<unsigned char>(rows[0].size() % 256);
      const unsigned char block[3][3] = {{0, 0, static_cast<unsigned char>(std::max(u, 0))},
                                         {0, centre, static_cast<unsigned char>(f)},
                                         {static_cast<unsigned char>(std::max(-u, 0)),
                                          static_cast<unsigned char>(h), static_cast<unsigned char>(k)}};
      for (int r = 0; r < 3; ++r) {
        rows[r].insert(rows[r].end(), block[r], block[r] + 3);
      }
    }
  }
  // Every gradient pair of either sign has its g2 here too, by the mirror
  // symmetries of the operator: 38 755 roots in all.
  ASSERT_GT(std::count(seen.begin(), seen.end(), true), 38000);
  const int width = static_cast<int>(rows[0].size()) - 2;
  for (KIsa isa : KEdgeBoostKernel::Versions) {
    if (!KCpu::Runs(isa)) {
      continue;
    }
    std::vector<unsigned char> out(static_cast<size_t>(width));
    KEdgeBoostKernel::BoostRow(isa, rows[0].data(), rows[1].data(), rows[2].data(), out.data(), width);
    EXPECT_EQ(FirstColumnOffTheDefinition(rows, out.data(), width), -1) << KCpu::Name(isa);
  }
}

// ---- The progress protocol, effect side

struct Recorder {
  std::vector<int> Positions;
  std::vector<int> Maxima;
  int StopAt = -1;  // Pos at which to answer StopAnswer
  int StopAnswer = 1;
};

Recorder* recorder = nullptr;

int Record(KCallback* record) {
  recorder->Positions.push_back(record->Pos);
  recorder->Maxima.push_back(record->Max);
  return record->Pos == recorder->StopAt ? recorder->StopAnswer : 0;
}

class EdgeBoostProgress : public ::testing::Test {
 protected:
  void SetUp() override { recorder = &Log; }
  void TearDown() override { recorder = nullptr; }

  static std::vector<int> Sequence(int from, int count) {
    std::vector<int> values;
    for (int i = 0; i < count; ++i) {
      values.push_back(from + i);
    }
    return values;
  }

  Recorder Log;
};

TEST_F(EdgeBoostProgress, FreshRecordSeesEveryRowOfEveryPlaneInOrder) {
  KRgb picture;
  picture.Allocate(5, 4);
  KCallback record;
  picture.EdgeBoost(Record, &record);
  EXPECT_EQ(Log.Positions, Sequence(0, 12));
  EXPECT_EQ(Log.Maxima, std::vector<int>(12, 12));
  EXPECT_EQ(record.Pos, 11);
  EXPECT_EQ(record.Max, 12);
}

TEST_F(EdgeBoostProgress, HeightOneReportsThreeRows) {
  KRgb picture;
  picture.Allocate(3, 1);
  KCallback record;
  picture.EdgeBoost(Record, &record);
  EXPECT_EQ(Log.Positions, Sequence(0, 3));
  EXPECT_EQ(Log.Maxima, std::vector<int>(3, 3));
}

TEST_F(EdgeBoostProgress, RowsOfAPictureWithoutColumnsAreReportedToo) {
  KRgb picture;
  picture.Allocate(0, 2);
  KCallback record;
  picture.EdgeBoost(Record, &record);
  EXPECT_EQ(Log.Positions, Sequence(0, 6));
}

TEST_F(EdgeBoostProgress, RecordAlreadySetCountsOnFromItsPosition) {
  KRgb picture;
  picture.Allocate(2, 2);
  KCallback record;
  record.Max = 100;
  record.Pos = 40;
  picture.EdgeBoost(Record, &record);
  EXPECT_EQ(Log.Positions, Sequence(41, 6));
  EXPECT_EQ(Log.Maxima, std::vector<int>(6, 100));
}

TEST_F(EdgeBoostProgress, HeightZeroNeverCalls) {
  KRgb noRows;
  noRows.Allocate(6, 0);
  KCallback record;
  noRows.EdgeBoost(Record, &record);
  KRgb empty;
  KCallback emptyRecord;
  empty.EdgeBoost(Record, &emptyRecord);
  EXPECT_TRUE(Log.Positions.empty());
  EXPECT_EQ(record.Pos, -1);
  EXPECT_EQ(record.Max, 0);
}

TEST_F(EdgeBoostProgress, NullFunctionStillSetsTheRecordAndRunsToTheEnd) {
  KRgb picture = MakePicture({{12, 0, 0}, {0, 0, 0}, {0, 0, 0}}, Uniform(3, 3, 9), Uniform(3, 3, 9));
  KCallback record;
  picture.EdgeBoost(nullptr, &record);
  EXPECT_EQ(record.Max, 9);
  EXPECT_EQ(record.Pos, -1);
  EXPECT_EQ(PlaneOf(picture.R, 3, 3), (KPlaneTable{{21, 6, 0}, {6, 3, 0}, {0, 0, 0}}));
}

// There is nowhere to count rows without a record, so the function is not
// called and cannot stop the run.
TEST_F(EdgeBoostProgress, FunctionWithoutRecordIsNotCalled) {
  KRgb picture = MakePicture({{12, 0, 0}, {0, 0, 0}, {0, 0, 0}}, Uniform(3, 3, 9), Uniform(3, 3, 9));
  Log.StopAt = 0;
  picture.EdgeBoost(Record, nullptr);
  EXPECT_TRUE(Log.Positions.empty());
  EXPECT_EQ(PlaneOf(picture.R, 3, 3), (KPlaneTable{{21, 6, 0}, {6, 3, 0}, {0, 0, 0}}));
}

// A stop leaves every finished row processed and every other row as it was;
// rows below a stop still serve as the untouched neighbours they were.
struct StopCase {
  std::string Name;
  int StopAt;      // Pos of the call that answers nonzero
  int StopAnswer;  // any nonzero value stops
};

TEST_F(EdgeBoostProgress, StopLeavesFinishedRowsProcessedAndTheRestUntouched) {
  constexpr int Width = 40;
  constexpr int Height = 7;
  KRgb original;
  original.Allocate(Width, Height);
  FillRandom(original, 99);
  KRgb finished(original);
  finished.EdgeBoost(nullptr, nullptr);

  const StopCase cases[] = {
      {"first row of red", 0, 1},
      {"row 3 of red", 3, 1},
      {"last row of red", Height - 1, 1},
      {"row 2 of green", Height + 2, 1},
      {"row 4 of green, answer -1", Height + 4, -1},
      {"row 0 of blue, answer 7", 2 * Height, 7},
      {"last row of all", 3 * Height - 1, 1},
  };
  // In place, and into a new picture, which gets the rows not boosted from
  // its source.
  for (const bool intoNew : {false, true}) {
    for (const StopCase& c : cases) {
      Log = Recorder{};
      Log.StopAt = c.StopAt;
      Log.StopAnswer = c.StopAnswer;
      KRgb picture(original);
      KCallback record;
      if (intoNew) {
        const KRgb source(original);
        KEffects::EdgeBoost(source, picture, Record, &record);
        EXPECT_EQ(PlaneOf(source, 2), PlaneOf(original, 2)) << c.Name << ": the source was written";
      } else {
        picture.EdgeBoost(Record, &record);
      }
      EXPECT_EQ(Log.Positions, Sequence(0, c.StopAt + 1)) << c.Name;
      EXPECT_EQ(record.Pos, c.StopAt) << c.Name;

      unsigned char** got[] = {picture.R, picture.G, picture.B};
      unsigned char** done[] = {finished.R, finished.G, finished.B};
      unsigned char** before[] = {original.R, original.G, original.B};
      for (int p = 0; p < 3; ++p) {
        for (int y = 0; y < Height; ++y) {
          const bool processed = p * Height + y <= c.StopAt;
          unsigned char** expected = processed ? done[p] : before[p];
          for (int x = 0; x < Width; ++x) {
            ASSERT_EQ(got[p][y][x], expected[y][x])
                << c.Name << (intoNew ? ", into a new picture" : ", in place") << ": plane " << p << ", row "
                << y << (processed ? " (processed)" : " (untouched)");
          }
        }
      }
    }
  }
}

// Into a new picture: the result is the run in place on a copy, size and
// depth included, with the same reports; whatever the result held goes.
TEST_F(EdgeBoostProgress, IntoANewPictureIsTheRunInPlaceOnACopy) {
  KRgb random;
  random.Allocate(33, 6);
  FillRandom(random, 7);
  random.Depth = 8;
  KRgb noColumns;
  noColumns.Allocate(0, 2);
  const KRgb* const sources[] = {&random, &noColumns, nullptr};
  for (const KRgb* given : sources) {
    const KRgb source = given != nullptr ? *given : KRgb();
    SCOPED_TRACE(std::to_string(source.Width) + " x " + std::to_string(source.Height));
    Log = Recorder{};
    KRgb inPlace(source);
    KCallback inPlaceRecord;
    inPlace.EdgeBoost(Record, &inPlaceRecord);
    const Recorder inPlaceLog = Log;

    Log = Recorder{};
    KRgb result = MakePicture(Uniform(4, 3, 200), Uniform(4, 3, 100), Uniform(4, 3, 50));
    KCallback record;
    KEffects::EdgeBoost(source, result, Record, &record);

    EXPECT_EQ(Log.Positions, inPlaceLog.Positions);
    EXPECT_EQ(Log.Maxima, inPlaceLog.Maxima);
    EXPECT_EQ(record.Pos, inPlaceRecord.Pos);
    EXPECT_EQ(result.Width, inPlace.Width);
    EXPECT_EQ(result.Height, inPlace.Height);
    EXPECT_EQ(result.Depth, inPlace.Depth);
    EXPECT_EQ(result.R == nullptr, inPlace.R == nullptr);
    for (int plane = 0; plane < 3; ++plane) {
      if (inPlace.R != nullptr) {
        EXPECT_EQ(PlaneOf(result, plane), PlaneOf(inPlace, plane)) << "plane " << plane;
      }
    }
  }
}

}  // namespace
