// The view's scaler against the area average written out pixel by pixel,
// for every version of its row loops, in bands and on threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "image/KRgb.h"
#include "image/KScaledView.h"
#include "image/KScaledViewKernel.h"

#ifndef _WIN32
#include "tests/support/ThreadStarts.h"
#endif

namespace {

// Draws random pictures through the scaler and compares the result, pixel for pixel, with slow
// reference code that uses only integer arithmetic. Shares gives the weights along one axis,
// Reference turns two sets of them into expected pixels, and Draw hands the scaler a target whose
// rows end in a margin, so that stray writes show. The parameterised test repeats a table of small
// cases for each row-loop version the processor runs. The remaining tests cover rounding, parts
// pieced together, requests that must draw nothing, and large parts split into bands, where a
// single band is the yardstick instead of the reference.
KRgb RandomPicture(int width, int height, unsigned seed) {
  KRgb picture;
  picture.Allocate(width, height);
  std::mt19937 random(seed);
  for (unsigned char** plane : {picture.R, picture.G, picture.B}) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        plane[y][x] = static_cast<unsigned char>(random());
      }
    }
  }
  return picture;
}

// The order is shown size, left, top, then the part's own size, so a whole view starts at 0, 0 and
// is as large as the shown picture.
KShownPart Whole(int shownWidth, int shownHeight) {
  return {shownWidth, shownHeight, 0, 0, shownWidth, shownHeight};
}

// Packs as 0xFFRRGGBB, the layout Reference builds too: samples 1, 255 and 12 give 0xFF01FF0C.
uint32_t PixelOf(const KRgb& picture, int x, int y) {
  return 0xFF000000u | uint32_t{picture.R[y][x]} << 16 | uint32_t{picture.G[y][x]} << 8 | picture.B[y][x];
}

// Along one axis, for every shown pixel k, how much of every picture pixel i
// it takes. Shown smaller, the length of [i, i + 1) within
// [k extent / shown, (k + 1) extent / shown), in units of 1 / shown; shown as
// large or larger, 1 for the picture pixel that k's left or top edge lies in.
std::vector<std::vector<int64_t>> Shares(int64_t extent, int64_t shown) {
  std::vector<std::vector<int64_t>> shares(static_cast<size_t>(shown),
                                           std::vector<int64_t>(static_cast<size_t>(extent), 0));
  for (int64_t k = 0; k < shown; ++k) {
    for (int64_t i = 0; i < extent; ++i) {
      int64_t& share = shares[static_cast<size_t>(k)][static_cast<size_t>(i)];
      if (shown < extent) {
        // Multiplying both intervals by shown keeps everything in whole numbers. With extent 3 and
        // shown 2, pixel k = 0 spans [0, 3) and takes 2 of picture pixel 0 and 1 of pixel 1; k = 1
        // spans [3, 6) and takes 1 of pixel 1 and 2 of pixel 2. The shares of one k add up to
        // extent.
        const int64_t low = std::max(i * shown, k * extent);
        const int64_t high = std::min((i + 1) * shown, (k + 1) * extent);
        // Intervals that do not meet give a negative length, which has to count as no share.
        share = std::max<int64_t>(high - low, 0);
      } else {
        // Exactly one i passes for each k. With extent 2 and shown 5, k = 2 gives 4, which lies in
        // [0, 5), so picture pixel 0; k = 3 gives 6, in [5, 10), so pixel 1.
        share = i * shown <= k * extent && k * extent < (i + 1) * shown ? 1 : 0;
      }
    }
  }
  return shares;
}

