/*
 * Tests the PNG writer and the XPM reader. The checksums are compared with known values, and
 * encoded pictures are decoded by Qt and compared pixel by pixel with the palette they were built
 * from. Both sides also get input they must refuse: the writer answers with an empty vector, the
 * reader with false. The last test holds the icon file on disk against the XPM array included
 * below.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <iterator>
#include <vector>

#include "PngWriter.h"
#include "XpmPicture.h"

namespace {

#include "app/ProgramIcon.xpm"

const unsigned char* Bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

TEST(Checksums, MatchPublishedValues) {
  EXPECT_EQ(Crc32(Bytes("123456789"), 9), 0xCBF43926u);
  EXPECT_EQ(Crc32(Bytes("IEND"), 4), 0xAE426082u);  // the CRC every PNG ends with
  EXPECT_EQ(Adler32(Bytes("Wikipedia"), 9), 0x11E60398u);
  // With no bytes the sums keep their starting values, a = 1 and b = 0, which pack to 1.
  EXPECT_EQ(Adler32(nullptr, 0), 1u);
}

// Sums that pass the modulus: 0xFF bytes raise a by 255 each.
TEST(Checksums, AdlerWrapsAtItsModulus) {
  const std::vector<unsigned char> ones(300, 0xFF);
  // The expected sums run in 64 bits and are reduced only at the end. After 300 bytes a is 1 + 300
  // * 255 = 76501, which is past 65521 and reduces to 10980.
  std::uint64_t a = 1;
  std::uint64_t b = 0;
  for (unsigned char byte : ones) {
    a += byte;
    b += a;
  }
  EXPECT_EQ(Adler32(ones.data(), ones.size()), ((b % 65521) << 16 | (a % 65521)));
}

// Needs 1 to 256 colours: with 0 the remainder below would divide by zero. Green is 255 - i, so no
// two palette entries are equal and a wrong index shows as a wrong colour.
KIndexedPicture Picture(int width, int height, std::size_t colours) {
  KIndexedPicture picture;
  picture.Width = width;
  picture.Height = height;
  for (std::size_t i = 0; i < colours; ++i) {
    picture.Palette.push_back({static_cast<unsigned char>(i * 7), static_cast<unsigned char>(255 - i),
                               static_cast<unsigned char>(i * 31)});
  }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.Pixels.push_back(static_cast<unsigned char>((3 * x + 5 * y) % static_cast<int>(colours)));
  return picture;
}

// Decodes with Qt's PNG reader, an independent one that checks chunk CRCs and
// the zlib stream, and compares every pixel with the palette entry it names.
void ExpectDecodesTo(const std::vector<unsigned char>& png, const KIndexedPicture& picture) {
  // An ASSERT leaves only this helper, so an empty result or a wrong size stops here before a
  // pixel is looked up.
  ASSERT_FALSE(png.empty());
  QImage image;
  ASSERT_TRUE(image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
  ASSERT_EQ(image.width(), picture.Width);
  ASSERT_EQ(image.height(), picture.Height);
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      const KPngColour& colour =
          picture
              .Palette[picture.Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.Width) +
                                      static_cast<std::size_t>(x)]];
      const QRgb pixel = image.pixel(x, y);
      ASSERT_EQ(qRed(pixel), colour.R) << x << "," << y;
      ASSERT_EQ(qGreen(pixel), colour.G) << x << "," << y;
      ASSERT_EQ(qBlue(pixel), colour.B) << x << "," << y;
      ASSERT_EQ(qAlpha(pixel), 255) << x << "," << y;
    }
  }
}

struct TPngCase {
  const char* Name;
  int Width;
  int Height;
  std::size_t Colours;
};

// GoogleTest finds this by the argument's type and prints the name instead of the struct's raw
// bytes.
void PrintTo(const TPngCase& c, std::ostream* out) { *out << c.Name; }

// Sixteen colours are the last count that takes 4 bits, seventeen the first that takes 8. In the
// boundary case the 65534 indices and the row's filter byte make 65535, the most a stored block's
// 16-bit length can hold.
const TPngCase PngCases[] = {
    {"OddWidthFourBits", 3, 3, 16},  // half a byte of padding closes each row
    {"OnePixel", 1, 1, 1},
    {"SeventeenColoursEightBits", 5, 2, 17},
    {"FullPalette", 16, 16, 256},
    {"SeveralStoredBlocks", 301, 250, 200},   // 75 250 bytes of rows: two blocks
    {"BlockBoundaryExactly", 65534, 1, 256},  // 65 535 bytes: one full block
};

class EncodeIndexedPngTable : public testing::TestWithParam<TPngCase> {};

TEST_P(EncodeIndexedPngTable, DecodesToTheSamePixels) {
  const TPngCase& c = GetParam();
  const KIndexedPicture picture = Picture(c.Width, c.Height, c.Colours);
  ExpectDecodesTo(EncodeIndexedPng(picture), picture);
}

INSTANTIATE_TEST_SUITE_P(Cases, EncodeIndexedPngTable, testing::ValuesIn(PngCases),
                         [](const testing::TestParamInfo<TPngCase>& param) { return param.param.Name; });

TEST(EncodeIndexedPng, RefusesWhatItCannotWrite) {
  KIndexedPicture noWidth = Picture(1, 1, 2);
  noWidth.Width = 0;
  KIndexedPicture wide = Picture(1, 1, 2);
  wide.Width = 65536;
  // Built with one colour and emptied afterwards, because Picture cannot work with a palette of
  // none.
  KIndexedPicture noPalette = Picture(2, 2, 1);
  noPalette.Palette.clear();
  KIndexedPicture hugePalette = Picture(2, 2, 2);
  hugePalette.Palette.resize(257);
  KIndexedPicture shortPixels = Picture(2, 2, 2);
  shortPixels.Pixels.pop_back();
  KIndexedPicture outsidePalette = Picture(2, 2, 2);
  // A palette of 2 has the indices 0 and 1, so 2 is the first one outside.
  outsidePalette.Pixels[3] = 2;
  KIndexedPicture tooManyPixels;
  // 4097 * 4096 is 16781312, just above 2^24 = 16777216. The pixel count matches the sides and
  // index 0 is in the palette, so only the size limit is left to refuse it.
  tooManyPixels.Width = 4097;
  tooManyPixels.Height = 4096;
  tooManyPixels.Palette.resize(1);
  tooManyPixels.Pixels.resize(4097u * 4096u);

  for (const KIndexedPicture* picture :
       {&noWidth, &wide, &noPalette, &hugePalette, &shortPixels, &outsidePalette, &tooManyPixels}) {
    EXPECT_TRUE(EncodeIndexedPng(*picture).empty()) << picture->Width << " x " << picture->Height;
  }
}

TEST(ReadIndexedXpm, ReadsPaletteInLineOrderAndOneIndexAPixel) {
  // The character '.' sorts before 'a' yet is defined last, so its index 2 shows that the order of
  // the lines counts.
  const char* const xpm[] = {"3 2 3 1", "a c #FF0000", "b c #00ff80", ". c #000000", "ab.", "..a"};
  KIndexedPicture picture;
  ASSERT_TRUE(ReadIndexedXpm(xpm, std::size(xpm), picture));
  EXPECT_EQ(picture.Width, 3);
  EXPECT_EQ(picture.Height, 2);
  ASSERT_EQ(picture.Palette.size(), 3u);
  EXPECT_EQ(picture.Palette[1].R, 0x00);
  EXPECT_EQ(picture.Palette[1].G, 0xFF);
  EXPECT_EQ(picture.Palette[1].B, 0x80);
  EXPECT_EQ(picture.Pixels, (std::vector<unsigned char>{0, 1, 2, 2, 2, 0}));
}

TEST(ReadIndexedXpm, RefusesMalformedPictures) {
  const std::vector<std::vector<const char*>> bad = {
      {"2 1 1 1", "a c #000000", "aaa"},               // row too long
      {"2 1 1 1", "a c #000000", "ab"},                // undefined character
      {"1 1 2 1", "a c #000000", "a c #FFFFFF", "a"},  // a character defined twice
      {"1 1 1 1", "a c #00000G", "a"},                 // not hexadecimal
      {"1 1 1 1", "a c None", "a"},                    // no colour
      {"1 1 1 2", "aa c #000000", "aa"},               // two characters a pixel
      {"1 2 1 1", "a c #000000", "a"},                 // a row missing
      {"0 1 1 1", "a c #000000", ""},                  // no width
      {"1 1 1 1 x", "a c #000000", "a"},               // values line with more
  };
  for (const auto& lines : bad) {
    KIndexedPicture picture;
    // 7 is a mark that must survive the refusal, even when the values line itself was acceptable.
    picture.Width = 7;
    EXPECT_FALSE(ReadIndexedXpm(lines.data(), lines.size(), picture)) << lines[0] << " / " << lines.back();
    EXPECT_EQ(picture.Width, 7);
  }
}

// The installed icon, as the build wrote it, against Qt's own reading of the
// XPM that the window shows.
TEST(ProgramIcon, InstalledPngShowsTheWindowsPicture) {
  QImage png(QStringLiteral(QUORREL_ICON_PNG));
  ASSERT_FALSE(png.isNull()) << QUORREL_ICON_PNG;
  // QImage parses the array itself, so ReadIndexedXpm has no part in the expected picture.
  const QImage xpm(ProgramIcon_xpm);
  ASSERT_FALSE(xpm.isNull());
  ASSERT_EQ(png.width(), 32);
  ASSERT_EQ(png.height(), 32);
  ASSERT_EQ(xpm.size(), png.size());
  for (int y = 0; y < png.height(); ++y)
    for (int x = 0; x < png.width(); ++x) ASSERT_EQ(png.pixel(x, y), xpm.pixel(x, y)) << x << "," << y;
  EXPECT_LE(png.colorCount(), 16);
}

}  // namespace
