// The picture's way onto a bitmap, and the icon read from its XPM text.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "GuiTestSupport.h"
#include "app/ProgramIcon.h"
#include "platform/vcl/Vcl.h"

namespace GuiTest {
namespace {

// Pictures with known channel values are turned into bitmaps, and the bitmap's rows are compared
// byte by byte. ScanLineBytes copies the first bytes of a row into a vector, so an expected row
// can be written out and an earlier state outlives later changes to the bitmap. The caller passes
// three bytes per pixel, which leaves the padding at the row's end out of the comparison. Sizes
// are asserted before most reads, as a row outside the bitmap has no bytes to copy.
std::vector<unsigned char> ScanLineBytes(TBitmap& bitmap, int row, int count) {
  const unsigned char* line = bitmap.ScanLine(row);
  return std::vector<unsigned char>(line, line + count);
}

// Six different values make an exchanged channel or pixel show: pixel 0 is red 10, green 20, blue
// 30 and must be stored as 30, 20, 10.
TEST(ToBitmapTest, WritesBlueGreenRedPerPixel) {
  KRgb picture;
  picture.Allocate(2, 1);
  picture.R[0][0] = 10;
  picture.R[0][1] = 40;
  picture.G[0][0] = 20;
  picture.G[0][1] = 50;
  picture.B[0][0] = 30;
  picture.B[0][1] = 60;
  TBitmap bitmap;

  picture.ToBitmap(&bitmap);

  EXPECT_EQ(bitmap.Width(), 2);
  EXPECT_EQ(bitmap.Height(), 1);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  EXPECT_EQ(bitmap.HandleType(), bmDDB);
  EXPECT_EQ(ScanLineBytes(bitmap, 0, 6), (std::vector<unsigned char>{30, 20, 10, 60, 50, 40}));
}

// A value tells its channel and place: at y = 1, x = 2 red is 112, green 62 and blue 12, so row 1
// must end in 12, 62, 112. Rows turned upside down or read with a wrong row length would give
// other numbers.
TEST(ToBitmapTest, OddSizedPictureKeepsItsRowsInOrder) {
  KRgb picture;
  picture.Allocate(3, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      picture.R[y][x] = static_cast<unsigned char>(100 + 10 * y + x);
      picture.G[y][x] = static_cast<unsigned char>(50 + 10 * y + x);
      picture.B[y][x] = static_cast<unsigned char>(10 * y + x);
    }
  }
  TBitmap bitmap;

  picture.ToBitmap(&bitmap);

  ASSERT_EQ(bitmap.Width(), 3);
  ASSERT_EQ(bitmap.Height(), 3);
  EXPECT_EQ(bitmap.ScanLineBytes(), 12);  // 9 bytes padded to a multiple of 4
  EXPECT_EQ(ScanLineBytes(bitmap, 0, 9), (std::vector<unsigned char>{0, 50, 100, 1, 51, 101, 2, 52, 102}));
  EXPECT_EQ(ScanLineBytes(bitmap, 1, 9), (std::vector<unsigned char>{10, 60, 110, 11, 61, 111, 12, 62, 112}));
  EXPECT_EQ(ScanLineBytes(bitmap, 2, 9), (std::vector<unsigned char>{20, 70, 120, 21, 71, 121, 22, 72, 122}));
}

TEST(ToBitmapTest, PicturesWithoutPixelsLeaveABitmapWithoutPixels) {
  TBitmap bitmap;
  // The bitmap first gets a real size, 5 x 4, so that a size left over from before would show
  // below.
  NoisePicture(5, 4, 61).ToBitmap(&bitmap);

  // A picture without an Allocate call counts as 0 x 0.
  KRgb empty;
  empty.ToBitmap(&bitmap);
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 0);

  // Without columns the height is still passed on: 0 x 3, not 0 x 0.
  KRgb noWidth;
  noWidth.Allocate(0, 3);
  noWidth.ToBitmap(&bitmap);
  EXPECT_EQ(bitmap.Width(), 0);
  EXPECT_EQ(bitmap.Height(), 3);
}

// The icon's XPM text, read by the component layer through Qt: lines that are
// no XPM picture leave the bitmap as it was. (Qt reads leniently: a short row,
// an undefined character or a bad colour still gives a picture.)
struct KXpmCase {
  // Becomes the last part of the test's name, so it holds letters only and differs from case to
  // case.
  const char* Name;
  // Holds pointers, not text; they point to string literals, which last as long as the program.
  std::vector<const char*> Lines;
};