// The part's pixels, row by row: each sample the shares' weighed mean of
// every picture sample, rounded half up.
std::vector<uint32_t> Reference(const KRgb& picture, const KShownPart& part) {
  const auto across = Shares(picture.Width, part.ShownWidth);
  const auto down = Shares(picture.Height, part.ShownHeight);
  std::vector<uint32_t> pixels;
  // The shares are indexed by position in the whole shown picture, so v and u start at the part's
  // top and left, not at 0.
  for (int v = part.Top; v < part.Top + part.Height; ++v) {
    for (int u = part.Left; u < part.Left + part.Width; ++u) {
      uint32_t pixel = 0xFF000000u;
      int shift = 16;
      for (unsigned char** plane : {picture.R, picture.G, picture.B}) {
        int64_t weighed = 0;
        int64_t weights = 0;
        // Visits the whole picture for each shown pixel, zero weights included. That is plain but
        // slow, which is why only small pictures are compared this way.
        for (int y = 0; y < picture.Height; ++y) {
          for (int x = 0; x < picture.Width; ++x) {
            const int64_t weight = across[u][x] * down[v][y];
            weighed += weight * plane[y][x];
            weights += weight;
          }
        }
        // Adding half a divisor before dividing rounds half up, and doubling both sides avoids a
        // fraction: weighed 1 of weights 2 gives (2 + 2) / 4 = 1. The weights are never 0, since
        // each shown pixel has a share in at least one picture pixel along both axes.
        pixel |= static_cast<uint32_t>((2 * weighed + weights) / (2 * weights)) << shift;
        shift -= 8;
      }
      pixels.push_back(pixel);
    }
  }
  return pixels;
}

// A target of the part's size with a margin of Margin values after each row,
// filled with Untouched, and the part's pixels as drawn into it.
constexpr int Margin = 3;
// Expected pixels carry 0xFF in the top byte, so this value cannot be mistaken for a drawn one.
constexpr uint32_t Untouched = 0x12345678u;

struct KDrawn {
  std::vector<uint32_t> Target;
  // Distance between the starts of two rows, counted in pixels, not bytes.
  std::ptrdiff_t Stride = 0;

  // Drops the margins, so that the result lines up with what Reference returns.
  std::vector<uint32_t> Pixels(const KShownPart& part) const {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < part.Height; ++y) {
      const auto row = Target.begin() + y * Stride;
      pixels.insert(pixels.end(), row, row + part.Width);
    }
    return pixels;
  }
  // Looks behind each row, the last included. A write just before the start of a row also shows
  // here, as it lands in the margin of the row above.
  bool MarginsUntouched(const KShownPart& part) const {
    for (int y = 0; y < part.Height; ++y) {
      for (int x = part.Width; x < Stride; ++x) {
        if (Target[static_cast<size_t>(y * Stride + x)] != Untouched) return false;
      }
    }
    return true;
  }
};

template <typename TDraw>
KDrawn Draw(const KShownPart& part, TDraw draw) {
  KDrawn drawn;
  // A width or height of 0 or less still yields a target of at least one row of margin, so the
  // size never turns negative in the cast.
  drawn.Stride = std::max(part.Width, 0) + Margin;
  drawn.Target.assign(static_cast<size_t>(drawn.Stride * std::max(part.Height, 1)), Untouched);
  draw(drawn.Target.data(), drawn.Stride);
  return drawn;
}

KDrawn DrawWith(const KScaledViewKernel::KChoices& choices, const KRgb& picture, const KShownPart& part) {
  return Draw(part, [&](uint32_t* target, std::ptrdiff_t stride) {
    KScaledViewKernel::DrawPartWith(choices, picture, part, target, stride);
  });
}

// Takes the entry without choices, so version, bands and sums are left to the scaler; DrawWith
// fixes all three.
KDrawn DrawDefault(const KRgb& picture, const KShownPart& part) {
  return Draw(part, [&](uint32_t* target, std::ptrdiff_t stride) {
    KScaledView::DrawPart(picture, part, target, stride);
  });
}

struct KCase {
  const char* Name;
  int Width;
  int Height;
  KShownPart Part;
};

