/*
 * Builds BMP files in memory, loads them into a KRgb and compares the returned code, the size and
 * the pixels with values worked out from the format. Most cases are table rows: a BmpLayout goes
 * through BuildBmp to bytes, LoadBytes reads them into the fixture's picture_, and Pixels flattens
 * the result, top row first, for the comparison. A file that is read gives 200 plus its bit count,
 * a refused one gives 0 and, where asked for, a KLoadFailure. Separate tests cover longer and
 * shorter headers, run-length streams, truncated files and a lack of memory. The last two check
 * the small functions for fields and masks.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "image/KRgb.h"
#include "image/KSanitizers.h"
#include "tests/core/FileTestSupport.h"

namespace {

using ktest::Bytes;
using ktest::operator+;

// A BMP file from its fields: the info header is always written with its 40
// bytes of fields, whatever biSize claims; palette or masks follow it, then
// Gap junk bytes, then the rows as given.
struct BmpLayout {
  // The defaults describe a 1 x 1 picture of 24 bits without palette or pixels, so a case sets
  // just the fields it is about.
  int32_t Width = 1;
  // A negative height stores the top row first; a positive one stores the bottom row first.
  int32_t Height = 1;
  uint16_t Bits = 24;
  uint32_t Compression = 0;
  // 0 stands for the full palette of the depth, such as 256 entries at 8 bits.
  uint32_t ClrUsed = 0;
  // The bytes right behind the 40-byte header: a palette, masks, or the rest of a longer header
  // with its palette, as InHeader and HeaderTail prepare them.
  Bytes Table;
  // Written as given, so the padding of each row to 4 bytes has to be in here already.
  Bytes Pixels;
  uint32_t Gap = 0;
  // Only the number in the size field; BuildBmp writes the same 40 bytes of fields whatever it
  // says, so the bytes of a longer header have to be in Table.
  uint32_t InfoSize = 40;
  uint32_t SizeImage = 0;
  int64_t OffBits = -1;  // behind the gap unless set
};

Bytes BuildBmp(const BmpLayout& layout) {
  // 54 is 14 bytes of file header plus 40 of info header; a palette of two entries moves the
  // pixels to 62. A set OffBits changes the field alone, not where BuildBmp puts the pixels.
  const auto offBits = static_cast<uint32_t>(
      layout.OffBits >= 0 ? layout.OffBits : int64_t(54 + layout.Table.size() + layout.Gap));
  Bytes out = {'B', 'M'};
  ktest::PutLe(out, static_cast<uint32_t>(offBits + layout.Pixels.size()), 4);  // bfSize
  ktest::PutLe(out, 0, 2);
  ktest::PutLe(out, 0, 2);
  ktest::PutLe(out, offBits, 4);
  ktest::PutLe(out, layout.InfoSize, 4);
  // The cast keeps the two's complement pattern, so a height of -2 is stored as FE FF FF FF.
  ktest::PutLe(out, static_cast<uint32_t>(layout.Width), 4);
  ktest::PutLe(out, static_cast<uint32_t>(layout.Height), 4);
  ktest::PutLe(out, 1, 2);  // biPlanes
  ktest::PutLe(out, layout.Bits, 2);
  ktest::PutLe(out, layout.Compression, 4);
  ktest::PutLe(out, layout.SizeImage, 4);
  ktest::PutLe(out, 2835, 4);  // resolutions, ignored
  ktest::PutLe(out, 2835, 4);
  ktest::PutLe(out, layout.ClrUsed, 4);
  ktest::PutLe(out, 0, 4);  // biClrImportant
  // The gap is filled with 0xAA rather than 0, so pixels read from the wrong offset cannot pass
  // for missing ones.
  return out + layout.Table + Bytes(layout.Gap, 0xAA) + layout.Pixels;
}

using Rgb = std::array<unsigned char, 3>;

// Palette entries are stored blue, green, red, reserved; the reserved byte
// is set to show that it is ignored.
Bytes Palette(const std::vector<Rgb>& colours) {
  Bytes out;
  for (const Rgb& c : colours) {
    out.insert(out.end(), {c[2], c[1], c[0], 0xEE});
  }
  return out;
}

// Entry k of a palette of n distinct colours.
Rgb Entry(int k) {
  // Entry 0 is {0, 255, 7} and not black, which tells a pixel of index 0 from one without a
  // palette entry. Entry 12 is {12, 243, 13}. Past 255 the casts wrap: entry 256 is {0, 255, 135},
  // still different from entry 0 in its blue.
  return {static_cast<unsigned char>(k), static_cast<unsigned char>(255 - k),
          static_cast<unsigned char>(k / 2 + 7)};
}

std::vector<Rgb> Entries(int n) {
  std::vector<Rgb> colours;
  for (int k = 0; k < n; ++k) {
    colours.push_back(Entry(k));
  }
  return colours;
}

// Twelve bytes in the order red, green, blue, which is how they follow the first 40 bytes of the
// header.
Bytes Masks(uint32_t red, uint32_t green, uint32_t blue) {
  Bytes out;
  ktest::PutLe(out, red, 4);
  ktest::PutLe(out, green, 4);
  ktest::PutLe(out, blue, 4);
  return out;
}

// Size is the bytes per value, low byte first: 0x7C00 with size 2 becomes 00 7C.
Bytes Words(const std::vector<uint32_t>& values, int size) {
  Bytes out;
  for (const uint32_t v : values) {
    ktest::PutLe(out, v, size);
  }
  return out;
}

// Padding bytes are set, to show that they are skipped.
Bytes Pad(int n) { return Bytes(static_cast<size_t>(n), 0xEE); }

// Gives red, green, blue per pixel from the top row down, whatever the order in the file. A
// picture without columns or rows gives an empty list.
std::vector<Rgb> Pixels(const KRgb& picture) {
  std::vector<Rgb> pixels;
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      pixels.push_back({picture.R[y][x], picture.G[y][x], picture.B[y][x]});
    }
  }
  return pixels;
}

// Code is what the load must return and the sizes are those of the picture, so Height is positive
// even where the layout stores a negative one. The expected depth is taken from Layout.Bits.
struct BmpCase {
  const char* Name;
  BmpLayout Layout;
  int Code;
  int Width;
  int Height;
  std::vector<Rgb> Expected;  // top row first
};

BmpLayout Layout(int32_t width, int32_t height, uint16_t bits, Bytes table, Bytes pixels) {
  BmpLayout layout;
  layout.Width = width;
  layout.Height = height;
  layout.Bits = bits;
  layout.Table = std::move(table);
  // Table and pixels come by value, so temporaries can be moved into the layout without another
  // copy.
  layout.Pixels = std::move(pixels);
  return layout;
}

// Works on its own copy, so one base layout can serve several cases. Both fields are set: leaving
// out clrUsed puts it back to 0.
BmpLayout With(BmpLayout layout, uint32_t compression, uint32_t clrUsed = 0) {
  layout.Compression = compression;
  layout.ClrUsed = clrUsed;
  return layout;
}

const Rgb kBlack = {0, 0, 0};

std::vector<BmpCase> ReadCases() {
  BmpLayout gap = Layout(1, 1, 24, {}, {1, 2, 3, 0});
  // The pixels then begin at 54 + 7 = 61, and a reader that goes on straight behind the header
  // would get 0xAA.
  gap.Gap = 7;
  BmpLayout wrongSizeImage = Layout(2, 1, 24, {}, Bytes{1, 2, 3, 4, 5, 6} + Pad(2));
  // The row really takes 8 bytes, 6 of pixels and 2 of padding.
  wrongSizeImage.SizeImage = 1;
  // The pixels are read from the palette itself: indices 1, 1 name entry
  // 1, whose red byte is past the end of the file.
  BmpLayout paletteCut = With(Layout(2, 1, 8, {1, 1, 9, 0xEE, 5, 6}, {}), 0, 2);
  // Points the pixels at the start of the palette. Entry 1 is made of the bytes 5 and 6 and a
  // missing one, so it is blue 5, green 6, red 0, expected as {0, 6, 5}.
  paletteCut.OffBits = 54;
  // Some values worked out: 5 pixels of 24 bits are 15 bytes, so the stride is 16. 0xB1 0xBF is
  // 1011 0001 1..., the nine pixels 1 0 1 1 0 0 0 1 1. Masked samples keep their top 8 bits and
  // are shifted up, not stretched: five set bits give 248, six give 252, one gives 128, and the
  // 10-bit value 0x200 gives 128. In a cut 2 x 2 picture the bytes 1 to 5 fill the bottom row as
  // {3, 2, 1} and {0, 5, 4}.
  return {
      {"24 bits, 5 wide: stride 16, bottom row first",
       Layout(5, 2, 24, {},
              Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15} + Pad(1) +
                  Bytes{21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35} + Pad(1)),
       224,
       5,
       2,
       {{23, 22, 21},
        {26, 25, 24},
        {29, 28, 27},
        {32, 31, 30},
        {35, 34, 33},
        {3, 2, 1},
        {6, 5, 4},
        {9, 8, 7},
        {12, 11, 10},
        {15, 14, 13}}},
      {"24 bits, negative height: top row first",
       Layout(1, -2, 24, {}, Bytes{1, 2, 3} + Pad(1) + Bytes{4, 5, 6} + Pad(1)),
       224,
       1,
       2,
       {{3, 2, 1}, {6, 5, 4}}},
      {"1 bit, 9 wide: leftmost pixel in the top bit",
       Layout(9, 1, 1, Palette(Entries(2)), Bytes{0xB1, 0xBF} + Pad(2)),
       201,
       9,
       1,
       {Entry(1), Entry(0), Entry(1), Entry(1), Entry(0), Entry(0), Entry(0), Entry(1), Entry(1)}},
      {"4 bits, 3 wide: high nibble first",
       Layout(3, 1, 4, Palette(Entries(16)), Bytes{0x1C, 0x3F} + Pad(2)),
       204,
       3,
       1,
       {Entry(1), Entry(12), Entry(3)}},
      {"8 bits without biClrUsed read 256 entries",
       Layout(3, 1, 8, Palette(Entries(256)), Bytes{0, 128, 255} + Pad(1)),
       208,
       3,
       1,
       {Entry(0), Entry(128), Entry(255)}},
      {"8 bits: index beyond a short palette is black",
       With(Layout(2, 1, 8, Palette(Entries(2)), Bytes{1, 5} + Pad(2)), 0, 2),
       208,
       2,
       1,
       {Entry(1), kBlack}},
      {"8 bits: entries beyond 256 are skipped",
       With(Layout(2, 1, 8, Palette(Entries(300)), Bytes{255, 3} + Pad(2)), 0, 300),
       208,
       2,
       1,
       {Entry(255), Entry(3)}},
      {"16 bits, default 5-5-5 masks, top bit ignored",
       Layout(4, 1, 16, {}, Words({0x7FFF, 0x8000, 0x7C00, 0x03E0}, 2)),
       216,
       4,
       1,
       {{248, 248, 248}, kBlack, {248, 0, 0}, {0, 248, 0}}},
      {"16 bits, stored 5-6-5 masks",
       With(Layout(4, 1, 16, Masks(0xF800, 0x07E0, 0x001F), Words({0xFFFF, 0xF800, 0x07E0, 0x001F}, 2)), 3),
       216,
       4,
       1,
       {{248, 252, 248}, {248, 0, 0}, {0, 252, 0}, {0, 0, 248}}},
      {"16 bits, one-bit mask and mask 0",
       With(Layout(2, 1, 16, Masks(0x0001, 0, 0x8000), Words({0x8001, 0x0000}, 2)), 3),
       216,
       2,
       1,
       {{128, 0, 128}, kBlack}},
      {"32 bits, default masks, top byte ignored",
       Layout(1, 1, 32, {}, {1, 2, 3, 0xFF}),
       232,
       1,
       1,
       {{3, 2, 1}}},
      {"32 bits, 10-bit masks narrow to their top 8 bits",
       With(Layout(2, 1, 32, Masks(0x3FF00000, 0x000FFC00, 0x000003FF),
                   Words({0x3FFu << 20 | 0x200u << 10 | 0x001u, 0x003u << 20 | 0x3FCu << 10 | 0x004u}, 4)),
            3),
       232,
       2,
       1,
       {{255, 128, 0}, {0, 255, 1}}},
      {"pixels come from bfOffBits", gap, 224, 1, 1, {{3, 2, 1}}},
      {"a wrong biSizeImage is replaced", wrongSizeImage, 224, 2, 1, {{3, 2, 1}, {6, 5, 4}}},
      {"24 bits with biCompression set read as uncompressed",
       With(Layout(1, 1, 24, {}, {1, 2, 3, 0}), 1),
       224,
       1,
       1,
       {{3, 2, 1}}},
      {"1 bit with biCompression set read as uncompressed",
       With(Layout(2, 1, 1, Palette(Entries(2)), Bytes{0x40} + Pad(3)), 2),
       201,
       2,
       1,
       {Entry(0), Entry(1)}},
      {"no columns", Layout(0, 3, 24, {}, Pad(12)), 224, 0, 3, {}},
      {"no rows", Layout(2, 0, 24, {}, {}), 224, 2, 0, {}},
      {"file ends after the header: palette and pixels are 0",
       Layout(2, 1, 8, {}, {}),
       208,
       2,
       1,
       {kBlack, kBlack}},
      {"file ends before the masks: masks are 0", With(Layout(1, 1, 32, {}, {}), 3), 232, 1, 1, {kBlack}},
      {"file ends inside a row",
       Layout(2, 2, 24, {}, {1, 2, 3, 4, 5}),
       224,
       2,
       2,
       {kBlack, kBlack, {3, 2, 1}, {0, 5, 4}}},
      {"missing pixel bytes are palette index 0",
       With(Layout(2, 2, 8, Palette(Entries(2)), {1}), 0, 2),
       208,
       2,
       2,
       {Entry(0), Entry(0), Entry(1), Entry(0)}},
      {"missing bits of a 4-bit row are index 0",
       Layout(3, 1, 4, Palette(Entries(16)), {0x23}),
       204,
       3,
       1,
       {Entry(2), Entry(3), Entry(0)}},
      {"file ends inside the palette: missing entry bytes are 0",
       paletteCut,
       208,
       2,
       1,
       {{0, 6, 5}, {0, 6, 5}}},
  };
}

// Hands the file name to ReaderFixture. The same picture_ serves all loads within a test, so a
// load has to replace whatever the one before left in it.
class BmpReader : public ktest::ReaderFixture {
 protected:
  BmpReader() : ReaderFixture("picture.bmp") {}
};

TEST_F(BmpReader, DecodesEveryDepthAndLayout) {
  for (const BmpCase& c : ReadCases()) {
    SCOPED_TRACE(c.Name);
    // ASSERT ends the whole test at the first wrong code, because the size and pixels of a failed
    // load would say nothing.
    ASSERT_EQ(LoadBytes(BuildBmp(c.Layout)), c.Code);
    EXPECT_EQ(picture_.Width, c.Width);
    EXPECT_EQ(picture_.Height, c.Height);
    EXPECT_EQ(picture_.Depth, c.Layout.Bits);
    // The planes must exist even for a picture without columns or rows; a null R is the mark of an
    // empty picture after a refusal.
    ASSERT_NE(picture_.R, nullptr);
    EXPECT_EQ(Pixels(picture_), c.Expected);
  }
}

TEST_F(BmpReader, FileEndingInsideTheHeaderReadsItsMissingFieldsAsZero) {
  // Cut behind biBitCount: compression, palette count and pixels are all 0.
  Bytes file = BuildBmp(Layout(2, 1, 24, {}, {1, 2, 3, 4, 5, 6, 0, 0}));
  // 30 is the 14-byte file header plus size, width, height, planes and bit count (4 + 4 + 4 + 2 +
  // 2). The width of 2 survives the cut, so the result has two pixels, both black.
  file.resize(30);
  ASSERT_EQ(LoadBytes(file), 224);
  EXPECT_EQ(Pixels(picture_), (std::vector<Rgb>{kBlack, kBlack}));
}

TEST_F(BmpReader, RefusedFilesLeaveThePictureEmptyAndSayWhy) {
  BmpLayout coreOver40 = Layout(1, 1, 24, {}, {});
  coreOver40.InfoSize = 12;  // the core header then reads 0 bits from the high half of biHeight's field
  // Both streams are valid, a run of two pixels and an end of picture. The cases below spoil one
  // field at a time, so the refusal must come from that field.
  const BmpLayout rle8 = With(Layout(2, 1, 8, Palette(Entries(256)), {2, 7, 0, 1}), 1);
  const BmpLayout rle4 = With(Layout(2, 1, 4, Palette(Entries(16)), {2, 0x12, 0, 1}), 2);
  BmpLayout topDownRle8 = rle8;
  topDownRle8.Height = -1;
  BmpLayout topDownRle4 = rle4;
  topDownRle4.Height = -1;
  // Changes the claimed header size alone; the remaining fields describe a picture that could be
  // read.
  auto info = [](uint32_t size) {
    BmpLayout layout = Layout(1, 1, 24, {}, {1, 2, 3, 0});
    layout.InfoSize = size;
    return layout;
  };
  const KLoadFailure unsupported = KLoadFailure::UnsupportedBmp;
  const KLoadFailure tooLarge = KLoadFailure::TooLarge;
  // The size cases sit right at a border: 67108864 pixels of 32 bits are 2^31 bits, and 536870912
  // rows of 4 bytes are 2^31 bytes, one more than a signed 32-bit number holds. A picture without
  // columns can be too large as well, since its 300000000 rows count as 32 wide. The mask 0x0F0F
  // has bits 0 to 3 and 8 to 11 with a hole between them.
  const std::vector<std::tuple<const char*, BmpLayout, KLoadFailure>> cases = {
      {"12-byte info header over the fields of a 40-byte one", coreOver40, unsupported},
      {"64-byte OS/2 2 info header", info(64), unsupported},
      {"0-byte info header", info(0), unsupported},
      {"0 bits", Layout(1, 1, 0, {}, Pad(4)), unsupported},
      {"2 bits", Layout(1, 1, 2, Palette(Entries(4)), Pad(4)), unsupported},
      {"15 bits", Layout(1, 1, 15, {}, Pad(4)), unsupported},
      {"48 bits", Layout(1, 1, 48, {}, Pad(8)), unsupported},
      {"RLE8's compression at 4 bits", With(rle4, 1), unsupported},
      {"RLE4's compression at 8 bits", With(rle8, 2), unsupported},
      {"masks at 8 bits", With(rle8, 3), unsupported},
      {"top-down RLE8", topDownRle8, unsupported},
      {"top-down RLE4", topDownRle4, unsupported},
      {"embedded JPEG at 24 bits", With(Layout(1, 1, 24, {}, {1, 2, 3, 0}), 4), unsupported},
      {"embedded PNG at 24 bits", With(Layout(1, 1, 24, {}, {1, 2, 3, 0}), 5), unsupported},
      {"embedded JPEG at 16 bits", With(Layout(1, 1, 16, Masks(0xF800, 0x07E0, 0x001F), Pad(4)), 4),
       unsupported},
      {"embedded PNG at 32 bits", With(Layout(1, 1, 32, Masks(0xFF0000, 0xFF00, 0xFF), Pad(4)), 5),
       unsupported},
      {"red mask with a gap", With(Layout(1, 1, 16, Masks(0x0F0F, 0x00F0, 0), Pad(4)), 3), unsupported},
      {"blue mask with a gap", With(Layout(1, 1, 32, Masks(0xFF0000, 0xFF00, 0x80000001), Pad(4)), 3),
       unsupported},
      {"negative width", Layout(-1, 1, 24, {}, Pad(4)), unsupported},
      {"height with no positive int", Layout(1, INT32_MIN, 24, {}, Pad(4)), unsupported},
      {"stride search beyond 32 bits", Layout(67108864, 1, 32, {}, {}), tooLarge},
      {"height times stride beyond 32 bits", Layout(1, 536870912, 24, {}, {}), tooLarge},
      {"rows beyond what a picture may hold", Layout(0, 300000000, 8, {}, {}), tooLarge},
      {"palette count past any offset", With(Layout(1, 1, 8, {}, {}), 0, 0xFFFFFFFF), unsupported},
  };
  for (const auto& [name, layout, reason] : cases) {
    SCOPED_TRACE(name);
    // The picture gets content first; otherwise ExpectEmpty could not tell a load that clears it
    // from one that leaves it alone.
    picture_.Allocate(3, 3);
    // Set back for each case, so a reason left from the case before cannot satisfy the check.
    KLoadFailure failure = KLoadFailure::None;
    EXPECT_EQ(LoadBytes(BuildBmp(layout), failure), 0);
    EXPECT_EQ(failure, reason);
    ExpectEmpty();
  }
  picture_.Allocate(3, 3);
  KLoadFailure failure = KLoadFailure::None;
  // The signature alone is enough to take the file for a BMP, so the absent header is reported as
  // an unsupported BMP.
  EXPECT_EQ(LoadBytes({'B', 'M'}, failure), 0);
  EXPECT_EQ(failure, KLoadFailure::UnsupportedBmp);
  ExpectEmpty();
}

TEST_F(BmpReader, RefusalsBeforeTheHeaderIsCheckedLeaveThePictureAlone) {
  // LoadBmp is called directly here and has to accept a null stream, answering 0.
  EXPECT_EQ(picture_.LoadBmp(nullptr), 0);
  Bytes wrongType = BuildBmp(Layout(1, 1, 24, {}, {1, 2, 3, 0}));
  wrongType[1] = 'A';  // bfType
  // RLE4's compression number at 8 bits. The same mismatch through LoadBytes must leave an empty
  // picture, while LoadBmp by itself refuses it before it touches the picture.
  const Bytes refusedCompression = BuildBmp(With(Layout(3, 2, 8, Palette(Entries(256)), {3, 7, 0, 1}), 2));
  // The loop copies each file because the elements of the list are const and data() of the copy is
  // writable.
  for (Bytes file : {wrongType, refusedCompression}) {
    FILE* stream = ktest::ReadStream(file.data(), file.size());
    ASSERT_NE(stream, nullptr);
    picture_.Allocate(2, 1);
    // A mark in the last sample: both the size of 2 x 1 and this 9 must outlive the refusal.
    picture_.R[0][1] = 9;
    EXPECT_EQ(picture_.LoadBmp(stream), 0);
    std::fclose(stream);
    EXPECT_EQ(picture_.Width, 2);
    EXPECT_EQ(picture_.R[0][1], 9);
  }
}

// The longer info headers: the same picture whatever the header's size, its
// palette behind the header and the masks of a mask compression at offset
// 54, inside it. The rest of the header (alpha mask, colour space, profile)
// is filled with bytes that would show if they were used.
BmpLayout InHeader(BmpLayout layout, uint32_t size) {
  // The filler for everything behind the first 40 bytes. With masks its first 12 bytes are left
  // out, so size must be at least 52.
  const Bytes rest = Bytes(size - 40, 0xA5);
  // In this case Table already begins with the 12 mask bytes, which lie at offset 54, where a
  // longer header has them too. The filler follows them: none for a size of 52, 56 more bytes for
  // 108.
  const bool masks = (layout.Bits == 16 || layout.Bits == 32) && layout.Compression != 0;
  if (masks) {
    layout.Table.insert(layout.Table.end(), rest.begin() + 12, rest.end());
  } else {
    // Without stored masks the filler goes before the palette and so covers the place of the masks
    // too; a reader that used them here would get wrong colours.
    layout.Table.insert(layout.Table.begin(), rest.begin(), rest.end());
  }
  layout.InfoSize = size;
  return layout;
}

TEST_F(BmpReader, LongerInfoHeadersReadAsTheFortyByteOne) {
  const std::vector<BmpCase> base = ReadCases();
  // Beginnings of case names in ReadCases. Renaming a case there can silently drop it from this
  // test.
  const char* const kinds[] = {"1 bit", "4 bits", "8 bits", "16 bits", "32 bits", "24 bits, 5 wide"};
  for (const uint32_t size : {52u, 56u, 108u, 124u}) {
    for (const BmpCase& c : base) {
      const std::string name = c.Name;
      const bool picked = std::any_of(std::begin(kinds), std::end(kinds),
                                      [&](const char* kind) { return name.rfind(kind, 0) == 0; });
      // A fixed pixel offset would point into the filler once the header grows, so such a layout
      // cannot be reused.
      if (!picked || c.Layout.OffBits >= 0) {
        continue;
      }
      SCOPED_TRACE(std::to_string(size) + "-byte header: " + name);
      ASSERT_EQ(LoadBytes(BuildBmp(InHeader(c.Layout, size))), c.Code);
      EXPECT_EQ(picture_.Width, c.Width);
      EXPECT_EQ(picture_.Height, c.Height);
      EXPECT_EQ(Pixels(picture_), c.Expected);
    }
  }
}

// A file with the 12-byte OS/2 core header: unsigned 16-bit width and height,
// planes, bits; a palette of 2 to the power bits entries of blue, green, red.
Bytes BuildCoreBmp(uint16_t width, uint16_t height, uint16_t bits, const Bytes& palette,
                   const Bytes& pixels) {
  // 26 is 14 bytes of file header plus the 12 of the core header. There is no field for
  // compression or palette count, so the palette must have all the entries of the depth.
  const auto offBits = static_cast<uint32_t>(26 + palette.size());
  Bytes out = {'B', 'M'};
  ktest::PutLe(out, static_cast<uint32_t>(offBits + pixels.size()), 4);
  ktest::PutLe(out, 0, 4);
  ktest::PutLe(out, offBits, 4);
  ktest::PutLe(out, 12, 4);
  ktest::PutLe(out, width, 2);
  ktest::PutLe(out, height, 2);
  ktest::PutLe(out, 1, 2);
  ktest::PutLe(out, bits, 2);
  return out + palette + pixels;
}

// Three bytes per entry, without the reserved fourth that Palette writes: 256 entries take 768
// bytes here and 1024 there.
Bytes CorePalette(const std::vector<Rgb>& colours) {
  Bytes out;
  for (const Rgb& c : colours) {
    out.insert(out.end(), {c[2], c[1], c[0]});
  }
  return out;
}

// Reads each depth the core header may have, then a width above the signed 16-bit range, then 16
// and 32 bits, which are refused with this header.
TEST_F(BmpReader, CoreHeaderFilesOfEveryDepth) {
  struct CoreCase {
    const char* Name;
    Bytes File;
    int Code;
    std::vector<Rgb> Expected;  // top row first
  };
  const CoreCase cases[] = {
      {"1 bit",
       BuildCoreBmp(3, 1, 1, CorePalette(Entries(2)), Bytes{0xA0} + Pad(3)),
       201,
       {Entry(1), Entry(0), Entry(1)}},
      {"4 bits",
       BuildCoreBmp(3, 1, 4, CorePalette(Entries(16)), Bytes{0x1C, 0x3F} + Pad(2)),
       204,
       {Entry(1), Entry(12), Entry(3)}},
      {"8 bits, bottom row first",
       BuildCoreBmp(1, 2, 8, CorePalette(Entries(256)), Bytes{200} + Pad(3) + Bytes{7} + Pad(3)),
       208,
       {Entry(7), Entry(200)}},
      {"24 bits", BuildCoreBmp(2, 1, 24, {}, Bytes{1, 2, 3, 4, 5, 6} + Pad(2)), 224, {{3, 2, 1}, {6, 5, 4}}},
  };
  for (const CoreCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_EQ(LoadBytes(c.File), c.Code);
    EXPECT_EQ(picture_.Depth, c.Code - 200);
    EXPECT_EQ(Pixels(picture_), c.Expected);
  }
  // The sides are unsigned: 40000 is a width, not a negative number.
  ASSERT_EQ(LoadBytes(BuildCoreBmp(40000, 1, 24, {}, Bytes(120000, 9))), 224);
  // Read as a signed 16-bit number, 40000 would be -25536. Its row of 120000 bytes is a multiple
  // of 4 and needs no padding.
  EXPECT_EQ(picture_.Width, 40000);
  EXPECT_EQ(picture_.R[0][39999], 9);
  // The braces give the list's elements the type uint16_t, which BuildCoreBmp takes; plain 16 and
  // 32 would be int.
  for (const uint16_t bits : {uint16_t{16}, uint16_t{32}}) {
    SCOPED_TRACE(bits);
    KLoadFailure failure = KLoadFailure::None;
    EXPECT_EQ(LoadBytes(BuildCoreBmp(1, 1, bits, {}, Pad(4)), failure), 0);
    EXPECT_EQ(failure, KLoadFailure::UnsupportedBmp);
  }
}

// Run-length files: RLE8 and RLE4 streams, bottom row first. Palette entry
// 0 is not black, so that the pixels a stream leaves are seen to get its
// colour.
struct RleCase {
  // Bits is 8 or 4 and picks the encoding too. Stream starts with the bottom row, but Expected
  // lists palette indices from the top row, so the two run in opposite directions.
  const char* Name;
  uint16_t Bits;
  int32_t Width;
  int32_t Height;
  Bytes Stream;
  std::vector<int> Expected;  // palette indices, top row first
};

// A pair with a count above 0 is a run. After a 0, the next byte means end of line (0), end of
// picture (1), a move by two further bytes (2) or that many literal pixels, padded to an even byte
// count. Traced for "delta keeps the column", 4 x 2: 1 1 puts index 1 in column 0 of the bottom
// row, 0 2 2 1 moves two columns on and one row up to column 3, and 1 3 puts index 3 there. Pixels
// past a row's end are dropped, not carried to the next row.
const std::vector<RleCase> kRleCases = {
    // RLE8
    {"RLE8 runs and ends of line",
     8,
     4,
     3,
     {3, 5, 0, 0, 4, 6, 0, 0, 1, 7, 0, 1},
     {7, 0, 0, 0, 6, 6, 6, 6, 5, 5, 5, 0}},
    {"RLE8 absolute run, odd count padded", 8, 5, 1, {0, 3, 1, 2, 3, 0, 1, 9, 0, 1}, {1, 2, 3, 9, 0}},
    {"RLE8 absolute run, even count", 8, 5, 1, {0, 4, 1, 2, 3, 4, 1, 9, 0, 1}, {1, 2, 3, 4, 9}},
    {"RLE8 delta keeps the column", 8, 4, 2, {1, 1, 0, 2, 2, 1, 1, 3, 0, 1}, {0, 0, 0, 3, 1, 0, 0, 0}},
    {"RLE8 delta within the row", 8, 4, 1, {1, 1, 0, 2, 2, 0, 1, 3, 0, 1}, {1, 0, 0, 3}},
    {"RLE8 end of picture: the rest is entry 0", 8, 3, 2, {2, 4, 0, 1, 2, 9}, {0, 0, 0, 4, 4, 0}},
    {"RLE8 end of line on the last row", 8, 2, 1, {1, 5, 0, 0, 0, 0, 1, 6}, {5, 0}},
    {"RLE8 stream ends without an end of picture", 8, 3, 2, {2, 4}, {0, 0, 0, 4, 4, 0}},
    {"RLE8 stream ends inside an absolute run", 8, 4, 1, {0, 5, 1, 2}, {1, 2, 0, 0}},
    {"RLE8 stream ends inside a delta", 8, 3, 2, {1, 4, 0, 2, 1}, {0, 0, 0, 4, 0, 0}},
    {"RLE8 empty stream", 8, 2, 2, {}, {0, 0, 0, 0}},
    // Hostile streams: cut at the row's end, the stream goes on.
    {"RLE8 run past the row's end", 8, 2, 2, {5, 3, 0, 0, 1, 4, 0, 1}, {4, 0, 3, 3}},
    {"RLE8 runs go on past the row's end", 8, 2, 2, {2, 3, 255, 8, 1, 9, 0, 0, 1, 4}, {4, 0, 3, 3}},
    {"RLE8 absolute run past the row's end", 8, 2, 2, {0, 4, 1, 2, 3, 4, 0, 0, 1, 5, 0, 1}, {5, 0, 1, 2}},
    {"RLE8 delta past the row's end", 8, 3, 2, {0, 2, 200, 0, 1, 7, 0, 0, 1, 8}, {8, 0, 0, 0, 0, 0}},
    {"RLE8 delta past the top row", 8, 2, 2, {1, 1, 0, 2, 0, 9, 1, 2, 0, 1}, {0, 0, 1, 0}},
    {"RLE8 ends of line past the top row", 8, 1, 1, {0, 0, 0, 0, 0, 0, 1, 3}, {0}},
    {"RLE8 zero width", 8, 0, 2, {3, 1, 0, 0, 0, 3, 1, 2, 3, 0}, {}},
    // RLE4
    {"RLE4 run alternates the nibbles", 4, 5, 1, {5, 0x12, 0, 1}, {1, 2, 1, 2, 1}},
    {"RLE4 absolute run of two bytes", 4, 5, 1, {0, 3, 0x12, 0x30, 2, 0x56, 0, 1}, {1, 2, 3, 5, 6}},
    {"RLE4 absolute run padded to an even byte count",
     4,
     6,
     1,
     {0, 5, 0x12, 0x34, 0x50, 0, 1, 0x70, 0, 1},
     {1, 2, 3, 4, 5, 7}},
    {"RLE4 delta and end of line", 4, 3, 2, {0, 2, 1, 1, 1, 0x90, 0, 0}, {0, 9, 0, 0, 0, 0}},
    {"RLE4 run past the row's end", 4, 3, 2, {9, 0x12, 0, 0, 1, 0x40}, {4, 0, 0, 1, 2, 1}},
    {"RLE4 absolute run past the row's end", 4, 2, 1, {0, 6, 0x12, 0x34, 0x56, 0, 1, 0x70}, {1, 2}},
};

TEST_F(BmpReader, RunLengthStreams) {
  for (const RleCase& c : kRleCases) {
    SCOPED_TRACE(c.Name);
    // A full palette, 256 or 16 entries, so the palette count can stay 0 and no index falls
    // outside.
    const int entries = 1 << c.Bits;
    // The compression field follows from the depth: 1 for RLE8, 2 for RLE4.
    BmpLayout layout =
        With(Layout(c.Width, c.Height, c.Bits, Palette(Entries(entries)), c.Stream), c.Bits == 8 ? 1 : 2);
    ASSERT_EQ(LoadBytes(BuildBmp(layout)), 200 + c.Bits);
    EXPECT_EQ(picture_.Width, c.Width);
    EXPECT_EQ(picture_.Height, c.Height);
    EXPECT_EQ(picture_.Depth, c.Bits);
    std::vector<Rgb> expected;
    // Turns the indices into colours. Pixels that the stream skipped are expected as Entry(0),
    // whose green is 255, so a reader that left them black would fail.
    for (const int index : c.Expected) {
      expected.push_back(Entry(index));
    }
    EXPECT_EQ(Pixels(picture_), expected);
  }
}

// Pixels behind bfOffBits: a stream that lies beyond the end of the file is
// an empty stream.
TEST_F(BmpReader, RunLengthStreamBeyondTheFile) {
  BmpLayout layout = With(Layout(2, 1, 8, Palette(Entries(256)), {2, 7, 0, 1}), 1);
  // The file ends at 1082: 54 bytes of headers, 1024 of palette and 4 of stream. The four stream
  // bytes are present but lie before the offset, so they must not be read.
  layout.OffBits = 5000;
  ASSERT_EQ(LoadBytes(BuildBmp(layout)), 208);
  EXPECT_EQ(Pixels(picture_), (std::vector<Rgb>{Entry(0), Entry(0)}));
}

// The files today's writers make, each built here by the format's rules as
// that writer lays it out, and read back into the picture it holds.
namespace writers {

constexpr uint32_t kSrgb = 0x73524742;        // 'sRGB' colour space
constexpr uint32_t kCalibrated = 0x00000000;  // LCS_CALIBRATED_RGB: endpoints and gammas follow

// The header bytes behind the first 40: masks red, green, blue (52), alpha
// (56), colour space, endpoints, gammas (108), rendering intent and profile
// reference (124).
Bytes HeaderTail(uint32_t size, const Bytes& masks, uint32_t alpha, uint32_t colourSpace) {
  // Writes the full 84 bytes of a 124-byte header's tail and cuts them to the size asked for: 16
  // bytes for 56, 68 for 108. Empty masks become 12 zeros, so the later fields keep their places.
  Bytes tail = masks;
  tail.resize(12, 0);
  ktest::PutLe(tail, alpha, 4);
  ktest::PutLe(tail, colourSpace, 4);
  for (int k = 0; k < 9; ++k) {
    ktest::PutLe(tail, 0x00400000u + static_cast<uint32_t>(k), 4);  // endpoints, 2.30 fixed point
  }
  for (int k = 0; k < 3; ++k) {
    ktest::PutLe(tail, 0x00023333u, 4);  // gammas, 16.16 fixed point
  }
  ktest::PutLe(tail, 4, 4);  // LCS_GM_IMAGES
  ktest::PutLe(tail, 0, 4);  // no profile
  ktest::PutLe(tail, 0, 4);
  ktest::PutLe(tail, 0, 4);
  // Has to come last, since the cut decides which of the fields above are in the file at all.
  tail.resize(size - 40);
  return tail;
}

// The picture every writer is given: 3 x 2, top row first.
const std::vector<Rgb> kColours = {{255, 0, 0},  {0, 128, 0},     {0, 0, 255},
                                   {10, 20, 30}, {255, 255, 255}, {0, 0, 0}};
// A grey picture, for the palette writers: entries k give grey 17k.
const std::vector<int> kGreyIndices = {0, 15, 3, 7, 7, 1};

// Rows bottom row first, each pixel as pixel(colour) gives its bytes, each
// row padded to a multiple of 4 bytes.
template <class Pixel>
Bytes RowsOf(int width, const std::vector<Rgb>& pixels, Pixel pixel) {
  Bytes out;
  // The height follows from the list, so its length must be a multiple of width and width must not
  // be 0.
  const int height = static_cast<int>(pixels.size()) / width;
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x) {
      const Bytes bytes = pixel(pixels[static_cast<size_t>(y * width + x)]);
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // Each row starts at a multiple of 4, so rounding up the whole length pads just the row
    // written last: three 24-bit pixels make 9 bytes, padded to 12, and the second row goes from
    // 21 to 24.
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  return out;
}

Bytes Rows24(int width, const std::vector<Rgb>& pixels) {
  return RowsOf(width, pixels, [](const Rgb& p) { return Bytes{p[2], p[1], p[0]}; });
}

// Red, green, blue in bytes 2, 1, 0 and alpha (opaque) in byte 3.
Bytes Rows32(int width, const std::vector<Rgb>& pixels) {
  // The alpha byte is not 0, so it would show if it leaked into a colour.
  return RowsOf(width, pixels, [](const Rgb& p) { return Bytes{p[2], p[1], p[0], 0xFF}; });
}

// 5-6-5 pixels, as the colours narrowed to those bits.
Bytes Rows565(int width, const std::vector<Rgb>& pixels) {
  return RowsOf(width, pixels, [](const Rgb& p) {
    Bytes out;
    // {10, 20, 30} becomes 1 << 11 | 5 << 5 | 3 = 0x08A3, stored as A3 08.
    ktest::PutLe(out, static_cast<uint32_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3), 2);
    return out;
  });
}

// What is left of a colour after Rows565 and the reader: the low bits are lost and come back as 0.
// {10, 20, 30} turns into {8, 20, 24}, and white into {248, 252, 248}.
std::vector<Rgb> Narrowed565(const std::vector<Rgb>& pixels) {
  std::vector<Rgb> out;
  for (const Rgb& p : pixels) {
    out.push_back({static_cast<unsigned char>(p[0] & 0xF8), static_cast<unsigned char>(p[1] & 0xFC),
                   static_cast<unsigned char>(p[2] & 0xF8)});
  }
  return out;
}

// Sixteen even steps from 0 to 255, since 17 x 15 = 255.
std::vector<Rgb> GreyPalette() {
  std::vector<Rgb> entries;
  for (int k = 0; k < 16; ++k) {
    const auto grey = static_cast<unsigned char>(17 * k);
    entries.push_back({grey, grey, grey});
  }
  return entries;
}

// The expected pixels of the grey files: index 3 is grey 51, index 7 is grey 119. Indices must lie
// in 0 to 15.
std::vector<Rgb> Greys(const std::vector<int>& indices) {
  std::vector<Rgb> out;
  for (const int k : indices) {
    out.push_back(GreyPalette()[static_cast<size_t>(k)]);
  }
  return out;
}

// RLE8 as a writer encodes: a run of two or more equal indices as a run,
// other stretches of three or more as absolute runs (padded), anything else
// as runs of one; an end of line after every row, an end of picture last.
Bytes EncodeRle8(int width, const std::vector<int>& indices) {
  // For kGreyIndices with width 3 the bottom row 7 7 1 gives 2 7, 1 1, 0 0. The top row 0 15 3
  // gives 0 3 0 15 3 0 and 0 0, and 0 1 closes the stream. Counts are stored in one byte and long
  // runs are not split, so width must not exceed 255.
  Bytes out;
  const int height = static_cast<int>(indices.size()) / width;
  for (int y = height - 1; y >= 0; --y) {
    const int* row = indices.data() + y * width;
    for (int x = 0; x < width;) {
      int same = 1;
      while (x + same < width && row[x + same] == row[x]) {
        ++same;
      }
      if (same >= 2) {
        out.insert(out.end(), {static_cast<unsigned char>(same), static_cast<unsigned char>(row[x])});
        x += same;
        continue;
      }
      int distinct = 1;
      // Stretches on until the next two pixels are equal, because those are better left to a run.
      // The last column has no right neighbour and joins the stretch without that comparison.
      while (x + distinct < width &&
             (x + distinct + 1 >= width || row[x + distinct] != row[x + distinct + 1])) {
        ++distinct;
      }
      // An absolute run needs at least 3 pixels: 0 1 and 0 2 already mean end of picture and
      // delta.
      if (distinct >= 3) {
        out.insert(out.end(), {0, static_cast<unsigned char>(distinct)});
        for (int k = 0; k < distinct; ++k) {
          out.push_back(static_cast<unsigned char>(row[x + k]));
        }
        // The count holds the true number of pixels, not the padding byte, so the decoder has to
        // skip that byte by itself.
        if (distinct % 2 != 0) {
          out.push_back(0);
        }
        x += distinct;
      } else {
        out.insert(out.end(), {1, static_cast<unsigned char>(row[x])});
        // Moves on by one pixel only; the rest of a short stretch is measured again in the next
        // round.
        ++x;
      }
    }
    out.insert(out.end(), {0, 0});
  }
  out.insert(out.end(), {0, 1});
  return out;
}

}  // namespace writers

TEST_F(BmpReader, FilesOfTodaysWriters) {
  using namespace writers;
  // Alpha is not among these three masks; HeaderTail writes it as a field of its own behind them.
  const Bytes rgbaMasks = Masks(0x00FF0000, 0x0000FF00, 0x000000FF);
  BmpLayout imageMagick = Layout(3, 2, 24, HeaderTail(124, {}, 0, kSrgb), Rows24(3, kColours));
  // The claimed size and the tail in Table have to agree: 40 + 84 bytes make 124. The same goes
  // for each InfoSize set below.
  imageMagick.InfoSize = 124;
  // The palette count of 16 matters: with 0 the reader would expect 256 entries and take the
  // stream's bytes for colours.
  BmpLayout imageMagickGrey = With(
      Layout(3, 2, 8, HeaderTail(108, {}, 0, kSrgb) + Palette(GreyPalette()), EncodeRle8(3, kGreyIndices)), 1,
      16);
  imageMagickGrey.InfoSize = 108;
  BmpLayout graphicsMagickAlpha =
      With(Layout(3, 2, 32, HeaderTail(108, rgbaMasks, 0xFF000000, kCalibrated), Rows32(3, kColours)), 3);
  graphicsMagickAlpha.InfoSize = 108;
  const BmpLayout graphicsMagickGrey =
      With(Layout(3, 2, 8, Palette(GreyPalette()), EncodeRle8(3, kGreyIndices)), 1, 16);
  BmpLayout gimp16 =
      With(Layout(3, 2, 16, HeaderTail(56, Masks(0xF800, 0x07E0, 0x001F), 0, 0), Rows565(3, kColours)), 3);
  gimp16.InfoSize = 56;
  BmpLayout gimp32 = With(Layout(3, 2, 32, HeaderTail(56, rgbaMasks, 0xFF000000, 0), Rows32(3, kColours)), 3);
  gimp32.InfoSize = 56;
  BmpLayout gimpColourSpace =
      imageMagick;  // 124 bytes with sRGB, as GIMP writes with colour-space information
  BmpLayout libvips =
      With(Layout(3, 2, 32, HeaderTail(124, rgbaMasks, 0xFF000000, kSrgb), Rows32(3, kColours)), 3);
  libvips.InfoSize = 124;
  const BmpLayout pillow = Layout(3, 2, 24, {}, Rows24(3, kColours));

  // The masked 32-bit files must give the same colours as the 24-bit ones, with alpha left out,
  // and the 16-bit file gives the narrowed ones. In the core header case the palette is filled up
  // with 240 black entries of 3 bytes, since that header cannot state a smaller count.
  const std::vector<std::tuple<const char*, Bytes, int, std::vector<Rgb>>> cases = {
      {"ImageMagick: 124-byte header", BuildBmp(imageMagick), 224, kColours},
      {"ImageMagick: grey as RLE8 with a 108-byte header", BuildBmp(imageMagickGrey), 208,
       Greys(kGreyIndices)},
      {"GraphicsMagick: alpha in a 108-byte header", BuildBmp(graphicsMagickAlpha), 232, kColours},
      {"GraphicsMagick: grey as RLE8", BuildBmp(graphicsMagickGrey), 208, Greys(kGreyIndices)},
      {"GIMP: 16 bits with a 56-byte header", BuildBmp(gimp16), 216, Narrowed565(kColours)},
      {"GIMP: 32 bits with a 56-byte header", BuildBmp(gimp32), 232, kColours},
      {"GIMP: colour-space information", BuildBmp(gimpColourSpace), 224, kColours},
      {"libvips: 124-byte header with alpha", BuildBmp(libvips), 232, kColours},
      {"Pillow: 40-byte header", BuildBmp(pillow), 224, kColours},
      {"netpbm ppmtobmp -os2: core header",
       BuildCoreBmp(3, 2, 8, CorePalette(GreyPalette()) + Bytes(3 * 240, 0),
                    Bytes{7, 7, 1, 0} + Bytes{0, 15, 3, 0}),
       208, Greys(kGreyIndices)},
  };
  for (const auto& [name, file, code, expected] : cases) {
    SCOPED_TRACE(name);
    ASSERT_EQ(LoadBytes(file), code);
    EXPECT_EQ(picture_.Width, 3);
    EXPECT_EQ(picture_.Height, 2);
    EXPECT_EQ(Pixels(picture_), expected);
  }
}

// Every sample as a plain reading of the pixel bytes gives it: 24 bits,
// rows of stride bytes in file order, bytes past the given ones 0.
void ExpectPlainReading(const KRgb& picture, const Bytes& pixels, int stride, int32_t storedHeight) {
  // Works the expected samples out from the file bytes by offset alone, without the reader's code.
  // The height is negated, so INT32_MIN must not be passed.
  const int height = storedHeight < 0 ? -storedHeight : storedHeight;
  ASSERT_EQ(picture.Height, height);
  // Stands in for the bytes the file lacks: past the end it answers 0 instead of reading outside
  // the vector.
  auto byte = [&](size_t k) { return k < pixels.size() ? pixels[k] : 0; };
  for (int y = 0; y < height; ++y) {
    // With a positive stored height, picture row 0 is the last row of the file: of 300 rows it is
    // file row 299. With a negative one the orders agree.
    const size_t fileRow = storedHeight > 0 ? size_t(height - 1 - y) : size_t(y);
    for (int x = 0; x < picture.Width; ++x) {
      const size_t at = fileRow * size_t(stride) + 3 * size_t(x);
      // ASSERT leaves the function at the first wrong sample; otherwise one shifted row could
      // print thousands of messages.
      ASSERT_EQ(picture.B[y][x], byte(at)) << x << "," << y;
      ASSERT_EQ(picture.G[y][x], byte(at + 1)) << x << "," << y;
      ASSERT_EQ(picture.R[y][x], byte(at + 2)) << x << "," << y;
    }
  }
}

// The values run from 1 to 251 and are never 0, so a 0 in the picture can only mean a missing
// byte. 251 is prime and does not divide the strides used, so neighbouring rows differ and a
// leftover row is noticed.
Bytes Counting(size_t n) {
  Bytes bytes(n);
  for (size_t k = 0; k < n; ++k) {
    bytes[k] = static_cast<unsigned char>(k % 251 + 1);
  }
  return bytes;
}

// A file whose pixels end in the middle of a pixel, far into a picture that
// takes several reads: every byte the file lacks is 0, never a byte left over
// from an earlier row.
TEST_F(BmpReader, TruncatedLargeFileMatchesAPlainReading) {
  // 1001 pixels take 3003 bytes, rounded up to 3004.
  const int stride = 3004;                                     // 1001 pixels
  const Bytes pixels = Counting(size_t{stride} * 211 + 1000);  // 333 whole pixels and one byte of row 211
  // The sign decides where the hole lies: with 300 the missing rows are at the top of the picture,
  // with -300 at the bottom.
  for (const int32_t storedHeight : {300, -300}) {
    SCOPED_TRACE(storedHeight);
    ASSERT_EQ(LoadBytes(BuildBmp(Layout(1001, storedHeight, 24, {}, pixels))), 224);
    ExpectPlainReading(picture_, pixels, stride, storedHeight);
  }
}

// Rows the file seemed to hold in full when the read began, and that it no
// longer has when they are read, are zero all the same.
TEST_F(BmpReader, FileThatShrinksWhileReadStillGivesZeros) {
#ifdef _WIN32
  GTEST_SKIP() << ktest::kNoShrinkingStream;
#else
  // The last 50 bytes are 16 whole pixels and two bytes of the next, so the cut falls inside a
  // pixel here too.
  const Bytes pixels = Counting(120 * 10 + 50);  // 40 pixels a row: 10 rows and 16 pixels
  for (const int32_t storedHeight : {30, -30}) {
    SCOPED_TRACE(storedHeight);
    Bytes file = BuildBmp(Layout(40, storedHeight, 24, {}, pixels));
    ktest::DirtyTheHeap(40, 400);
    // Twenty rows of 120 bytes, which with the ten whole rows in pixels make up the thirty of the
    // picture.
    FILE* stream = ktest::ShrinkingStream(file, 120 * 20);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(picture_.LoadBmp(stream), 224);
    std::fclose(stream);
    ExpectPlainReading(picture_, pixels, 120, storedHeight);
  }
#endif
}

// Planes that cannot be allocated: the read gives 0 and an empty picture.
TEST_F(BmpReader, AllocationFailureGivesZeroAndAnEmptyPicture) {
#if defined(QUORREL_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#elif defined(_WIN32)
  GTEST_SKIP()
      << "needs a memory limit for a child process: fork and setrlimit here; a job's memory limit, their "
         "Windows counterpart, is not enforced by Wine";
#else
  const std::string bmp = (folder_ / "huge.bmp").string();
  const std::string ppm = (folder_ / "huge.ppm").string();
  // The file holds 100 bytes of pixels but its header claims 4000 x 30000, so the planes alone ask
  // for 360 MB while the file on disk stays tiny.
  ASSERT_TRUE(
      ktest::WriteFile(bmp, BuildBmp(Layout(4000, 30000, 24, {}, Counting(100)))));  // 360 MB of samples
  ASSERT_TRUE(ktest::WriteFile(ppm, ktest::Text("P6\n4000 30000\n255\n") + Counting(100)));
  // In a child whose address space may grow by no more than 64 MB.
  const std::string failure = ktest::RunInChild([&]() -> std::string {
    // The first number in statm is the size of the process's address space in pages, counted below
    // as 4096 bytes each.
    long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) {
      return "cannot read /proc/self/statm";
    }
    std::fclose(statm);
    // The limit covers what the process already has, so the 64 MB are added to the present size.
    // It is set in the child, where it cannot starve the tests that follow.
    const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (rlim_t{64} << 20);
    const rlimit space = {limit, limit};
    if (setrlimit(RLIMIT_AS, &space) != 0) {
      return "setrlimit failed";
    }
    int wrong = 0;
    for (const std::string& path : {bmp, ppm}) {
      KRgb picture;
      // Content that a failed load must clear; a picture that was empty from the start would prove
      // nothing.
      picture.Allocate(2, 2);
      // Each check adds 1 when it fails, so the two files can give up to 4 wrong results, reported
      // by the string that comes back to the parent. An empty string means success.
      wrong += picture.Load(path.c_str()) != 0;
      wrong += picture.Width != 0 || picture.Height != 0 || picture.Depth != 0 || picture.R != nullptr;
    }
    return wrong == 0 ? "" : std::to_string(wrong) + " wrong results";
  });
  EXPECT_EQ(failure, "");
#endif
}

TEST(BmpFields, ReadLongIsLittleEndianTwosComplement) {
  // Low byte first: 80 02 is 0x80 + 0x200 = 640, and four bytes of FF are -1. The two-byte case
  // runs into the end of the file and must count the rest as 0 instead of failing.
  const std::vector<std::pair<Bytes, int>> cases = {
      {{0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {{0x00, 0x00, 0x00, 0x80}, INT_MIN},
      {{0xFF, 0xFF, 0xFF, 0x7F}, INT_MAX},
      {{0x80, 0x02, 0x00, 0x00}, 640},
      {{0x34, 0x12}, 0x1234},  // the missing bytes are 0
  };
  // Taken by value, so that data() of the bytes is writable, unlike in the vector's const
  // elements.
  for (auto [bytes, value] : cases) {
    FILE* stream = ktest::ReadStream(bytes.data(), bytes.size());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadLong(stream), value);
    std::fclose(stream);
  }
}

TEST(BmpFields, MaskBits) {
  // Contiguous is 1 or 0. It is 1 where the set bits fill the whole span from Lowest to Highest,
  // which is what the reader asks of the masks it accepts.
  struct Row {
    uint32_t Mask;
    int Count;
    int Lowest;
    int Highest;
    int Contiguous;
  };
  // 0x07E0 has 6 bits from 5 to 10, a span of 6, so it is contiguous; 0x0F0F has 8 bits in a span
  // of 12 and is not. A mask of 0 has no lowest or highest bit and gives 255 for both, yet counts
  // as contiguous, because a file may leave a colour without a mask. 0x80000000 and 0xFFFFFFFF
  // check the top bit, where signed shifts go wrong.
  const Row rows[] = {
      {0x00000000, 0, 255, 255, 1}, {0x00000001, 1, 0, 0, 1},    {0x80000000, 1, 31, 31, 1},
      {0x000007E0, 6, 5, 10, 1},    {0xFFFFFFFF, 32, 0, 31, 1},  {0x00000F0F, 8, 0, 11, 0},
      {0x80000001, 2, 0, 31, 0},    {0x3FF00000, 10, 20, 29, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Mask);
    EXPECT_EQ(CountBits(row.Mask), row.Count);
    EXPECT_EQ(LowestBit(row.Mask), row.Lowest);
    EXPECT_EQ(HighestBit(row.Mask), row.Highest);
    EXPECT_EQ(IsContiguousMask(row.Mask), row.Contiguous);
  }
}

}  // namespace