class XpmRefusalTest : public ::testing::TestWithParam<KXpmCase> {};

TEST_P(XpmRefusalTest, LeavesTheBitmapAsItWas) {
  TBitmap bitmap;
  NoisePicture(2, 2, 62).ToBitmap(&bitmap);
  // Copies taken before the load; a pointer from ScanLine would show the new bytes after a change.
  // Two pixels make 6 bytes per row.
  const std::vector<unsigned char> before[] = {ScanLineBytes(bitmap, 0, 6), ScanLineBytes(bitmap, 1, 6)};
  const std::vector<const char*>& lines = GetParam().Lines;
  // In the NoLines case data() may be null, so the count of 0 has to be heeded before a line is
  // read.
  EXPECT_FALSE(bitmap.LoadFromXpm(lines.data(), lines.size()));
  ASSERT_EQ(bitmap.Width(), 2);
  ASSERT_EQ(bitmap.Height(), 2);
  EXPECT_EQ(ScanLineBytes(bitmap, 0, 6), before[0]);
  EXPECT_EQ(ScanLineBytes(bitmap, 1, 6), before[1]);
}

// The first XPM line gives width, height, number of colours and characters per pixel.
// ValuesMissing has three of the four numbers, TooFewRows promises two rows and brings one, and
// QuoteInALine has a double quote inside a row.
INSTANTIATE_TEST_SUITE_P(Malformed, XpmRefusalTest,
                         ::testing::Values(KXpmCase{"NoLines", {}},
                                           KXpmCase{"ValuesMissing", {"2 1 1", "a c #000000", "aa"}},
                                           KXpmCase{"ZeroWidth", {"0 1 1 1", "a c #000000", ""}},
                                           KXpmCase{"TooFewRows", {"2 2 1 1", "a c #000000", "aa"}},
                                           KXpmCase{"QuoteInALine", {"2 1 1 1", "a c #000000", "a\""}}),
                         [](const ::testing::TestParamInfo<KXpmCase>& instance) {
                           return instance.param.Name;
                         });

TEST(XpmTest, ReadsColoursAndRows) {
  // 3 wide, 2 high, 3 colours, 1 character per pixel. The dot's colour mixes small and capital hex
  // digits, so both must be read.
  const char* const lines[] = {"3 2 3 1", "r c #FF0000", ". c #0a1B2c", "w c #FFFFFF", "r.w", "ww."};
  TBitmap bitmap;
  // Six lines: one of values, three of colours, two of pixels.
  ASSERT_TRUE(bitmap.LoadFromXpm(lines, 6));
  ASSERT_EQ(bitmap.Width(), 3);
  ASSERT_EQ(bitmap.Height(), 2);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
  // Blue, green, red per pixel.
  EXPECT_EQ(ScanLineBytes(bitmap, 0, 9),
            (std::vector<unsigned char>{0, 0, 0xFF, 0x2C, 0x1B, 0x0A, 0xFF, 0xFF, 0xFF}));
  // The row "ww." is two white pixels, then 0A1B2C stored from blue to red.
  EXPECT_EQ(ScanLineBytes(bitmap, 1, 9),
            (std::vector<unsigned char>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x2C, 0x1B, 0x0A}));
}

TEST(ProgramIconTest, Is32By32InAtMostSixteenColours) {
  TBitmap bitmap;
  DrawProgramIcon(&bitmap);
  // The loops below run to a fixed 32, so a smaller bitmap must end the test here.
  ASSERT_EQ(bitmap.Width(), 32);
  ASSERT_EQ(bitmap.Height(), 32);
  std::set<unsigned> colours;
  for (int y = 0; y < 32; ++y) {
    const unsigned char* line = bitmap.ScanLine(y);
    for (int x = 0; x < 32; ++x) {
      // Packs the three bytes into one number, red highest, so that the set counts whole colours:
      // bytes 24, 0C, 0A become 0A0C24.
      colours.insert(static_cast<unsigned>(line[3 * x + 2]) << 16 |
                     static_cast<unsigned>(line[3 * x + 1]) << 8 | line[3 * x]);
    }
  }
  EXPECT_LE(colours.size(), 16u);
  EXPECT_GE(colours.size(), 8u);  // a picture, not a plain square
  EXPECT_EQ(ScanLineBytes(bitmap, 0, 3), (std::vector<unsigned char>{0x24, 0x0C, 0x0A}));  // dark frame
}

}  // namespace
}  // namespace GuiTest