// The odd sizes keep shown pixels from starting on picture pixel edges: at 37 to 11, shown pixel 3
// starts at 10.09, inside picture pixel 10. Each part must lie within its shown size, since
// Reference indexes the shares without a check.
const KCase Cases[] = {
    {"down both ways by non-integer factors", 37, 29, Whole(11, 7)},
    {"down both ways by a little", 37, 29, Whole(36, 28)},
    {"halved", 40, 30, Whole(20, 15)},
    {"down across, up down", 50, 7, Whole(13, 20)},
    {"up across, down down", 7, 50, Whole(20, 13)},
    {"up by whole factors", 5, 4, Whole(15, 12)},
    {"up by non-integer factors", 5, 4, Whole(13, 11)},
    {"1:1", 9, 8, Whole(9, 8)},
    {"part of 1:1", 9, 8, {9, 8, 2, 3, 5, 4}},
    {"part of a scale down", 37, 29, {23, 17, 5, 3, 11, 9}},
    {"part of a scale up", 7, 6, {30, 25, 13, 7, 9, 11}},
    {"part of a mixed scale", 50, 7, {13, 20, 4, 6, 5, 9}},
    {"one pixel 1:1", 1, 1, Whole(1, 1)},
    {"one pixel shown large", 1, 1, Whole(7, 5)},
    {"shown as one pixel", 37, 29, Whole(1, 1)},
    {"shown as one column", 37, 29, Whole(1, 10)},
    {"shown as one row", 37, 29, Whole(37, 1)},
    {"one column shown smaller", 1, 40, Whole(1, 9)},
    {"one row shown larger", 40, 1, Whole(9, 3)},
    {"rows of several vectors and a tail", 301, 9, Whole(299, 4)},
    {"rows of several vectors, down by 4", 300, 8, Whole(75, 2)},
};

class ScaledViewVersions : public testing::TestWithParam<KCpu::KIsa> {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, which matters because an instruction the
    // processor lacks would end the whole test program.
    if (!KCpu::Runs(GetParam())) {
      GTEST_SKIP() << "this processor does not run " << KCpu::Name(GetParam());
    }
  }
};

TEST_P(ScaledViewVersions, EveryPixelIsTheAverageOfWhatItCovers) {
  for (const KCase& c : Cases) {
    // The seed depends on the size alone, so each version gets the same picture for a case and a
    // failure can be repeated.
    const KRgb picture = RandomPicture(c.Width, c.Height, static_cast<unsigned>(c.Width * 131 + c.Height));
    const std::vector<uint32_t> expected = Reference(picture, c.Part);
    // Some cases have fewer rows than three, such as the one shown as a single pixel, so more
    // bands than rows must work too.
    for (const int bands : {1, 3}) {
      for (const bool wideSums : {false, true}) {
        const KScaledViewKernel::KChoices choices{GetParam(), bands, wideSums};
        const KDrawn drawn = DrawWith(choices, picture, c.Part);
        EXPECT_EQ(drawn.Pixels(c.Part), expected)
            << c.Name << ", " << bands << " bands" << (wideSums ? ", 64-bit sums" : "");
        EXPECT_TRUE(drawn.MarginsUntouched(c.Part)) << c.Name << ": written beyond the part";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Each, ScaledViewVersions, testing::ValuesIn(KScaledViewKernel::Versions),
                         [](const testing::TestParamInfo<KCpu::KIsa>& version) {
                           // The name becomes part of the test's name, so it has to be unique
                           // among the versions and made of letters, digits and underscores.
                           return KCpu::Name(version.param);
                         });

TEST(ScaledView, HalvesRoundUp) {
  KRgb picture;
  picture.Allocate(2, 1);
  // One row per plane. The means are 0.5, 254.5 and 11.5, which round up to 1, 255 and 12, or 01,
  // FF and 0C in the expected pixel.
  const unsigned char samples[3][2] = {{0, 1}, {254, 255}, {10, 13}};
  for (int x = 0; x < 2; ++x) {
    picture.R[0][x] = samples[0][x];
    picture.G[0][x] = samples[1][x];
    picture.B[0][x] = samples[2][x];
  }
  const KShownPart part = Whole(1, 1);
  EXPECT_EQ(DrawDefault(picture, part).Pixels(part), std::vector<uint32_t>{0xFF01FF0Cu});
}

TEST(ScaledView, WholeFactorsShowSharpBlocks) {
  const KRgb picture = RandomPicture(6, 5, 7);
  const KShownPart part = Whole(18, 15);
  const std::vector<uint32_t> pixels = DrawDefault(picture, part).Pixels(part);
  for (int y = 0; y < part.Height; ++y) {
    for (int x = 0; x < part.Width; ++x) {
      // At a factor of 3 each picture pixel fills a 3 x 3 block, so x / 3 and y / 3 name its
      // source without any help from Reference.
      ASSERT_EQ(pixels[static_cast<size_t>(y * part.Width + x)], PixelOf(picture, x / 3, y / 3))
          << "at " << x << ", " << y;
    }
  }
}

// The rounding by a multiplication gives the quotient of a division, also
// next to every point where the quotient changes, for divisors of every
// magnitude a picture's two totals may make and beyond.
TEST(ScaledView, RoundingMatchesTheDivision) {
  const uint64_t divisors[] = {2,
                               3,
                               255,
                               256,
                               1073,
                               48000000,
                               (uint64_t{1} << 32) - 1,
                               (uint64_t{1} << 32) + 1,
                               3 * (uint64_t{1} << 40) + 5,
                               (uint64_t{1} << 48) - 1,
                               uint64_t{1} << 48,
                               (uint64_t{1} << 48) + 1,
                               uint64_t{1} << 55};
  for (const uint64_t divisor : divisors) {
    const KScaledViewKernel::KRounding rounding(divisor);
    // Rounded down for an odd divisor, which still rounds correctly because an odd divisor has no
    // exact halves.
    const uint64_t half = divisor / 2;
    for (const uint64_t quotient : {0, 1, 2, 127, 128, 254, 255}) {
      // The result steps up to a quotient at quotient x divisor - half. For divisor 3 and quotient
      // 2 that is 5: (5 + 1) / 3 = 2, while (4 + 1) / 3 = 1.
      for (const uint64_t below : {half + 1, half, half - 1, uint64_t{1}, uint64_t{0}}) {
        for (const uint64_t above : {uint64_t{0}, uint64_t{1}}) {
          // quotient x divisor - below + above: around where the rounded
          // quotient steps up, and at the largest sum, 255 x divisor.
          const uint64_t sum = quotient * divisor + above - std::min(below, quotient * divisor + above);
          // A weighed mean of samples up to 255 cannot have a larger sum, so the rounding is not
          // held to anything beyond it.
          if (sum > 255 * divisor) continue;
          ASSERT_EQ(rounding(sum), (sum + half) / divisor) << sum << " / " << divisor;
        }
      }
    }
  }
}

// Parts drawn one by one, each into its place, give the pixels of the whole
// drawn at once: every part reads its own picture rows and columns.
TEST(ScaledView, PartsDrawnAloneMakeUpTheWhole) {
  const KRgb picture = RandomPicture(1000, 700, 3);
  // In turn smaller, 1:1, larger, and smaller across but larger down.
  for (const KShownPart& whole : {Whole(333, 250), Whole(1000, 700), Whole(2100, 1500), Whole(700, 1300)}) {
    const KDrawn all = DrawDefault(picture, whole);
    // Cuts off a strip one column wide at either side; for a width of 333 the cuts are 0, 1, 111,
    // 332 and 333.
    const int cutsAcross[] = {0, 1, whole.ShownWidth / 3, whole.ShownWidth - 1, whole.ShownWidth};
    const int cutsDown[] = {0, whole.ShownHeight / 2 + 1, whole.ShownHeight - 2, whole.ShownHeight};
    // Starts with the same filler as the drawn target, so the comparison at the end takes in the
    // margins as well.
    std::vector<uint32_t> pieced(all.Target.size(), Untouched);
    for (size_t i = 0; i + 1 < std::size(cutsAcross); ++i) {
      for (size_t j = 0; j + 1 < std::size(cutsDown); ++j) {
        const KShownPart part{whole.ShownWidth,
                              whole.ShownHeight,
                              cutsAcross[i],
                              cutsDown[j],
                              cutsAcross[i + 1] - cutsAcross[i],
                              cutsDown[j + 1] - cutsDown[j]};
        // The target pointer is that of the part's own first pixel, while the stride stays that of
        // the whole.
        KScaledView::DrawPart(picture, part, pieced.data() + part.Top * all.Stride + part.Left, all.Stride);
      }
    }
    EXPECT_EQ(pieced, all.Target) << whole.ShownWidth << " x " << whole.ShownHeight;
  }
}

TEST(ScaledView, LeavesTheTargetAsItIsWithoutAPartToDraw) {
  const KRgb picture = RandomPicture(10, 8, 5);
  // Each entry breaks one condition: a negative start, an end past the shown size (16 + 5 > 20, 12
  // + 5 > 16), or a size of 0 or less. A part that lies only partly outside is not clipped but
  // left out altogether.
  const KShownPart outside[] = {
      {20, 16, -1, 0, 5, 5}, {20, 16, 0, -1, 5, 5}, {20, 16, 16, 0, 5, 5}, {20, 16, 0, 12, 5, 5},
      {20, 16, 0, 0, 0, 5},  {20, 16, 0, 0, 5, 0},  {20, 16, 0, 0, -5, 5}, {0, 16, 0, 0, 5, 5},
      {20, 0, 0, 0, 5, 5},   {-20, 16, 0, 0, 5, 5},
  };
  const std::vector<uint32_t> untouched(5 * 5, Untouched);
  for (const KShownPart& part : outside) {
    std::vector<uint32_t> target = untouched;
    KScaledView::DrawPart(picture, part, target.data(), 5);
    EXPECT_EQ(target, untouched) << "part " << part.Left << ", " << part.Top << ", " << part.Width << " x "
                                 << part.Height << " of " << part.ShownWidth << " x " << part.ShownHeight;
  }
  const KRgb empty;
  std::vector<uint32_t> target = untouched;
  KScaledView::DrawPart(empty, Whole(5, 5), target.data(), 5);
  EXPECT_EQ(target, untouched) << "an empty picture";
  // A null target has nothing to compare; the call passes by returning.
  KScaledView::DrawPart(picture, Whole(5, 5), nullptr, 5);
}

// A large part in bands on threads gives the pixels of one band on this
// thread, also when no thread can be started.
class ScaledViewThreads : public testing::Test {
 protected:
  // Made once, on first use, and shared by the tests, as filling three planes of 3 million samples
  // each time would be slow.
  static const KRgb& Picture() {
    static const KRgb picture = RandomPicture(2000, 1500, 11);
    return picture;
  }
  // One part each for smaller, 1:1, larger by 2.5, and smaller across but larger down. They must
  // stay large enough for BandsFor to choose at least two bands.
  static std::vector<KShownPart> Parts() {
    return {Whole(700, 525),
            {2000, 1500, 300, 200, 1400, 1100},
            {5000, 3750, 1234, 2100, 1500, 1000},
            Whole(900, 2600)};
  }
  static KDrawn OneBand(const KShownPart& part) {
    return DrawWith({KCpu::Widest(KScaledViewKernel::Versions), 1, false}, Picture(), part);
  }
};

TEST_F(ScaledViewThreads, BandsGiveTheSamePixelsAsOne) {
  // May be 0 when the number of cores is unknown: the clamp below then allows one band, and the
  // lower bound becomes 0.
  const auto hardware = static_cast<int>(std::thread::hardware_concurrency());
  for (const KShownPart& part : Parts()) {
    // As many as the work is worth, within the cores and the most.
    const int chosen = KScaledViewKernel::BandsFor(Picture(), part);
    EXPECT_LE(chosen, std::clamp(hardware, 1, KScaledViewKernel::MostBands));
    EXPECT_GE(chosen, std::min(hardware, 2));
    const KDrawn one = OneBand(part);
    EXPECT_EQ(DrawDefault(Picture(), part).Target, one.Target);
    // Set by hand, so the split is tested whatever the number of cores. Seven does not divide
    // heights such as 1100 or 1000, so those bands cannot all be equally high.
    for (const int bands : {2, 7}) {
      EXPECT_EQ(DrawWith({KCpu::Widest(KScaledViewKernel::Versions), bands, false}, Picture(), part).Target,
                one.Target)
          << bands << " bands";
    }
  }
  EXPECT_EQ(KScaledViewKernel::BandsFor(Picture(), {2000, 1500, 100, 100, 64, 48}), 1) << "a small part";
}

#ifndef _WIN32
TEST_F(ScaledViewThreads, BandsRunHereWhenNoThreadStarts) {
  for (const KShownPart& part : Parts()) {
    const KDrawn one = OneBand(part);
    // Switched on only after the yardstick is drawn and off again before the comparison, so that
    // just this one draw, and no later test, goes without threads.
    ktest::FailThreadStarts(true);
    const KDrawn drawn = DrawWith({KCpu::Widest(KScaledViewKernel::Versions), 4, false}, Picture(), part);
    ktest::FailThreadStarts(false);
    EXPECT_EQ(drawn.Target, one.Target);
  }
}
#endif

}  // namespace
